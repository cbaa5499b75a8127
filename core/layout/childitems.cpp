#include "core/layout/childitems.h"

#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/foundation/fovocab.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/neighbours.h"

#include <vector>

namespace {

// The element's layout element when its children's items can be changed one by one: it
// is laid out, neither collapsed nor a switch or one of its cases.
CHELEMENT* ChangeableElement(DOC* doc, IXMLDOMNode* node) {
    static const int multiSwitch = FoCodeOfExact(u"fo:multi-switch");
    static const int multiCase = FoCodeOfExact(u"fo:multi-case");
    CHELEMENT* element = doc != nullptr && node != nullptr ? NodeLayoutElement(doc, node) : nullptr;
    if (element == nullptr || element->IsCollapsed() || element->EndItem() == nullptr ||
        element->Kind() == multiSwitch || element->Kind() == multiCase)
        return nullptr;
    return element;
}

bool IsShownText(IXMLDOMNode* node) {
    const DOMNodeType type = NodeType(node);
    return type == NODE_CDATA_SECTION || (type == NODE_TEXT && IsSignificantNode(node));
}

// The item is where a child's items may start or follow: the element's end, or a child
// element's start (its node the element's child, or no longer in any parent), never a
// footnote body placed after its block.
bool StartsChildOrEnds(CHELEMENT* element, CHAROVERIDE* item) {
    static const int footnoteBody = FoCodeOfExact(u"fo:footnote-body");
    if (item == element->EndItem()) return true;
    if (item == nullptr || !item->IsElementStart()) return false;
    auto* child = static_cast<CHELEMENT*>(item);
    if (child->Kind() == footnoteBody) return false;
    IXMLDOMNodePtr parent = ParentNode(child->Node());
    return !parent || SameNode(parent, element->Node());
}

// The selection ends on an item of first..last go off it, as when an element drops its
// content (they are compared by address, never read).
void ClearPositionsIn(DOC* doc, CHAROVERIDE* first, CHAROVERIDE* last) {
    auto inside = [&](POOLITEM* item) {
        for (CHAROVERIDE* at = first; at != nullptr; at = at->Next()) {
            if (at == item) return true;
            if (at == last) break;
        }
        return false;
    };
    for (DocPosition* end : {&doc->ActivePos(), &doc->OtherPos()}) {
        if (end->cursor.Item() == nullptr || !inside(end->cursor.Item())) continue;
        end->cursor.SetItem(doc, nullptr);
        end->cursor.offset = 0;
        end->ClearHit();
    }
}

// Keeps first..last as the element's changed stretch, merged with one kept before.
void KeepStretch(DOC* doc, IXMLDOMNode* element, CHAROVERIDE* first, CHAROVERIDE* last) {
    auto& stretches = LayoutOf(doc).changedStretches;
    for (DOCLAYOUT::ChangedStretch& kept : stretches) {
        if (!SameNode(kept.element, element)) continue;
        auto* keptFirst = static_cast<CHAROVERIDE*>(kept.first.Item());
        auto* keptLast = static_cast<CHAROVERIDE*>(kept.last.Item());
        if (keptFirst != nullptr && ItemPrecedes(keptFirst, first)) first = keptFirst;
        if (keptLast != nullptr && ItemPrecedes(last, keptLast)) last = keptLast;
        kept.first.SetItem(doc, first);
        kept.last.SetItem(doc, last);
        return;
    }
    stretches.push_back({element, CharCursor{first, 0, doc}, CharCursor{last, 0, doc}});
}

} // namespace

namespace {

// Keeps the earliest and latest of the items changed.
struct ChangedItems {
    CHAROVERIDE* first = nullptr;
    CHAROVERIDE* last = nullptr;
    void Add(CHAROVERIDE* from, CHAROVERIDE* to) {
        if (first == nullptr || ItemPrecedes(from, first)) first = from;
        if (last == nullptr || ItemPrecedes(last, to)) last = to;
    }
};

} // namespace

bool LinkInsertedChildItems(DOC* doc, IXMLDOMNode* node,
                            const std::vector<IXMLDOMNodePtr>& inserted) {
    CHELEMENT* element = ChangeableElement(doc, node);
    if (element == nullptr) return false;
    // Text beside a new child is not a list of child elements (the insert may have split it).
    for (const IXMLDOMNodePtr& child : inserted) {
        if (IsShownText(child)) return false;
        if (NodeType(child) != NODE_ELEMENT) continue;
        if (IsShownText(PrevSignificantSibling(child)) ||
            IsShownText(NextSignificantSibling(child)))
            return false;
    }
    ChangedItems changed;
    for (const IXMLDOMNodePtr& child : inserted) {
        if (NodeType(child) != NODE_ELEMENT || !IsSignificantNode(child)) continue;
        // After the nearest sibling before it that has items; none made when a sibling
        // before it has none yet (the content is made that far only: layout makes the
        // rest, this child with it, when it gets there).
        CHAROVERIDE* after = element;
        for (IXMLDOMNodePtr at = PrevSignificantSibling(child); at;
             at = PrevSignificantSibling(at)) {
            if (CHAROVERIDE* item = NodeLayoutItem(doc, at)) {
                if (!item->IsElementStart()) return false; // a picture, a barcode
                after = item->EndItem();
                break;
            }
            if (!MakesItemsWhereItStands(at)) continue; // a column, a marker
            after = nullptr;
            break;
        }
        if (after == nullptr) {
            changed.Add(element->EndItem(), element->EndItem());
            continue;
        }
        if (!StartsChildOrEnds(element, after->Next())) return false;
        CHAROVERIDE* made = BuildNodeItems(doc, child, after);
        if (made == nullptr) continue;
        changed.Add(made, made->IsElementStart() ? made->EndItem() : made);
    }
    if (changed.first != nullptr) KeepStretch(doc, node, changed.first, changed.last);
    return true;
}

bool UnlinkRemovedChildItems(DOC* doc, IXMLDOMNode* node,
                             const std::vector<IXMLDOMNodePtr>& removed) {
    CHELEMENT* element = ChangeableElement(doc, node);
    if (element == nullptr) return false;
    // Each removed child's items: its pair with the content between, within the element
    // and followed by another child or the element's end.
    std::vector<std::pair<CHAROVERIDE*, CHAROVERIDE*>> ranges;
    for (const IXMLDOMNodePtr& child : removed) {
        if (IsShownText(child)) return false;
        CHELEMENT* item = NodeType(child) == NODE_ELEMENT ? NodeLayoutElement(doc, child) : nullptr;
        if (item == nullptr) continue; // never made
        CHAROVERIDE* end = item->EndItem();
        if (!SameNode(item->Node(), child) || end == nullptr || !ItemPrecedes(element, item) ||
            !ItemPrecedes(end, element->EndItem()) || !StartsChildOrEnds(element, end->Next()))
            return false;
        ranges.emplace_back(item, end);
    }
    ChangedItems changed;
    for (const auto& [from, to] : ranges) {
        CHAROVERIDE* following = to->Next();
        ClearPositionsIn(doc, from, to);
        RemoveLayoutItems(doc, from, to);
        changed.Add(following, following);
    }
    if (!ranges.empty()) NotifyTreeView(doc, node);
    if (changed.first != nullptr) KeepStretch(doc, node, changed.first, changed.last);
    return true;
}

bool TakeChangedStretch(DOC* doc, IXMLDOMNode* element, CHAROVERIDE** first, CHAROVERIDE** last) {
    auto& stretches = LayoutOf(doc).changedStretches;
    for (auto at = stretches.begin(); at != stretches.end(); ++at) {
        if (!SameNode(at->element, element)) continue;
        *first = static_cast<CHAROVERIDE*>(at->first.Item());
        *last = static_cast<CHAROVERIDE*>(at->last.Item());
        stretches.erase(at);
        return *first != nullptr && *last != nullptr;
    }
    return false;
}

void ForgetChangedStretches(DOC* doc) {
    LayoutOf(doc).changedStretches.clear();
}
