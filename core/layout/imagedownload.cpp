#include "core/layout/imagedownload.h"

#include "core/document/doc.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/receiverwindow.h"
#include "core/foundation/url.h"
#include "core/foundation/utilities.h"
#include "core/layout/imagecache.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What travels from the UI thread to a download thread and back: the document as a live
// handle (never dereferenced off the UI thread), the image element with the reference
// the receiver releases, and what the download needs.
struct ImageDelivery {
    LIVEHANDLE document;
    IXMLDOMNode* node = nullptr;
    std::string url;
    std::string proxy;
};

constexpr WCHAR kReceiverClass[] = u"VrnImageReceiver";

struct DownloadQueue {
    std::mutex lock;
    std::deque<ImageDelivery*> waiting;
    int running = 0;    // threads alive
    int busiest = 0;    // most threads ever alive at once
    size_t pending = 0; // queued, running or posted, not yet received
    HWND receiver = nullptr;
    // Deliveries that could not be posted; released on the UI thread.
    std::vector<ImageDelivery*> orphans;
};

DownloadQueue& Queue() {
    static DownloadQueue* queue = new DownloadQueue; // outlives threads still running at exit
    return *queue;
}

LRESULT CALLBACK ReceiverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_IMAGEDATA) return ReceiveImageData(wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The hidden window of the UI thread that receives the bytes (made on first use,
// on the UI thread; it lives as long as the process).
HWND Receiver() {
    DownloadQueue& q = Queue();
    if (q.receiver != nullptr && IsWindow(q.receiver)) return q.receiver;
    q.receiver = CreateReceiverWindow(kReceiverClass, ReceiverProc);
    return q.receiver;
}

// Releases what a delivery holds; UI thread only (the node belongs to a DOM).
void Finish(ImageDelivery* delivery) {
    if (delivery->node != nullptr) delivery->node->Release();
    delete delivery;
    std::lock_guard<std::mutex> guard(Queue().lock);
    if (Queue().pending > 0) --Queue().pending;
}

void ReleaseOrphans() {
    std::vector<ImageDelivery*> orphans;
    {
        std::lock_guard<std::mutex> guard(Queue().lock);
        orphans.swap(Queue().orphans);
    }
    for (ImageDelivery* delivery : orphans)
        Finish(delivery);
}

// The bytes of the URL in a movable block; null when the download failed or was too big.
HGLOBAL Fetch(const ImageDelivery& delivery) {
    DWORD length = 0;
    std::unique_ptr<char[]> bytes(
        DownloadUrl(nullptr, delivery.url.c_str(), &length, delivery.proxy.c_str()));
    if (!bytes || length == 0 || length > kMaxPictureBytes) return nullptr;
    return CopyToGlobal(bytes.get(), length, GMEM_MOVEABLE | GMEM_SHARE);
}

// A download thread: takes deliveries until none waits, then ends.
void DownloadLoop(HWND receiver) {
    DownloadQueue& q = Queue();
    while (true) {
        ImageDelivery* delivery = nullptr;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            if (q.waiting.empty()) {
                --q.running;
                return;
            }
            delivery = q.waiting.front();
            q.waiting.pop_front();
        }
        // A document closed meanwhile needs nothing fetched (the registry answers without
        // touching the document).
        HGLOBAL block = DOC::IsRegistered(delivery->document) ? Fetch(*delivery) : nullptr;
        if (!PostMessageW(receiver, WM_IMAGEDATA, WPARAM(block), LPARAM(delivery))) {
            if (block != nullptr) GlobalFree(block);
            std::lock_guard<std::mutex> guard(q.lock);
            q.orphans.push_back(delivery);
        }
    }
}

} // namespace

bool StartImageDownload(DOC* doc, const std::string& url, IXMLDOMNode* node) {
    if (doc == nullptr || url.empty()) return false;
    ReleaseOrphans();
    HWND receiver = Receiver();
    if (receiver == nullptr) return false;
    auto* delivery = new ImageDelivery;
    delivery->document = doc->Handle();
    delivery->node = node;
    if (node != nullptr) node->AddRef();
    delivery->url = url;
    delivery->proxy = doc->ProxySetting(); // read here: the thread never reads the document
    DownloadQueue& q = Queue();
    bool startThread = false;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        q.waiting.push_back(delivery);
        ++q.pending;
        if (q.running < kImageDownloadThreads) {
            ++q.running;
            q.busiest = std::max(q.busiest, q.running);
            startThread = true;
        }
    }
    if (startThread) {
        try {
            std::thread(DownloadLoop, receiver).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the running ones (or the next request) take the queue.
            std::lock_guard<std::mutex> guard(q.lock);
            --q.running;
        }
    }
    return true;
}

LRESULT ReceiveImageData(WPARAM wParam, LPARAM lParam) {
    auto* delivery = reinterpret_cast<ImageDelivery*>(lParam);
    auto block = reinterpret_cast<HGLOBAL>(wParam);
    if (delivery == nullptr) {
        if (block != nullptr) GlobalFree(block);
        return 0;
    }
    DOC* doc = DOC::FromHandle(delivery->document);
    if (doc == nullptr) {
        // The document was closed while its picture was on the way.
        if (block != nullptr) GlobalFree(block);
    } else if (block == nullptr) {
        const std::u16string text = u"Picture not loaded: " + Utf16Of(delivery->url);
        PostDebugText(text.c_str(), 0);
    } else {
        doc->SetImageData(block, delivery->node); // frees the block
    }
    Finish(delivery);
    ReleaseOrphans();
    return 0;
}

size_t PendingImageDownloads() {
    std::lock_guard<std::mutex> guard(Queue().lock);
    return Queue().pending;
}

size_t MostConcurrentImageDownloads() {
    std::lock_guard<std::mutex> guard(Queue().lock);
    return size_t(Queue().busiest);
}

void CloseImageReceiver() {
    CloseReceiverWindow(Queue().receiver, kReceiverClass);
}
