// Stepping a character-stream cursor by a step unit: characters, words, blocks, element
// markers, table cells and form fields. The stream is made from the DOM as far as a step
// walks it forward; every unit that finds no target leaves the cursor where it was.
#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/view/motion.h"

#include <algorithm>

namespace {

constexpr DWORD kBoundaryFlags = kItemBlockLevel | kItemTableCell | kItemTableRow; // 0xC8
constexpr DWORD kFieldFlags = kItemTableCell | kItemTableRow;                      // 0xC0

CHAROVERIDE* ItemAt(const CharCursor& c) {
    return static_cast<CHAROVERIDE*>(c.Item());
}

int32_t Length(DOC* doc, CHAROVERIDE* item) {
    return item != nullptr ? std::max<int32_t>(0, item->DisplayLength(doc)) : 0;
}

// The first item of the flow's stream (the body's root element).
CHAROVERIDE* StreamStart(DOC* doc) {
    doc->GetCharStream();
    auto* body = static_cast<CHAROVERIDE*>(doc->BodyRoot());
    return body != nullptr ? body : static_cast<CHAROVERIDE*>(doc->GetCharStream());
}

bool IsAlnum(int ch) {
    return ch > 0 && IsCharAlphaNumericW(WCHAR(ch));
}

// The item after the item's content (a collapsed element's content is skipped), made
// from the DOM when needed.
CHAROVERIDE* NextItem(DOC* doc, CHAROVERIDE* item) {
    if (item->IsElementStart() && item->IsCollapsed() && item->EndItem() != nullptr)
        item = item->EndItem();
    return BuildCharStream(doc, item);
}

// The item before, when that one has a predecessor itself (the stream's root is no place);
// a collapsed element is passed whole.
CHAROVERIDE* PrevItem(CHAROVERIDE* item) {
    CHAROVERIDE* previous = item->Prev();
    if (previous != nullptr && previous->IsElementEnd()) {
        CHAROVERIDE* owner = previous->OwnerElement();
        if (owner != nullptr && owner->IsCollapsed()) previous = owner;
    }
    return previous != nullptr && previous->Prev() != nullptr ? previous : nullptr;
}

// The character at offset of the item's display text (a leader counts as a tab); the
// offset lies within the item's display length (checked by the callers, so that a step
// costs the same in a long text as in a short one).
int CharOf(DOC* doc, CHAROVERIDE* item, int32_t offset) {
    if (item->TestFlags(kItemLeader)) return 9;
    const WCHAR* text = item->DisplayText(doc);
    return text != nullptr && offset >= 0 ? text[offset] : 0;
}

int KindOfArrival(CHAROVERIDE* item) {
    if (item->TestFlags(kItemLeader)) return kStepChar;
    return item->TestFlags(kBoundaryFlags) ? kStepBoundary : kStepOther;
}

bool IsFieldElement(DOC* doc, CHAROVERIDE* element) {
    if (element == nullptr) return false;
    CharProps format;
    ItemCharFormat(element, doc, format);
    return format.IsSet(kCharFieldKind) && format.Get(kCharFieldKind) != 0;
}

bool IsFieldText(CHAROVERIDE* item) {
    return item != nullptr && item->TestFlags(kItemFieldContent);
}

int Next(DOC* doc, CharCursor& c, int* kind) {
    CHAROVERIDE* item = ItemAt(c);
    if (c.offset < Length(doc, item)) {
        const int ch = CharOf(doc, item, c.offset);
        ++c.offset;
        *kind = kStepChar;
        return ch;
    }
    CHAROVERIDE* next = NextItem(doc, item);
    if (next == nullptr) {
        *kind = kStepEnd;
        return 0;
    }
    c.Set(next, 0);
    *kind = KindOfArrival(next);
    return *kind == kStepChar ? 9 : 0;
}

int Prev(DOC* doc, CharCursor& c, int* kind) {
    CHAROVERIDE* item = ItemAt(c);
    if (c.offset > 0) {
        if (item->IsElementBoundary()) {
            c.offset = 0;
            *kind = kStepMarker;
            return 0;
        }
        c.offset = std::min(c.offset, Length(doc, item)) - 1;
        *kind = kStepChar;
        return CharOf(doc, item, c.offset);
    }
    CHAROVERIDE* previous = PrevItem(item);
    if (previous == nullptr) {
        *kind = kStepEnd;
        return 0;
    }
    if (previous->IsElementBoundary()) {
        c.Set(previous, 0);
        *kind = kStepMarker;
    } else {
        c.Set(previous, Length(doc, previous));
        *kind = kStepOther;
    }
    return 0;
}

bool Ends(int kind) {
    return kind == kStepChar || kind == kStepBoundary || kind == kStepMarker || kind == kStepEnd;
}

int Repeat(DOC* doc, CharCursor& c, int* kind, bool forward) {
    for (;;) {
        const int ch = forward ? Next(doc, c, kind) : Prev(doc, c, kind);
        if (Ends(*kind)) return ch;
    }
}

// Over the word's characters, back to its first one or on past its last one.
void OverWord(DOC* doc, CharCursor& c, bool forward) {
    for (;;) {
        const CharCursor before = c;
        int k = 0;
        const int ch = forward ? Next(doc, c, &k) : Prev(doc, c, &k);
        if (k == kStepOther) continue;
        if (k != kStepChar || !IsAlnum(ch)) {
            c = before;
            return;
        }
    }
}

int WordRight(DOC* doc, CharCursor& c, int* kind) {
    int previous = Repeat(doc, c, kind, true);
    if (*kind != kStepChar) return previous;
    const int first = previous;
    for (;;) {
        const CharCursor before = c;
        int k = 0;
        const int ch = Next(doc, c, &k);
        if (k == kStepEnd) break;
        if (k == kStepOther) continue; // onto the next item of the same run of text
        if (k != kStepChar) {
            c = before;
            break;
        }
        const bool ends =
            previous == ' ' ? ch != ' ' : ch != ' ' && IsAlnum(previous) != IsAlnum(ch);
        if (ends) {
            c = before;
            break;
        }
        previous = ch;
    }
    *kind = kStepChar;
    return first;
}

int WordLeft(DOC* doc, CharCursor& c, int* kind) {
    const CharCursor start = c;
    // Back over spaces and punctuation to the last character of a word.
    for (;;) {
        int k = 0;
        const int ch = Prev(doc, c, &k);
        if (k == kStepEnd) {
            c = start;
            *kind = kStepEnd;
            return 0;
        }
        if (k == kStepBoundary) {
            // The block's first text place.
            Repeat(doc, c, &k, true);
            if (k == kStepChar) Prev(doc, c, &k);
            *kind = kStepBoundary;
            return 0;
        }
        if (k == kStepChar && IsAlnum(ch)) break;
    }
    // Back over the word's characters.
    OverWord(doc, c, false);
    *kind = kStepChar;
    CHAROVERIDE* at = ItemAt(c);
    return c.offset < Length(doc, at) ? CharOf(doc, at, c.offset) : 0;
}

CHAROVERIDE* NextWith(DOC* doc, CHAROVERIDE* item, DWORD mask) {
    for (CHAROVERIDE* at = NextItem(doc, item); at != nullptr; at = NextItem(doc, at))
        if (at->TestFlags(mask)) return at;
    return nullptr;
}

CHAROVERIDE* PrevWith(CHAROVERIDE* item, DWORD mask) {
    for (CHAROVERIDE* at = PrevItem(item); at != nullptr; at = PrevItem(at))
        if (at->TestFlags(mask)) return at;
    return nullptr;
}

// The flagged item before the one the item stands on (or after): the item itself when it
// carries the flag, else the nearest flagged one before it; then the flagged one before that.
CHAROVERIDE* PrevBeforeOwn(CHAROVERIDE* item, DWORD mask) {
    CHAROVERIDE* own = item->TestFlags(mask) ? item : PrevWith(item, mask);
    return own != nullptr ? PrevWith(own, mask) : nullptr;
}

CHAROVERIDE* NextFieldText(DOC* doc, CHAROVERIDE* item) {
    for (CHAROVERIDE* at = NextItem(doc, item); at != nullptr; at = NextItem(doc, at))
        if (IsFieldText(at)) return at;
    return nullptr;
}

// Onto the item at offset with the kind; a missing target gives kind 7, cursor unchanged.
int Land(CharCursor& c, CHAROVERIDE* target, int32_t offset, int arrivalKind, int* kind) {
    if (target == nullptr) {
        *kind = kStepEnd;
        return 0;
    }
    c.Set(target, offset);
    *kind = arrivalKind;
    return 0;
}

// The field text element around the item: the element whose content it is.
CHAROVERIDE* FieldOf(CHAROVERIDE* item) {
    return IsFieldText(item) ? item->ContainingElement() : nullptr;
}

int Step(DOC* doc, CharCursor& c, int unit, int* kind) {
    CHAROVERIDE* item = ItemAt(c);
    switch (unit) {
    case STEP_NEXT:
        return Next(doc, c, kind);
    case STEP_PREV:
        return Prev(doc, c, kind);
    case STEP_WORDRIGHT:
        return WordRight(doc, c, kind);
    case STEP_WORDLEFT:
        return WordLeft(doc, c, kind);
    case STEP_FORWARDTEXT:
    case STEP_FORWARDITEM:
        return Repeat(doc, c, kind, true);
    case STEP_BACKTEXT:
    case STEP_BACKITEM:
        return Repeat(doc, c, kind, false);
    case STEP_NEXTITEM: {
        CHAROVERIDE* next = NextItem(doc, item);
        return Land(
            c, next, 0,
            next != nullptr && next->TestFlags(kItemBlockLevel) ? kStepBoundary : kStepOther, kind);
    }
    case STEP_PREVITEM: {
        CHAROVERIDE* previous = PrevItem(item);
        return Land(c, previous, Length(doc, previous),
                    previous != nullptr && previous->TestFlags(kItemBlockLevel) ? kStepBoundary
                                                                                : kStepOther,
                    kind);
    }
    case STEP_STREAMSTART:
        return Land(c, StreamStart(doc), 0, kStepOther, kind);
    case STEP_BLOCKSTART:
    case STEP_BLOCKEND: {
        CHAROVERIDE* block = item->Prev();
        while (block != nullptr && !block->TestFlags(kItemBlockLevel))
            block = block->Prev();
        if (block == nullptr) block = StreamStart(doc);
        if (unit == STEP_BLOCKSTART) return Land(c, block, 0, kStepOther, kind);
        CHAROVERIDE* end = block != nullptr ? block->EndItem() : nullptr;
        if (end != nullptr) {
            // The block's items up to its end are made before the cursor goes there.
            for (CHAROVERIDE* at = item; at != nullptr && at != end;)
                at = NextItem(doc, at);
        }
        return Land(c, end, Length(doc, end), kStepOther, kind);
    }
    case STEP_WORDSTART:
    case STEP_WORDEND2:
    case STEP_WORDEND:
        OverWord(doc, c, false);
        if (unit != STEP_WORDSTART) OverWord(doc, c, true);
        *kind = kStepChar;
        return 0;
    case STEP_NEXTBLOCK:
        return Land(c, NextWith(doc, item, kItemBlockLevel), 0, kStepOther, kind);
    case STEP_PREVBOUNDARY:
        return Land(c, PrevBeforeOwn(item, kBoundaryFlags), 0, kStepOther, kind);
    case STEP_NEXTFIELD:
        return Land(c, NextWith(doc, item, kFieldFlags), 0, kStepChar, kind);
    case STEP_PREVFIELD:
        return Land(c, PrevWith(item, kFieldFlags), 0, kStepChar, kind);
    case STEP_NEXTFIELDEND:
        return Land(c, NextWith(doc, item, kItemTableRow), 0, kStepChar, kind);
    case STEP_PREVFIELDEND:
        return Land(c, PrevBeforeOwn(item, kItemTableRow), 0, kStepChar, kind);
    case STEP_PREVFLAG40:
        if (item->TestFlags(kItemTableCell)) {
            *kind = kStepChar;
            return 0;
        }
        return Land(c, PrevWith(item, kItemTableCell), 0, kStepChar, kind);
    case STEP_PREVFLAG80:
        if (item->TestFlags(kItemTableRow)) {
            *kind = kStepChar;
            return 0;
        }
        return Land(c, PrevWith(item, kItemTableRow), 0, kStepChar, kind);
    case STEP_BEFORENEXTFIELD:
    case STEP_BEFORENEXTFIELDEND: {
        CHAROVERIDE* next =
            NextWith(doc, item, unit == STEP_BEFORENEXTFIELD ? kFieldFlags : kItemTableRow);
        if (next == nullptr) {
            CHAROVERIDE* last = item;
            for (CHAROVERIDE* at = NextItem(doc, last); at != nullptr; at = NextItem(doc, at))
                last = at;
            return Land(c, last, Length(doc, last), kStepChar, kind);
        }
        c.Set(next, 0);
        return Prev(doc, c, kind);
    }
    case STEP_OTHERMARKER:
        if (item->IsElementEnd()) return Land(c, item->OwnerElement(), 0, kStepOther, kind);
        if (item->IsElementStart()) {
            CHAROVERIDE* end = item->EndItem();
            for (CHAROVERIDE* at = item; end != nullptr && at != nullptr && at != end;)
                at = BuildCharStream(doc, at);
            return Land(c, end, 0, kStepOther, kind);
        }
        *kind = kStepEnd;
        return 0;
    case STEP_OWNERSTART: {
        CHAROVERIDE* owner = item->OwnerElement();
        return Land(c, owner, Length(doc, owner), kStepOther, kind);
    }
    case STEP_ENDMARKER:
        return Land(c, item->EndItem(), 0, kStepOther, kind);
    case STEP_NEXTFIELDTEXT: {
        CHAROVERIDE* from = item;
        CHAROVERIDE* owner = item->IsElementStart() ? item : item->ContainingElement();
        if (IsFieldElement(doc, owner) && owner->EndItem() != nullptr) from = owner->EndItem();
        return Land(c, NextFieldText(doc, from), 0, kStepChar, kind);
    }
    case STEP_PREVFIELDTEXT: {
        CHAROVERIDE* from = item;
        if (CHAROVERIDE* field = FieldOf(item)) from = field;
        CHAROVERIDE* found = PrevWith(from, kItemFieldContent);
        // The field's first text, as the next-field step lands.
        if (CHAROVERIDE* field = FieldOf(found)) {
            for (CHAROVERIDE* at = found; at != nullptr && at != field && IsFieldText(at);
                 at = at->Prev())
                found = at;
        }
        return Land(c, found, 0, kStepChar, kind);
    }
    case STEP_FIELDSTART:
    case STEP_FIELDEND: {
        CHAROVERIDE* field = FieldOf(item);
        if (field == nullptr) {
            *kind = kStepEnd;
            return 0;
        }
        if (unit == STEP_FIELDSTART) {
            CHAROVERIDE* first = item;
            for (CHAROVERIDE* at = item->Prev(); at != nullptr && at != field; at = at->Prev())
                if (at->IsTextItem()) first = at;
            return Land(c, first, 0, kStepChar, kind);
        }
        CHAROVERIDE* end = field->EndItem();
        for (CHAROVERIDE* at = item; end != nullptr && at != nullptr && at != end;)
            at = BuildCharStream(doc, at);
        CHAROVERIDE* last = end != nullptr ? end->Prev() : nullptr;
        return Land(c, last, Length(doc, last), kStepChar, kind);
    }
    case STEP_FIRSTFIELD: {
        CHAROVERIDE* root = StreamStart(doc);
        return Land(c, root != nullptr ? NextFieldText(doc, root) : nullptr, 0, kStepChar, kind);
    }
    case STEP_LASTFIELD: {
        CHAROVERIDE* last = nullptr;
        for (CHAROVERIDE* at = item; at != nullptr; at = NextItem(doc, at))
            if (IsFieldText(at)) last = at;
        if (last == nullptr) last = PrevWith(item, kItemFieldContent);
        return Land(c, last, 0, kStepChar, kind);
    }
    default:
        *kind = kStepOther; // 8, 16, 17, 21-23 and above 40: no action
        return 0;
    }
}

} // namespace

int StepCursor(DOC* doc, CharCursor& cursor, int unit, int* kind, bool flag) {
    (void)flag;
    int ignored = 0;
    int* out = kind != nullptr ? kind : &ignored;
    CHAROVERIDE* item = ItemAt(cursor);
    if (doc == nullptr || item == nullptr || !item->IsAlive()) {
        *out = kStepEnd;
        return 0;
    }
    cursor.document = doc;
    const CharCursor before = cursor;
    const int answer = Step(doc, cursor, unit, out);
    if (*out == kStepEnd) cursor = before;
    return answer;
}

CHAROVERIDE* NextCaretItem(DOC* doc, CHAROVERIDE* item) {
    return item != nullptr ? NextItem(doc, item) : nullptr;
}

CHAROVERIDE* PrevCaretItem(CHAROVERIDE* item) {
    return item != nullptr ? PrevItem(item) : nullptr;
}

int StepPosition(DOC* doc, DocPosition& position, int unit, int* kind, bool flag) {
    const int answer = StepCursor(doc, position.cursor, unit, kind, flag);
    position.hasRecord = 0;
    position.SetFlag(0);
    return answer;
}
