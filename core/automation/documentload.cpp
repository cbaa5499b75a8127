#include "core/automation/documentload.h"

#include "core/document/cssrules.h"
#include "core/document/doc.h"
#include "core/foundation/receiverwindow.h"
#include "platform/win32.h"

#include <memory>
#include <vector>

namespace {

// What the reload receiver keeps: the document by its handle (never by its pointer, which
// may name freed or reused memory by then) and the path it is reloaded from.
struct DeferredReload {
    LIVEHANDLE document;
    _variant_t path;
};

constexpr WCHAR kReceiverClass[] = u"VrnReloadReceiver";
// While a pass still runs the receiver looks again this often.
constexpr UINT kRetryMilliseconds = 20;
constexpr UINT_PTR kRetryTimer = 1;

// Reloads posted or waiting for their pass (UI thread only).
struct ReloadQueue {
    HWND receiver = nullptr;
    size_t posted = 0;
    std::vector<std::unique_ptr<DeferredReload>> waiting;
};

ReloadQueue& Queue() {
    static ReloadQueue queue;
    return queue;
}

// Everything a load leaves behind that the new content must not inherit.
void ResetForNewContent(DOC* doc) {
    doc->ClearUndoHistory();
    doc->MarkSaved(false);
    doc->DetachLayout();
    doc->prefixMap.Clear();
    doc->selectionNamespaces = _bstr_t(u"");
    for (DocPosition& end : doc->positions)
        end.placed = 0;
}

HRESULT LoadAnswer(bool loaded, const std::u16string& reason, std::u16string* failure) {
    if (loaded) return S_OK;
    if (failure != nullptr)
        *failure = reason.empty() ? std::u16string(u"The form could not be read") : reason;
    return E_FAIL;
}

HRESULT ReloadNow(DOC* doc, const _variant_t& path, std::u16string* failure) {
    doc->cssText.reset();
    doc->cssRules.reset();
    doc->signatureCount = 0;
    ResetForNewContent(doc);
    doc->ClearFlags(0x20100);
    for (DocPosition& end : doc->positions)
        end.cursor.Clear();
    std::u16string reason;
    const bool loaded = doc->LoadDocument(path, &reason);
    return LoadAnswer(loaded, reason, failure);
}

// Runs every waiting reload whose document no longer lays out; a document that is gone
// is left alone. Answers whether some still wait.
bool RunWaitingReloads() {
    ReloadQueue& q = Queue();
    std::vector<std::unique_ptr<DeferredReload>> due;
    for (auto it = q.waiting.begin(); it != q.waiting.end();) {
        DOC* doc = DOC::FromHandle((*it)->document);
        if (doc != nullptr && doc->HasFormatState()) {
            ++it;
            continue;
        }
        if (doc != nullptr) due.push_back(std::move(*it));
        it = q.waiting.erase(it);
    }
    // A reload may end in a dialog or an event sink that queues again: the list is not
    // walked while they run.
    for (const auto& reload : due)
        if (DOC* doc = DOC::FromHandle(reload->document)) ReloadNow(doc, reload->path, nullptr);
    return !q.waiting.empty();
}

LRESULT CALLBACK ReceiverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ReloadQueue& q = Queue();
    if (message == WM_DEFERREDRELOAD) {
        std::unique_ptr<DeferredReload> reload(reinterpret_cast<DeferredReload*>(lParam));
        if (q.posted > 0) --q.posted;
        if (reload) q.waiting.push_back(std::move(reload));
    } else if (message != WM_TIMER || wParam != kRetryTimer) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (RunWaitingReloads())
        SetTimer(hwnd, kRetryTimer, kRetryMilliseconds, nullptr);
    else
        KillTimer(hwnd, kRetryTimer);
    return 0;
}

// The hidden window of the UI thread that receives the reloads (made on first use; it
// lives as long as the process).
HWND Receiver() {
    ReloadQueue& q = Queue();
    if (q.receiver == nullptr || !IsWindow(q.receiver))
        q.receiver = CreateReceiverWindow(kReceiverClass, ReceiverProc);
    return q.receiver;
}

} // namespace

HRESULT LoadDocumentAgain(DOC* doc, const VARIANT& source, std::u16string* failure) {
    if (doc == nullptr) return E_POINTER;
    ResetForNewContent(doc);
    std::u16string reason;
    const bool loaded = doc->LoadDocument(source, &reason);
    return LoadAnswer(loaded, reason, failure);
}

HRESULT ReloadDocument(DOC* doc, std::u16string* failure) {
    if (doc == nullptr) return E_POINTER;
    // A document read from text has nothing to be read again from: its content stays.
    if (doc->filePath.vt != VT_BSTR || SysStringLen(doc->filePath.bstrVal) == 0) {
        if (failure != nullptr) *failure = u"The document has no file to be read again from";
        return E_FAIL;
    }
    if (!doc->HasFormatState()) return ReloadNow(doc, doc->filePath, failure);
    HWND receiver = Receiver();
    if (receiver == nullptr) return E_FAIL;
    auto reload = std::make_unique<DeferredReload>();
    reload->document = doc->Handle();
    reload->path = doc->filePath;
    if (!PostMessageW(receiver, WM_DEFERREDRELOAD, 0, LPARAM(reload.get()))) return E_FAIL;
    reload.release(); // the receiver owns it now
    ++Queue().posted;
    return S_OK;
}

size_t PendingReloads() {
    return Queue().posted + Queue().waiting.size();
}

void CloseReloadReceiver() {
    CloseReceiverWindow(Queue().receiver, kReceiverClass);
}
