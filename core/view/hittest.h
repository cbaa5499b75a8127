// Hit testing: from a point of a page to the run under it, to the page or frame under
// it and to the place a frame inserted there goes; and the small tests on boxes that the
// caret motion asks (mark runs, block-start lines, the first and last lines of a table
// cell, containers that the caret skips).
#pragma once

#include "core/layout/positions.h"

// Box flag of a column container that the caret passes over.
constexpr DWORD kBoxCaretSkip = 0x10000000;

// The run shows an element start or end marker (never entered inside).
bool IsMarkRun(const BLOCK* box);
// The line is the first line of its block.
bool IsBlockStartLine(const BLOCK* box);
// The box is a table cell.
bool IsCellPage(const BLOCK* box);
// The run's line is the first line inside its nearest enclosing table cell.
bool IsFirstLineOfCell(RUN* run);
// The run is the last run inside its nearest enclosing table cell.
bool IsLastRunOfCell(RUN* run);
// The nearest following / preceding sibling container (searched up the ancestors) that
// the caret does not skip; null when none.
BLOCK* NextUnskippedCol(BLOCK* box);
BLOCK* PrevUnskippedCol(BLOCK* box);

// The table box that holds the box (null outside tables).
BLOCK* TableOf(BLOCK* box);
// The cell of the row above (up) or below the cell's row that covers the cell's left
// edge, else the one at the same index; null when there is no such row.
BLOCK* CellInNeighbourRow(BLOCK* cell, bool up);

// The first run inside the box (a line is the first run of its line); null when none.
RUN* FirstRunInside(BLOCK* box);
// The last run inside the box; null when none.
RUN* LastRunInside(BLOCK* box);
// The next / previous run in flow order (across containers and pages; header and footer
// regions are not part of the flow). Null when none.
RUN* NextRunInFlow(BLOCK* box);
RUN* PrevRunInFlow(BLOCK* box);

// The run under a point of a page (the top block when page is null), laid out as far as
// needed; offset 0. With snap, runs of the line that lie wholly above the point are passed.
bool PointToRun(DOC* doc, POINT point, LayoutPosition& out, PAGE* page, bool snap);
// The innermost page or frame under the point, whose coordinates the point is changed
// into; null when the point lies outside the page.
BLOCK* HitFrame(BLOCK* page, POINT& point);
// The place (inside the element, at its start: kind 1, count 0) of the page's or frame's
// element under the point, and the box hit (the page itself when the point hits nothing).
PositionRecord FindFrameAt(DOC* doc, POINT point, PAGE* page, BLOCK** frame);
// FindFrameAt on the page the view shows (else the active end's page, else the first),
// with the origin of the box hit in the page's coordinates.
PositionRecord FindFrameAtPoint(DOC* doc, POINT point, POINT* origin);
