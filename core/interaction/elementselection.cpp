// The element selection: choosing elements by XPath, by their marks and with the keys,
// the highlight and the frame round the current element, the element menu, and the
// commands on the selected elements (delete, cut, copy, rename, unwrap, replace the
// content, collapse, expand, attributes and border properties), each one undo step.
#include "core/interaction/elementselection.h"

#include "core/automation/application.h"
#include "core/automation/events.h"
#include "core/data/elementchoices.h"
#include "core/document/clipboard.h"
#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/separatedom.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"
#include "core/document/editservices.h"
#include "core/interaction/attributes.h"
#include "core/interaction/barcodemode.h"
#include "core/interaction/dragsource.h"
#include "core/interaction/elementmarks.h"
#include "core/interaction/hotspots.h"
#include "core/interaction/modes.h"
#include "core/interaction/textmode.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/drawing.h"
#include "core/layout/paintctx.h"
#include "core/layout/positions.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/inputservices.h"
#include "core/view/viewinput.h"

#include <algorithm>
#include <optional>

namespace {

using K = HotSpotKind;

// The attribute that marks the elements an OLE drag takes, and the record's path to them.
constexpr const WCHAR* kDragMarkAttribute = u"smaz";
// This value and the number in the path below belong together: MarkDragSource writes the one and
// the drag finds the elements by the other.
constexpr const WCHAR* kDragMarkValue = u"101";
constexpr const WCHAR* kDragMarkedElements = u"//*[@smaz=101]";

// Element names whose elements hold the page structure together: a selection holding one
// of them is not deleted (the list item's parts, table columns, bodies and cells, the
// root, page sequences, simple page masters and flows).
constexpr int kUndeletableCodes[] = {14, 15, 18, 22, 24, 37, 38, 45, 53};

// The element menu: ids from 40001 on, in this order.
constexpr UINT kFirstMenuId = 40001;
// The position in this table is the index RunContextCommand switches on: Delete is 2, Rename 5,
// the container tags 6, Copy 7 and Cut 8. An entry inserted or moved here needs the case numbers
// changed with it.
constexpr const char* kMenuKeys[] = {"SELELEM_InsertElement",
                                     "SELELEM_SplitElement",
                                     "SELELEM_Delete",
                                     "SELELEM_Hide",
                                     "SELELEM_Collapse",
                                     "SELELEM_Rename",
                                     "SELELEM_Removecontainertags",
                                     "SELELEM_Copy",
                                     "SELELEM_Cut"};

// GetKeyState answers for the message being handled, so the result fits the click or key in hand
// even if the key was released since.
bool KeyHeld(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

// The node stands in the document's own tree (an undo may have taken it out).
bool InDocument(DOC* doc, IXMLDOMNode* node) {
    if (doc == nullptr || !doc->dom || node == nullptr) return false;
    IXMLDOMNodePtr at(node);
    // A node that was taken out ends at a missing parent, so the loop leaves with false. The depth
    // limit keeps the climb finite, and a document node counts only when it is this document's.
    for (int depth = 0; at && depth < 100000; ++depth) {
        if (NodeType(at) == NODE_DOCUMENT) return SameNode(at, doc->dom);
        at = ParentNode(at);
    }
    return false;
}

// The nodes the XPath selects from the context as a selection, or none when the text does
// not parse or selects anything but elements (attributes, text, namespace nodes).
IXMLDOMSelectionPtr Evaluate(IXMLDOMNode* context, const WCHAR* xpath) {
    if (context == nullptr || xpath == nullptr || *xpath == 0) return nullptr;
    IXMLDOMNodeListPtr list;
    if (context->selectNodes(_bstr_t(xpath), &list) != S_OK || !list) return nullptr;
    IXMLDOMSelectionPtr selection;
    // The list is asked for its selection interface because the callers need more than the nodes:
    // the expression text, the context and removeAll.
    if (FAILED(list->QueryInterface(IXMLDOMSelection::iid, reinterpret_cast<void**>(&selection))))
        return nullptr;
    LONG count = 0;
    selection->get_length(&count);
    // One node that is no element rejects the whole result, so `//a|//@b` gives none as soon as a
    // `b` attribute exists. A path that matches nothing passes the loop and comes back as an empty
    // selection, not as null.
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr node;
        selection->get_item(i, &node);
        if (!node || NodeType(node) != NODE_ELEMENT) return nullptr;
    }
    return selection;
}

// A UI text with its first integer conversion ("%d", "%i" or "%u") replaced by the number;
// any other '%' stays as it is, so the string sets can hold no harmful format.
std::u16string FormatCount(const WCHAR* format, LONG number) {
    // With 3, `%%d %d` becomes `%%d 3`: the doubled sign is stepped over as a pair, so its `d` is
    // not taken for a conversion. Only the first conversion is replaced, and a null format gives
    // an empty text.
    std::u16string text = format != nullptr ? format : u"";
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'%') continue;
        if (text[i + 1] == u'%') {
            ++i;
            continue;
        }
        if (text[i + 1] == u'd' || text[i + 1] == u'i' || text[i + 1] == u'u') {
            const std::string digits = std::to_string(number);
            return text.substr(0, i) + std::u16string(digits.begin(), digits.end()) +
                   text.substr(i + 2);
        }
    }
    return text;
}

} // namespace

// The empty text stands for no document, no automation object and a cancelled box alike, so
// callers need a single test.
std::u16string AskElementName(DOC* doc, const std::u16string& initial) {
    // The document's own one-line input box, through its automation object.
    DOCOWNER* owner = doc != nullptr ? doc->Owner() : nullptr;
    IDispatch* object = owner != nullptr ? owner->AutomationObject(u"curdocument") : nullptr;
    if (object == nullptr) return u"";
    _XMLVrnDocument* document = nullptr;
    object->QueryInterface(_XMLVrnDocument::iid, reinterpret_cast<void**>(&document));
    // The queried interface holds its own reference, so the dispatch pointer can go at once, also
    // when the query failed.
    object->Release();
    if (document == nullptr) return u"";
    _bstr_t title(GetUIString("SELELEM_Rename")), start(initial.c_str());
    BSTR answer = nullptr;
    // S_FALSE: the box was confirmed.
    const HRESULT hr = document->InputBox(title, start, &answer);
    document->Release();
    std::u16string name = hr == S_FALSE ? BstrText(answer) : u"";
    SysFreeString(answer);
    return name;
}

// ----- the selection

SELELEMENTS::SELELEMENTS(DOC* doc, const WCHAR* xpath) : SELOBJ(doc), announces_(true) {
    // The path is evaluated from the root element. A path that does not parse or selects other
    // nodes leaves `nodes` null, which Count reports as 0; the mode still exists.
    if (doc != nullptr && doc->dom && xpath != nullptr && *xpath != 0) {
        IXMLDOMElementPtr root = DocumentElement(doc->dom);
        if (IXMLDOMSelectionPtr selection = Evaluate(root, xpath)) nodes = selection;
    }
}

SELELEMENTS::~SELELEMENTS() {
    DOC* doc = Document();
    // Detached while highlighted_ still lives: the marks set on the layout items are found again
    // through it.
    if (doc != nullptr && View() != nullptr) AttachView(View(), false);
    if (doc != nullptr && announces_) {
        EVENTARGS args;
        // The same event and code with which SelectByXPath tells the count; the empty text takes
        // that message back.
        doc->FireEventArgs(kEventPositionChanging, args.FromIntAndText(3, u""));
    }
}

// Counts the nodes the selection holds, including those that have since left the document. Item
// gives null for these, so a loop up to Count has to test each node.
LONG SELELEMENTS::Count() const {
    LONG count = 0;
    if (nodes) nodes->get_length(&count);
    return count;
}

IXMLDOMNodePtr SELELEMENTS::Item(LONG index) const {
    IXMLDOMNodePtr node;
    if (!nodes || index < 0) return node;
    nodes->get_item(index, &node);
    if (node && !InDocument(Document(), node)) node = nullptr;
    return node;
}

// Gives back the path the selection was made with. SelectMark and the Shift arrows append `|` and
// a further path to it, and treat an empty text as nothing to extend.
std::u16string SELELEMENTS::SelectionExpression() const {
    IXMLDOMSelectionPtr selection;
    if (!nodes ||
        FAILED(nodes->QueryInterface(IXMLDOMSelection::iid, reinterpret_cast<void**>(&selection))))
        return u"";
    BSTR expression = nullptr;
    selection->get_expr(&expression);
    std::u16string text = BstrText(expression);
    SysFreeString(expression);
    return text;
}

// Picks the context by the look of the path. `/a/b` and texts of one or two characters are
// evaluated from the old selection's context or the document; `//b` or `b/c` start at the current
// mode's node. Without a current mode or node the second sort finds nothing.
bool SELELEMENTS::SelectByXPath(const WCHAR* xpath) {
    DOC* doc = Document();
    if (doc == nullptr || !doc->dom || xpath == nullptr) return Count() > 0 || nodes;
    const std::u16string text = xpath;
    IXMLDOMSelectionPtr found;
    if (text.size() <= 2 || (text[0] == u'/' && text[1] != u'/')) {
        // From the document (a selection keeps the context it was evaluated on).
        IXMLDOMNodePtr context;
        IXMLDOMSelectionPtr old;
        if (nodes &&
            SUCCEEDED(nodes->QueryInterface(IXMLDOMSelection::iid, reinterpret_cast<void**>(&old))))
            old->get_context(&context);
        // The old context may have been taken out of the document since, and evaluating there
        // would select nodes that are no longer shown.
        if (!context || !InDocument(doc, context)) context = doc->dom;
        found = Evaluate(context, xpath);
    } else if (SELOBJ* mode = doc->CurrentMode()) {
        IXMLDOMNode* raw = nullptr;
        mode->SelectionNode(&raw, nullptr);
        IXMLDOMNodePtr node(raw, false);
        if (node) found = Evaluate(node, xpath);
    }
    // A failed evaluation keeps the earlier selection, and the call then still announces it and
    // returns true; false comes only when there was none at all.
    if (found) {
        nodes = found;
        announces_ = true;
    }
    if (!nodes) return false;
    const std::u16string told = FormatCount(GetUIString("SelElements"), Count());
    EVENTARGS args;
    // The element is scrolled into view only when the event call returns true, so its result
    // decides whether the view moves.
    if (doc->FireEventArgs(kEventPositionChanging, args.FromIntAndText(3, told.c_str())))
        ShowElement(0);
    return true;
}

// Scrolls to the element without moving the caret. It does nothing for an index out of range, an
// element that has left the document or a document without a view.
void SELELEMENTS::ShowElement(LONG index) {
    DOC* doc = Document();
    if (doc == nullptr || doc->IsFlag20Set()) return;
    IXMLDOMNodePtr node = Item(index);
    ViewWindow* view = ViewOf(doc);
    if (!node || view == nullptr) return;
    PositionRecord record;
    record.Name(node);
    record.kind = PositionRecord::kInside;
    record.count = 0;
    doc->ResumeFormat(record.xpath.Text());
    // A copy of the active end shows the place; the document's own ends stay.
    DocPosition place = doc->ActivePos();
    if (!place.SetFromRecord(record)) return;
    // The steps build on each other: the run found for the cursor gives the hit, the caret place
    // is computed from the hit, and only a place that is still marked as placed afterwards is
    // scrolled to.
    LayoutPosition at;
    if (!PositionToRun(doc, place.cursor, at, false) || at.run == nullptr) return;
    place.SetHit(at.run, at.offset);
    place.placed = 1;
    CaretPos::Compute(place, LayoutOf(doc).measure.dc);
    if (place.placed != 0) doc->ScrollCaretIntoView(view, &place);
}

// Wraps a change of the selection or the current element in a detach and an attach, so that
// ViewAttached takes the highlight off the old nodes and puts it on the new ones. The view is read
// first, because View() is null once detached.
template <class Change> void SELELEMENTS::Reattached(Change change) {
    ViewWindow* view = View() != nullptr ? View() : ViewOf(Document());
    AttachView(view, false);
    change();
    AttachView(view, true);
}

IXMLDOMDocumentFragmentPtr SELELEMENTS::SelectionFragment() {
    DOC* doc = Document();
    IXMLDOMDocumentFragmentPtr fragment;
    if (doc == nullptr || !doc->dom) return fragment;
    doc->dom->createDocumentFragment(&fragment);
    // Brings text the DOM does not have yet into it before the nodes are copied; later, the copies
    // would miss it.
    doc->SyncTextToDom();
    if (!fragment) return fragment;
    // Copies go into the fragment, because appendChild moves a node and would pull the original
    // out of the document. Selecting an element together with one of its descendants yields both
    // copies, the descendant also inside the first.
    for (LONG i = 0, count = Count(); i < count; ++i) {
        IXMLDOMNodePtr node = Item(i);
        if (!node) continue;
        IXMLDOMNodePtr copy = NewDomFromNode(node);
        IXMLDOMNodePtr appended;
        if (copy) fragment->appendChild(copy, &appended);
    }
    return fragment;
}

// ----- the mouse

int SELELEMENTS::ElementClick(const ACTIVERECT& spot) {
    ViewWindow* view = ViewOf(Document());
    if (view != nullptr && !view->QueryHotSpot(spot)) return CLICK_HANDLED;
    if (spot.kind != K::Outside && HotSpot::KindId(spot) == 24) return CLICK_HOTSPOTACTION;
    if (HotSpot::IsA(spot, K::ElementPrev)) return CLICK_REPLACEMODE;
    if (spot.kind == K::Element && KeyHeld(VK_CONTROL)) return CLICK_MODEHOTSPOT;
    if (HotSpot::IsA(spot, K::Run) || HotSpot::IsA(spot, K::Frame) || spot.kind == K::Outside ||
        spot.kind == K::Image || spot.kind == K::Barcode)
        return CLICK_REPLACEMODE;
    return CLICK_MODEHOTSPOT;
}

int SELELEMENTS::Click(const ACTIVERECT& spot, POINT) {
    return ElementClick(spot);
}

// Adding joins the paths to a union: `/a/b[1]` and a click with the key held on the second `b`
// give `/a/b[1]|/a/b[2]`. A union holds each node once, so adding a selected mark again changes
// nothing. False means the spot is not of the wanted kind or has no element any more.
bool SELELEMENTS::SelectMark(const ACTIVERECT& spot, HotSpotKind kind, int addKey) {
    if (!HotSpot::IsA(spot, kind)) return false;
    CHELEMENT* element = ElementMark::ElementOf(spot, Document());
    IXMLDOMNodePtr node = element != nullptr ? element->Node() : nullptr;
    if (!node) return false;
    const std::u16string mark = GetNodeXPath(node).Text();
    Reattached([&] {
        const std::u16string expression = SelectionExpression();
        SelectByXPath(KeyHeld(addKey) && !expression.empty() ? (expression + u"|" + mark).c_str()
                                                             : mark.c_str());
    });
    return true;
}

bool SELELEMENTS::ClickOnHotSpot(const ACTIVERECT& spot, POINT) {
    return SelectMark(spot, K::Element, VK_CONTROL);
}

// A hover between two drag calls starts the count in DragStart afresh.
bool SELELEMENTS::Hover(ViewWindow*, POINT, const ACTIVERECT&) {
    dragCounter_ = 0;
    return false;
}

int SELELEMENTS::DragStart(ViewWindow*, POINT) {
    // Counts calls since the last hover: the first eleven see 0 to 10 and return 0, the twelfth
    // sees 11 and starts the drag. A small jitter of the mouse on a click thus starts none.
    const int32_t before = dragCounter_++;
    if (before <= 10 || !CanModify()) return 0;
    dragCounter_ = 0;
    StartTextDrag(this);
    SetButtonTrackingFlag(false);
    return 2;
}

// Returns a new object that the caller takes over. The drag carries a path instead of nodes, so
// the elements are found by the attribute set here.
DRAGSOURCE* SELELEMENTS::MarkDragSource() {
    DOC* doc = Document();
    if (doc == nullptr || !doc->dom) return nullptr;
    IXMLDOMNodeListPtr old;
    // Marks left from an earlier drag go first; the path would otherwise also match elements that
    // are not selected now.
    if (doc->dom->selectNodes(_bstr_t(u"//@smaz"), &old) == S_OK && old) {
        IXMLDOMSelectionPtr marks;
        if (SUCCEEDED(old->QueryInterface(IXMLDOMSelection::iid, reinterpret_cast<void**>(&marks))))
            marks->removeAll();
    }
    for (LONG i = 0, count = Count(); i < count; ++i) {
        IXMLDOMElementPtr element(Item(i));
        if (element) element->setAttribute(_bstr_t(kDragMarkAttribute), _variant_t(kDragMarkValue));
    }
    auto* source = new DRAGSOURCE;
    source->kind = 1;
    source->xpath = kDragMarkedElements;
    return source;
}

int SELELEMENTS::RightClick(const ACTIVERECT&, POINT, BYTE) {
    return 6;
}

int SELELEMENTS::ContextMenu(const ACTIVERECT&, ViewWindow* view, POINT at, int) {
    if (view == nullptr) view = ViewOf(Document());
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return 0;
    for (UINT i = 0; i < std::size(kMenuKeys); ++i)
        AppendMenuW(menu, MF_STRING, kFirstMenuId + i, GetUIString(kMenuKeys[i]));
    POINT screen = at;
    HWND owner = view != nullptr ? view->hwnd : nullptr;
    // The point arrives in logical units, and the menu needs screen pixels: first through the
    // view's mapping to client pixels, then to the screen.
    if (view != nullptr) {
        LPtoDP(view->GetDC(), &screen, 1);
        ClientToScreen(owner, &screen);
    }
    // With TPM_RETURNCMD the call returns the chosen id itself, and 0 for a dismissed menu, which
    // is why the result is compared with the first id before the subtraction. Id 40003 becomes
    // index 2, the deletion.
    const UINT chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                            screen.x, screen.y, 0, owner, nullptr));
    DestroyMenu(menu);
    // The entry may end this mode (a delete leaves nothing selected): run it last.
    if (chosen >= kFirstMenuId) RunContextCommand(view, int(chosen - kFirstMenuId));
    return 0;
}

// Delete, Rename and RemoveContainerTags open undo groups of their own, nested in the ones opened
// here; Copy changes nothing and has none.
int SELELEMENTS::RunContextCommand(ViewWindow*, int index) {
    DOC* doc = Document();
    switch (index & 0xFFFF) {
    case 2: {
        UndoGroupScope group(doc, "DeleteElementundostring", true);
        Delete();
        break;
    }
    // The box starts with the name of the current element, but the answer goes to the whole
    // selection. The undo group is opened only after the name passed, so a cancel leaves no step
    // behind.
    case 5: {
        IXMLDOMNodePtr current = Item(current_);
        if (!current) break;
        // The new name from the person; nothing changes on cancel or a name that is no
        // qualified XML name.
        const std::u16string name = AskElementName(doc, NodeName(current));
        if (name.empty() || !IsXmlQName(name.c_str())) break;
        UndoGroupScope group(doc, "ReanmeElementundostring", true);
        Rename(name.c_str());
        break;
    }
    case 6: {
        UndoGroupScope group(doc, "RemElemTagsUs", true);
        RemoveContainerTags();
        break;
    }
    case 7:
        Copy();
        break;
    case 8: {
        UndoGroupScope group(doc, "CutUs", true);
        Cut();
        break;
    }
    default:
        break;
    }
    return 0;
}

// ----- the mode's life

void SELELEMENTS::EndMode() {
    SetButtonTrackingFlag(false);
    // Ends tracking and gives up the mouse before the mode goes, so that no later mouse message is
    // captured for it.
    if (GetCapture() != nullptr) ReleaseCapture();
    DOC* doc = Document();
    // With a mode below it, this one is simply taken off the stack. Only the bottom mode has to
    // leave a caret behind, which the rest of the method does.
    if (Previous() != nullptr || doc == nullptr) {
        SELOBJ::EndMode();
        return;
    }
    // The caret goes inside the first selected element. When that node is gone, the caret is not
    // moved.
    if (IXMLDOMNodePtr first = Item(0)) {
        PositionRecord start;
        start.Name(first);
        start.kind = PositionRecord::kInside;
        start.count = 0;
        UndoLayout().moveCaret(doc, kMoveCaretToPosition, start, 0, 0);
    }
    if (doc->CurrentMode() == this)
        doc->ResetModeStack();
    else
        SELOBJ::EndMode();
}

// Runs for attaching and detaching alike. It first clears the old highlight, then sets a new one
// only while View() is set; the parameter is just the view to redraw, so a detached view is still
// repainted without the marks.
void SELELEMENTS::ViewAttached(ViewWindow* view) {
    DOC* doc = Document();
    if (doc == nullptr) return;
    // The flag goes on the element's start and, for one with an end mark, on the items up to and
    // including that end. The same walk sets and clears it.
    auto mark = [doc](IXMLDOMNode* node, bool on) {
        CHELEMENT* element = NodeLayoutElement(doc, node);
        if (element == nullptr) return;
        element->ChangeFlags(kItemSelected, on);
        if (!element->IsElementBoundary()) return;
        CHAROVERIDE* end = element->EndItem();
        for (CHAROVERIDE* item = element->Next(); item != nullptr; item = item->Next()) {
            item->ChangeFlags(kItemSelected, on);
            if (item == end) break;
        }
    };
    // The old highlight is cleared from the kept list, not from `nodes`, because the selection may
    // have been replaced since and no longer know the nodes that were marked.
    for (const IXMLDOMNodePtr& node : highlighted_)
        mark(node, false);
    highlighted_.clear();
    if (View() != nullptr) {
        for (LONG i = 0, count = Count(); i < count; ++i) {
            if (IXMLDOMNodePtr node = Item(i)) {
                mark(node, true);
                highlighted_.push_back(node);
            }
        }
    }
    if (view != nullptr) doc->UpdateView(view, true, false);
}

void SELELEMENTS::Paint(ViewWindow* view, PAINTCTX* ctx) {
    SELOBJ::Paint(view, ctx);
    DOC* doc = Document();
    IXMLDOMNodePtr node = Item(current_);
    if (!node || view == nullptr || ctx == nullptr || ctx->dc == nullptr) return;
    BLOCK* first = FindBlockOfNode(doc, node);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // An element broken over columns or pages has several blocks in the flow; the walk ends at the
    // first that belongs to another element. A block not shown in this view is skipped, not taken
    // as the end, since a later one may be visible.
    for (BLOCK* box = first; box != nullptr; box = box->NextInFlow()) {
        CHAROVERIDE* item = box->Item();
        CHELEMENT* owner = item != nullptr ? item->OwnerElement() : nullptr;
        if (owner == nullptr || !SameNode(owner->Node(), node)) break;
        if (!view->ShowsBlock(box)) continue;
        RECT outer{};
        box->OuterRect(outer);
        if (IsRectEmpty(&outer) || box->IsEmpty()) continue;
        HRGN part = CreateRectRgnIndirect(&outer);
        // The parts are united before the frame is drawn, so parts that touch get one outline with
        // no line between them.
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    // Option 7 is the frame colour when it is a plain RGB value, up to 0xFFFFFF; anything larger
    // selects the built-in blue.
    const uint32_t option = doc->GetEffectiveOptions().Get(7);
    HBRUSH brush =
        CreateSolidBrush(option <= 0xFFFFFF ? COLORREF(option) : COLORREF(RGB(0, 84, 166)));
    // Turns two device pixels into logical units. At 15 units a pixel the points land 30 apart and
    // the frame is 30 wide. Two points are converted because the origin may be shifted, the
    // absolute value covers a flipped axis, and 1 is the least width FrameRgn gets.
    POINT pixels[2] = {{0, 0}, {2, 2}};
    DPtoLP(ctx->dc, pixels, 2);
    FrameRgn(ctx->dc, region, brush, std::max<LONG>(1, std::abs(pixels[1].x - pixels[0].x)),
             std::max<LONG>(1, std::abs(pixels[1].y - pixels[0].y)));
    DeleteObject(brush);
    DeleteObject(region);
}

// ----- the keys

bool SELELEMENTS::KeyDown(WPARAM key, LPARAM data) {
    // The plus and minus keys of the number pad move the current element through the selection
    // without changing the selection. They count as handled at the ends too: with three elements,
    // plus at index 2 does nothing.
    if (key == VK_ADD) {
        if (Count() > 0 && current_ < Count() - 1) Reattached([&] { ShowElement(++current_); });
        return true;
    }
    if (key == VK_SUBTRACT) {
        if (current_ > 0) Reattached([&] { ShowElement(--current_); });
        return true;
    }
    return SELOBJ::KeyDown(key, data);
}

bool SELELEMENTS::Command(int code, LPARAM) {
    const bool shift = KeyHeld(VK_SHIFT);
    IXMLDOMNode* raw = nullptr;
    SelectionNode(&raw, nullptr);
    IXMLDOMNodePtr node(raw, false);
    // The current element may have left the document since the last key; with nothing to start
    // from, the mode ends before the key is looked at.
    if (!node) {
        EndMode();
        return false;
    }
    switch (code) {
    case VCMD_LEFT:
    case VCMD_RIGHT:
    case VCMD_UP:
    case VCMD_DOWN:
        Reattached([&] {
            IXMLDOMNodePtr target;
            if (code == VCMD_LEFT) node->get_previousSibling(&target);
            if (code == VCMD_RIGHT) node->get_nextSibling(&target);
            if (code == VCMD_UP) target = ParentNode(node);
            if (code == VCMD_DOWN) node->get_firstChild(&target);
            // The step is not repeated past other nodes: a text or comment next to the element
            // stops the key, and so does Up on the root, whose parent is the document node.
            if (!target || NodeType(target) != NODE_ELEMENT) return;
            const std::u16string path = GetNodeXPath(target).Text();
            const std::u16string expression = SelectionExpression();
            if (shift && !expression.empty()) {
                SelectByXPath((expression + u"|" + path).c_str());
                // The nodes are in document order. Adding the next sibling C to a selected B gives
                // B, C, so the index must go from 0 to 1 to reach C; adding the previous sibling A
                // gives A, B, where index 0 already is A.
                if (code == VCMD_RIGHT) ShowElement(++current_);
            } else {
                SelectByXPath(path.c_str());
            }
        });
        break;
    case VCMD_DELETE:
    case VCMD_BACKSPACE: {
        UndoGroupScope group(Document(), "DeleteUs", true);
        Delete();
        break;
    }
    default:
        break;
    }
    return false;
}

// ----- the commands

bool SELELEMENTS::CanDelete() {
    // The answer holds for the selection as a whole: one root or one structural element among many
    // forbids the deletion of them all. Nodes that have left the document are passed over.
    DOC* doc = Document();
    if (doc == nullptr || doc->IsStatusBit3or14() || Count() == 0) return false;
    IXMLDOMElementPtr root = DocumentElement(doc->dom);
    bool any = false; // a selection whose nodes all went has nothing to delete
    for (LONG i = 0, count = Count(); i < count; ++i) {
        IXMLDOMNodePtr node = Item(i);
        if (!node) continue;
        any = true;
        if (SameNode(node, root)) return false;
        const int code = FoCodeOfExact(NodeName(node));
        if (std::find(std::begin(kUndeletableCodes), std::end(kUndeletableCodes), code) !=
            std::end(kUndeletableCodes))
            return false;
    }
    return any;
}

bool SELELEMENTS::CanModify() {
    DOC* doc = Document();
    // False while the document is already the source of a drag, so DragStart cannot begin a second
    // one during the first.
    return doc != nullptr && !InputServices().isDragSource(doc) && !doc->IsStatusBit3or14();
}

bool SELELEMENTS::Delete() {
    DOC* doc = Document();
    UndoGroupScope group(doc, "DeteteElementsUS", true);
    if (!CanDelete()) return false;
    // The nodes first: a selection evaluated again while the loop deletes would shift.
    std::vector<IXMLDOMNodePtr> doomed;
    for (LONG i = 0, count = Count(); i < count; ++i)
        doomed.push_back(Item(i));
    const DWORD count = DWORD(doomed.size());
    for (DWORD i = 0; i < count; ++i) {
        doc->FireProgress(i, count);
        // Tested again at each turn, as an earlier deletion may have taken this node along. With
        // `/a/b` and `/a/b/c` selected, deleting `b` takes `c` out as well, and `c` is then
        // skipped.
        if (doomed[i] && InDocument(doc, doomed[i])) doc->DeleteNode(doomed[i]);
    }
    doc->FireProgressDone();
    return true;
}

bool SELELEMENTS::Copy() {
    if (Count() == 0) return false;
    IXMLDOMDocumentFragmentPtr fragment = SelectionFragment();
    VARIANT_BOOL filled = VARIANT_FALSE;
    // A selection whose nodes have all gone gives an empty fragment; leaving here keeps what the
    // clipboard held before.
    if (!fragment || fragment->hasChildNodes(&filled) != S_OK || filled == VARIANT_FALSE)
        return false;
    Document()->CopyToClipboard(fragment);
    return true;
}

// The copy comes first, because the deletion takes away the nodes it is made from. Nothing is
// deleted when there was nothing to copy.
bool SELELEMENTS::Cut() {
    if (!Copy()) return false;
    Delete();
    return true;
}

// Null when the fragment or its clipboard block could not be made; otherwise the caller takes over
// the new payload.
CLIPPAYLOAD* SELELEMENTS::SelectionPayload() {
    IXMLDOMDocumentFragmentPtr fragment = SelectionFragment();
    HGLOBAL block = fragment ? SelectionToClipboardXml(fragment) : nullptr;
    return block != nullptr ? new CLIPPAYLOAD(block) : nullptr;
}

namespace {

// Runs an edit on every selected element (in selection order, or from the last one) as
// one undo step with progress; false without a selection.
template <class Edit>
bool EachElement(SELELEMENTS* mode, const char* key, bool reverse, Edit edit) {
    // The nodes are collected before the first edit, since an edit can change what the selection's
    // path matches. The check in the loop then skips those an earlier edit removed.
    DOC* doc = mode->Document();
    const LONG count = mode->Count();
    if (doc == nullptr || count == 0) return false;
    std::vector<IXMLDOMNodePtr> elements;
    for (LONG i = 0; i < count; ++i)
        elements.push_back(mode->Item(reverse ? count - 1 - i : i));
    // Collapsing and expanding change the view only: no undo step.
    std::optional<UndoGroupScope> group;
    // The scope lives to the end of the function, so the group is closed after the last element
    // and the final progress call.
    if (key != nullptr) group.emplace(doc, key, true);
    for (LONG i = 0; i < count; ++i) {
        doc->FireProgress(DWORD(i), DWORD(count));
        IXMLDOMNodePtr& node = elements[size_t(i)];
        if (node && InDocument(doc, node)) edit(doc, node);
    }
    doc->FireProgressDone();
    return true;
}

// The element's record for a relayout mark (kind 2: before its start).
PositionRecord RelayoutRecord(IXMLDOMNode* node) {
    PositionRecord record;
    record.Name(node);
    record.kind = PositionRecord::kBefore;
    record.count = 0;
    return record;
}

} // namespace

bool SELELEMENTS::Rename(const WCHAR* name) {
    // A null or malformed name is refused before an undo group is opened or an element touched.
    if (name == nullptr || !IsXmlQName(name)) return false;
    const STRHANDLE handle(name);
    return EachElement(this, "RenameElementsUs", false, [&handle](DOC* doc, IXMLDOMNode* node) {
        doc->RenameElement(node, handle);
    });
}

bool SELELEMENTS::RemoveContainerTags() {
    // Runs from the last element to the first. In document order an outer element comes before the
    // ones inside it, so with `/a/b` and `/a/b/c` selected `c` is unwrapped before `b`.
    return EachElement(this, "RemoveConatainerTagsUs", true,
                       [](DOC* doc, IXMLDOMNode* node) { doc->RemoveContainerTag(node); });
}

bool SELELEMENTS::ReplaceContent(const WCHAR* xml) {
    return EachElement(this, "ReplaceElementsContentUs", false, [xml](DOC* doc, IXMLDOMNode* node) {
        // A null text is replaced by the empty one, so it stands for empty content.
        doc->ReplaceElementContent(node, xml != nullptr ? xml : u"");
    });
}

bool SELELEMENTS::Collapse() {
    return CollapseAll();
}

bool SELELEMENTS::CollapseAll() {
    const bool done = EachElement(this, nullptr, false, [](DOC* doc, IXMLDOMNode* node) {
        CHELEMENT* element = NodeLayoutElement(doc, node);
        if (element == nullptr) return;
        element->SetFlags(kItemCollapsed);
        doc->MarkRelayout(RelayoutRecord(node), 0, 2);
    });
    // The elements only leave relayout marks in the loop; the layout then runs once for the whole
    // selection, not once for each element.
    if (done) Document()->RelayoutFromMarks();
    return done;
}

bool SELELEMENTS::Expand(int depth) {
    const bool done = EachElement(this, nullptr, false, [depth](DOC* doc, IXMLDOMNode* node) {
        CHELEMENT* element = NodeLayoutElement(doc, node);
        if (element == nullptr) return;
        // A depth of -1 opens the element completely; other values go to ExpandToDepth as they
        // are.
        if (depth == -1)
            element->ExpandAll();
        else
            element->ExpandToDepth(depth);
        doc->MarkRelayout(RelayoutRecord(node), 0, 2);
    });
    if (done) Document()->RelayoutFromMarks();
    return done;
}

// Takes over `text` whatever the code, also for commands that do not use it, so the caller must
// not free it. True means the code is known, not that an element was changed.
bool SELELEMENTS::ApplyElementCommand(BSTR text, int code) {
    const std::u16string name = TakeBstrText(text);
    switch (code) {
    case 4:
        Rename(name.c_str());
        return true;
    case 8:
        RemoveContainerTags();
        return true;
    case 32:
        CleanElements();
        return true;
    case 64:
        ClearFormFields();
        return true;
    case 128:
        CleanAttributes();
        return true;
    default:
        return false;
    }
}

// The pointer in `out` and the returned one are the same, with a single reference between them:
// the caller releases once. Null when the current element is missing.
IXMLDOMNode* SELELEMENTS::SelectionNode(IXMLDOMNode** out, BYTE* flag) {
    if (out == nullptr) return nullptr;
    *out = nullptr;
    IXMLDOMNodePtr node = Item(current_);
    if (!node) return nullptr;
    if (flag != nullptr) *flag = 0;
    *out = node.Detach();
    return *out;
}

bool SELELEMENTS::ElementPath(ElementPathSteps& steps) {
    // Cleared first, so a call without a current element leaves an empty path and not the steps of
    // an earlier one.
    steps = ElementPathSteps{};
    IXMLDOMNodePtr node = Item(current_);
    return node && SelectedElementChoices(Document(), node, false, steps);
}

bool SELELEMENTS::SetAttribute(BSTR name, VARIANT value) {
    const std::u16string attribute = TakeBstrText(name);
    _variant_t kept;
    // Attach takes over the caller's value without copying it, and `kept` clears it on return; the
    // caller must not clear it again.
    kept.Attach(value);
    DOC* doc = Document();
    UndoGroupScope group(doc, "SetAttrUs", true);
    return EachSelectedWithProgress(this, [&](IXMLDOMElement* element) {
        doc->SetAttribute(element, attribute.c_str(), kept);
    });
}

bool SELELEMENTS::ApplyProperty(LONG kind, LONG side, BSTR value) {
    // The text is taken over from the caller here too, before the undo group opens, and the same
    // value is applied to each selected element.
    const std::u16string text = TakeBstrText(value);
    DOC* doc = Document();
    UndoGroupScope group(doc, "SetAttrUs", true);
    return EachSelectedWithProgress(this, [&](IXMLDOMElement* element) {
        ApplySideSequence(doc, element, int(kind), int(side), text);
    });
}

// ----- installing

SELELEMENTS* SelectElements(DOC* doc, const WCHAR* xpath) {
    if (doc == nullptr) return nullptr;
    // The old mode is detached while it still exists, then the whole stack goes. The new mode is
    // made current before ShowElement scrolls to its first element, and is attached last, which
    // sets the highlight. A path that selects nothing still installs a mode, with a count of 0.
    if (SELOBJ* mode = doc->CurrentMode()) mode->AttachView(mode->View(), false);
    DestroyModeStack(doc);
    auto* mode = new SELELEMENTS(doc, xpath);
    doc->SetCurrentMode(mode);
    mode->ShowElement(0);
    mode->AttachView(ViewOf(doc), true);
    return mode;
}

// The path decides which mode replaces the stack: SELFRAME for a given one, CREATEBC for a null or
// empty one. No view is attached here; SELFRAME attaches in ViewChanged.
SELOBJ* SetFrameSelection(DOC* doc, const WCHAR* xpath) {
    if (doc == nullptr) return nullptr;
    DestroyModeStack(doc);
    SELOBJ* mode = nullptr;
    if (xpath != nullptr && *xpath != 0)
        mode = new SELFRAME(doc, xpath);
    else
        mode = new CREATEBC(doc);
    doc->SetCurrentMode(mode);
    return mode;
}

namespace {

// The document's element selection calls of the editing commands and the view.
const bool kElementSelectionInstalled = [] {
    EDITSERVICES edits = EditServices();
    edits.selectElements = [](DOC* doc, const WCHAR* xpath) { SelectElements(doc, xpath); };
    SetEditServices(edits);
    INPUTSERVICES input = InputServices();
    input.selectElements = [](DOC* doc, const char16_t* xpath) { SelectElements(doc, xpath); };
    SetInputServices(input);
    return true;
}();

} // namespace
