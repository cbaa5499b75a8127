/*
 * Answers what a hot spot means to the mouse and passes on what the mouse does to it. Fixed
 * answers come from one constant table indexed by kind, while behaviour that depends on the record
 * goes to the form, link, object or element-mark functions, picked by their Handles tests or by
 * the kind's chain of parents. FindActiveAreaAt yields the record under a point, and
 * ACTIVERECTS::Hover compares it with the current one and sends the leave and enter notifications.
 * Host events carry the number from KindId and are not sent from here for a spot that is no longer
 * live.
 */
#include "core/interaction/hotspots.h"

#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/selobj.h"
#include "core/interaction/elementmarks.h"
#include "core/interaction/formhotspots.h"
#include "core/interaction/linkhotspots.h"
#include "core/interaction/objecthotspots.h"
#include "core/layout/boxes.h"
#include "core/view/inputservices.h"

#include <array>
#include <stdexcept>

namespace {

using K = HotSpotKind;

// The fixed answers of every kind, in the order of HotSpotKind.
constexpr std::array<HotSpotKindRow, kHotSpotKindCount> kKinds{{
    // kind, name, parent, kind id, cursor, category, text kind, delay, stamped
    {K::Base, "ACTIVERECT", K::Base, 0, 36, 0, 0, 10, true},
    {K::Outside, "ACOUTSIDE", K::Base, -1, 36, 0, 0, 10, false},
    {K::SelText, "ACTSELTEXT", K::Base, 28, 36, 0, 0, 10, false},
    {K::Run, "ACTRUN", K::Base, 5, 1, 3, 2, 10, false},
    {K::FormRun, "ACTFORMRUN", K::Run, 33, 2, 1, 1, 10, false},
    {K::Field, "ACFIELD", K::Run, 10, 1, 3, 2, 10, false},
    {K::FormCheckBox, "ACFRMCHKBX", K::Field, 10, 2, 1, 2, 10, false},
    {K::FormNumber, "ACFRMNUMBER", K::Field, 10, 35, 3, 2, 10, false},
    {K::Element, "ACTELEMENT", K::Run, 7, 36, 3, 2, 3, false},
    {K::ElementPrev, "ACTELEMENTPREV", K::Element, 7, 1, 3, 2, 3, false},
    {K::ElementNext, "ACTELEMENTNEXT", K::ElementPrev, 7, 1, 3, 2, 3, false},
    {K::LineEnd, "ACTLINEEND", K::ElementPrev, 7, 1, 3, 2, 3, false},
    {K::ExpandSign, "ACTEXPANDSIGN", K::Run, 24, -1, 1, 1, 10, false},
    {K::Link, "ACTLINK", K::Run, 26, 13, 3, 2, 10, false},
    {K::IncludeLink, "ACTINCLUDELINK", K::Link, 32, 28, 3, 2, 10, false},
    {K::Spell, "ACSPELL", K::Base, 18, 24, 3, 1, 10, false},
    {K::HiddenText, "ACTHIDDENTEXT", K::Base, 38, 36, 0, 0, 10, false},
    {K::SectionMark, "ACTSECTMARK", K::Base, 39, 2, 0, 0, 10, false},
    {K::Image, "ACTIMAGE", K::Base, 31, 2, 3, 2, 3, true},
    {K::Barcode, "ACTBARCODE", K::Base, 37, 2, 3, 2, 3, true},
    {K::Frame, "ACTFRAME", K::Base, 3, 2, 3, 2, 10, false},
    {K::Border, "ACTBORDER", K::Frame, 30, 2, 3, 2, 10, false},
    {K::ObjectHandle, "ACTOBJHANDEL", K::Frame, 12, -1, 2, 1, 1, true},
    {K::PageMargin, "PAGEMARGINS", K::Base, 2, -1, 2, 1, 10, true},
    {K::TableHLine, "ACTABHLINE", K::Base, 21, 7, 2, 1, 10, false},
    {K::TableVLine, "ACTABVLINE", K::TableHLine, 22, 8, 2, 1, 10, false},
}};

// Rows are found by index, never by search, so row i must describe the kind whose value is i. A
// row left out fails the build as well: the array is filled up with zeroed rows, whose kind 0
// differs from their index.
constexpr bool TableIsInKindOrder() {
    for (size_t i = 0; i < kKinds.size(); ++i)
        if (size_t(kKinds[i].kind) != i) return false;
    return true;
}
static_assert(TableIsInKindOrder());

const HotSpotKindRow& Row(const ACTIVERECT& spot) {
    return HotSpotKindInfo(spot.kind);
}

// The cursor of a frame handle by its type: the corners diagonal, the edges straight.
int HandleCursor(int handleType) {
    // The two types that share a cursor add up to 11: 2 and 9, 3 and 8, 4 and 7, 5 and 6. Other
    // types get the plain object arrow.
    switch (handleType) {
    case 2:
    case 9:
        return kCursorSizeNwSe;
    case 3:
    case 8:
        return kCursorSizeVertical;
    case 4:
    case 7:
        return kCursorSizeNeSw;
    case 5:
    case 6:
        return kCursorSizeHorizontal;
    default:
        return kCursorObjectArrow;
    }
}

// The cursor of a page margin by its type: body top and bottom and the header and footer
// edges move vertically, the left and right margins horizontally.
int MarginCursor(int marginType) {
    switch (marginType) {
    case 3:
    case 8:
    case 10:
    case 11:
        return kCursorSizeVertical;
    case 5:
    case 6:
        return kCursorSizeHorizontal;
    default:
        return kCursorObjectArrow;
    }
}

// Only a string answer counts. Anything else becomes the empty text, which HostText takes as no
// answer. The length is read from the BSTR, so embedded null characters survive.
std::u16string FromBstr(const _variant_t& answer) {
    if (answer.vt != VT_BSTR || answer.bstrVal == nullptr) return {};
    return std::u16string(answer.bstrVal, SysStringLen(answer.bstrVal));
}

} // namespace

// A value outside the table gets the base row. A negative one is covered too, because the cast to
// size_t makes it very large.
const HotSpotKindRow& HotSpotKindInfo(HotSpotKind kind) {
    const size_t i = size_t(kind);
    return kKinds[i < kKinds.size() ? i : 0];
}

namespace HotSpot {

// The three kinds singled out here are those with cursor -1 in the table. Another row given -1
// needs its own case, or -1 itself would be returned as a cursor id.
int CursorId(const ACTIVERECT& spot) {
    switch (spot.kind) {
    case K::ExpandSign:
        return ElementMark::CursorId(spot);
    case K::ObjectHandle:
        return HandleCursor(spot.sub);
    case K::PageMargin:
        return MarginCursor(spot.sub);
    default:
        return Row(spot).cursor;
    }
}

// The first group that claims the kind answers, and a kind that none claims has no tool-tip.
std::u16string Text(const ACTIVERECT& spot, DOC* doc) {
    if (FormHotSpot::Handles(spot.kind)) return FormHotSpot::Text(spot, doc);
    if (LinkHotSpot::Handles(spot.kind)) return LinkHotSpot::Text(spot, doc);
    if (ObjectHotSpot::Handles(spot.kind)) return ObjectHotSpot::Text(spot, doc);
    return {};
}

int TextKind(const ACTIVERECT& spot, DOC*) {
    return Row(spot).textKind;
}

// The same text as the tool-tip, so for a link the host is asked here too and its answer may
// replace the target.
std::u16string CopyText(const ACTIVERECT& spot, DOC* doc) {
    return Text(spot, doc);
}

int KindId(const ACTIVERECT& spot) {
    // A link gives 26 from its row. An Outside record has -1 there, so its own sub is the id: sub
    // 4 gives 4.
    const int id = Row(spot).kindId;
    return id >= 0 ? id : spot.sub;
}

// Climbs the parents until the base kind is met or a kind is its own parent, which is how the root
// ends the walk. LineEnd reaches Element in two steps by way of ElementPrev; Link goes through Run
// to Base and is no Element. A loop among the parents in the table would never end.
bool IsA(const ACTIVERECT& spot, HotSpotKind base) {
    for (HotSpotKind kind = spot.kind;;) {
        if (kind == base) return true;
        const HotSpotKind parent = HotSpotKindInfo(kind).parent;
        if (parent == kind) return false;
        kind = parent;
    }
}

int Category(const ACTIVERECT& spot) {
    return Row(spot).category;
}

SELOBJ* CreateMode(const ACTIVERECT& spot, DOC* doc, bool push) {
    if (FormHotSpot::Handles(spot.kind)) return FormHotSpot::CreateMode(spot, doc, push);
    if (ElementMark::Handles(spot)) return ElementMark::CreateMode(spot, doc);
    if (ObjectHotSpot::Handles(spot.kind)) return ObjectHotSpot::CreateMode(spot, doc, push);
    // The placeholder's default mode comes from the view, which resets the mode stack when
    // a left click gets no mode; the other kinds' modes come with those modes.
    return nullptr;
}

// Object kinds have no branch here; of the click operations they take part in CreateMode and
// ContextAction.
void Action(const ACTIVERECT& spot, DOC* doc, POINT at) {
    if (LinkHotSpot::Handles(spot.kind)) return LinkHotSpot::Action(spot, doc, at);
    if (FormHotSpot::Handles(spot.kind))
        FormHotSpot::Action(spot, doc, at);
    else if (ElementMark::Handles(spot))
        ElementMark::Action(spot, doc);
}

void ContextAction(const ACTIVERECT& spot, DOC* doc, POINT at) {
    if (FormHotSpot::Handles(spot.kind)) FormHotSpot::ContextAction(spot, doc, at);
    if (ObjectHotSpot::Handles(spot.kind)) ObjectHotSpot::ContextAction(spot, doc, at);
}

int Reserved9(const ACTIVERECT&) {
    return 0;
}

void DoubleClickAction(const ACTIVERECT& spot, DOC* doc) {
    if (ObjectHotSpot::IgnoresDoubleClick(spot.kind)) return;
    // Element kinds are category 3 in the table as well, so they must be taken out before the
    // category test, or their double click would go on to the current mode.
    if (HotSpot::IsA(spot, K::Element)) {
        ElementMark::DoubleClickAction(spot, doc);
        return;
    }
    // Content hot spots hand a double click to the current mode.
    if (doc != nullptr && Category(spot) == 3 && doc->CurrentMode() != nullptr)
        doc->CurrentMode()->DoubleClick();
}

int HoverDelay(const ACTIVERECT& spot) {
    return Row(spot).hoverDelay;
}

// With hover generation 7, an image armed at 6 does not match and one armed at 7 does. A link
// matches whatever its stamp, since its row is not stamped.
bool Matches(const ACTIVERECT& spot, WORD generation) {
    return !Row(spot).stamped || spot.armed == generation;
}

void HoverChanged(const ACTIVERECT& spot, ViewWindow* view, bool entering) {
    if (HotSpot::IsA(spot, K::Element)) ElementMark::HoverChanged(spot, view, entering);
    if (LinkHotSpot::Handles(spot.kind)) LinkHotSpot::HoverChanged(spot, view, entering);
}

bool Event(const ACTIVERECT& spot, DOC* doc, int code) {
    if (FormHotSpot::Handles(spot.kind)) return FormHotSpot::Event(spot, doc, code);
    if (HotSpot::IsA(spot, K::Element)) return ElementMark::Event(spot, doc, code);
    if (LinkHotSpot::Handles(spot.kind)) return LinkHotSpot::Event(spot, doc, code);
    if (ObjectHotSpot::Handles(spot.kind)) return ObjectHotSpot::Event(spot, doc, code);
    return BaseEvent(spot, doc, code);
}

bool BaseEvent(const ACTIVERECT& spot, DOC* doc, int code) {
    // True lets the caller go on, so a missing document or a dead spot does not act as a veto.
    if (doc == nullptr || !spot.IsLive(doc)) return true;
    EVENTARGS args;
    return doc->FireEventArgs(code, args.FromTypedText(KindId(spot), u""));
}

std::u16string HostText(const ACTIVERECT& spot, DOC* doc, const std::u16string& asked,
                        const std::u16string& own) {
    // The host sees `asked`, while `own` is the fallback. An empty answer counts as none, so the
    // host can replace the tool-tip but not suppress it this way.
    if (doc == nullptr || !spot.IsLive(doc)) return own;
    EVENTARGS args;
    const std::u16string answer = FromBstr(
        doc->FireEventText(kEventNeedToolTipText, args.FromTypedText(KindId(spot), asked.c_str())));
    return answer.empty() ? own : answer;
}

} // namespace HotSpot

ACTIVERECT FindActiveAreaAt(ViewWindow* view, POINT device) {
    // Without a view there is no registry to hold the placeholder, so one is made on the spot.
    if (view == nullptr) return ACOUTSIDE(0);
    ACTIVERECT spot;
    if (view->hotSpots.AtCell(device, spot)) return spot;
    return view->hotSpots.Placeholder();
}

bool ViewWindow::QueryHotSpot(const ACTIVERECT& spot) const {
    return HotSpot::Matches(spot, hotSpots.Generation());
}

bool ACTIVERECTS::Hover(ViewWindow* view, const ACTIVERECT& spot) {
    // Kept as a copy, because `current` changes before the function is done. Moving within the
    // same hot spot sends nothing.
    const ACTIVERECT was = Current();
    if (SameHotSpot(spot, was)) return true;
    try {
        // The old spot is told while it is still current, and the new one only after it has become
        // current. If the leave notification throws, `current` stays as it was and no enter
        // notification follows.
        if (was.index != kHotSpotNone) HotSpot::HoverChanged(was, view, false);
        current = spot.index;
        HotSpot::HoverChanged(spot, view, true);
    } catch (const std::exception&) {
        VMATRIX::Reset();
    }
    return true;
}
