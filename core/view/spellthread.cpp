// The spelling thread, the word scan it runs over each request, and the queueing of a run.
#include "core/document/doc.h"
#include "core/foundation/langcodes.h"
#include "core/layout/chtext.h"
#include "core/layout/llitem.h"
#include "core/layout/viewwindow.h"
#include "core/view/languagetools.h"
#include "core/view/spelling.h"
#include "core/view/windowclasses.h"

#include <cxxabi.h>

#include <exception>

namespace {

constexpr int kPostAttempts = 101; // the first post and 100 retries
constexpr DWORD kPostRetryMs = 10;
constexpr DWORD kStopWaitMs = 2000;

// Records a range unless the run already has its fill.
void Record(std::vector<SpellRange>& ranges, long offset, size_t length) {
    if (ranges.size() < kMaxSpellRanges && offset >= 0)
        ranges.push_back(SpellRange{DWORD(offset), DWORD(length)});
}

} // namespace

bool IsSpellWordCharacter(WCHAR ch) {
    return ch == u'.' || IsCharAlphaW(ch);
}

bool IsSentencePunctuation(WCHAR ch) {
    return ch == u'!' || ch == u',' || ch == u'.' || ch == u'?';
}

bool CheckWordWithLanguage(DWORD language, WCHAR* word, size_t& length) {
    if (length >= kLongestCheckedWord) return false;
    SpellAdapter adapter(language);
    if (adapter->CheckWord(word) != 0) return true;
    if (length == 0 || word[length - 1] != u'.') return false;
    word[--length] = 0;
    return adapter->CheckWord(word) != 0;
}

std::vector<SpellRange> FindMisspellings(DWORD language, std::u16string_view text) {
    std::vector<SpellRange> ranges;
    const size_t n = text.size();
    WCHAR word[kLongestCheckedWord + 1];
    size_t start = 0;
    long correction = 0;
    while (start < n && ranges.size() < kMaxSpellRanges) {
        size_t cursor = start;
        while (cursor < n && IsSpellWordCharacter(text[cursor]))
            ++cursor;
        size_t length = cursor - start;
        if (length >= 2) {
            bool known = false;
            if (length < kLongestCheckedWord) {
                text.copy(word, length, start);
                word[length] = 0;
                known = CheckWordWithLanguage(language, word, length);
            }
            if (!known) Record(ranges, long(start) + correction, length);
        }
        // A sentence mark glued to the next word (recorded after the word before it, so
        // that the ranges stay in text order).
        if (cursor < n && IsSentencePunctuation(text[cursor]) && cursor + 1 < n &&
            text[cursor + 1] != 0 && text[cursor + 1] != u' ')
            Record(ranges, long(cursor) + correction, 1);
        start = cursor;
        while (start < n && !IsSpellWordCharacter(text[start])) {
            if (text[start] == 1) --correction;
            ++start;
        }
    }
    return ranges;
}

void CheckSpellRequest(const SpellRequest& request) {
    if (!request.results) return;
    std::vector<SpellRange> ranges;
    if (request.language != kNoLanguage) ranges = FindMisspellings(request.language, request.text);
    // A result without ranges clears marks the run may have: pushed always, since the run
    // may have got marks from another request after this one was queued.
    request.results->Push(request.run, request.stamp, request.generation, std::move(ranges));
    if (request.frame != nullptr) PostMessageW(request.frame, WM_FRAME_SPELLRESULTS, 0, 0);
}

// ----- the thread

SPELLTHRD::SPELLTHRD() {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (Start()) {
        SetPriority(THREAD_PRIORITY_IDLE);
        // Requests can be posted once the thread has its queue.
        WaitForSingleObject(ready_, kStopWaitMs);
    }
}

SPELLTHRD::~SPELLTHRD() {
    if (Handle() != nullptr && PostThreadMessageW(ThreadId(), WM_SPELL_REQUEST, 0, 0))
        WaitForSingleObject(Handle(), kStopWaitMs);
    if (ready_ != nullptr) CloseHandle(ready_);
}

bool SPELLTHRD::Post(SpellRequest* request) {
    return Handle() != nullptr &&
           PostThreadMessageW(ThreadId(), WM_SPELL_REQUEST, 0, reinterpret_cast<LPARAM>(request));
}

void SPELLTHRD::Run() {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(ready_);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message != WM_SPELL_REQUEST) continue;
        std::unique_ptr<SpellRequest> request(reinterpret_cast<SpellRequest*>(msg.lParam));
        if (!request) break;
        // An adapter may throw; the request is dropped and the thread goes on. Faults
        // other than exceptions are not caught: they mean memory is no longer sound.
        try {
            CheckSpellRequest(*request);
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (const std::exception& error) {
            OutputDebugStringA(
                (std::string("spelling: request dropped: ") + error.what() + "\n").c_str());
        } catch (...) {
            OutputDebugStringA("spelling: request dropped: unknown exception\n");
        }
    }
    // Requests still queued are freed with the queue's messages they ride on.
    while (PeekMessageW(&msg, nullptr, WM_SPELL_REQUEST, WM_SPELL_REQUEST, PM_REMOVE))
        delete reinterpret_cast<SpellRequest*>(msg.lParam);
}

SPELLTHRD& SpellThread() {
    static SPELLTHRD thread;
    return thread;
}

// ----- queueing a run

void CHTEXT::QueueSpellCheck(DOC* doc) {
    if (doc == nullptr || !doc->HasOption4() || !doc->spellResults) return;
    if (doc->TestFlags(kDocFormFilling) && !(runFlags_ & kRunFieldText)) return;
    auto request = std::make_unique<SpellRequest>();
    request->run = ItemIdentity(doc, this);
    request->stamp = GetState();
    request->language = Language();
    request->generation = doc->spellResults->Generation();
    request->results = doc->spellResults;
    // While the frame is being made its view is already there.
    request->frame = doc->window != nullptr       ? doc->window
                     : doc->viewWindow != nullptr ? GetParent(doc->viewWindow->hwnd)
                                                  : nullptr;
    request->text.assign(buffer_.Text(), buffer_.Length());
    SPELLTHRD& thread = SpellThread();
    int failed = 0;
    while (!thread.Post(request.get())) {
        if (++failed == kPostAttempts) return; // dropped; offered again at the next preparation
        Sleep(kPostRetryMs);
    }
    request.release();
    if (failed < kPostAttempts - 1) runFlags_ |= kRunSpellQueued;
}
