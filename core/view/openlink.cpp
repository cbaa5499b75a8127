/*
 * Carries a link request through the frame's message queue: the record's pointer goes out as
 * lParam and is kept in a set, and only a value still in that set becomes an owning pointer again.
 */
#include "core/view/openlink.h"

#include "core/document/doc.h"
#include "core/view/windowclasses.h"

#include <set>

namespace {

// The records posted and not yet taken (UI thread only).
std::set<OpenLinkRecord*>& Posted() {
    static std::set<OpenLinkRecord*> posted;
    return posted;
}

} // namespace

bool RepostOpenLink(HWND frame, WPARAM wParam, std::unique_ptr<OpenLinkRecord> record) {
    if (frame == nullptr || !record) return false;
    OpenLinkRecord* raw = record.get();
    // Entered before the post, so the handler finds it however soon it runs; when the post fails
    // the entry goes and record frees the object.
    Posted().insert(raw);
    if (!PostMessageW(frame, WM_COMMAND, wParam, reinterpret_cast<LPARAM>(raw))) {
        Posted().erase(raw);
        return false;
    }
    record.release(); // the handler frees it
    return true;
}

bool PostOpenLink(DOC* doc, const std::u16string& target, bool reload) {
    if (doc == nullptr || doc->window == nullptr) return false;
    auto record = std::make_unique<OpenLinkRecord>();
    record->document = doc->Handle();
    record->target = target;
    return RepostOpenLink(doc->window, MAKEWPARAM(IDC_OPEN_LINK, reload ? 1 : 0),
                          std::move(record));
}

std::unique_ptr<OpenLinkRecord> TakeOpenLink(LPARAM lParam) {
    auto* raw = reinterpret_cast<OpenLinkRecord*>(lParam);
    // The value serves as a mere key until the set confirms it, and erasing it makes a second take
    // return null.
    if (Posted().erase(raw) == 0) return nullptr;
    return std::unique_ptr<OpenLinkRecord>(raw);
}

size_t PendingOpenLinks() {
    return Posted().size();
}
