// The form-filling mode and the moves between fields.
#include "core/interaction/formfilling.h"

#include "core/automation/events.h"
#include "core/document/activatedfield.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/forms/formelement.h"
#include "core/data/bindstates.h"
#include "core/interaction/fieldeditor.h"
#include "core/interaction/formhotspots.h"
#include "core/interaction/hotspots.h"
#include "core/interaction/modes.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/doclayout.h"
#include "core/layout/paintctx.h"
#include "core/layout/positions.h"
#include "core/view/commands.h"
#include "core/view/viewinput.h"
#include "core/layout/viewwindow.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The same nine names are spelled out in the XPath texts of StartingField and
// SELFORMFILL::Command. A new attribute has to go into all three places, or the walks and the
// searches disagree on what a field is.
const WCHAR* const kFieldAttributes[] = {u"formVrn",       u"formVrnlist",      u"formVrnchkbx",
                                         u"formVrnradio",  u"formVrnindexlist", u"formVrndate",
                                         u"formVrnnumber", u"formVrntime",      u"formVrnbinfile"};

// The DOM call hands out a counted reference, and the false makes the smart pointer take it over
// without counting again. Null, a failed call and a node without children all give null, which
// ends the walks below.
IXMLDOMNodePtr FirstChild(IXMLDOMNode* node) {
    IXMLDOMNode* child = nullptr;
    if (node == nullptr || FAILED(node->get_firstChild(&child))) return nullptr;
    return IXMLDOMNodePtr(child, false);
}
IXMLDOMNodePtr LastChild(IXMLDOMNode* node) {
    IXMLDOMNode* child = nullptr;
    if (node == nullptr || FAILED(node->get_lastChild(&child))) return nullptr;
    return IXMLDOMNodePtr(child, false);
}
IXMLDOMNodePtr NextSibling(IXMLDOMNode* node) {
    IXMLDOMNode* next = nullptr;
    if (node == nullptr || FAILED(node->get_nextSibling(&next))) return nullptr;
    return IXMLDOMNodePtr(next, false);
}
IXMLDOMNodePtr PreviousSibling(IXMLDOMNode* node) {
    IXMLDOMNode* previous = nullptr;
    if (node == nullptr || FAILED(node->get_previousSibling(&previous))) return nullptr;
    return IXMLDOMNodePtr(previous, false);
}

// The first field after the node in document order, its descendants excluded. The walk
// stops at the first match, so a move costs what lies between two fields.
IXMLDOMNodePtr FollowingField(IXMLDOMNode* from) {
    IXMLDOMNodePtr node = from;
    // Up until a next sibling exists, then pre-order from there.
    IXMLDOMNodePtr next;
    // When the climb runs past the top, both node and next are null and the search below ends at
    // once. Ancestors are only climbed through, never tested, so the field round the start is not
    // offered as the next one.
    while (node && !(next = NextSibling(node)))
        node = ParentNode(node);
    node = next;
    while (node) {
        // The test comes before the descent, so of two nested fields the outer one is found first.
        if (IsFormField(node)) return node;
        if (IXMLDOMNodePtr child = FirstChild(node)) {
            node = child;
            continue;
        }
        while (node && !(next = NextSibling(node)))
            node = ParentNode(node);
        node = next;
    }
    return nullptr;
}

// The nearest field before the node in document order, its ancestors excluded.
IXMLDOMNodePtr PrecedingField(IXMLDOMNode* from) {
    IXMLDOMNodePtr node = from;
    while (node) {
        IXMLDOMNodePtr previous = PreviousSibling(node);
        if (!previous) {
            node = ParentNode(node); // an ancestor: not preceding
            continue;
        }
        // The last node of the previous sibling's subtree in document order, walked back.
        node = previous;
        while (IXMLDOMNodePtr last = LastChild(node))
            node = last;
        // Goes through the sibling's subtree in reverse document order. With the children a and b
        // under P, and c and d under b, the order of the tests is d, c, b, a, P. Reaching P
        // without a match goes back to the outer loop, which tries the sibling before P.
        for (;;) {
            if (IsFormField(node)) return node;
            if (node == previous) break;
            if (IXMLDOMNodePtr before = PreviousSibling(node)) {
                node = before;
                while (IXMLDOMNodePtr last = LastChild(node))
                    node = last;
            } else {
                node = ParentNode(node);
            }
        }
    }
    return nullptr;
}

// The first field among the node's descendants in document order.
IXMLDOMNodePtr FirstFieldInside(IXMLDOMNode* root) {
    IXMLDOMNodePtr node = FirstChild(root);
    while (node) {
        if (IsFormField(node)) return node;
        if (IXMLDOMNodePtr child = FirstChild(node)) {
            node = child;
            continue;
        }
        IXMLDOMNodePtr next;
        while (node && !(next = NextSibling(node))) {
            node = ParentNode(node);
            // Without this stop the climb would leave the root and go on into its following
            // siblings, reporting a field that is not inside it.
            if (node && SameNode(node, root)) return nullptr;
        }
        node = next;
    }
    return nullptr;
}

// The field the view shows first: the one marked current, else the first of the pages.
IXMLDOMNodePtr StartingField(DOC* doc, bool* fromPages) {
    *fromPages = false;
    if (!doc->dom) return nullptr;
    // A field already marked as current wins over the order in the document, so restarting the
    // mode returns to the same field.
    if (IXMLDOMNodePtr marked = ActivatedElement(doc)) return marked;
    *fromPages = true;
    // The first field inside the page sequences, found by a walk that stops at it (the mode
    // starts again after every section copy: a search of the whole form would grow with it).
    const std::vector<IXMLDOMNodePtr> sequences = SelectAll(doc->dom, u"/*/fo:page-sequence");
    // The search of the whole document runs only when no page sequence stands directly under the
    // root element. If there are such sequences but none holds a field, the answer is null.
    if (sequences.empty())
        return SelectSingle(doc->dom, u"//fo:page-sequence//*[@formVrn|@formVrnlist|"
                                      u"@formVrnchkbx|@formVrnradio|@formVrnindexlist|"
                                      u"@formVrndate|@formVrnnumber|@formVrntime|@formVrnbinfile]");
    for (const IXMLDOMNodePtr& sequence : sequences)
        if (IXMLDOMNodePtr field = FirstFieldInside(sequence)) return field;
    return nullptr;
}

// The field that holds the element at the caret (itself or an ancestor), null outside.
IXMLDOMNodePtr FieldAround(IXMLDOMNode* node) {
    // The walk starts at the node itself and goes outwards, so the innermost of nested fields is
    // the answer. A null node gives null.
    for (IXMLDOMNodePtr at = node; at; at = ParentNode(at))
        if (IsFormField(at)) return at;
    return nullptr;
}

// Ending and creating the editor runs the field's leave and enter steps even when the same field
// is opened again. The local reference keeps the node alive after the old editor, which may have
// held it, is gone, and the leave handler may close the document, hence the test before creating.
void Reopen(DOC* doc, IXMLDOMNode* field) {
    IXMLDOMNodePtr keep = field;
    DestroyFieldEditor(doc);
    if (DOC::IsAlive(doc)) CreateFieldEditor(doc, keep);
}

} // namespace

bool IsFormField(IXMLDOMNode* node) {
    IXMLDOMElementPtr element(node);
    if (!element) return false;
    // The presence of an attribute decides, not its value: an empty formVrn still makes a field.
    // Nodes that are no elements, such as text, fail the conversion above.
    for (const WCHAR* name : kFieldAttributes) {
        IXMLDOMAttribute* attribute = nullptr;
        // For a missing attribute the DOM call reports success with a null pointer, so the result
        // code alone is not enough. The attribute found is a counted reference and must be
        // released.
        if (SUCCEEDED(element->getAttributeNode(_bstr_t(name), &attribute)) &&
            attribute != nullptr) {
            attribute->Release();
            return true;
        }
    }
    return false;
}

// Moves on without asking whether the field may be left: the callers come here after the editor's
// own answer to the key. False with the editor still open means there is no further field; its
// control has been closed even then.
bool GotoNextField(DOC* doc) {
    FFHANDLER* editor = FieldEditorOf(doc);
    if (editor == nullptr) return false;
    editor->DestroyControl();
    // The target is looked up, and held by a reference, while the old editor still supplies the
    // starting node. After DestroyFieldEditor that editor must not be touched.
    IXMLDOMNodePtr next = FollowingField(editor->Node());
    if (!next) return false;
    DestroyFieldEditor(doc);
    if (!DOC::IsAlive(doc)) return false;
    CreateFieldEditor(doc, next);
    return true;
}

bool GotoPreviousField(DOC* doc) {
    FFHANDLER* editor = FieldEditorOf(doc);
    if (editor == nullptr) return false;
    // As in GotoNextField, the target must be found before the editor that names the starting
    // point is ended. At the first field the editor simply stays open.
    IXMLDOMNodePtr previous = PrecedingField(editor->Node());
    if (!previous) return false;
    DestroyFieldEditor(doc);
    if (!DOC::IsAlive(doc)) return false;
    CreateFieldEditor(doc, previous);
    return true;
}

// ----- the frame round the field

namespace {

// A place of the stream with its caret geometry on its page.
bool PlaceGeometry(DOC* doc, CHAROVERIDE* item, int32_t offset, DocPosition& p) {
    // The steps build on each other: the cursor finds the run on the page, the run gives the hit,
    // and the hit gives the caret geometry. The placed mark is set before the computation and read
    // after it, so the computation can still turn the place down.
    p.cursor = CharCursor(item, offset, doc);
    LayoutPosition at;
    if (!PositionToRun(doc, p.cursor, at, false) || at.run == nullptr) return false;
    p.SetHit(at.run, at.offset);
    p.placed = 1;
    CaretPos::Compute(p, LayoutOf(doc).measure.dc);
    return p.placed != 0;
}

} // namespace

namespace {

// The first and last items of an element that carry characters.
bool CharacterEnds(DOC* doc, CHELEMENT* element, CHAROVERIDE*& first, CHAROVERIDE*& last) {
    first = last = nullptr;
    for (CHAROVERIDE* item = element->Next(); item != nullptr && item != element->EndItem();
         item = item->Next()) {
        // Items that stand for an element's own start or end are passed over, as are those that
        // show no characters. A field with nothing visible therefore has no ends and gets no
        // rectangle; with a single text item, first and last are the same.
        if (item->OwnerElement() == item || item->EndItem() == item) continue;
        if (item->DisplayLength(doc) <= 0) continue;
        if (first == nullptr) first = item;
        last = item;
    }
    return first != nullptr;
}

} // namespace

bool FieldRectOnPage(DOC* doc, IXMLDOMNode* field, int page, RECT& out) {
    CHELEMENT* element = NodeLayoutElement(doc, field);
    CHAROVERIDE *first = nullptr, *last = nullptr;
    if (element == nullptr || !CharacterEnds(doc, element, first, last)) return false;
    DocPosition start, end;
    if (!PlaceGeometry(doc, first, 0, start) || start.pageIndex != page) return false;
    if (!PlaceGeometry(doc, last, last->DisplayLength(doc), end)) return false;
    // The height is that of the first caret alone, so the rectangle covers one line, and it is at
    // least one unit high.
    const int32_t height = std::max<int32_t>(1, start.caretHeight);
    int32_t right = end.caretLeft;
    // A field that wraps: as far as its first line reaches.
    if (end.pageIndex != start.pageIndex || end.caretTop != start.caretTop)
        right = std::max(start.caretLeft, end.caretLeft);
    // A caret going from left 100 to left 180 at top 50 with height 12 gives the rectangle 100,
    // 50, 180, 62. The right edge is kept at least one unit beyond the left so that the rectangle
    // is never empty.
    out = RECT{start.caretLeft, start.caretTop, std::max(right, start.caretLeft + 1),
               start.caretTop + height};
    return true;
}

bool ElementRectOnPage(DOC* doc, IXMLDOMNode* node, int page, RECT& out) {
    CHELEMENT* element = NodeLayoutElement(doc, node);
    CHAROVERIDE *first = nullptr, *last = nullptr;
    if (element == nullptr || !CharacterEnds(doc, element, first, last)) return false;
    DocPosition start, end;
    if (!PlaceGeometry(doc, first, 0, start) || start.pageIndex != page) return false;
    // When the end cannot be placed or lies on another page, the start replaces it as a whole,
    // since the failed attempt may have left it half filled. The rectangle then covers the first
    // caret's place only.
    if (!PlaceGeometry(doc, last, last->DisplayLength(doc), end) || end.pageIndex != page)
        end = start;
    // Reaches from the top of the first line to the bottom of the last. A start at 100, 50 and an
    // end at 180, 90 with height 12 give 100, 50, 181, 102.
    out = RECT{std::min(start.caretLeft, end.caretLeft), start.caretTop,
               std::max(start.caretLeft, end.caretLeft) + 1,
               end.caretTop + std::max<int32_t>(1, end.caretHeight)};
    return true;
}

namespace {

// The section frame's checkerboard: squares of four pixels (a set bit is white).
const BYTE kCheckerBits[16] = {0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0,
                               0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0};
PLATFORM_BITMAP_RESOURCE(kBitmapSectionChecker,
                         (PLATFORM_BITMAP_RESOURCE_DATA{8, 8, 1, kCheckerBits}));

// Fills the four sides of a frame of the given widths.
void FillFrame(HDC dc, const RECT& r, LONG wx, LONG wy, HBRUSH brush) {
    // The upright sides run the full height, so the corners are filled twice with the same brush,
    // which does not change the picture.
    const RECT sides[4] = {{r.left, r.top, r.right, r.top + wy},
                           {r.left, r.bottom - wy, r.right, r.bottom},
                           {r.left, r.top, r.left + wx, r.bottom},
                           {r.right - wx, r.top, r.right, r.bottom}};
    for (const RECT& side : sides)
        FillRect(dc, &side, brush);
}

} // namespace

HBRUSH PatternBrush113() {
    static LazyPatternBrush brush(kBitmapHatch);
    return brush.Get();
}

HBRUSH PatternBrush116() {
    // The brush belongs to the static object and is shared by all callers, so they must not delete
    // it, unlike the solid brush that Paint creates for itself.
    static LazyPatternBrush brush(kBitmapSectionChecker);
    return brush.Get();
}

COLORREF SectionFrameBackground(DOC* doc) {
    // 0xFFFF and values beyond 24 bits fall back to white. Everything else is taken as a COLORREF,
    // whose lowest byte is red: 0x0000FF gives pure red.
    const uint32_t option = doc->GetEffectiveOptions().Get(10);
    return option != 0xFFFF && option <= 0xFFFFFF ? COLORREF(option) : RGB(255, 255, 255);
}

COLORREF FieldFrameColour(DOC* doc) {
    // The same rule as for the section background with another option and a blue fallback. Paint
    // uses this colour for the solid field frame and for the pattern of the section frame.
    const uint32_t option = doc->GetEffectiveOptions().Get(7);
    return option != 0xFFFF && option <= 0xFFFFFF ? COLORREF(option) : RGB(0, 84, 166);
}

namespace {

// The repeating-section button: a scroll-down square standing on the section's top-left
// corner, registered as the section button's hot spot.
void PaintSectionButton(ViewWindow* view, PAINTCTX* ctx, const RECT& section) {
    POINT size[2] = {{0, 0}, {GetSystemMetrics(SM_CXHSCROLL), GetSystemMetrics(SM_CYVSCROLL)}};
    // Two points are converted and subtracted so that the origin of the mapping cancels out and
    // only its scale remains. The absolute value is needed because an axis may run the other way.
    DPtoLP(ctx->dc, size, 2);
    const LONG w = std::max<LONG>(1, std::abs(size[1].x - size[0].x));
    const LONG h = std::max<LONG>(1, std::abs(size[1].y - size[0].y));
    const RECT button{section.left, section.top - h, section.left + w, section.top};
    // The device rectangle has to be computed while the page mapping is still in force. The
    // control is then drawn in pixels, and Restore brings the mapping back for whatever is painted
    // next.
    RECT device = RectToDevice(ctx->dc, button);
    ctx->Save();
    ctx->ResetMapping();
    DrawFrameControl(ctx->dc, &device, DFC_SCROLL, DFCS_SCROLLDOWN);
    ctx->Restore();
    // The hot spot is registered with the rectangle in page coordinates, not the device one used
    // for drawing.
    view->hotSpots.AddRect(button, MakeSectionMark());
}

} // namespace

void SELFORMFILL::Paint(ViewWindow* view, PAINTCTX* ctx) {
    DOC* doc = Document();
    FFHANDLER* editor = FieldEditorOf(doc);
    if (editor == nullptr || editor->Node() == nullptr) return;
    if (view == nullptr || ctx == nullptr || ctx->dc == nullptr) return;
    // Four device pixels round the field, the frame two pixels wide.
    POINT pixels[2] = {{0, 0}, {4, 4}};
    // If one pixel is 15 logical units, dx is 60: the field grows by 60 and its frame is 30 wide,
    // two pixels. The section grows by 90, six pixels, and its frame is 15 wide, so it runs
    // outside the field's frame even where the two rectangles coincide.
    DPtoLP(ctx->dc, pixels, 2);
    const LONG dx = std::max<LONG>(1, std::abs(pixels[1].x - pixels[0].x));
    const LONG dy = std::max<LONG>(1, std::abs(pixels[1].y - pixels[0].y));
    RECT field{};
    // A field whose control is open shows the control instead of the frame.
    if (editor->HasNoControl() && FieldRectOnPage(doc, editor->Node(), view->selectedPage, field)) {
        InflateRect(&field, dx, dy);
        HBRUSH brush = CreateSolidBrush(FieldFrameColour(doc));
        FillFrame(ctx->dc, field, std::max<LONG>(1, dx / 2), std::max<LONG>(1, dy / 2), brush);
        DeleteObject(brush);
    }
    // The repeating section round the field: a checkered frame one pixel wide, with the
    // button that adds a copy.
    IXMLDOMNodePtr section = FindRepeatSection(editor->Node());
    RECT around{};
    if (section && ElementRectOnPage(doc, section, view->selectedPage, around)) {
        InflateRect(&around, dx * 3 / 2, dy * 3 / 2);
        // A monochrome pattern brush has no colours of its own; it takes them from the text and
        // background colours of the device context. Both are put back afterwards so that later
        // text is not painted in the frame's colours.
        const COLORREF text = SetTextColor(ctx->dc, FieldFrameColour(doc));
        const COLORREF back = SetBkColor(ctx->dc, SectionFrameBackground(doc));
        FillFrame(ctx->dc, around, std::max<LONG>(1, dx / 4), std::max<LONG>(1, dy / 4),
                  PatternBrush116());
        SetTextColor(ctx->dc, text);
        SetBkColor(ctx->dc, back);
        PaintSectionButton(view, ctx, around);
    }
}

// ----- the mode

SELFORMFILL::SELFORMFILL(DOC* doc) : SELCOMMONTEXT(doc) {
    doc->ActivePos().SetFlag(0);
    CaretHooks().destroyCaret(doc);
    // Done before an editor is opened, so that an enter handler run by the opening already finds a
    // current mode. A mode that is already current is not replaced here.
    if (doc->CurrentMode() == nullptr) doc->SetCurrentMode(this);
    // An editor left open by an earlier mode is taken over as it is, so its enter handler does not
    // run a second time.
    if (FieldEditorOf(doc) != nullptr) {
        // The caret left the field meanwhile: with a data model its value is handed on.
        if (doc->HasDataModel() && !CaretAtFieldStart(doc) && !CaretAtFieldEnd(doc)) {
            int32_t start = 0, end = 0;
            if (!SelectionInField(doc, FieldEditorOf(doc)->Node(), start, end))
                FieldEditorOf(doc)->Commit(true);
        }
    } else {
        bool fromPages = false;
        IXMLDOMNodePtr field = StartingField(doc, &fromPages);
        // A field without a layout element is not opened, and the mode then starts without an
        // editor; Refresh tries again later.
        if (field && NodeLayoutElement(doc, field) != nullptr) CreateFieldEditor(doc, field);
    }
    if (doc->viewWindow != nullptr) AttachView(doc->viewWindow, true);
}

SELFORMFILL::~SELFORMFILL() {
    // Only the window control is closed. The editor belongs to the document and outlives the mode,
    // so a new mode can carry on with it.
    if (FFHANDLER* editor = FieldEditorOf(Document())) editor->DestroyControl();
}

bool SELFORMFILL::CommitEditor() {
    FFHANDLER* editor = FieldEditorOf(Document());
    return editor == nullptr || editor->Commit(true);
}

bool SELFORMFILL::Command(int code, LPARAM argument) {
    DOC* doc = Document();
    // Ctrl+Home reaches the mode as Home: it opens the first displayed field.
    if (code == VCMD_HOME && GetKeyState(VK_CONTROL) < 0) code = VCMD_DOCSTART;
    if (code == VCMD_DOCSTART) {
        const std::vector<IXMLDOMNodePtr> fields = SelectAll(
            doc->dom, u"//*[@formVrn|@formVrnlist|@formVrnchkbx|@formVrnradio|@formVrnindexlist|"
                      u"@formVrndate|@formVrnnumber|@formVrntime|@formVrnbinfile]");
        // Takes the first field in document order that is laid out. The open editor is asked only
        // once such a field is found, so a form without displayed fields keeps its editor, and a
        // refusal leaves everything as it was.
        for (const IXMLDOMNodePtr& field : fields) {
            if (NodeLayoutElement(doc, field) == nullptr) continue;
            if (FieldEditorOf(doc) != nullptr && !CommitEditor()) return false;
            DestroyFieldEditor(doc);
            if (DOC::IsAlive(doc)) CreateFieldEditor(doc, field);
            break;
        }
        return false;
    }
    FFHANDLER* editor = FieldEditorOf(doc);
    if (editor == nullptr) return false;
    // The watch must be taken before the key is handled: the editor may run host code that
    // destroys this object, after which not even life_ may be read. The local watch still tells.
    const ModeLife::Watch watch = life_.Watcher();
    const int r = editor->OnKey(code, argument);
    // The host may have closed the document or ended this mode inside an event.
    if (ModeLife::Ended(watch) || !DOC::IsAlive(doc)) return false;
    if (r > 0) {
        GotoNextField(doc);
    } else if (r < 0) {
        // The comparison uses only the address and must come before the old pointer is followed,
        // because handling the key may have replaced or ended the editor.
        GotoPreviousField(doc);
    } else if (FieldEditorOf(doc) == editor) {
        IXMLDOMNodePtr at;
        // The base version is named on purpose: it reports the element where the caret really
        // stands, while this class's own version answers with the open field as long as the caret
        // is in it.
        SELCOMMONTEXT::SelectionNode(&at, nullptr);
        IXMLDOMNodePtr field = FieldAround(at);
        // A command may have carried the caret into another field. The order of the tests matters:
        // Commit may run host code, so whether the mode and the document still exist can only be
        // asked after it.
        if (field && NodeRefDiffers(field, editor->Node()) && editor->Commit(true) &&
            !ModeLife::Ended(watch) && DOC::IsAlive(doc))
            Reopen(doc, field);
    }
    return false;
}

namespace {

using K = HotSpotKind;

// The field a field or misspelled-word hot spot stands in.
IXMLDOMNodePtr FieldOfHotSpot(const ACTIVERECT& spot) {
    // When no field encloses the element, the element itself is returned, so the result is null
    // only if the hot spot has no element.
    IXMLDOMNodePtr element = HotSpotElementNode(spot);
    IXMLDOMNodePtr field = FieldAround(element);
    return field ? field : element;
}

} // namespace

int SELFORMFILL::Click(const ACTIVERECT& spot, POINT) {
    DOC* doc = Document();
    if (!doc->IsFlag20Set()) return CLICK_NOTHANDLED;
    FFHANDLER* editor = FieldEditorOf(doc);
    // These spots have actions of their own and are answered first, so clicking them does not ask
    // the open field whether it may be left.
    if (spot.kind == K::FormCheckBox || spot.kind == K::SectionMark || spot.kind == K::FormRun)
        return CLICK_HOTSPOTACTION;
    if (HotSpot::IsA(spot, K::Field) || spot.kind == K::Spell) {
        if (editor == nullptr) return CLICK_MODEHOTSPOT;
        // A click inside the field that is already open neither commits it nor opens its editor
        // again.
        if (!NodeRefDiffers(FieldOfHotSpot(spot), editor->Node())) return CLICK_HANDLED;
        const ModeLife::Watch watch = life_.Watcher();
        // Only the question is put here. The old editor is ended and the new one opened in
        // ClickOnHotSpot, which does not ask again.
        if (CommitEditor()) return CLICK_MODEHOTSPOT;
        if (ModeLife::Ended(watch) || !DOC::IsAlive(doc)) return CLICK_NOTHANDLED;
        // Refused: the editor stays; with a data model the click is ignored altogether.
        if (spot.kind == K::Spell) return CLICK_HANDLED;
        return doc->HasDataModel() ? CLICK_NOTHANDLED : CLICK_HANDLED;
    }
    if (spot.kind == K::SelText) return CLICK_HANDLED;
    return editor != nullptr && editor->HasControl() ? CLICK_HANDLED : CLICK_NOTHANDLED;
}

bool SELFORMFILL::ClickOnHotSpot(const ACTIVERECT& spot, POINT at) {
    if (!HotSpot::IsA(spot, K::Field) && spot.kind != K::Spell)
        return SELCOMMONTEXT::ClickOnHotSpot(spot, at);
    DOC* doc = Document();
    IXMLDOMNodePtr field = FieldOfHotSpot(spot);
    if (!field) return true;
    // Leaving the old field may change the form: the clicked one is found again by path.
    const STRHANDLE path = GetNodeXPath(field);
    DestroyFieldEditor(doc);
    if (!DOC::IsAlive(doc) || !doc->dom || path.Text() == nullptr) return true;
    if (IXMLDOMNodePtr again = SelectSingle(doc->dom, path.Text())) CreateFieldEditor(doc, again);
    return true;
}

bool SELFORMFILL::Hover(ViewWindow* view, POINT client, const ACTIVERECT& spot) {
    // While the document is busy the pointer is reported as dealt with, before the base class can
    // select another page.
    if (QueryBusy()) return true;
    if (spot.kind == K::Spell) return false;
    SELCOMMONTEXT::Hover(view, client, spot); // the page under the pointer is selected
    if (HotSpot::IsA(spot, K::Field) || spot.kind == K::FormRun || HotSpot::IsA(spot, K::Link) ||
        spot.kind == K::SectionMark)
        return false; // the hot spot's own cursor
    if (view != nullptr) view->SetCursorType(kCursorArrow, true);
    return true;
}

int SELFORMFILL::RightClick(const ACTIVERECT& spot, POINT, BYTE) {
    return spot.kind == K::Spell ? 8 : 0;
}

void SELFORMFILL::Refresh(ViewWindow* view) {
    DOC* doc = Document();
    if (FFHANDLER* editor = FieldEditorOf(doc)) {
        // Without a data model the caret never rests outside the open field.
        int32_t start = 0, end = 0;
        IXMLDOMNodePtr field = editor->Node();
        // A field without layout is left alone, since the caret could not be placed in it. The
        // local reference keeps the node valid while Reopen ends the editor that supplied it.
        if (!doc->HasDataModel() && NodeLayoutElement(doc, field) != nullptr &&
            !SelectionInField(doc, field, start, end)) {
            Reopen(doc, field);
            if (!DOC::IsAlive(doc)) return;
        }
        // The editor is fetched anew because Reopen has ended the one found above and may have
        // opened none.
        if (FFHANDLER* open = FieldEditorOf(doc)) {
            if (view != nullptr && WantsCaret()) CaretHooks().createCaret(doc, true);
            open->Refresh(0);
        }
        return;
    }
    // Without an editor, one is opened only while the document has its form status; the choice of
    // field is the same as at the start of the mode.
    if ((doc->Status() & kStatusForm) == 0) return;
    bool fromPages = false;
    IXMLDOMNodePtr field = StartingField(doc, &fromPages);
    if (field && NodeLayoutElement(doc, field) != nullptr) CreateFieldEditor(doc, field);
}

void SELFORMFILL::BeginTrack(ViewWindow* view, POINT at, int page, int flag) {
    DOC* doc = Document();
    FFHANDLER* editor = FieldEditorOf(doc);
    // With a control open the click does no more than close it: the caret does not move and no
    // other field is opened.
    if (editor != nullptr && editor->HasControl()) {
        editor->DestroyControl();
        return;
    }
    const ModeLife::Watch watch = life_.Watcher();
    SELCOMMONTEXT::BeginTrack(view, at, page, flag);
    if (ModeLife::Ended(watch) || !DOC::IsAlive(doc)) return;
    IXMLDOMNodePtr node;
    SELCOMMONTEXT::SelectionNode(&node, nullptr);
    IXMLDOMNodePtr field = FieldAround(node);
    // The base call may run for long and change the form, so the editor is looked up only now,
    // after the caret has its new place.
    editor = FieldEditorOf(doc);
    if (editor == nullptr) {
        if (field) CreateFieldEditor(doc, field);
    } else if (!field) {
        // A click beside the fields: the caret goes back into the open one.
        Reopen(doc, IXMLDOMNodePtr(editor->Node()));
    } else if (NodeRefDiffers(field, editor->Node())) {
        // If the old field agrees, the clicked one opens; if it refuses, the old one is opened
        // again, which takes the caret back from the clicked place.
        if (editor->Commit(true)) {
            if (!ModeLife::Ended(watch) && DOC::IsAlive(doc)) Reopen(doc, field);
        } else if (!ModeLife::Ended(watch) && DOC::IsAlive(doc)) {
            Reopen(doc, IXMLDOMNodePtr(editor->Node()));
        }
    }
    if (!DOC::IsAlive(doc)) return;
    // Applies to whichever field is open in the end, not just a new one. For an attachment field
    // this means that a click brings up the file dialog.
    if (FFHANDLER* open = FieldEditorOf(doc)) open->CreateControl();
}

void SELFORMFILL::ViewAttached(ViewWindow* view) {
    // The whole window is repainted, since the frames are drawn by Paint and belong to no control.
    if (view != nullptr && view->hwnd != nullptr) InvalidateRect(view->hwnd, nullptr, TRUE);
}

bool SELFORMFILL::BeforeScroll(int kind, int, int) {
    // Only the window control goes; the editor and the field's mark stay, and the scrolling is
    // always allowed.
    if (kind == 0 || kind == 1)
        if (FFHANDLER* editor = FieldEditorOf(Document())) editor->DestroyControl();
    return true;
}

bool SELFORMFILL::ChildNotify(HWND control, ViewWindow* view, int code) {
    DOC* doc = Document();
    FFHANDLER* editor = FieldEditorOf(doc);
    if (editor == nullptr) return true;
    // The notification may close the document. Nothing but local variables is used after it, and
    // the answer moves between fields just as it does for OnKey.
    const int r = editor->ControlKey(control, view, code);
    if (!DOC::IsAlive(doc)) return true;
    if (r > 0)
        GotoNextField(doc);
    else if (r < 0)
        GotoPreviousField(doc);
    return true;
}

bool SELFORMFILL::Paste() {
    DOC* doc = Document();
    if (FieldEditorOf(doc) == nullptr) return false;
    return doc->PasteFromClipboard();
}

bool SELFORMFILL::CanCut() {
    return Document()->HasTextSelection();
}

bool SELFORMFILL::CanCopy() {
    return Document()->HasTextSelection();
}

IXMLDOMNode* SELFORMFILL::SelectionNode(IXMLDOMNode** out, BYTE* flag) {
    if (flag != nullptr) *flag = 0;
    if (out == nullptr) return nullptr;
    *out = nullptr;
    int32_t start = 0, end = 0;
    FFHANDLER* editor = FieldEditorOf(Document());
    // Inside the open field the answer is the field itself, not the inner element at the caret.
    // The reference is counted once, for the pointer in out; the returned pointer is the same one
    // and must not be released separately.
    if (editor != nullptr && SelectionInField(Document(), editor->Node(), start, end)) {
        *out = editor->Node();
        if (*out != nullptr) (*out)->AddRef();
        return *out;
    }
    // No editor, or a caller put the caret elsewhere itself: the element at the caret.
    return SELCOMMONTEXT::SelectionNode(out, flag);
}

bool SELFORMFILL::ElementPath(ElementPathSteps& steps) {
    // Cleared first, so that a false answer leaves no steps from an earlier call behind.
    steps = ElementPathSteps{};
    DOC* doc = Document();
    FFHANDLER* editor = FieldEditorOf(doc);
    if (editor == nullptr) return false;
    // FormElement hands over ownership, and the smart pointer releases the object on both ways
    // out.
    std::unique_ptr<FORMELEMENT> control(editor->FormElement());
    if (FieldEditorState::BindStateFlag(doc, control.get())) return false;
    steps[0] = ElementPathStep{u"aa", 96};
    return true;
}

bool SELFORMFILL::ApplyElementCommand(BSTR text, int code) {
    if (FFHANDLER* editor = FieldEditorOf(Document())) editor->DestroyControl();
    return SELCOMMONTEXT::ApplyElementCommand(text, code);
}

bool SELFORMFILL::WantsCaret() {
    FFHANDLER* editor = FieldEditorOf(Document());
    // With a range selected no caret is wanted, even in a field that uses one.
    return editor != nullptr && editor->UsesCaret() && !Document()->HasTextSelection();
}

bool SELFORMFILL::PasteIntoField(DOC* doc, int code, const WCHAR* text) {
    FFHANDLER* editor = FieldEditorOf(doc);
    if (editor == nullptr) return false;
    IXMLDOMNode* field = editor->Node();
    const std::u16string type = AttributeText(field, u"formVrntype");
    const std::u16string current = editor->FieldText();
    int32_t start = 0, end = 0;
    // Offsets count within the field's text: with "ell" selected in "Hello" the host is told 1 and
    // 4. Without a range both are equal.
    SelectionInText(doc, field, current, start, end);
    EVENTARGS args;
    args.FromIntsAndTexts(UINT(code), UINT(start), UINT(end), text != nullptr ? text : u"",
                          current.c_str(), type.c_str());
    // Nothing is inserted here; the host's answer is passed back, and the caller has to act on it.
    return doc->FireEventArgs(kEventFormFieldKeyDown, args);
}

// ----- small conversions

SYSTEMTIME ParseIsoDate(std::u16string_view text) {
    SYSTEMTIME out{};
    const std::string narrow(text.begin(), text.end());
    int y = 0, m = 0, d = 0;
    // All three numbers must be found. "2024-03-15T08:00" gives 15 March 2024 and the rest is
    // ignored, while "2024-03" gives a structure of zeros, which is how failure shows.
    if (!text.empty() && std::sscanf(narrow.c_str(), "%04d-%02d-%02d", &y, &m, &d) == 3) {
        out.wYear = WORD(y);
        out.wMonth = WORD(m);
        out.wDay = WORD(d);
    }
    return out;
}

SYSTEMTIME ParseTimeText(std::u16string_view text) {
    SYSTEMTIME out{};
    const std::string narrow(text.begin(), text.end());
    int h = 0, m = 0, s = 0;
    if (!text.empty() && std::sscanf(narrow.c_str(), "%02d:%02d:%02d", &h, &m, &s) == 3) {
        // Today's date in UTC completes the structure, and it has to be filled in before the time
        // read from the text overwrites its part. "10:30" lacks the seconds, so it does not match
        // and gives zeros.
        GetSystemTime(&out);
        out.wHour = WORD(h);
        out.wMinute = WORD(m);
        out.wSecond = WORD(s);
    }
    return out;
}

LANGID WithDefaultSublanguage(LANGID language) {
    // The sublanguage starts at bit 10, so this sets its value 1, the default one: the plain
    // language 0x0007 becomes 0x0407. A value that has the bit already is unchanged.
    return LANGID(language | 0x400);
}

LRESULT CALLBACK pomWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ----- the services the editing commands call

namespace {

// The variable exists for the side effect of its initialiser, which installs the services before
// the program uses them.
const bool kFieldEditorServices = [] {
    // From the services in force: a member left empty would put back its plain behaviour
    // over what another part of the core installed.
    EDITSERVICES services = EditServices();
    services.pasteIntoField = [](DOC* doc, int code, const WCHAR* text) {
        return SELFORMFILL::PasteIntoField(doc, code, text);
    };
    // The document is being filled in and no other kind of mode (a tracking or an element
    // selection) was pushed over the filling.
    services.isFormFillingMode = [](DOC* doc) {
        return doc->IsFlag20Set() &&
               (doc->CurrentMode() == nullptr || IsTextModeObject(doc->CurrentMode()));
    };
    services.createFieldEditor = [](DOC* doc, IXMLDOMNode* field) {
        // A null field means the one round the caret. The base version of SelectionNode is called
        // so that an open editor does not influence the answer. If the current mode is no text
        // mode, the node stays null and no editor is opened.
        if (field == nullptr) {
            IXMLDOMNodePtr at;
            if (auto* mode = dynamic_cast<SELCOMMONTEXT*>(doc->CurrentMode()))
                mode->SELCOMMONTEXT::SelectionNode(&at, nullptr);
            CreateFieldEditor(doc, FieldAround(at));
        } else {
            CreateFieldEditor(doc, field);
        }
    };
    services.destroyFieldEditor = [](DOC* doc) { DestroyFieldEditor(doc); };
    services.hasFieldEditor = [](DOC* doc) { return FieldEditorOf(doc) != nullptr; };
    services.fieldEditorNode = [](DOC* doc) -> IXMLDOMNode* {
        FFHANDLER* editor = FieldEditorOf(doc);
        return editor != nullptr ? editor->Node() : nullptr;
    };
    services.commitFieldEditor = [](DOC* doc, int flag) {
        if (FFHANDLER* editor = FieldEditorOf(doc)) editor->Commit(flag != 0);
    };
    services.applyFieldEditor = [](DOC* doc, bool apply) {
        if (FFHANDLER* editor = FieldEditorOf(doc)) editor->ApplyControlValue(apply ? 1 : 0);
    };
    services.closeFieldEditorPopup = [](DOC* doc) {
        if (FFHANDLER* editor = FieldEditorOf(doc)) editor->DestroyControl();
    };
    // Up to here only a local copy was changed; this call puts it in force.
    SetEditServices(services);
    return true;
}();

} // namespace
