// Loading an open document again: a new source in place of its content (the automation
// document's Load) and a reload from its own path. A reload asked for while a layout pass
// owns the document waits for the pass: it is posted, as an owned record that names the
// document by its LIVEHANDLE, to a hidden receiver window of the UI thread, which reloads
// the document once no pass runs, and only while the document is alive.
#pragma once

#include "platform/com.h"

#include <cstddef>
#include <string>

class DOC;

// Posted to the reload receiver: lParam is the record (the receiver owns it).
constexpr UINT WM_DEFERREDRELOAD = 0x413;

// Replaces the content by a new load of source (a path, URL or XML text): the undo
// history and the change counters, the layout, the namespace prefixes and the selection
// marks go first. S_OK; E_FAIL when the form could not be read, with the reason in
// `failure` (the document then shows the error document and keeps no path).
HRESULT LoadDocumentAgain(DOC* doc, const VARIANT& source, std::u16string* failure);

// Loads the document again from its path. While a layout pass runs (the document has a
// formatting state) nothing happens now: the reload is queued and runs after the pass.
// S_OK when reloaded or queued; E_FAIL with the reason as for LoadDocumentAgain, and
// without touching the content when the document has no path (it was read from text).
HRESULT ReloadDocument(DOC* doc, std::u16string* failure);

// Reloads queued and not yet done (tests pump messages until none is left).
size_t PendingReloads();
// Destroys the reload receiver window and unregisters its class (the core is being
// unloaded).
void CloseReloadReceiver();
