// Stand-ins until the stream steppers and the view input are merged (see the header).
#include "core/view/pending_edit41.h"

#include "core/layout/llitem.h"

#include <cwctype>

namespace {

CHAROVERIDE* ItemOf(const CharCursor& cursor) {
    return static_cast<CHAROVERIDE*>(cursor.Item());
}

// Steps over one character and returns it, or crosses into the next item and returns 0 with a kind
// that says what was met. Crossing takes a call of its own: behind "ab" at offset 2 the cursor
// goes to offset 0 of the next item. A leader item is the exception and reports character 9 on
// entry.
int Next(DOC* doc, CharCursor& cursor, int* kind) {
    CHAROVERIDE* item = ItemOf(cursor);
    if (item == nullptr) return *kind = kStepEnd, 0;
    const int32_t length = item->DisplayLength(doc);
    if (cursor.offset < length) {
        const WCHAR* text = item->DisplayText(doc);
        const WCHAR c = text != nullptr ? text[cursor.offset] : 0;
        cursor.Set(item, cursor.offset + 1);
        *kind = kStepChar;
        return c;
    }
    CHAROVERIDE* next = item->NextAfterContent();
    if (next == nullptr) return *kind = kStepEnd, 0;
    cursor.Set(next, 0);
    if (next->TestFlags(kItemLeader)) return *kind = kStepChar, 9;
    *kind = IsBlockBoundary(next) ? kStepBoundary : kStepOther;
    return 0;
}

// The mirror of Next. At offset 0 it moves to the end of the previous item without giving a
// character, so that item's last character comes with the following call.
int Prev(DOC* doc, CharCursor& cursor, int* kind) {
    CHAROVERIDE* item = ItemOf(cursor);
    if (item == nullptr) return *kind = kStepEnd, 0;
    if (cursor.offset > 0) {
        if (item->IsElementBoundary()) {
            cursor.Set(item, 0);
            return *kind = kStepMarker, 0;
        }
        cursor.Set(item, cursor.offset - 1);
        const WCHAR* text = item->DisplayText(doc);
        *kind = kStepChar;
        return text != nullptr ? text[cursor.offset] : 0;
    }
    CHAROVERIDE* previous = item->Prev();
    // The head of the item chain, which has no predecessor, is not entered; the cursor stays where
    // it is and the step reports the end.
    if (previous == nullptr || previous->Prev() == nullptr) return *kind = kStepEnd, 0;
    if (previous->IsElementBoundary()) {
        cursor.Set(previous, 0);
        return *kind = kStepMarker, 0;
    }
    cursor.Set(previous, previous->DisplayLength(doc));
    *kind = kStepOther;
    return 0;
}

// kStepOther is the one kind missing here, so the text steps run on across plain item changes and
// stop at everything else.
bool Ends(int kind) {
    return kind == kStepChar || kind == kStepBoundary || kind == kStepMarker || kind == kStepEnd;
}

bool Alnum(WCHAR c) {
    return std::iswalnum(wint_t(c)) != 0;
}

} // namespace

int StepCursor(DOC* doc, CharCursor& cursor, int unit, int* kind, bool flag) {
    int ignored = 0;
    // Callers may pass null for kind; the code below can then write through it regardless. An
    // unknown unit leaves kStepEnd and returns 0.
    if (kind == nullptr) kind = &ignored;
    *kind = kStepEnd;
    const CharCursor start = cursor;
    int c = 0;
    switch (unit) {
    case STEP_NEXT:
        return Next(doc, cursor, kind);
    case STEP_PREV:
        return Prev(doc, cursor, kind);
    case STEP_FORWARDTEXT:
    case STEP_FORWARDITEM:
        do
            c = Next(doc, cursor, kind);
        while (!Ends(*kind));
        // Next may have crossed empty items before it found the end, so the cursor goes back to
        // where the step began.
        if (*kind == kStepEnd) cursor = start;
        return c;
    case STEP_BACKTEXT:
    case STEP_BACKITEM:
        do
            c = Prev(doc, cursor, kind);
        while (!Ends(*kind));
        if (*kind == kStepEnd) cursor = start;
        return c;
    case STEP_WORDRIGHT: {
        c = StepCursor(doc, cursor, STEP_FORWARDTEXT, kind, flag);
        if (*kind != kStepChar) return c;
        WCHAR last = WCHAR(c);
        for (;;) {
            CharCursor before = cursor;
            int k = 0;
            const WCHAR ch = WCHAR(StepCursor(doc, cursor, STEP_FORWARDTEXT, &k, flag));
            if (k != kStepChar) {
                cursor = before;
                break;
            }
            // Trailing spaces belong to the word: from the start of "ab  cd" the cursor stops
            // before c. Otherwise a change between alphanumeric and other characters ends it, so
            // "ab,cd" stops before the comma.
            const bool ends = last == u' ' ? ch != u' ' : ch != u' ' && Alnum(ch) != Alnum(last);
            if (ends) {
                cursor = before;
                break;
            }
            last = ch;
        }
        *kind = kStepChar;
        return c;
    }
    // Skips what is not alphanumeric, then the word before it: from the end of "ab, cd" it stops
    // before c, and from there before a. Each stop restores the cursor saved before the step that
    // went too far. Once a word has begun, an item change ends it as well.
    case STEP_WORDLEFT: {
        bool passed = false;
        for (;;) {
            CharCursor before = cursor;
            int k = 0;
            const WCHAR ch = WCHAR(Prev(doc, cursor, &k));
            if (k == kStepEnd) break;
            if (k != kStepChar) {
                if (passed || k == kStepBoundary || k == kStepMarker) {
                    cursor = before;
                    break;
                }
                continue;
            }
            if (Alnum(ch)) {
                passed = true;
            } else if (passed) {
                cursor = before;
                break;
            }
        }
        *kind = kStepChar;
        return 0;
    }
    default:
        return 0;
    }
}

int StepPosition(DOC* doc, DocPosition& position, int unit, int* kind, bool flag) {
    const int c = StepCursor(doc, position.cursor, unit, kind, flag);
    position.SetFlag(0);
    return c;
}

namespace {
bool buttonHeld = false;
}

bool IsButtonHeld() {
    return buttonHeld;
}

void SetButtonHeld(bool held) {
    buttonHeld = held;
}
