// The selected range as a fragment of the form's DOM.
#include "core/document/selectionxml.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/separatedom.h"
#include "core/document/undolayout.h"
#include "core/document/xmlerrors.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"

#include <algorithm>
#include <string>

namespace {

CHAROVERIDE* ItemAt(const DocPosition& end) {
    return static_cast<CHAROVERIDE*>(end.cursor.Item());
}

// A null item and a negative length both count as 0, so the callers can use the answer as an upper
// bound without a check of their own.
int32_t Shown(DOC* doc, CHAROVERIDE* item) {
    return item != nullptr ? std::max<int32_t>(0, item->DisplayLength(doc)) : 0;
}

// Both bounds are brought into range before the copy: from into 0 to length, then to into from to
// length. With 5 characters shown, from 3 and to 9 give the characters at 3 and 4, while from 4
// and to 2 give no text, since to is raised to 4.
std::u16string TextOf(DOC* doc, CHAROVERIDE* item, int32_t from, int32_t to) {
    const WCHAR* text = item != nullptr ? item->DisplayText(doc) : nullptr;
    const int32_t length = Shown(doc, item);
    from = std::clamp<int32_t>(from, 0, length);
    to = std::clamp<int32_t>(to, from, length);
    return text != nullptr ? std::u16string(text + from, size_t(to - from)) : std::u16string();
}

bool AppendText(DOC* doc, IXMLDOMDocumentFragment* fragment, const std::u16string& text) {
    IXMLDOMTextPtr node;
    IXMLDOMNodePtr added;
    return XmlCall(doc->dom, doc->dom->createTextNode(_bstr_t(text.c_str()), &node)) && node &&
           XmlCall(fragment, fragment->appendChild(node, &added));
}

// A null node is refused here, so the result of a copy that may have failed can be passed in
// directly.
bool AppendNode(IXMLDOMDocumentFragment* fragment, IXMLDOMNode* node) {
    IXMLDOMNodePtr added;
    return node != nullptr && XmlCall(fragment, fragment->appendChild(node, &added));
}

// A position after an element lies in that element's parent, so a kAfter record answers the
// parent. SelectionIsSimple can then match it with a position recorded inside the same parent.
IXMLDOMNodePtr RecordNode(DOC* doc, const PositionRecord& record) {
    IXMLDOMNodePtr node = SelectRecordElement(doc, record);
    return record.kind == PositionRecord::kAfter && node ? ParentNode(node) : node;
}

} // namespace

// The end at the start of its item moves back to the end of the previous item that shows
// characters; the end at the end of its item on to the start of the next one that does.
void MoveToPrevItemEnd(DOC* doc, DocPosition& end) {
    CHAROVERIDE* item = ItemAt(end);
    // An end inside its item stays where it is, and so does one with no earlier item that shows
    // characters.
    if (item == nullptr || end.cursor.offset != 0) return;
    for (CHAROVERIDE* at = item->Prev(); at != nullptr; at = at->Prev())
        if (Shown(doc, at) > 0) {
            end.cursor.Set(at, Shown(doc, at));
            return;
        }
}

void MoveToNextItemStart(DOC* doc, DocPosition& end) {
    CHAROVERIDE* item = ItemAt(end);
    // An item that shows nothing has length 0, so offset 0 already counts as its end and the
    // search goes on from it.
    if (item == nullptr || end.cursor.offset < Shown(doc, item)) return;
    for (CHAROVERIDE* at = item->Next(); at != nullptr; at = at->Next())
        if (Shown(doc, at) > 0) {
            end.cursor.Set(at, 0);
            return;
        }
}

IXMLDOMNodePtr NodeOfChar(CHAROVERIDE* item) {
    if (item == nullptr) return nullptr;
    if (item->IsElementStart()) return item->Node();
    // An element end answers the same node as the matching start, so both boundaries of an element
    // stand for one node.
    if (item->IsElementEnd()) {
        CHELEMENT* owner = item->OwnerElement();
        return owner != nullptr ? owner->Node() : nullptr;
    }
    if (item->IsTextItem()) return static_cast<CHTEXT*>(item)->TextNode();
    return nullptr;
}

// Tells whether the range can be copied as whole nodes. The ends are first drawn inwards, OtherPos
// back and ActivePos forward, so that boundaries touched without any character selected do not
// decide the answer. These moves stay in the document's positions.
bool DOC::SelectionIsSimple() {
    DocPosition& start = ActivePos();
    DocPosition& end = OtherPos();
    if (start.Equals(end)) return true;
    MoveToPrevItemEnd(this, end);
    MoveToNextItemStart(this, start);
    // The moves above may have changed the cursors, so the records are marked as not held before
    // new ones are made from the ends.
    start.hasRecord = end.hasRecord = 0;
    const PositionRecord a = start.ToRecord(PositionRecord::kInside);
    const PositionRecord b = end.ToRecord(PositionRecord::kInside);
    CHAROVERIDE* s = ItemAt(start);
    CHAROVERIDE* e = ItemAt(end);
    if (s != nullptr && e != nullptr) {
        // Between two text runs of the same owner, any element that is opened is also closed, so
        // no element is cut.
        if (s->IsTextItem() && e->IsTextItem() && s->OwnerElement() == e->OwnerElement())
            return true;
        // The range runs from an element's start to that same element's end, with at least one of
        // the two at offset 0.
        if (e->IsElementEnd() && s->IsElementStart() && e->OwnerElement() == s &&
            (start.cursor.offset == 0 || end.cursor.offset == 0))
            return true;
    }
    IXMLDOMNodePtr na = RecordNode(this, a), nb = RecordNode(this, b);
    return na && nb && SameNode(na, nb);
}

// Null means that there is no document or DOM, or that the fragment could not be made; a missing
// selection still gives a fragment.
IXMLDOMDocumentFragmentPtr SelectionToXml(DOC* doc) {
    IXMLDOMDocumentFragmentPtr fragment;
    if (doc == nullptr || !doc->dom ||
        !XmlCall(doc->dom, doc->dom->createDocumentFragment(&fragment)) || !fragment)
        return nullptr;
    if (!doc->HasTextSelection()) return fragment;
    // This call may move the ends and validatePositions works on them too, so the items and
    // offsets are read only after both.
    const bool simple = doc->SelectionIsSimple();
    UndoLayout().validatePositions(doc);
    CHAROVERIDE* S = ItemAt(doc->ActivePos());
    CHAROVERIDE* E = ItemAt(doc->OtherPos());
    int32_t s = doc->ActivePos().cursor.offset, e = doc->OtherPos().cursor.offset;
    if (S == nullptr) return fragment;
    // From here E is the item to stop before. An end at 3 in a run of 3 characters becomes offset
    // 0 of the next item, and the run itself is taken whole. With no next item, E is null and the
    // loops run to the last item.
    if (E != nullptr && E->IsTextItem() && e == Shown(doc, E)) {
        E = E->Next();
        e = 0;
    }
    // A start behind the last character of its item takes nothing from it and moves on. An item
    // that shows nothing (s is 0) is kept.
    if (s == Shown(doc, S) && s != 0 && S->Next() != nullptr) {
        S = S->Next();
        s = 0;
    }
    // The leading text: from the start to the end (or to the end of the start's run and
    // the text runs that follow it).
    std::u16string leading;
    if (S->IsTextItem()) {
        if (S == E) {
            leading = TextOf(doc, S, s, e);
        } else {
            leading = TextOf(doc, S, s, Shown(doc, S));
            // S advances over each run joined to the leading text, so the loops below begin behind
            // it. E is left out because its part, up to e, is added at the end.
            while (S->Next() != nullptr && S->Next() != E && S->Next()->IsTextItem()) {
                S = S->Next();
                leading += TextOf(doc, S, 0, Shown(doc, S));
            }
        }
    }
    const bool endsInText = E != nullptr && E->IsTextItem() && e != 0;
    CHAROVERIDE* first = S->IsElementBoundary() ? S : S->Next();
    if (simple) {
        if (!leading.empty()) AppendText(doc, fragment, leading);
        if (S == E) return fragment;
        for (CHAROVERIDE* at = first; at != nullptr && at != E; at = at->Next()) {
            at->WriteBack();
            // The copy already holds the element's whole content. Jumping to the end item keeps
            // the children from being added a second time; the loop's own step then leaves the
            // element.
            if (at->IsElementStart()) {
                AppendNode(fragment, NewDomFromNode(NodeOfChar(at)));
                CHAROVERIDE* end = at->EndItem();
                if (end == nullptr || end == E) break;
                at = end;
            } else if (at->IsTextItem()) {
                IXMLDOMNodePtr node = NodeOfChar(at), copy;
                if (node && XmlCall(node, node->cloneNode(VARIANT_FALSE, &copy)))
                    AppendNode(fragment, copy);
            }
            // Element ends met alone and items without a node of their own (pictures,
            // leaders, attribute values) add nothing.
        }
        if (endsInText) AppendText(doc, fragment, TextOf(doc, E, 0, e));
        return fragment;
    }
    // Across element boundaries: one text, a space for each item that is no text.
    std::u16string text = leading;
    if (S != E) {
        for (CHAROVERIDE* at = first; at != nullptr && at != E; at = at->Next()) {
            at->WriteBack();
            text += at->IsTextItem() ? TextOf(doc, at, 0, Shown(doc, at)) : std::u16string(u" ");
        }
        if (endsInText) text += TextOf(doc, E, 0, e);
    }
    AppendText(doc, fragment, text);
    return fragment;
}
