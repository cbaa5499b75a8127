// The pagination driver: lays the character stream out into pages on the UI thread, one
// line per step, pumping pending window messages between steps. Its position is kept in
// a formatting state; states form a stack on the document, so that a layout requested
// from a pumped message is merged into the running one.
#pragma once

#include "core/document/doc.h"
#include "core/document/position.h"
#include "core/layout/boxes.h"
#include "core/layout/tabcursor.h"

#include <exception>

// Modes of a formatting state.
constexpr int kFormatRestartEdit = 1;
constexpr int kFormatResume = 9;
constexpr int kFormatRegion = 12;
constexpr int kFormatOwnLoop = 14;
constexpr int kFormatDocument = 17;
constexpr int kFormatDocumentAgain = 18;

// Flags of a state.
constexpr DWORD kStateStepRunning = 0x1;
constexpr DWORD kStatePopped = 0x2;
constexpr DWORD kStateNoPump = 0x8;
constexpr DWORD kStateFirstLine = 0x10;
constexpr DWORD kStateComplete = 0x80;
constexpr DWORD kStateCaretMask = 0x300;
constexpr DWORD kStateRegionMask = 0xC00;
constexpr DWORD kStateAlignEnded = 0x1000;
constexpr DWORD kStateAlignOpen = 0x2000;
// The next line is kept even when it does not fit: no new page can be made for it.
constexpr DWORD kStateForceFit = 0x4000;
// A nested layout was abandoned: this one stops at its next check.
constexpr DWORD kStateAbandoned = 0x8000;

// Status word bits of the document used by layout.
constexpr DWORD kStatusRelayoutAll = 0x20;
constexpr DWORD kStatusLazyStopped = 0x80;
constexpr DWORD kStatusMarkCaret = 0x800;
// Flag word bit: stop the running layout (the view's stop command, a detach).
constexpr DWORD kDocStopLayout = 0x100;

struct FormatState {
    FormatState* previous = nullptr;
    DOC* document = nullptr;
    CharCursor cursor;
    CharCursor stopCursor;
    int32_t mode = kFormatDocument;
    CHAROVERIDE* currentItem = nullptr;
    int32_t pageIndex = -1;
    int32_t entryIndex = 0;
    int32_t y = 0;
    int32_t yLimit = 0;
    BLOCK* container = nullptr;
    BLOCK* block = nullptr;
    BLOCK* line = nullptr;
    RUN* lastRun = nullptr;
    BLOCK* restartBox = nullptr;
    RUN* prevLineLastRun = nullptr;
    CHAROVERIDE* element = nullptr;
    LINE* linkedLine = nullptr;
    CHAROVERIDE* alignEnd = nullptr;
    DWORD flags = 0;
    TABCURSOR tableCursor;
    int32_t caretRequest = 0;
    // Lines placed on the page being filled (a page is never followed by a new page
    // while it holds none), and the page index at which the current entry began.
    int32_t linesOnPage = 0;
    int32_t entryStart = 0;
    // The page sequence of the form whose flow is being laid out (0 the first).
    int32_t sequence = 0;
    // Restarts after an edit: the page the restart began on (-1 for a whole layout), the
    // page index at which the loop stops early and leaves the rest for later (-1: never),
    // and how many of the open blocks this run made itself (their ends cannot meet the
    // old layout, which has no box for them).
    int32_t restartPage = -1;
    int32_t lazyLimit = -1;
    int32_t freshBlocks = 0;
    // The block a restart lays out again from its start, with its rectangle before (it
    // meets the old layout when it ends with the same rectangle).
    BLOCK* keptBox = nullptr;
    RECT keptRect{};

    void Push(DOC* doc);
    void Pop();
    // Copies another state (flags 0x1 and 0x2 excepted; 0x2 set).
    void Save(const FormatState& other);
    // Copies back, clearing 0x1 and 0x2.
    void Restore(const FormatState& saved);
    // The page-master name for the state's page index and entry.
    const STRHANDLE& MasterName() const;
    void BlockFormat(BlockProps& out) const;
    int32_t BlockValue(int n) const;
    int32_t CharValue(int n) const;
    int32_t TextAlign() const { return BlockValue(kBlockTextAlign); }
};

// Thrown from the driver's loop when the pump says the layout is to be abandoned; every
// nested DOC::Format unwinds and pops its state.
struct LayoutAbort : std::exception {
    const char* what() const noexcept override { return "layout abandoned"; }
};

// The top formatting state of the document, null when no layout runs.
inline FormatState* TopState(DOC* doc) {
    return doc->formatStack;
}

// COL::InsertLine: links the line (or none) where the old box was.
void InsertLine(COL* block, DOC* doc, BLOCK* oldBox, LINE* line, bool replaceRest);

// The item after item in the document's stream, made from the DOM on first need.
CHAROVERIDE* NextStreamItem(DOC* doc, CHAROVERIDE* item);

// The whole-document entry points of the document's layout, installed as its services.
bool LayoutStartFormat(DOC* doc);
bool LayoutFormat(DOC* doc, POOLITEM* start, int mode, int caretRequest, int noPump);
// What the view frame's command VCMD_STOPLAYOUT does: while a layout runs, sets the stop
// bit, which the pump answers by abandoning the layout.
void StopLayoutCommand(DOC* doc);
