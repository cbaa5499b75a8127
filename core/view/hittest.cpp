// Hit testing and the box walks of caret motion. Frames are the block containers placed
// by their own position; their boxes keep page coordinates, and a point inside one is
// given back relative to the frame's content, where its own frames are placed.
#include "core/view/hittest.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/undolayout.h"
#include "core/layout/chelement.h"
#include "core/layout/viewwindow.h"

namespace {

bool InFlow(const BLOCK* box) {
    return box->Kind() != BoxClass::HfPage;
}

bool Contains(BLOCK* box, POINT p) {
    RECT r{};
    box->OuterRect(r);
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The innermost frame under the page point among the box's descendants.
BLOCK* InnermostFrame(BLOCK* box, POINT p) {
    for (BLOCK* child = box->FirstChild(); child != nullptr; child = child->NextBox()) {
        if (!child->IsCol() || !InFlow(child)) continue;
        if (IsBlockContainer(child)) {
            if (!Contains(child, p)) continue;
            BLOCK* inner = InnermostFrame(child, p);
            return inner != nullptr ? inner : child;
        }
        if (BLOCK* found = InnermostFrame(child, p)) return found;
    }
    return nullptr;
}

// Where a frame's own frames are placed from: its content's top-left corner; a page's
// frames are placed from its body's.
POINT ContentOrigin(DOC* doc, BLOCK* box) {
    RECT r{};
    if (box->IsPage()) {
        BLOCK* body = box->FirstChild();
        while (body != nullptr && (!body->IsCol() || !InFlow(body)))
            body = body->NextBox();
        if (body == nullptr) return POINT{0, 0};
        body->ContentRect(doc, r);
    } else {
        box->ContentRect(doc, r);
    }
    return POINT{r.left, r.top};
}

// The element a page's content belongs to: its body's (the flow), else the document's.
CHAROVERIDE* ElementOfBox(DOC* doc, BLOCK* box) {
    if (!box->IsPage()) return box->Item();
    for (BLOCK* child = box->FirstChild(); child != nullptr; child = child->NextBox())
        if (child->IsCol() && InFlow(child) && child->Item() != nullptr) return child->Item();
    return static_cast<CHAROVERIDE*>(doc->StreamRoot());
}

} // namespace

bool IsMarkRun(const BLOCK* box) {
    const RUN* run = box != nullptr && box->IsRun() ? static_cast<const RUN*>(box) : nullptr;
    return run != nullptr && run->TestFlags(kBoxShowsSubstitute) && IsElementBoundary(run->Item());
}

bool IsBlockStartLine(const BLOCK* box) {
    return box != nullptr && box->IsLine() && box->TestFlags(kBoxFirstLine);
}

bool IsCellPage(const BLOCK* box) {
    return box != nullptr && box->Kind() == BoxClass::Cell;
}

bool IsFirstLineOfCell(RUN* run) {
    BLOCK* cell = run != nullptr ? run->EnclosingCell() : nullptr;
    if (cell == nullptr) return false;
    RUN* first = FirstRunInside(cell);
    return first != nullptr && first == (run->Line() != nullptr ? run->Line() : run);
}

bool IsLastRunOfCell(RUN* run) {
    BLOCK* cell = run != nullptr ? run->EnclosingCell() : nullptr;
    return cell != nullptr && LastRunInside(cell) == run;
}

BLOCK* NextUnskippedCol(BLOCK* box) {
    for (BLOCK* at = box; at != nullptr && !at->IsPage(); at = at->Parent())
        for (BLOCK* s = at->NextBox(); s != nullptr; s = s->NextBox())
            if (s->IsCol() && !s->TestFlags(kBoxCaretSkip)) return s;
    return nullptr;
}

BLOCK* PrevUnskippedCol(BLOCK* box) {
    for (BLOCK* at = box; at != nullptr && !at->IsPage(); at = at->Parent())
        for (BLOCK* s = at->PrevBox(); s != nullptr; s = s->PrevBox())
            if (s->IsCol() && !s->TestFlags(kBoxCaretSkip)) return s;
    return nullptr;
}

RUN* FirstRunInside(BLOCK* box) {
    if (box == nullptr) return nullptr;
    if (RUN* run = AsRun(box)) return run;
    for (BLOCK* child = box->FirstChild(); child != nullptr; child = child->NextBox()) {
        if (!InFlow(child)) continue;
        if (RUN* run = FirstRunInside(child)) return run;
    }
    return nullptr;
}

RUN* LastRunInside(BLOCK* box) {
    if (box == nullptr) return nullptr;
    if (RUN* run = AsRun(box)) return run;
    for (BLOCK* child = box->LastChild(); child != nullptr; child = child->PrevBox()) {
        if (!InFlow(child)) continue;
        if (RUN* run = LastRunInside(child)) return run;
    }
    return nullptr;
}

RUN* NextRunInFlow(BLOCK* box) {
    for (BLOCK* at = box; at != nullptr;) {
        while (at != nullptr && at->NextBox() == nullptr)
            at = at->Parent();
        if (at == nullptr) return nullptr;
        at = at->NextBox();
        if (!InFlow(at)) continue;
        if (RUN* run = FirstRunInside(at)) return run;
    }
    return nullptr;
}

RUN* PrevRunInFlow(BLOCK* box) {
    for (BLOCK* at = box; at != nullptr;) {
        while (at != nullptr && at->PrevBox() == nullptr)
            at = at->Parent();
        if (at == nullptr) return nullptr;
        at = at->PrevBox();
        if (!InFlow(at)) continue;
        if (RUN* run = LastRunInside(at)) return run;
    }
    return nullptr;
}

BLOCK* TableOf(BLOCK* box) {
    for (BLOCK* at = box; at != nullptr; at = at->Parent())
        if (at->Kind() == BoxClass::Table) return at;
    return nullptr;
}

// The cell of the row above (up) or below that covers the cell's left edge, else the one
// at the same index; null when there is no such row.
BLOCK* CellInNeighbourRow(BLOCK* cell, bool up) {
    BLOCK* row = cell != nullptr ? cell->Parent() : nullptr;
    if (row == nullptr || row->Kind() != BoxClass::Row) return nullptr;
    BLOCK* other = up ? row->PrevBox() : row->NextBox();
    while (other != nullptr && other->Kind() != BoxClass::Row)
        other = up ? other->PrevBox() : other->NextBox();
    if (other == nullptr) {
        // The neighbouring table part (a body after the header): its nearest row.
        BLOCK* part = row->Parent();
        for (BLOCK* p = part != nullptr ? (up ? part->PrevBox() : part->NextBox()) : nullptr;
             p != nullptr && other == nullptr; p = up ? p->PrevBox() : p->NextBox())
            for (BLOCK* r = up ? p->LastChild() : p->FirstChild(); r != nullptr;
                 r = up ? r->PrevBox() : r->NextBox())
                if (r->Kind() == BoxClass::Row) {
                    other = r;
                    break;
                }
        if (other == nullptr) return nullptr;
    }
    RECT mine{};
    cell->OuterRect(mine);
    BLOCK* byIndex = nullptr;
    int index = 0;
    for (BLOCK* at = row->FirstChild(); at != nullptr && at != cell; at = at->NextBox())
        ++index;
    int i = 0;
    for (BLOCK* c = other->FirstChild(); c != nullptr; c = c->NextBox(), ++i) {
        if (c->Kind() != BoxClass::Cell) continue;
        RECT r{};
        c->OuterRect(r);
        if (r.left <= mine.left && mine.left < r.right) return c;
        if (i == index) byIndex = c;
    }
    return byIndex;
}

namespace {

// The line inside the box (its own lines, not those of frames below it) whose bottom lies
// at or below y and nearest to it; null when none does.
RUN* LineAtOrBelow(BLOCK* box, int32_t y) {
    RUN* best = nullptr;
    int32_t bestBottom = 0;
    for (BLOCK* child = box->FirstChild(); child != nullptr; child = child->NextBox()) {
        RUN* found = nullptr;
        if (child->IsLine()) {
            found = AsRun(child);
        } else if (!child->IsRun()) {
            found = LineAtOrBelow(child, y);
        }
        if (found == nullptr) continue;
        RECT r{};
        found->OuterRect(r);
        if (r.bottom < y) continue;
        if (best == nullptr || r.bottom < bestBottom) {
            best = found;
            bestBottom = r.bottom;
        }
    }
    return best;
}

} // namespace

bool PointToRun(DOC* doc, POINT point, LayoutPosition& out, PAGE* page, bool snap) {
    out = LayoutPosition{};
    if (doc == nullptr) return false;
    if (page != nullptr) doc->FormatUntilPage(page->PageNumber());
    BLOCK* top = page != nullptr ? static_cast<BLOCK*>(page) : doc->FirstPage();
    if (top == nullptr || !BoxIsLive(top)) return false;
    BLOCK* box = top->FindDeepestAt(point.x, point.y);
    RUN* run = AsRun(box);
    // A point beside the lines (a margin, the space between blocks): the line of the box
    // at that height, else the next one below it.
    if (run == nullptr) run = LineAtOrBelow(box != nullptr ? box : top, point.y);
    if (run == nullptr && box == nullptr) box = FindEnclosingLine(top);
    if (run == nullptr && box != nullptr) run = FirstRunInside(box);
    if (run == nullptr) return false;
    if (snap) {
        RUN* passed = nullptr;
        for (RUN* at = run; at != nullptr; at = AsRun(at->NextBox())) {
            RECT r{};
            at->OuterRect(r);
            if (r.bottom >= point.y) break;
            passed = at;
            if (at->TestFlags(kBoxLine)) break;
        }
        if (passed != nullptr) run = passed;
    }
    out = LayoutPosition{run, 0};
    return true;
}

BLOCK* HitFrame(BLOCK* page, POINT& point) {
    if (page == nullptr || !Contains(page, point)) return nullptr;
    BLOCK* frame = InnermostFrame(page, point);
    if (frame == nullptr) return page;
    RECT content{};
    frame->ContentRect(nullptr, content);
    point.x -= content.left;
    point.y -= content.top;
    return frame;
}

PositionRecord FindFrameAt(DOC* doc, POINT point, PAGE* page, BLOCK** frame) {
    BLOCK* hit = HitFrame(page, point);
    if (hit == nullptr) hit = page;
    if (frame != nullptr) *frame = hit;
    CHAROVERIDE* element =
        hit != nullptr ? ElementOfBox(doc, hit) : static_cast<CHAROVERIDE*>(doc->StreamRoot());
    IXMLDOMNodePtr node = element != nullptr ? element->Node() : nullptr;
    if (!node && doc->dom) node = DocumentElement(doc->dom);
    PositionRecord record;
    if (node) record.Name(node);
    record.count = 0;
    record.kind = PositionRecord::kInside;
    return record;
}

PositionRecord FindFrameAtPoint(DOC* doc, POINT point, POINT* origin) {
    if (origin != nullptr) *origin = POINT{0, 0};
    PAGE* page = nullptr;
    if (ViewWindow* view = ViewOf(doc)) page = view->pageBox;
    if (page == nullptr) page = doc->ActivePos().Page();
    if (page == nullptr) page = doc->FirstPage();
    if (page == nullptr || !BoxIsLive(page)) {
        // Nothing laid out: the flow, placed from the page's corner.
        IXMLDOMNodePtr flow = doc->dom ? SelectSingle(doc->dom, u"//fo:flow") : nullptr;
        if (!flow && doc->dom) flow = DocumentElement(doc->dom);
        return MakePosition(GetNodeXPath(flow).Text(), 0, PositionRecord::kInside);
    }
    BLOCK* frame = nullptr;
    const PositionRecord record = FindFrameAt(doc, point, page, &frame);
    if (origin != nullptr && frame != nullptr) *origin = ContentOrigin(doc, frame);
    return record;
}
