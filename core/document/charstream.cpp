#include "core/document/charstream.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/inlinespace.h"
#include "core/document/instructions.h"
#include "core/document/laterparts.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/dockinds.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/pagemaster.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/fielditems.h"
#include "core/layout/imageitems.h"

#include <atomic>
#include <climits>
#include <vector>

namespace {

// Element codes the builder treats specially (exact codes of the node names).
enum : int {
    kCodeMarker = 1,
    kCodeRetrieveMarker = 2,
    kCodeFootnote = 4,
    kCodeFootnoteBody = 5,
    kCodeTable = 17,
    kCodeTableColumn = 18,
    kCodeCharacter = 26,
    kCodeInitialPropertySet = 27,
    kCodeLeader = 32,
    kCodePageNumber = 33,
    kCodePageNumberCitation = 34,
    kCodeBarcode = 57,
    kCodeInternalGraphic = 58,
};

// The form-field kind of an element is character-format value 10; a field of kind text
// (2), list (3), index list (4), date (6), number (7), time (8) or file (9), or one that
// value 27 marks, shows an empty run that the caret can enter while it has no text.
constexpr int kFieldKindValue = 10;
constexpr int kFieldFlagValue = 27;
constexpr int kKindNumber = 7;

int FieldKind(CHELEMENT* element, DOC* doc, bool* flagged) {
    if (element->FormatsStale() || element->CharFormatRef().IsEmpty()) element->ResolveFormats(doc);
    const CharPropRef& format = element->CharFormatRef();
    *flagged = format.IsSet(kFieldFlagValue) && format.Get(kFieldFlagValue) != 0;
    return format.IsSet(kFieldKindValue) ? format.Get(kFieldKindValue) : 0;
}

bool NeedsEmptyRun(CHELEMENT* element, DOC* doc) {
    bool flagged = false;
    const int kind = FieldKind(element, doc, &flagged);
    const bool field = kind == 2 || kind == 3 || kind == 4 || (kind >= 6 && kind <= 9);
    return (field || flagged) && NodeText(element->Node()).empty();
}

// Codes of the elements the walks look for.
struct WalkCodes {
    int multiSwitch = FoCodeOfExact(u"fo:multi-switch");
    int multiCase = FoCodeOfExact(u"fo:multi-case");
    int flow = FoCodeOfExact(u"fo:flow");
    int staticContent = FoCodeOfExact(u"fo:static-content");
};
const WalkCodes& Codes() {
    static const WalkCodes codes;
    return codes;
}

// The vocabulary code an element item resolved for its node's name (-1 for elements
// outside the XSL-FO and form namespaces, whose names are no codes).
int ItemCode(CHELEMENT* element) {
    return element != nullptr ? element->Kind() : -1;
}

// The nodes the stream shows: the significant ones, and character data sections, whose
// text is text like any other.
bool IsShownNode(IXMLDOMNode* node) {
    return IsSignificantNode(node) || NodeType(node) == NODE_CDATA_SECTION;
}

IXMLDOMNodePtr NextShownSibling(IXMLDOMNode* node) {
    IXMLDOMNodePtr at;
    if (node != nullptr) XmlCall(node, node->get_nextSibling(&at));
    while (at && !IsShownNode(at)) {
        IXMLDOMNodePtr next;
        XmlCall(at, at->get_nextSibling(&next));
        at = next;
    }
    return at;
}

IXMLDOMNodePtr FirstShownChild(IXMLDOMNode* node) {
    IXMLDOMNodePtr child;
    if (node != nullptr) XmlCall(node, node->get_firstChild(&child));
    return !child || IsShownNode(child) ? child : NextShownSibling(child);
}

// XSL-FO elements whose behaviour the layout leaves out are named once on the debug
// channel: fo:marker content is not shown where it stands nor retrieved into page regions,
// and a page-number citation shows no number.
void ReportUnsupportedElement(int code) {
    static std::atomic<unsigned> reported{0};
    const char16_t* text = nullptr;
    unsigned bit = 0;
    if (code == kCodeMarker || code == kCodeRetrieveMarker) {
        text = u"XSL-FO: fo:marker and fo:retrieve-marker are not supported; marker content is "
               u"not shown\n";
        bit = 1;
    } else if (code == kCodePageNumberCitation) {
        text = u"XSL-FO: fo:page-number-citation is not supported; it shows no page number\n";
        bit = 2;
    }
    if (bit == 0 || (reported.fetch_or(bit) & bit)) return;
    ReportLayoutWarning(text);
}

// The case an fo:multi-switch shows: every case ("all": its first significant child), the
// case of the given name (compared as text, so that no name can change a query), or the
// case whose starting state is "show".
IXMLDOMNodePtr VisibleCase(IXMLDOMNode* switchNode) {
    const std::u16string visible = AttributeText(switchNode, FoPropertyName(457));
    if (visible == u"all") return FirstShownChild(switchNode);
    if (!visible.empty()) {
        for (const IXMLDOMNodePtr& node : SelectAll(switchNode, u"fo:multi-case")) {
            bool present = false;
            if (AttributeText(node, u"case-name", &present) == visible && present) return node;
        }
        return nullptr;
    }
    return SelectSingle(switchNode, u"fo:multi-case[@starting-state='show']");
}

bool ShowsAllCases(IXMLDOMNode* switchNode) {
    return AttributeText(switchNode, FoPropertyName(457)) == u"all";
}

// Footnotes. A footnote's body is not shown inside its line: the bodies of the footnotes in
// a block's lines are shown after the block's end, one after the other, before what follows
// the block. The block is the footnote's nearest enclosing element that is no inline.

// The bodies placed after host: those of the footnotes in its lines, in document order
// (the footnotes of nested blocks go after those blocks).
std::vector<IXMLDOMNodePtr> PlacedBodies(CHELEMENT* host) {
    std::vector<IXMLDOMNodePtr> bodies;
    CHAROVERIDE* end = host->EndItem();
    for (CHAROVERIDE* at = host->Next(); at != nullptr && at != end; at = at->Next()) {
        if (!at->IsElementStart()) continue;
        const int code = ItemCode(static_cast<CHELEMENT*>(at));
        if (code == kCodeFootnote) {
            IXMLDOMNodePtr footnote = at->Node();
            for (IXMLDOMNodePtr child = FirstShownChild(footnote); child;
                 child = NextShownSibling(child))
                if (FoCodeOfExact(NodeName(child)) == kCodeFootnoteBody) bodies.push_back(child);
        } else if (code >= 0 && !IsInlineCode(code) && at->EndItem() != nullptr) {
            at = at->EndItem();
        }
    }
    return bodies;
}

// The element after whose end a footnote body is shown.
CHELEMENT* HostOfBody(DOC* doc, IXMLDOMNode* body) {
    IXMLDOMNodePtr at = ParentNode(body); // the footnote
    while (at && IsInlineElement(at))
        at = ParentNode(at);
    return at ? NodeLayoutElement(doc, at) : nullptr;
}

// What comes after an item: a DOM node, or the end of the stream (after a flow). A footnote
// body placed after its block is taken as it is; the content after a placed body belongs to
// the element that holds the block.
struct NodeAfterItem {
    IXMLDOMNodePtr node;
    bool streamEnds = false;
    bool placedBody = false;
    CHELEMENT* owner = nullptr; // null: the usual owner
};

NodeAfterItem NodeAfter(DOC* doc, CHAROVERIDE* item, CHAROVERIDE* candidate) {
    NodeAfterItem after;
    if (item->IsTextItem()) {
        // The empty run of a field stands for its element, not for a node of its own:
        // nothing follows it inside the element.
        IXMLDOMNodePtr node = item->Node();
        const DOMNodeType type = NodeType(node);
        if (type == NODE_TEXT || type == NODE_CDATA_SECTION) after.node = NextShownSibling(node);
        return after;
    }
    if (item->IsElementStart()) {
        IXMLDOMNodePtr node = item->Node();
        after.node = ItemCode(static_cast<CHELEMENT*>(item)) == Codes().multiSwitch
                         ? VisibleCase(node)
                         : FirstShownChild(node);
        return after;
    }
    if (!item->IsElementEnd()) return after;
    CHELEMENT* element = item->OwnerElement();
    IXMLDOMNodePtr node = element != nullptr ? element->Node() : nullptr;
    int code = ItemCode(element);
    if (code == kCodeFootnoteBody) {
        if (CHELEMENT* host = HostOfBody(doc, node)) {
            const std::vector<IXMLDOMNodePtr> bodies = PlacedBodies(host);
            for (size_t i = 0; i < bodies.size(); ++i) {
                if (!SameNode(bodies[i], node)) continue;
                if (i + 1 < bodies.size()) {
                    after.node = bodies[i + 1];
                    after.placedBody = true;
                    return after;
                }
                // The last body: on as after the host's end.
                element = host;
                node = host->Node();
                code = ItemCode(host);
                after.owner = host->ContainingElement();
                break;
            }
        }
    } else if (element != nullptr && code >= 0 && !IsInlineCode(code)) {
        const std::vector<IXMLDOMNodePtr> bodies = PlacedBodies(element);
        if (!bodies.empty()) {
            after.node = bodies.front();
            after.placedBody = true;
            return after;
        }
    }
    if (code == Codes().multiCase) {
        IXMLDOMNodePtr switchNode = ParentNode(node);
        if (switchNode && ShowsAllCases(switchNode)) after.node = NextShownSibling(node);
        return after;
    }
    if (candidate == nullptr && (code == Codes().flow || code == Codes().staticContent)) {
        // A form with several page sequences: the next sequence's flow follows.
        if (code == Codes().flow) after.node = NextSequenceFlow(node);
        after.streamEnds = after.node == nullptr;
        return after;
    }
    after.node = NextShownSibling(node);
    return after;
}

// The element that owns content made after item.
CHELEMENT* OwnerForContentAfter(CHAROVERIDE* item) {
    if (item->IsElementStart()) return static_cast<CHELEMENT*>(item);
    if (item->IsElementEnd()) return item->ContainingElement();
    return item->OwnerElement();
}

CHAROVERIDE* MakeTextRun(DOC* doc, IXMLDOMNode* textNode, CHELEMENT* owner,
                         CHAROVERIDE* predecessor) {
    bool flagged = false;
    if (owner != nullptr && FieldKind(owner, doc, &flagged) == kKindNumber)
        return new (AllocItem<CHNUMBER>(doc)) CHNUMBER(textNode, owner, predecessor);
    return new (AllocItem<CHTEXT>(doc)) CHTEXT(textNode, owner, predecessor);
}

// The items of an element node (of that name and code), linked after item; the first is
// answered.
CHAROVERIDE* MakeElementItems(DOC* doc, IXMLDOMNode* node, const std::u16string& name, int code,
                              CHAROVERIDE* item) {
    switch (code) {
    case kCodeTable: {
        auto* table = MakeElementPair<CHTABLE>(doc, node, item);
        table->Parts()->LoadTableColumns();
        return table;
    }
    case kCodeCharacter: {
        CHELEMENT* element = MakeElementPair<CHELEMENT>(doc, node, item);
        new (AllocItem<CHCHARACTER>(doc)) CHCHARACTER(element, element);
        return element;
    }
    case kCodeLeader: {
        CHELEMENT* element = MakeElementPair<CHELEMENT>(doc, node, item);
        new (AllocItem<CHLEADER>(doc)) CHLEADER(element, element);
        element->ResolveFormats(doc);
        return element;
    }
    case kCodePageNumber: {
        CHELEMENT* element = MakeElementPair<CHELEMENT>(doc, node, item);
        new (AllocItem<CHPAGENUMBER>(doc)) CHPAGENUMBER(element, element);
        return element;
    }
    case kCodeBarcode:
        return new (AllocItem<CHBARCODE>(doc)) CHBARCODE(doc, node, item);
    case kCodeInternalGraphic: {
        auto* image = new (AllocItem<CHIMAGEINLINE>(doc)) CHIMAGEINLINE(OwnerForContentAfter(item));
        // Made after its owner; it belongs after item.
        image->Unlink();
        image->LinkAfter(item);
        return image;
    }
    default:
        break;
    }
    const int role = LinkRoleOf(name);
    CHELEMENT* element = MakeElementPair<CHELEMENT>(doc, node, item);
    if (role == 0 || role == 1) {
        const std::u16string attribute = doc->ContextQuery(role == 0 ? 5 : 6, u"");
        new (AllocItem<CHATTR>(doc)) CHATTR(attribute.c_str(), element, element);
    } else if (role == 2) {
        auto* image = new (AllocItem<CHIMAGE>(doc)) CHIMAGE(element);
        image->SetSource(NodeText(SelectSingle(node, u"imageobject/imagedata/@fileref")));
    }
    return element;
}

// Table columns, initial property sets, markers (shown only where a page region
// retrieves them) and footnote bodies (placed after their block) make no items where they
// stand.
bool MakesNoItemsWhereItStands(int code) {
    return code == kCodeTableColumn || code == kCodeInitialPropertySet || code == kCodeMarker ||
           code == kCodeFootnoteBody;
}

CHAROVERIDE* Root(POOLITEM* item) {
    return static_cast<CHAROVERIDE*>(item);
}

} // namespace

POOLITEM* MakeRootElement(DOC* doc, IXMLDOMNode* node, ItemChain chain) {
    CHELEMENT* start = MakeElementPair<CHELEMENT>(doc, node, nullptr);
    start->SetChain(chain);
    return start;
}

POOLITEM* DOC::GetCharStream() {
    if (itemChains[0] != nullptr) return itemChains[0];
    ReadPageMasters(this);
    if (itemChains[0] != nullptr) {
        Root(itemChains[0])->SetFlags(kItemFirstOfChain);
        return itemChains[0];
    }
    cssHref = _bstr_t(GetStylesheetHref(dom, true).c_str());
    if (cssHref.length() != 0) {
        ImportCss(this);
        SetStatusBits(kStatusCssImported, true);
    }
    IXMLDOMNodePtr first = FirstSignificantChild(dom);
    if (!first) return nullptr;
    CHELEMENT* root = MakeElementPair<CHELEMENT>(this, first, nullptr);
    itemChains[0] = root;
    // Documents without masters of their own are shown on the built-in master with
    // narrow margins; a form's masters keep theirs.
    ownedMaster->marginLeft = ownedMaster->marginTop = ownedMaster->marginRight =
        ownedMaster->marginBottom = 288;
    root->SetFlags(kItemFirstOfChain);
    return root;
}

CHAROVERIDE* BuildCharStream(DOC* doc, CHAROVERIDE* item) {
    if (doc == nullptr || item == nullptr) return nullptr;
    // A collapsed element is stepped over: its content is neither shown nor built.
    if (item->IsElementStart() && item->IsCollapsed()) return item->EndItem();
    CHAROVERIDE* candidate = item->Next();
    if (candidate != nullptr && !candidate->TestFlags(kItemElementEnd)) {
        if (candidate->IsElementStart() && candidate->FormatsStale()) {
            auto* element = static_cast<CHELEMENT*>(candidate);
            element->ResolveFormats(doc);
            if (element->Next() == element->EndItem() && NeedsEmptyRun(element, doc))
                element->EndItem()->SetFlags(kItemElementEnd);
        }
        return candidate;
    }

    const NodeAfterItem after = NodeAfter(doc, item, candidate);
    if (after.streamEnds) return nullptr;
    // Table columns, initial property sets, markers (shown only where a page region
    // retrieves them) and footnote bodies (placed after their block) make no items here:
    // the next sibling stands in.
    IXMLDOMNodePtr node = after.node;
    std::u16string name;
    int code = -1;
    DOMNodeType type = NODE_INVALID;
    for (; node; node = NextShownSibling(node)) {
        type = NodeType(node);
        if (type != NODE_ELEMENT) break;
        name = NodeName(node);
        code = FoCodeOfExact(name);
        if (after.placedBody) break;
        ReportUnsupportedElement(code);
        if (!MakesNoItemsWhereItStands(code)) break;
    }

    if (!node) {
        if (candidate == nullptr) return nullptr;
        candidate->SetFlags(kItemElementEnd);
        candidate->ClearBox();
        if (item->IsElementStart()) {
            auto* element = static_cast<CHELEMENT*>(item);
            if (NeedsEmptyRun(element, doc)) return MakeTextRun(doc, nullptr, element, item);
            if (ItemCode(element) == kCodeCharacter)
                return new (AllocItem<CHCHARACTER>(doc)) CHCHARACTER(element, item);
        }
        return candidate;
    }
    if (type == NODE_ELEMENT) return MakeElementItems(doc, node, name, code, item);
    return MakeTextRun(doc, node, after.owner != nullptr ? after.owner : OwnerForContentAfter(item),
                       item);
}

bool MakesItemsWhereItStands(IXMLDOMNode* node) {
    return NodeType(node) == NODE_ELEMENT &&
           !MakesNoItemsWhereItStands(FoCodeOfExact(NodeName(node)));
}

CHAROVERIDE* BuildNodeItems(DOC* doc, IXMLDOMNode* node, CHAROVERIDE* after) {
    if (doc == nullptr || after == nullptr || NodeType(node) != NODE_ELEMENT) return nullptr;
    const std::u16string name = NodeName(node);
    const int code = FoCodeOfExact(name);
    ReportUnsupportedElement(code);
    if (MakesNoItemsWhereItStands(code)) return nullptr;
    return MakeElementItems(doc, node, name, code, after);
}

CHAROVERIDE* NextCharOfKind(CHAROVERIDE* item, DWORD mask) {
    for (CHAROVERIDE* at = item != nullptr ? item->Next() : nullptr; at != nullptr;
         at = at->Next()) {
        if (at->TestFlags(mask | kItemFirstOfChain)) return at->TestFlags(mask) ? at : nullptr;
    }
    return nullptr;
}

CHAROVERIDE* PrevCharOfKind(CHAROVERIDE* item, DWORD mask) {
    for (CHAROVERIDE* at = item != nullptr ? item->Prev() : nullptr; at != nullptr;
         at = at->Prev()) {
        if (at->TestFlags(mask | kItemFirstOfChain)) return at->TestFlags(mask) ? at : nullptr;
    }
    return nullptr;
}

CHAROVERIDE* NextCharOfKindAt(CHAROVERIDE* item, DWORD mask) {
    return NextCharOfKind(item, mask);
}

CHAROVERIDE* PrevCharOfKindAt(CHAROVERIDE* item, DWORD mask) {
    return PrevCharOfKind(item, mask);
}

CHAROVERIDE* FindLayoutElementByXPath(DOC* doc, const WCHAR* xpath) {
    return LayoutElementByXPath(doc, xpath);
}

bool SetFlagsToEnd(CHAROVERIDE* item, DWORD bits, bool on) {
    for (CHAROVERIDE* at = item; at != nullptr; at = at->Next())
        at->ChangeFlags(bits, on);
    return true;
}

bool DOC::SetTagFlags(DWORD bits, bool on) {
    if (LookupPrefixUri(u"fo").length() != 0) {
        for (const IXMLDOMNodePtr& node : SelectAll(dom, u"//fo:static-content")) {
            if (CHELEMENT* element = NodeLayoutElement(this, node))
                SetFlagsToEnd(element, bits, on);
        }
    }
    // The flow is a chain of its own too.
    if (bodyRoot != nullptr) SetFlagsToEnd(Root(bodyRoot), bits, on);
    SetFlagsToEnd(Root(itemChains[0]), bits, on);
    return true;
}

bool DOC::HideElementTags() {
    SetTagFlags(kItemShowTags, false);
    for (POOLITEM* chain : {itemChains[0], itemChains[1], itemChains[2], bodyRoot}) {
        for (CHAROVERIDE* at = Root(chain); at != nullptr; at = at->Next()) {
            if (at->IsElementStart() && at->IsCollapsed())
                static_cast<CHELEMENT*>(at)->ExpandToDepth(INT_MAX);
        }
    }
    SetTagFlags(kItemTagStale, true);
    Format(nullptr, 18, 0, 0);
    return true;
}

bool DOC::ShowElementTags() {
    SetTagFlags(kItemShowTags | kItemTagStale, true);
    Format(nullptr, 18, 0, 0);
    return true;
}

void DOC::PlaceSelectionAtStart(bool atEnd) {
    CHAROVERIDE* first = Root(itemChains[0]);
    for (DocPosition& end : positions) {
        end.cursor.SetItem(this, first);
        end.cursor.offset = first != nullptr && atEnd ? first->DisplayLength(this) : 0;
        end.ClearHit();
    }
}

bool IsFoElementItem(DOC* doc) {
    CHAROVERIDE* first = doc != nullptr ? Root(doc->GetCharStream()) : nullptr;
    return first != nullptr && first->IsElementStart() && IsFoOrFormNamespace(first->Node());
}

void ResolveAllElementFormats(DOC* doc) {
    for (POOLITEM* chain :
         {doc->itemChains[0], doc->itemChains[1], doc->itemChains[2], doc->bodyRoot}) {
        for (CHAROVERIDE* at = Root(chain); at != nullptr; at = at->Next()) {
            if (at->IsElementStart()) static_cast<CHELEMENT*>(at)->ResolveFormats(doc);
        }
    }
}
