// Relayout after edits: the marks that edits leave on DOM elements (working attribute
// `reffl`) and the restarts made from them, kept local: a restart ends as soon as its new
// layout meets the old one, and one that pushes content onto the following pages lays
// them out only as far as the view needs, leaving the rest to be continued on demand.
// The entry points through which the rest of the core asks for layout live here too.
#pragma once

#include "core/layout/pagination.h"

#include <string>

// A relayout mark: the kind (0..3) and character count of a kept position, and the mode
// of the restart it asks for.
struct RelayoutMark {
    int32_t kind = 0;
    int32_t count = 0;
    int32_t mode = 0;
};

// The mark's text "kind||count||letter", the letter being 'a' + mode.
std::u16string FormatRelayoutMark(const RelayoutMark& mark);
// Reads a mark strictly: kinds 0 to 3, a count of at least 0, a letter naming a restart
// from a line (mode below 12), nothing else in the text. False for anything else.
bool ParseRelayoutMark(const WCHAR* text, RelayoutMark* mark);

// ----- what the pagination driver asks of relayout

// An element start was reached by layout: its mark, if it has one, is done.
void ClearMarkOnReach(DOC* doc, CHAROVERIDE* element);
// A block box was made by this run (fresh) for the block that starts.
void NoteFreshBlock(FormatState& s);
// A block ends (its box fitted to its content: `unchanged` when that changed nothing).
// True when a restart meets the old layout there and is complete.
bool RestartMeetsOldLayout(DOC* doc, FormatState& s, bool unchanged);
// After a step that made no page break: true when the loop stops here and leaves the rest
// of the document to be laid out on demand (the first layout after its second page, a
// restart once it has reached the page after the view).
bool LazyStopReached(DOC* doc, FormatState& s);
// The flow was laid out to its end: nothing is left for later.
void ReachedStreamEnd(DOC* doc, FormatState& s);
// A restart from `line` (set up by DOC::RestartFromBox, not merged): notes where it began
// and how far it may go, and lays a block out again from its start when the line is the
// block's first (walking up the blocks that the block begins).
void SetUpRestart(DOC* doc, FormatState& s, RUN* run, LINE* line, int mode);
// The run that shows a place of the stream (its item and offset); null when none does.
RUN* RunShowingPlace(DOC* doc, CHAROVERIDE* item, int32_t offset);
