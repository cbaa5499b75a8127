// The link a view follows: command IDC_OPEN_LINK (40005) posted to the document's frame
// carries, as lParam, a record the poster made and the frame's handler frees. The record
// names the document by its LIVEHANDLE (never by pointer) and owns the target text, so a
// target outlives the hot spot and the run it came from. Only records posted here are
// taken: any other lParam (a forged value, a record taken already) finds nothing.
#pragma once

#include "core/foundation/liveregistry.h"
#include "platform/win32.h"

#include <memory>
#include <string>

class DOC;

struct OpenLinkRecord {
    LIVEHANDLE document;
    std::u16string target;
};

// Posts the command for the document's frame (HIWORD 1 of wParam with reload); false when
// the document has no frame or the message could not be posted (nothing is left behind).
bool PostOpenLink(DOC* doc, const std::u16string& target, bool reload = false);
// Posts a record again (the handler could not act yet); false when that failed.
bool RepostOpenLink(HWND frame, WPARAM wParam, std::unique_ptr<OpenLinkRecord> record);
// The record a posted lParam names, handed over to the caller; null for anything else.
std::unique_ptr<OpenLinkRecord> TakeOpenLink(LPARAM lParam);
// Records posted and not yet taken.
size_t PendingOpenLinks();
