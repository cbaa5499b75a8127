// The document text buffer's walks over the character stream.
#include "core/view/docbuff.h"

#include "core/document/doc.h"
#include "core/layout/chtext.h"
#include "core/view/motion.h"

#include <algorithm>

namespace {

CHAROVERIDE* ItemOf(const CharCursor& cursor) {
    return static_cast<CHAROVERIDE*>(cursor.Item());
}

int32_t TextLength(DOC* doc, CHAROVERIDE* item) {
    return std::max<int32_t>(0, item->DisplayLength(doc));
}

} // namespace

DOCBUFF::DOCBUFF(DOC* doc, const CharCursor& start) : doc_(doc), start_(start), end_(start) {
    text_.reserve(kInitialCapacity);
    start_.document = doc;
    end_.document = doc;
}

// IsTextItem has to come first, because the cast to CHTEXT relies on it.
bool DOCBUFF::Gathers(DOC* doc, CHAROVERIDE* item) {
    if (item == nullptr || !item->IsTextItem()) return false;
    auto* run = static_cast<CHTEXT*>(item);
    if (TextLength(doc, run) == 0 || run->DisplayText(doc) == nullptr) return false;
    if ((run->RunFlags() & kRunSubstitute) != 0) return false;
    return !doc->IsFlag20Set() || (run->RunFlags() & kRunFieldText) != 0;
}

// The cursors keep their places; only the text and the done byte change, and Restart is what
// clears that byte again.
void DOCBUFF::Finish() {
    done_ = 1;
    text_.clear();
}

void DOCBUFF::Reset() {
    end_ = start_;
    text_.clear();
}

void DOCBUFF::Restart(const CharCursor& start) {
    // The start has to be set before Reset, which copies it into the end cursor.
    start_ = start;
    start_.document = doc_;
    done_ = 0;
    Reset();
}

void DOCBUFF::Fill() {
    CHAROVERIDE* item = ItemOf(start_);
    if (doc_ == nullptr || item == nullptr || !item->IsAlive()) return Finish();
    int32_t offset = start_.offset;
    // A cursor at the end of its run has nothing left there, so the walk steps at least once and
    // takes the next run from 0. This is how a Fill that starts at the previous end cursor moves
    // on instead of gathering the same run again.
    if (!Gathers(doc_, item) || offset >= TextLength(doc_, item) || offset < 0) {
        offset = 0;
        do {
            item = NextCaretItem(doc_, item);
        } while (item != nullptr && !Gathers(doc_, item));
    }
    if (item == nullptr) return Finish();
    auto* run = static_cast<CHTEXT*>(item);
    const int32_t length = TextLength(doc_, run);
    start_ = CharCursor(run, offset, doc_);
    language_ = WithDefaultSublanguage(run->Language());
    // In a run of 8 characters with offset 3, the last 5 are appended. Text already in the buffer
    // stays in front, so Reset must come first if CursorAt is to match the new start.
    Append(run->DisplayText(doc_) + offset, size_t(length - offset));
    end_ = CharCursor(run, length, doc_);
}

// The whole text before the cursor is taken, however long the run: a match that ends
// before the cursor is then found also when it lies far from the run's start.
void DOCBUFF::Refill() {
    end_ = start_;
    CHAROVERIDE* item = ItemOf(start_);
    if (doc_ == nullptr || item == nullptr || !item->IsAlive()) return Finish();
    int32_t offset = start_.offset;
    // Offset 0 means that no text of this run lies before the cursor, so the nearest earlier
    // gatherable run is taken whole.
    if (offset <= 0 || !Gathers(doc_, item)) {
        do {
            item = PrevCaretItem(item);
        } while (item != nullptr && !Gathers(doc_, item));
        if (item == nullptr) return Finish();
        offset = TextLength(doc_, item);
    }
    auto* run = static_cast<CHTEXT*>(item);
    // An offset past the run's end is cut to its length, so that no more characters are read than
    // the run shows.
    offset = std::min(offset, TextLength(doc_, run));
    language_ = WithDefaultSublanguage(run->Language());
    Prepend(run->DisplayText(doc_), size_t(offset));
    start_ = CharCursor(run, 0, doc_);
    // The end cursor marks the end of this run's part only; text from earlier calls remains behind
    // it in the buffer.
    end_ = CharCursor(run, offset, doc_);
}

void DOCBUFF::Append(const WCHAR* text, size_t count) {
    if (text == nullptr || count == 0) return;
    text_.append(text, count);
}

void DOCBUFF::Prepend(const WCHAR* text, size_t count) {
    if (text == nullptr || count == 0) return;
    text_.insert(0, text, count);
}

// The index is added to the start offset within the start cursor's own item, so the result holds
// for text of a single run: start offset 3 and index 4 give offset 7. An index beyond the text is
// cut to its end.
CharCursor DOCBUFF::CursorAt(size_t at) const {
    CharCursor cursor = start_;
    cursor.offset = start_.offset + int32_t(std::min(at, text_.size()));
    return cursor;
}
