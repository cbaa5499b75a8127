// The view options as automation sees them (one word of view flags) and what follows when
// an option changed: the frame laid out, the pages formatted or refreshed, the view updated.
#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/layout/drawoptions.h"
#include "core/layout/pagination.h"
#include "core/layout/viewwindow.h"

namespace {

// Translates between the flag word and the numbered view options, and brings the view up to date
// after a change. Reading uses the effective options, while writing goes to the owner's own
// document options. Showing and hiding static content both just format again, so option 1 must be
// stored before either is called.
constexpr DWORD kFlagPageView = 0x01;
constexpr DWORD kFlagShowTags = 0x02;
constexpr DWORD kFlagMargins = 0x04;
constexpr DWORD kFlagSpelling = 0x08;
constexpr DWORD kFlagContinuous = 0x10;
constexpr DWORD kFlagValidation = 0x20;

bool Detached(DOC* doc) {
    return doc->TestFlags(kDocLayoutDetached) != 0;
}

// The page sequence formatted again (a document not laid out yet waits for its load).
void FormatAgain(DOC* doc) {
    if (!Detached(doc) && (doc->FirstPage() != nullptr || doc->HasFormatState()))
        doc->Format(nullptr, kFormatDocumentAgain, 0, 0);
}

} // namespace

DWORD DOC::GetViewFlags() {
    const OPTIONSET options = GetEffectiveOptions();
    DWORD flags = 0;
    // Option 1 holds the view mode: 1 gives 0x01, 16 gives 0x10, and other values set neither bit.
    switch (options.Get(1)) {
    case 1:
        flags |= kFlagPageView;
        break;
    case 16:
        flags |= kFlagContinuous;
        break;
    default:
        break;
    }
    // An absent option counts as off, just like 0.
    auto on = [&](int id) { return options.Get(id) != 0 && options.Get(id) != kPropAbsent; };
    if (on(19)) flags |= kFlagShowTags;
    if (on(3)) flags |= kFlagMargins;
    if (on(4)) flags |= kFlagSpelling;
    if (on(5)) flags |= kFlagValidation;
    return flags;
}

bool DOC::SetViewFlags(DWORD flags) {
    // Changing 0x03 to 0x05 gives 0x06: the tags are turned off, the margins on, and the page view
    // bit is left alone.
    const DWORD changed = flags ^ GetViewFlags();
    if (changed == 0 || Owner() == nullptr) return true;
    OPTIONSET& own = Owner()->DocumentOptions();
    bool refresh = false;
    if (changed & kFlagShowTags) {
        own.Put(19, (flags & kFlagShowTags) ? 1 : 0);
        refresh = true;
    }
    if (changed & kFlagMargins) {
        own.Put(3, (flags & kFlagMargins) ? 1 : 0);
        refresh = true;
    }
    const DWORD mode = flags & (kFlagPageView | kFlagContinuous);
    if ((changed & (kFlagPageView | kFlagContinuous)) &&
        mode != (kFlagPageView | kFlagContinuous)) {
        own.Put(1, mode == kFlagPageView ? 1 : mode == kFlagContinuous ? 16 : 0);
        if (mode == kFlagPageView)
            HideStaticContent();
        else
            ShowStaticContent();
        // The mode change has already asked for a new format, so the page refresh is dropped and
        // only the view update follows.
        refresh = false;
    }
    if (refresh)
        RefreshPages(true);
    else if (viewWindow != nullptr)
        UpdateView(viewWindow, false, false);
    return true;
}

void DOC::ShowStaticContent() {
    FormatAgain(this);
}

void DOC::HideStaticContent() {
    FormatAgain(this);
}

void DOC::ApplyOptionChange(LONG id) {
    bool layoutFrame = false, format = false, refresh = false;
    switch (id) {
    case 0:
    case 19:
        format = !Detached(this);
        break;
    case 1:
        if (!Detached(this)) {
            if (GetEffectiveOptions().Get(1) == 1)
                HideStaticContent();
            else
                ShowStaticContent();
        }
        break;
    case 2: {
        // Compares the wanted state with the open one, so the preview is opened or closed only on
        // a real change; otherwise the frame and pages are laid out again.
        const bool previewOpen = IsStateFlag8();
        const bool wantsPreview = GetEffectiveOptions().Get(2) == 2;
        if (wantsPreview && !previewOpen) {
            OpenPreview();
            SetStateFlags(kDocPreviewOpen);
            return;
        }
        if (!wantsPreview && previewOpen) {
            // The view, hidden under the preview, comes back.
            TogglePreview();
            LayoutFrame(-1, -1);
            return;
        }
        layoutFrame = format = true;
        break;
    }
    case 3:
    case 5:
    case 6:
    case 22:
    case 30:
        refresh = true;
        break;
    case 4:
        // Checking the spelling again comes with background spelling.
        RecheckAllSpelling();
        refresh = true;
        break;
    case 10:
        // The field is cleared after the deletion so that the dead handle is not used again; the
        // view update below follows.
        if (backgroundBrush != nullptr) DeleteObject(backgroundBrush);
        backgroundBrush = nullptr;
        break;
    case 16:
    case 23:
        layoutFrame = true;
        break;
    default:
        break;
    }
    if (layoutFrame) LayoutFrame(-1, -1);
    // Formatting takes precedence over a refresh. Options 0 and 19 on a detached layout leave it
    // unset and end in a plain view update.
    if (format) {
        FormatAgain(this);
    } else if (viewWindow != nullptr) {
        if (refresh)
            RefreshPages(true);
        else
            UpdateView(viewWindow, false, false);
    }
}
