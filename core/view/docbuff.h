// Text gathered from the document's character stream, one text run at a time, for find,
// replace and the explicit spelling check: a growable, zero-terminated UTF-16 buffer that
// remembers where in the stream its text came from, so that a place inside the buffer
// can be turned back into a stream place and selected. Fill gathers forward (the run at
// or after the start cursor), Refill backward (the run before it); the derived buffers
// add the matching (SEARCHBUFF) and the word checking (the spelling buffer).
#pragma once

#include "core/document/position.h"

#include <cstddef>
#include <string>

class CHAROVERIDE;
class CHTEXT;
class DOC;

// The language a text is checked and searched in: an id with the neutral sublanguage (0)
// takes the default one (1), bit 10; an id naming a sublanguage keeps it (U.K. English
// stays U.K. English rather than becoming Australian).
inline DWORD WithDefaultSublanguage(DWORD language) {
    return (language & 0xFC00) == 0 ? language | 0x400 : language;
}

// The start of the document's flow in the character stream (made when needed).
CharCursor StreamStartCursor(DOC* doc);

// The plain text between two cursors as the items show it (DOC::CollectRangeText), whole.
std::u16string RangeText(DOC* doc, CharCursor first, CharCursor second);

class DOCBUFF {
public:
    static constexpr size_t kInitialCapacity = 512;

    // Gathers from start on, in doc's stream.
    DOCBUFF(DOC* doc, const CharCursor& start);
    virtual ~DOCBUFF() = default;
    DOCBUFF(const DOCBUFF&) = delete;
    DOCBUFF& operator=(const DOCBUFF&) = delete;

    // ----- the steps, in the order the walks call them
    // True while a run is still to be gathered (the done byte is clear).
    virtual bool NotDone() const { return done_ == 0; }
    // Forward: the start cursor moves to the first text run at or after it that has text
    // (from the cursor's offset in it, else from 0) and the run's text from there is
    // appended; the end cursor stands after it. Without such a run: done, empty text.
    virtual void Fill();
    // What the derived buffers do with the gathered text before checking it.
    virtual void Prepare() {}
    // The derived buffers' check of the gathered text (a match, a misspelled word).
    virtual bool Check() { return false; }
    // Backward: the end cursor moves to the start cursor, and the text of the first run
    // with text before the start cursor (up to the cursor's offset in it, else whole) is
    // prepended; the start cursor moves back over it. Without such a run: done.
    virtual void Refill();

    // The next part starts where the last one ended: end cursor := start cursor, empty
    // text (the done byte is kept).
    void Reset();
    // The next forward part begins where this one ended: start cursor := end cursor.
    void NextPart() { start_ = end_; }
    // Starts again at the place (for a walk that changed the document): the done byte is
    // cleared as well.
    void Restart(const CharCursor& start);
    void Append(const WCHAR* text, size_t count);
    void Prepend(const WCHAR* text, size_t count);

    // ----- what was gathered
    const WCHAR* Text() const { return text_.c_str(); }
    size_t Length() const { return text_.size(); }
    // The language of the gathered run (with the default sublanguage).
    DWORD Language() const { return language_; }
    DOC* Document() const { return doc_; }
    // Where the gathered text begins, and where the next part begins.
    const CharCursor& StartCursor() const { return start_; }
    const CharCursor& EndCursor() const { return end_; }
    // The stream place of a character of the gathered text (at may equal Length()).
    CharCursor CursorAt(size_t at) const;

    // Whether the walks gather a run: a text run with text that does not show a
    // placeholder or computed value; in a form being filled in, only form-field text.
    static bool Gathers(DOC* doc, CHAROVERIDE* item);

protected:
    // The text and its capacity in characters (the terminator included).
    std::u16string text_;
    DWORD language_ = 0;
    BYTE done_ = 0;
    DOC* doc_ = nullptr;
    CharCursor start_;
    CharCursor end_;

    // Marks the walk done with an empty text.
    void Finish();
};
