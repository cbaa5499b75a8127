// The text editing mode: where a click puts the caret, what a click, right click, double
// click and drag mean over each kind of hot spot, the thresholds that tell a click from a
// drag, commands handed to the document, the caret kept in step with the view, and the
// element commands at the caret or on the selected content.
#include "core/interaction/textmode.h"

#include "core/data/elementchoices.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/undolayout.h"
#include "core/document/undoaction.h"
#include "core/interaction/attributes.h"
#include "core/document/clipboard.h"
#include "core/interaction/datasource.h"
#include "core/interaction/dragsource.h"
#include "core/interaction/hotspots.h"
#include "core/interaction/modes.h"
#include "core/layout/caret.h"
#include "core/layout/doclayout.h"
#include "core/layout/llitem.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/hittest.h"
#include "core/view/inputservices.h"
#include "core/view/motion.h"
#include "core/view/selection.h"
#include "core/view/viewinput.h"

namespace {

using K = HotSpotKind;

// The high bit of GetKeyState is set while the key is down; the low bit is only the toggle state,
// so it is masked out. The state belongs to the message being handled, not to the moment of the
// call.
bool KeyHeld(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

bool IsA(const ACTIVERECT& spot, HotSpotKind base) {
    return HotSpot::IsA(spot, base);
}

int KindId(const ACTIVERECT& spot) {
    return HotSpot::KindId(spot);
}
// Element marks (start, previous, next, line end) share kind 7, the expand sign is 24 and
// the page margins 2.
bool IsElementMark(const ACTIVERECT& spot) {
    // Outside is excluded before the kind id is asked for, so a point off every spot never counts
    // as a mark. The two tests below follow the same pattern.
    return spot.kind != K::Outside && KindId(spot) == 7;
}
bool IsExpandSign(const ACTIVERECT& spot) {
    return spot.kind != K::Outside && KindId(spot) == 24;
}
bool IsMarginKind(const ACTIVERECT& spot) {
    return spot.kind != K::Outside && KindId(spot) == 2;
}

bool Editable(DOC* doc) {
    // A null document counts as not editable, so callers may pass one.
    return doc != nullptr && !doc->IsStatusBit3or14();
}

bool DragFromDocumentRuns(DOC* doc) {
    return InputServices().isDragSource(doc);
}

// Drops a selected range at the active end, the mode staying attached to the view.
void Collapse(DOC* doc) {
    // When there was nothing to collapse, the view is not notified.
    if (!CollapseSelection(doc, false)) return;
    if (ViewWindow* view = ViewOf(doc)) view->NotifyMode(true);
}

// Stands in for an unset hook, so the pointer in force is never null and StartTextDrag can call it
// without a test.
void PlainStartTextDrag(SELOBJ*) {}

TEXTMODEHOOKS& CurrentHooks() {
    // Built on first use, so the hooks work even when they are set during static initialization.
    static TEXTMODEHOOKS hooks{PlainStartTextDrag};
    return hooks;
}

} // namespace

TEXTMODEHOOKS SetTextModeHooks(const TEXTMODEHOOKS& given) {
    TEXTMODEHOOKS previous = CurrentHooks();
    TEXTMODEHOOKS& hooks = CurrentHooks();
    // A null member puts the plain call back rather than keeping the one in force. The earlier set
    // is returned by value, so a caller can hand it back later to restore it.
    hooks.startTextDrag = given.startTextDrag != nullptr ? given.startTextDrag : PlainStartTextDrag;
    return previous;
}

const TEXTMODEHOOKS& TextModeHooks() {
    return CurrentHooks();
}

void StartTextDrag(SELOBJ* mode) {
    if (mode != nullptr) CurrentHooks().startTextDrag(mode);
}

// ----- life

SELCOMMONTEXT::SELCOMMONTEXT(DOC* doc, POOLITEM* item, bool skipPlacement)
    : SELOBJ(doc), skipPlacement_(skipPlacement) {
    if (doc == nullptr) return;
    // The item is kept as a fallback: PlaceAtPoint goes to its start when no run lies under the
    // point.
    if (item != nullptr) clicked_ = CharCursor(item, 0, doc);
    DocPosition& active = doc->ActivePos();
    // A caret needs a place on the layout. Without a hit run, or while a range is selected, none
    // is created here.
    if (active.placed && active.HitRun() != nullptr && !doc->HasTextSelection())
        CaretHooks().createCaret(doc, true);
}

SELCOMMONTEXT::~SELCOMMONTEXT() {
    DOC* doc = Document();
    // The document may be gone before its mode, so it is checked before the caret is taken down.
    if (DOC::IsAlive(doc)) CaretHooks().destroyCaret(doc);
}

// ----- the mouse

int SELCOMMONTEXT::Click(const ACTIVERECT& spot, POINT) {
    // Both flags describe one press and keep ButtonUp from collapsing a selection, so each new
    // click starts with them cleared.
    doubleClicked_ = false;
    extendedByClick_ = false;
    ViewWindow* view = ViewOf(Document());
    if (view == nullptr || !view->QueryHotSpot(spot)) return CLICK_MODEHOTSPOT;
    if (Document()->HasTextSelection()) {
        // A press in the selected text decides nothing yet: DragStart may turn it into a move of
        // the range, or ButtonUp may drop the range.
        if (spot.kind == K::SelText) return CLICK_NOTHANDLED;
        if (spot.kind == K::Outside || IsElementMark(spot)) return CLICK_REPLACEMODE;
        if (IsExpandSign(spot) || IsA(spot, K::Link)) return CLICK_HOTSPOTACTION;
        if (IsA(spot, K::Run) || spot.kind == K::Spell) return CLICK_REPLACEMODE;
        if (IsMarginKind(spot) && !IsA(spot, K::Frame)) return CLICK_PUSHMODE;
        return CLICK_REPLACEMODE;
    }
    // From here on there is no selection. Ctrl changes the answer for a run and for a point
    // outside every spot: a plain click on a run is handled by this mode, while Ctrl+click gives
    // CLICK_REPLACEMODE.
    const bool ctrl = KeyHeld(VK_CONTROL);
    if (spot.kind == K::Outside && ctrl) return CLICK_REPLACEMODE;
    if (spot.kind == K::Outside || IsA(spot, K::Field)) return CLICK_MODEHOTSPOT;
    // Must come before the general mark test, which would answer CLICK_REPLACEMODE for this mark
    // too.
    if (spot.kind == K::ElementNext) return CLICK_HOTSPOTACTION;
    if (IsElementMark(spot)) return CLICK_REPLACEMODE;
    if (IsExpandSign(spot) || IsA(spot, K::Link)) return CLICK_HOTSPOTACTION;
    if (IsA(spot, K::Run) && ctrl) return CLICK_REPLACEMODE;
    if (IsA(spot, K::Run) || spot.kind == K::Spell) return CLICK_MODEHOTSPOT;
    if (IsA(spot, K::Frame) || spot.kind == K::Image) return CLICK_REPLACEMODE;
    if (IsMarginKind(spot) && !IsA(spot, K::Border)) return CLICK_PUSHMODE;
    return CLICK_REPLACEMODE;
}

bool SELCOMMONTEXT::ClickOnHotSpot(const ACTIVERECT& spot, POINT) {
    DOC* doc = Document();
    // Cleared first, so an item from an earlier click cannot serve as the fallback place for this
    // one.
    clicked_.Clear();
    if (spot.kind == K::Run || spot.kind == K::Spell) {
        BLOCK* box = spot.Box();
        if (box != nullptr && box->Item() != nullptr) clicked_ = CharCursor(box->Item(), 0, doc);
    }
    return true;
}

void SELCOMMONTEXT::BeginTrack(ViewWindow* view, POINT at, int page, int) {
    DOC* doc = Document();
    try {
        // The flag works once: the first press after construction keeps the existing place, and
        // later presses place the caret by the point.
        if (skipPlacement_)
            skipPlacement_ = false;
        else
            PlaceAtPoint(view, at, true, false, page);
    } catch (...) {
        // A failed placement leaves the caret where it was.
    }
    // Runs whether the place was set, skipped or failed, so the caret shown agrees with the
    // document's position.
    CaretHooks().placeCaret(doc);
}

void SELCOMMONTEXT::DoubleClick() {
    // With Shift held the range stays as it is instead of shrinking to the word under the pointer.
    if (!KeyHeld(VK_SHIFT)) SelectRange(Document(), STEP_WORDSTART, STEP_WORDEND2);
    SetButtonTrackingFlag(false);
    // Without this flag the button going up would collapse the word just selected, since no move
    // was counted.
    doubleClicked_ = true;
}

bool SELCOMMONTEXT::Hover(ViewWindow* view, POINT point, const ACTIVERECT&) {
    // The count that DragStart builds up goes back to zero here, so its thresholds count moves
    // with no hover between them.
    dragCounter_ = 0;
    DOC* doc = Document();
    if (view != nullptr) {
        const int page = view->PageAtPoint(point);
        // A point on no page gives a negative index, and the view keeps its old origin.
        if (page >= 0) view->SetPageOrigin(page);
    }
    return doc != nullptr && doc->IsFlag20Set();
}

void SELCOMMONTEXT::ButtonUp(ViewWindow* view, int) {
    DOC* doc = Document();
    // A press inside a selection that did not move drops it; a selection Shift+click has
    // just made stays.
    if (dragCounter_ == 0 && doc->HasTextSelection() && !doubleClicked_ && !extendedByClick_)
        Collapse(doc);
    // The flag protects a range for one release only; the next press without Shift can drop it
    // again.
    extendedByClick_ = false;
    doc->UpdateView(view, true, true);
}

int SELCOMMONTEXT::DragStart(ViewWindow* view, POINT client) {
    DOC* doc = Document();
    // The count before this move is compared, so the first move sees 0. The sixth sees 5, which
    // passes "before > 4", and the twelfth sees 11, which passes "before > 10". The result is 2
    // after an OLE drag, 1 once the selecting mode was pushed and 0 while nothing has started.
    const uint32_t before = dragCounter_++;
    if (doc->HasTextSelection()) {
        // A drag inside a selection moves it: an OLE drag from the twelfth move on.
        if (before > 10 && CanModify()) {
            StartTextDrag(this);
            dragCounter_ = 0;
            SetButtonTrackingFlag(false);
            return 2;
        }
        // A range that may not be modified never starts a drag, and no new drag selection begins
        // over it.
        return 0;
    }
    // Outside a selection: a drag selection from the sixth move on.
    if (before > 4) {
        // The selecting mode keeps its pointer position in screen coordinates. It takes its anchor
        // from the active position, so the press must have placed that before this point.
        POINT screen = client;
        if (view != nullptr) ClientToScreen(view->hwnd, &screen);
        PushMode(doc, new SELTEXTSELECTING(doc, screen));
        return 1;
    }
    return 0;
}

int SELCOMMONTEXT::RightClick(const ACTIVERECT& spot, POINT, BYTE) {
    // The order of the tests decides the answer, as the first match wins. For spots that reach the
    // last two lines, a selection gives 8 on the selected text and 6 elsewhere; without one, a run
    // gives 6 and the rest 2.
    const bool range = Document()->HasTextSelection();
    if (spot.kind == K::Outside) return 1;
    if (IsA(spot, K::Frame)) return 2;
    if (IsMarginKind(spot)) return 4;
    if (IsElementMark(spot) || IsExpandSign(spot)) return 8;
    if (IsA(spot, K::Field) || spot.kind == K::Spell) return 8;
    if (range ? IsA(spot, K::Link) : spot.kind == K::Barcode) return 8;
    if (range ? spot.kind == K::SelText : IsA(spot, K::Run)) return range ? 8 : 6;
    return range ? 6 : 2;
}

int SELCOMMONTEXT::ContextMenu(const ACTIVERECT&, ViewWindow* view, POINT at, int) {
    // Uses up the same flag as BeginTrack, so whichever of the two comes first skips the placement
    // and the next one places normally.
    if (skipPlacement_) {
        skipPlacement_ = false;
        return 0;
    }
    if (view != nullptr) PlaceAtPoint(view, at, true, false, view->selectedPage);
    return 0;
}

bool SELCOMMONTEXT::PlaceAtPoint(ViewWindow* view, POINT at, bool force, bool wordMode, int page) {
    DOC* doc = Document();
    if (doc == nullptr) return false;
    const bool shift = KeyHeld(VK_SHIFT);
    // The working place starts as a copy of the end Shift extends from (else the active
    // end) and takes the run and the character under the point.
    const bool fromOther = doc->HasTextSelection() && shift && CaretAtStart(doc);
    // All work is done on this copy. The document's ends are written only after the place was
    // found and its caret computed, so a false result leaves the selection as it was.
    DocPosition work = fromOther ? doc->OtherPos() : doc->ActivePos();
    work.cursor.document = doc;
    bool found = false;
    LayoutPosition hit;
    if (DOCPAGE* onPage = PageByIndex(doc, page);
        onPage != nullptr && PointToRun(doc, at, hit, onPage, true)) {
        motion::TakeLayout(doc, work, hit);
        // The hit gives the run, and this step picks the character nearest the x of the point. If
        // it fails, the clicked item is not tried, as that branch is only for a point with no run.
        found = PlaceAtGoalX(doc, work, at.x, false);
    } else if (POOLITEM* item = clicked_.Item()) {
        // No run under the point: the clicked item's start.
        CharCursor cursor(item, 0, doc);
        if (PositionToRun(doc, cursor, hit, true)) {
            motion::TakeLayout(doc, work, hit);
            found = true;
        }
    }
    if (!found && !force) return false;
    if (!found || work.HitRun() == nullptr) return false;
    // Needs the hit run tested just above, and measures with the layout's device context.
    CaretPos::Compute(work, LayoutOf(doc).measure.dc);
    work.caretExtra = work.caretLeft;
    if (shift && !wordMode) {
        // The caret's end of the selection moves; the other end stays the anchor.
        if (!doc->HasTextSelection()) {
            // The first Shift+click leaves the active end at the old caret as the anchor and puts
            // the other end at the click, the same arrangement a drag selection leaves behind.
            doc->OtherPos() = work;
            SetCaretAtStart(doc, false);
        } else {
            CaretEnd(doc) = work;
        }
        // One end was just set to the new place, so comparing with both ends tests whether the two
        // coincide, whichever end moved. Shift+click on the anchor therefore gives an empty range
        // and a caret.
        doc->SetRangeSelected(work.Equals(doc->ActivePos()) && work.Equals(doc->OtherPos()) ? 0
                                                                                            : 1);
        if (view != nullptr) InvalidateRect(view->hwnd, nullptr, FALSE);
        // Keeps ButtonUp from dropping the range this click has made; it stays false when the
        // click landed on the anchor.
        extendedByClick_ = doc->HasTextSelection();
        // A selection shows no caret.
        if (doc->HasTextSelection()) CaretHooks().destroyCaret(doc);
        return true;
    }
    // Takes the old caret down before the positions change. With a range still selected, phase 2
    // does nothing.
    ViewChanged(view, 2);
    // The caret is a collapsed selection.
    doc->ActivePos() = work;
    doc->SetRangeSelected(0);
    doc->OtherPos() = doc->ActivePos();
    SetCaretAtStart(doc, false);
    // In word mode with Shift held only the caret is placed, and no word is selected.
    if (wordMode && !shift) SelectRange(doc, STEP_WORDSTART, STEP_WORDEND2);
    return true;
}

// ----- ending, the view and commands

void SELCOMMONTEXT::EndMode() {
    DOC* doc = Document();
    // Ending works in two stages: while a range is selected the call only collapses it and the
    // mode stays, so a further call is needed to end the mode.
    if (doc->HasTextSelection()) {
        Collapse(doc);
        return;
    }
    SetButtonTrackingFlag(false);
    if (doc->IsFlag20Set()) SELOBJ::EndMode(); // this mode may be gone now
    // Only the local document pointer may be used here, as members of a deleted mode must not be
    // touched.
    if (DOC::IsAlive(doc)) CaretHooks().destroyCaret(doc);
}

void SELCOMMONTEXT::ViewChanged(ViewWindow* view, int phase) {
    DOC* doc = Document();
    // With a range, phase 0 detaches and phase 1 attaches the view, and other phases are ignored.
    // With a bare caret, phase 1 shows it if it has a place on the layout, and every other phase
    // removes it.
    if (doc->HasTextSelection()) {
        if (phase == 0) AttachView(view, false);
        if (phase == 1) AttachView(view, true);
        return;
    }
    if (phase == 1) {
        DocPosition& active = doc->ActivePos();
        if (active.placed && active.HitRun() != nullptr) CaretHooks().createCaret(doc, true);
    } else {
        CaretHooks().destroyCaret(doc);
    }
}

bool SELCOMMONTEXT::Command(int code, LPARAM argument) {
    DOC* doc = Document();
    // Escape drops a selected range and goes no further. With no range it is passed on like any
    // other command.
    if (doc->HasTextSelection() && code == VCMD_ESCAPE) {
        EndMode();
        return false;
    }
    if (!doc->HasTextSelection()) CaretHooks().createCaret(doc, true);
    return ExecuteViewCommand(doc, code, argument);
}

void SELCOMMONTEXT::ViewAttached(ViewWindow* view) {
    DOC* doc = Document();
    // A bare caret has no range to repaint.
    if (!doc->HasTextSelection()) return;
    SwapSelectionEnds(doc);
    if (view != nullptr) view->InvalidateRange(doc->ActivePos(), doc->OtherPos());
}

bool SELCOMMONTEXT::WantsCaret() {
    return !Document()->HasTextSelection() && !DragFromDocumentRuns(Document());
}

// ----- what the selection allows

bool SELCOMMONTEXT::CanCut() {
    DOC* doc = Document();
    // Stricter than CanModify in asking for a simple selection, but it does not rule out a
    // document that acts as a drag source.
    return doc->HasTextSelection() && Editable(doc) && doc->SelectionIsSimple();
}

bool SELCOMMONTEXT::CanDelete() {
    return CanCut();
}

bool SELCOMMONTEXT::CanModify() {
    DOC* doc = Document();
    return !DragFromDocumentRuns(doc) && doc->HasTextSelection() && Editable(doc);
}

bool SELCOMMONTEXT::CanPaste() {
    if (!Editable(Document())) return false;
    IDataObject* data = nullptr;
    // A successful call hands over a reference that must be released, which is why the loop below
    // breaks out instead of returning.
    if (FAILED(OleGetClipboard(&data)) || data == nullptr) return false;
    bool offered = false;
    for (CLIPFORMAT format :
         {VrnXmlClipboardFormat(), CLIPFORMAT(CF_UNICODETEXT), CLIPFORMAT(CF_TEXT)}) {
        // Asks only whether the format is on offer as a global memory block; no data is fetched.
        FORMATETC wanted{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (data->QueryGetData(&wanted) == S_OK) {
            offered = true;
            break;
        }
    }
    data->Release();
    return offered;
}

IXMLDOMNode* SELCOMMONTEXT::SelectionNode(IXMLDOMNode** out, BYTE* flag) {
    // The flag is always reported as 0, even when there is no out pointer and the call returns
    // null.
    if (flag != nullptr) *flag = 0;
    if (out == nullptr) return nullptr;
    *out = nullptr;
    DOC* doc = Document();
    if (doc == nullptr || !doc->dom) return nullptr;
    const PositionRecord place = EditServices().recordInside(doc, doc->ActivePos());
    IXMLDOMNodePtr node = SelectRecordElement(doc, place);
    // A place before or after an element lies in its parent, so the parent is the node wanted.
    if (node && (place.kind == PositionRecord::kAfter || place.kind == PositionRecord::kBefore))
        node = ParentNode(node);
    // Climbs from a text node or the like to the nearest element. It ends with null when no
    // element is above.
    while (node && NodeType(node) != NODE_ELEMENT)
        node = ParentNode(node);
    *out = node.Detach();
    // The caller owns one reference, the one in the out pointer. The return value is the same
    // pointer without a reference of its own, so it must not be released a second time.
    return *out;
}

namespace {

// The element nearest the active end; for a place after or before an element, the element
// that contains that place.
IXMLDOMElementPtr ElementNearCaret(DOC* doc) {
    if (doc == nullptr || !doc->dom) return nullptr;
    const PositionRecord place = doc->ActivePos().ToRecordNearest();
    if (place.IsEmpty()) return nullptr;
    IXMLDOMNodePtr node = SelectRecordElement(doc, place);
    if (node && (place.kind == PositionRecord::kAfter || place.kind == PositionRecord::kBefore))
        node = ParentNode(node);
    // The conversion asks the node for the element interface and gives null for another kind of
    // node. Unlike SelectionNode there is no climb to an enclosing element, so callers must test
    // the result.
    return IXMLDOMElementPtr(node);
}

} // namespace

bool SELCOMMONTEXT::SetAttribute(BSTR name, VARIANT value) {
    const std::u16string attribute = TakeBstrText(name);
    _variant_t kept;
    // Attached before any test, so the value passed in is cleared on every way out. The caller
    // must not clear it again.
    kept.Attach(value);
    DOC* doc = Document();
    IXMLDOMElementPtr element = ElementNearCaret(doc);
    if (!element || attribute.empty()) return false;
    doc->SetAttribute(element, attribute.c_str(), kept);
    return true;
}

bool SELCOMMONTEXT::ApplyProperty(LONG kind, LONG side, BSTR value) {
    const std::u16string text = TakeBstrText(value);
    DOC* doc = Document();
    IXMLDOMElementPtr element = ElementNearCaret(doc);
    if (!element) return false;
    // Opened only after an element was found, so a refused call leaves no empty undo group.
    UndoGroupScope group(doc, "SetAttrUs", true);
    return ApplySideSequence(doc, element, int(kind), int(side), text);
}

DRAGSOURCE* SELCOMMONTEXT::MarkDragSource() {
    DOC* doc = Document();
    if (doc == nullptr || !doc->HasTextSelection()) return nullptr;
    {
        // The inner braces end the undo group before the new element is looked up.
        UndoGroupScope group(doc, "DragDropUs", true);
        if (!doc->InsertNewElement(u"", u"fm:ddsource")) return nullptr;
    }
    if (!SelectSingle(doc->dom, u"//fm:ddsource")) return nullptr;
    // The caller takes over this object. It finds the marked content again by path, not by a held
    // node.
    auto* source = new DRAGSOURCE;
    source->kind = 0;
    source->xpath = u"//fm:ddsource";
    return source;
}

CLIPPAYLOAD* SELCOMMONTEXT::SelectionPayload() {
    IXMLDOMDocumentFragmentPtr fragment = SelectionFragment(Document());
    HGLOBAL block = fragment ? SelectionToClipboardXml(fragment) : nullptr;
    // Null tells the caller that there was no selected content or that it could not be turned into
    // a clipboard block.
    return block != nullptr ? new CLIPPAYLOAD(block) : nullptr;
}

// ----- element commands

bool SELCOMMONTEXT::ElementPath(ElementPathSteps& steps) {
    // Emptied first, so a failed call does not leave the caller with choices from an earlier
    // place.
    steps = ElementPathSteps{};
    DOC* doc = Document();
    if (doc == nullptr || !doc->dom) return false;
    // The element at the active end, and whether the place lies before or after it: the
    // schema (or, without one, the fixed XSL-FO rules) says what may go there.
    bool outside = false;
    const PositionRecord place = EditServices().recordInside(doc, doc->ActivePos());
    IXMLDOMNodePtr element = ChoiceElementOfRecord(doc, place, &outside);
    return doc->HasTextSelection() ? SelectionElementChoices(doc, element, outside, steps)
                                   : CaretElementChoices(doc, element, outside, steps);
}

bool SELCOMMONTEXT::ApplyElementCommand(BSTR text, int code) {
    const std::u16string name = TakeBstrText(text);
    DOC* doc = Document();
    // The selection state and the node are read once, before any command changes the document.
    const bool range = doc->HasTextSelection();
    IXMLDOMNode* raw = nullptr;
    SelectionNode(&raw, nullptr);
    // Takes over the reference SelectionNode handed out without adding another, so it is released
    // on every return below.
    IXMLDOMNodePtr node(raw, false);
    // The codes look like bits but are not combined: 3 matches no case and returns false.
    switch (code) {
    case 1: {
        if (range || name.empty()) return false;
        // The name takes the prefix of the document element.
        std::u16string qualified = name;
        // With a document element "fo:root" and the name "block", the colon is at 2, the first 3
        // characters are "fo:" and the result is "fo:block". A name with its own prefix, or a
        // document element without one, leaves the name unchanged.
        if (IXMLDOMElementPtr root = DocumentElement(doc->dom)) {
            const std::u16string rootName = NodeName(root);
            const size_t colon = rootName.find(u':');
            if (colon != std::u16string::npos && name.find(u':') == std::u16string::npos)
                qualified = rootName.substr(0, colon + 1) + name;
        }
        return doc->InsertNewElement(u"", qualified.c_str());
    }
    case 2:
        // Needs a range, and unlike the case above passes the name on exactly as given.
        return range && !name.empty() && doc->InsertNewElement(u"", name.c_str());
    case 4:
        if (range || !node || name.empty()) return false;
        // Success is read from the returned name: an empty one means nothing was renamed.
        return !doc->RenameElement(node, STRHANDLE(name.c_str())).IsEmpty();
    case 8:
        // A range is handled by the document from its own selection. Without one, the element
        // around the caret loses its tag.
        if (range) return doc->ExemptFromElement();
        return node && doc->RemoveContainerTag(node);
    case 16:
        return !range && doc->SplitElement();
    case 32:
        // Uses neither the name nor the node, so it is tried even when no element was found.
        return doc->CleanElementAtCaret();
    case 64:
        // This case and the next need a node but accept a caret or a range; with a range the node
        // is still the one at the active end.
        return node && doc->ClearFormFields(node);
    case 128:
        return node && doc->CleanAttributes(node);
    default:
        return false;
    }
}
