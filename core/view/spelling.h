// Background spelling: text runs are handed to one low-priority spelling thread as they
// are prepared for layout; the thread splits each run's text into words, asks the spelling
// adapter of the run's language about each and pushes the misspelled ranges onto the
// document's result list, then posts WM_FRAME_SPELLRESULTS to the document's frame, whose
// handler stores them in the run and repaints.
//
// The thread never touches a run or a document: a request carries the run's identity,
// language, change stamp and a copy of its text, and the result list it is to go to
// (shared with the document, so that a document closed meanwhile leaves a list the thread
// may still push to). Results are matched to their runs on the UI thread, where a run
// that is gone or has changed since (its stamp moved on) drops its result.
#pragma once

#include "core/foundation/lock.h"
#include "core/foundation/thrd.h"
#include "platform/win32.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CHTEXT;
class DOC;

// A thread message for the spelling thread: lParam is a SpellRequest (0 ends the thread).
constexpr UINT WM_SPELL_REQUEST = 0x0740;

// At most this many misspelled ranges are recorded for one run.
constexpr size_t kMaxSpellRanges = 200;
// Words of this many characters or more are never correct.
constexpr size_t kLongestCheckedWord = 128;

// A misspelled range in a run's text: UTF-16 offset and length.
struct SpellRange {
    DWORD offset = 0;
    DWORD length = 0;
    bool operator==(const SpellRange&) const = default;
};

// The document's list of results waiting for the UI thread, guarded by its own lock.
class SpellResults {
public:
    SpellResults();
    ~SpellResults();
    SpellResults(const SpellResults&) = delete;
    SpellResults& operator=(const SpellResults&) = delete;

    // What the UI thread takes: the live run and its ranges (run null when nothing is
    // waiting).
    struct Taken {
        CHTEXT* run = nullptr;
        std::vector<SpellRange> ranges;
    };

    // Appends a result (any thread). `generation` is the list's generation when the run
    // was queued.
    void Push(DWORD runIdentity, DWORD stamp, DWORD generation, std::vector<SpellRange> ranges);
    // The first result that is still current (UI thread): results whose run is gone, has
    // changed since it was queued, or that were queued before the last Clear are dropped.
    Taken Pop(DOC* doc);
    // Drops every waiting result, and every result of a request queued before (UI thread).
    void Clear();
    DWORD Generation();
    bool IsEmpty();

private:
    struct Node {
        DWORD run = 0;
        DWORD stamp = 0;
        DWORD generation = 0;
        std::vector<SpellRange> ranges;
        Node* next = nullptr;
    };
    CROWNER lock_;
    // A chain ending in an empty node: read from first_, written into last_.
    Node* first_;
    Node* last_;
    DWORD generation_ = 0;
};

// A run's text handed to the spelling thread.
struct SpellRequest {
    DWORD run = 0; // the run's identity in its document
    DWORD stamp = 0;
    DWORD language = 0;
    DWORD generation = 0;
    std::shared_ptr<SpellResults> results;
    HWND frame = nullptr;
    std::u16string text;
};

// The spelling thread: one per process, started at idle priority on first use.
class SPELLTHRD : public THRD {
public:
    SPELLTHRD();
    // Posts the stopping message and waits a little for the thread to end.
    ~SPELLTHRD() override;
    void Run() override;

    // Hands a request over (ownership passes on success); false when the thread's queue
    // did not take it.
    bool Post(SpellRequest* request);

private:
    HANDLE ready_ = nullptr;
};
SPELLTHRD& SpellThread();

// '!', ',', '.' and '?'.
bool IsSentencePunctuation(WCHAR ch);
// What words are made of for spelling: letters and '.'.
bool IsSpellWordCharacter(WCHAR ch);
// Whether the adapter of the language knows the word (length characters, zero-terminated
// in a writable buffer). A word ending in '.' that is refused loses that point (length
// goes down by one) and is asked again without it. Words of kLongestCheckedWord
// characters or more are refused without asking.
bool CheckWordWithLanguage(DWORD language, WCHAR* word, size_t& length);
// The misspelled ranges of a text in a language (at most kMaxSpellRanges, in text order):
// misspelled words of two characters or more, and a sentence mark directly after a word
// that is followed by neither a blank nor the end.
std::vector<SpellRange> FindMisspellings(DWORD language, std::u16string_view text);
// Checks one request and pushes its result (what the spelling thread does with each).
void CheckSpellRequest(const SpellRequest& request);

// The frame's handler of WM_FRAME_SPELLRESULTS: stores one waiting result in its run.
void ReceiveSpellResult(DOC* doc);
