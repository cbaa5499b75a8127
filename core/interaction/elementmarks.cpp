// The element marks, line ends and expand signs as hot spots, and the element-name menu.
#include "core/interaction/elementmarks.h"

#include "core/automation/events.h"
#include "core/data/elementchoices.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/interaction/elementselection.h"
#include "core/interaction/formfilling.h"
#include "core/interaction/hotspots.h"
#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/layout/drawing.h"
#include "core/layout/positions.h"
#include "core/view/commands.h"
#include "core/view/selection.h"

#include <algorithm>
#include <vector>

namespace {

using K = HotSpotKind;

bool KeyHeld(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

// The mark's item: the one it names, else the item of its run.
CHAROVERIDE* MarkItem(const ACTIVERECT& spot, DOC* doc) {
    BLOCK* box = spot.Box();
    // A spot whose item is 0 names none, so the box's item stands in. An item that is no longer
    // alive counts as none, which lets the callers test for null only.
    CHAROVERIDE* item = spot.item != 0 ? spot.Item(doc) : box != nullptr ? box->Item() : nullptr;
    return item != nullptr && item->IsAlive() ? item : nullptr;
}

std::u16string ElementXPath(CHELEMENT* element) {
    IXMLDOMNodePtr node = element != nullptr ? element->Node() : nullptr;
    return node ? std::u16string(GetNodeXPath(node).Text()) : std::u16string();
}

// The caret at a place of a run (VCMD_GOTOCURSOR); whether it went there.
bool CaretTo(DOC* doc, RUN* run, int32_t offset) {
    if (run == nullptr) return false;
    LayoutPosition at{run, offset};
    return MoveCaret(doc, VCMD_GOTOCURSOR, reinterpret_cast<LPARAM>(&at), 0, false);
}

// The text mode that keeps the caret where the hot spot put it (form filling's own mode in
// a form being filled in).
SELOBJ* TextModeAtCaret(DOC* doc, POOLITEM* item) {
    if (doc->IsFlag20Set()) return new SELFORMFILL(doc);
    return new SELCOMMONTEXT(doc, item, true);
}

// The test runs on a copy of the caret's position moved to the item, so the document's own caret
// stays where it is. A mode that turns out invalid is deleted here; a valid one passes to the
// caller.
SELOBJ* TableSelectionAt(DOC* doc, CHAROVERIDE* item) {
    DocPosition place = doc->ActivePos();
    place.cursor = CharCursor(item, 0, doc);
    place.placed = 0; // the caret's cached tests are not those of this place
    if (!PositionAncestorTest(doc, place)) return nullptr;
    CHELEMENT* element = item->OwnerElement();
    IXMLDOMNodePtr node = element != nullptr ? element->Node() : nullptr;
    if (!node) return nullptr;
    // The selection starts at the cell that holds the node; no table there, no selection.
    auto* mode = new SELTABLE(doc, nullptr, node);
    if (mode->IsValid()) return mode;
    delete mode;
    return nullptr;
}

} // namespace

namespace ElementMark {

bool Handles(const ACTIVERECT& spot) {
    return HotSpot::IsA(spot, K::Element) || spot.kind == K::ExpandSign;
}

CHELEMENT* ElementOf(const ACTIVERECT& spot, DOC* doc) {
    CHAROVERIDE* item = MarkItem(spot, doc);
    return item != nullptr ? item->OwnerElement() : nullptr;
}

// An expand sign shows the plus cursor over a collapsed element and the minus cursor otherwise,
// also when no element is found. Other kinds take the cursor from their kind's table entry.
int CursorId(const ACTIVERECT& spot) {
    if (spot.kind != K::ExpandSign) return HotSpotKindInfo(spot.kind).cursor;
    CHAROVERIDE* item = MarkItem(spot, nullptr);
    CHELEMENT* element = item != nullptr ? item->OwnerElement() : nullptr;
    return element != nullptr && element->IsCollapsed() ? kCursorArrowPlus : kCursorArrowMinus;
}

// Returns a new mode for the caller to take over, or null when the item is dead, the element has
// no path or the kind has no mode. For ElementNext and LineEnd the caret is moved before the mode
// is made, because that mode keeps the caret where it finds it.
SELOBJ* CreateMode(const ACTIVERECT& spot, DOC* doc) {
    CHAROVERIDE* item = MarkItem(spot, doc);
    if (doc == nullptr || item == nullptr) return nullptr;
    auto* run = static_cast<RUN*>(spot.Box());
    switch (spot.kind) {
    case K::Element: {
        const std::u16string xpath = ElementXPath(item->OwnerElement());
        return xpath.empty() ? nullptr : new SELELEMENTS(doc, xpath.c_str());
    }
    case K::ElementPrev:
        // The text mode places the caret at the click, before the mark.
        return doc->IsFlag20Set() ? static_cast<SELOBJ*>(new SELFORMFILL(doc))
                                  : new SELCOMMONTEXT(doc, item, false);
    case K::ElementNext: {
        // The caret goes to the start of what follows the mark: the next box when it is a run, or
        // the line around it when it is a column. A target that is no run gives way to the mark's
        // own run.
        BLOCK* next = run != nullptr ? run->NextBox() : nullptr;
        RUN* target = run;
        if (next != nullptr && next->IsRun())
            target = static_cast<RUN*>(next);
        else if (next != nullptr && next->IsCol())
            target = reinterpret_cast<RUN*>(FindEnclosingLine(next));
        if (target == nullptr || !target->IsRun()) target = run;
        CaretTo(doc, target, 0);
        return TextModeAtCaret(doc, item);
    }
    case K::LineEnd: {
        // With Control held a click at a line end selects in the table around it; where there is
        // no table, the click goes on as a plain one.
        if (KeyHeld(VK_CONTROL))
            if (SELOBJ* table = TableSelectionAt(doc, item)) return table;
        RUN* last = run != nullptr ? run->LastOfSegment() : nullptr;
        // The offset equals the run's length, so the caret stands behind its last character: a
        // length of 12 gives offset 12, and a negative length is raised to 0.
        if (last != nullptr) CaretTo(doc, last, std::max<int32_t>(0, last->length));
        return TextModeAtCaret(doc, item);
    }
    default:
        return nullptr;
    }
}

// An expand sign selects its element and toggles it, an ElementNext mark moves the caret before
// the element, and the other kinds flag the element's whole range as selected.
void Action(const ACTIVERECT& spot, DOC* doc) {
    CHELEMENT* element = ElementOf(spot, doc);
    if (doc == nullptr || element == nullptr) return;
    if (spot.kind == K::ExpandSign) {
        // The state is read before the selection is made, and it decides the direction: a
        // collapsed element is expanded, an open one collapsed.
        const bool collapsed = element->IsCollapsed();
        SELELEMENTS* selection = SelectElements(doc, ElementXPath(element).c_str());
        // The selection is used only while it is the document's current mode; otherwise the
        // element stays as it is.
        if (selection == nullptr || doc->CurrentMode() != selection) return;
        if (collapsed)
            selection->Expand(-1);
        else
            selection->Collapse();
        return;
    }
    if (spot.kind == K::ElementNext) {
        CHAROVERIDE* item = MarkItem(spot, doc);
        // Only a start mark moves the caret; an end mark does nothing here.
        if (item == nullptr || !item->IsElementStart()) return;
        PositionRecord target;
        target.Name(element->Node());
        target.kind = PositionRecord::kBefore;
        MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&target), 1, false);
        return;
    }
    // The element's range marked: the flag leaves every other item first.
    doc->SetTagFlags(kItemSelected, false);
    // The walk follows the item list from the start item to the end item, both included, so
    // everything nested in between is flagged as well.
    CHAROVERIDE* end = element->EndItem();
    for (CHAROVERIDE* item = element; item != nullptr; item = item->Next()) {
        item->SetFlags(kItemSelected);
        if (item == end) break;
    }
    doc->UpdateView(doc->viewWindow, true, false);
}

void DoubleClickAction(const ACTIVERECT& spot, DOC* doc) {
    CHAROVERIDE* item = MarkItem(spot, doc);
    // The start test must come before the cast below, which takes the item for a CHELEMENT.
    // Structural items cannot be toggled this way.
    if (doc == nullptr || item == nullptr || !item->IsElementStart() ||
        item->TestFlags(kItemStructural))
        return;
    auto* element = static_cast<CHELEMENT*>(item);
    element->ChangeFlags(kItemCollapsed, !element->IsCollapsed());
    // The tag text is cleared and the element formatted again after the flag has changed, so that
    // the layout is built from the new state.
    element->ClearTagText();
    doc->Format(element, 4, 0, 0);
}

void HoverChanged(const ACTIVERECT& spot, ViewWindow* view, bool entering) {
    DOC* doc = view != nullptr ? view->document : nullptr;
    CHELEMENT* element = ElementOf(spot, doc);
    if (doc == nullptr || element == nullptr) return;
    HotSpot::Event(spot, doc, entering ? kEventMouseArrived : kEventMouseLeave);
    // The marks are drawn again with the pointer's state (the start mark, and the end mark
    // of an element that is open). Where a mark shows, its hot spots were filed: those
    // rectangles are repainted, not the view.
    std::vector<LIVEHANDLE> marks;
    // A collapsed element contributes its start mark only. Boxes that are no longer live are left
    // out, and the rest are compared by handle with the filed hot spots.
    for (CHAROVERIDE* mark : {static_cast<CHAROVERIDE*>(element),
                              element->IsCollapsed() ? nullptr : element->EndItem()}) {
        BLOCK* box = mark != nullptr ? mark->Box() : nullptr;
        if (box != nullptr && BoxIsLive(box)) marks.push_back(BoxHandle(box));
    }
    for (const ACTIVERECT& filed : view->hotSpots.spots)
        if (std::find(marks.begin(), marks.end(), filed.box) != marks.end())
            InvalidateRect(view->hwnd, &filed.rect, FALSE);
}

bool Event(const ACTIVERECT& spot, DOC* doc, int code) {
    CHELEMENT* element = ElementOf(spot, doc);
    if (doc == nullptr || element == nullptr) return false;
    EVENTARGS args;
    const std::u16string xpath = ElementXPath(element);
    return doc->FireEventArgs(code, args.FromTypedText(HotSpot::KindId(spot), xpath.c_str()));
}

} // namespace ElementMark

// Returns the chosen element name, or an empty string when nothing is allowed, the menu cannot be
// made or the user cancels. A single allowed name is returned at once without showing a menu.
std::u16string ElementContextMenu(DOC* doc, IXMLDOMNode* node, bool parent) {
    if (doc == nullptr || node == nullptr) return u"";
    std::u16string uri = NodeNamespaceUri(node);
    // A node without a namespace takes that of the document's root element, when there is one, for
    // the lookup of the allowed names.
    if (uri.empty()) {
        IXMLDOMDocumentPtr owner;
        node->get_ownerDocument(&owner);
        if (IXMLDOMElementPtr root = owner ? DocumentElement(owner) : nullptr)
            uri = NodeNamespaceUri(root);
    }
    ElementNameSlots names{};
    AllowedElementNames(doc, node, parent, names, uri.c_str());
    size_t count = 0;
    // The names are counted up to the first empty slot, so anything behind a gap would not be
    // offered.
    while (count < names.size() && !names[count].empty())
        ++count;
    if (count == 0) return u"";
    if (count == 1) return names[0];
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return u"";
    // The ids start at 100 because TrackPopupMenu with TPM_RETURNCMD returns 0 when nothing is
    // chosen. With three names the ids are 100 to 102; 101 returns names[1], and 0 fails the range
    // test below and returns an empty string.
    for (size_t i = 0; i < count; ++i)
        AppendMenuW(menu, 0, 100 + i, names[i].c_str());
    POINT at{doc->ActivePos().caretLeft, doc->ActivePos().caretTop};
    HWND owner = doc->viewWindow != nullptr ? doc->viewWindow->hwnd : nullptr;
    if (doc->viewWindow != nullptr) {
        // The caret is kept in logical units while the menu wants screen pixels, so it is
        // converted first to client pixels and then to the screen.
        LPtoDP(doc->viewWindow->GetDC(), &at, 1);
        ClientToScreen(owner, &at);
    }
    const UINT chosen =
        UINT(TrackPopupMenu(menu, TPM_RETURNCMD, at.x, at.y, 0, doc->window, nullptr));
    DestroyMenu(menu);
    return chosen >= 100 && chosen < 100 + count ? names[chosen - 100] : u"";
}
