// Remote pictures: each is fetched once, off the UI thread, by a small bounded set of
// download threads, and its bytes come back to the UI thread as WM_IMAGEDATA. The threads
// never touch a document: the URL and the document's proxy setting are read on the UI
// thread when the download is asked for, and the receiver finds the document again
// through the registry of live documents, so a document closed meanwhile is left alone
// (the bytes and the node reference are released all the same).
#pragma once

#include "core/foundation/liveregistry.h"
#include "platform/msxml.h"
#include "platform/win32/types.h"

#include <cstddef>
#include <string>

class DOC;

// Posted to the image receiver window on the UI thread: wParam a movable global block
// with the picture bytes (ownership passes to the receiver; null when the download
// failed), lParam the delivery record that names the document and the image element.
constexpr UINT WM_IMAGEDATA = 0x411;

// At most this many downloads run at once; the others wait their turn.
constexpr int kImageDownloadThreads = 4;
// The largest picture fetched or read (bigger ones show the placeholder).
constexpr size_t kMaxPictureBytes = 64u * 1024 * 1024;

// Queues the download of url for the image element node of the document (UI thread).
// The node gets one reference, released by the receiver. False when no download could
// be queued.
bool StartImageDownload(DOC* doc, const std::string& url, IXMLDOMNode* node);

// The receiver of WM_IMAGEDATA: hands the bytes to a live document (DOC::SetImageData),
// reports a failed download to the debug channel, and releases the block and the node.
// A window that receives the message for the core (the document's frame) calls this.
LRESULT ReceiveImageData(WPARAM wParam, LPARAM lParam);

// Downloads queued, running or posted and not yet received (tests wait for 0 while
// pumping messages).
size_t PendingImageDownloads();
// Destroys the receiver window and unregisters its class (the core is being unloaded).
void CloseImageReceiver();
// The most downloads that ever ran at once in this process.
size_t MostConcurrentImageDownloads();
