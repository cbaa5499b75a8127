// DOC::UpdateView: deferred requests only restart the frame's 300 ms timer and add to the
// pending refresh; the frame's timer runs the immediate update, which brings view, mode
// and host up to date once and starts the background validation when it is due.
#include "core/view/viewupdate.h"

#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/editservices.h"
#include "core/document/selections.h"
#include "core/document/selobj.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/namespaces.h"
#include "core/layout/caret.h"
#include "core/layout/viewwindow.h"
#include "core/view/find.h"
#include "core/view/spellcheck.h"
#include "core/view/tooltip.h"
#include "core/view/xmltree.h"

namespace {

// The document's root element is XSL-FO or a form: its pages have their own widths.
bool FlowsInPages(DOC* doc) {
    const WCHAR* uri = static_cast<const WCHAR*>(doc->rootNamespace);
    if (uri == nullptr) return false;
    const std::u16string_view ns(uri);
    return ns == kFoNamespace || ns == kFormNamespace;
}

// After a resize in the continuous display: a document that is not paged flows at the
// window's width, and the view goes back to the top of its top page.
void RecentreAfterResize(DOC* doc, ViewWindow* view) {
    if (!FlowsInPages(doc) && doc->DefaultPageMaster() != nullptr) {
        RECT client{};
        GetClientRect(view->hwnd, &client);
        doc->DefaultPageMaster()->width = view->PixelsToTwips(client.right);
    }
    view->SetTopPage(view->GetPageIndex(), 0);
    view->SetOriginX(0);
    if (doc->blockChain != nullptr) doc->Format(nullptr, 18, 0, 0);
    doc->RefreshPages(false);
}

void RefreshNow(DOC* doc, ViewWindow* view, bool refresh) {
    if (view != nullptr && doc->TestFlags(kDocReapplyZoom) && !doc->IsStateFlag8()) {
        doc->ClearFlags(kDocReapplyZoom);
        view->SetZoom(2, 0, 0);
    }
    if (view != nullptr && doc->TestFlags(kDocRecentreAfterResize) && !doc->IsStateFlag8() &&
        doc->DisplayKind() == 0) {
        doc->ClearFlags(kDocRecentreAfterResize);
        RecentreAfterResize(doc, view);
    } else if (view != nullptr && doc->TestFlags(kDocRelayoutPending)) {
        doc->ClearFlags(kDocRelayoutPending);
        doc->RelayoutFromMarks();
    } else if (refresh && view != nullptr) {
        doc->RefreshPages(false);
        view->hotSpots.SetClip(nullptr);
        doc->pendingRefresh = 0;
    }
}

void SettleMode(DOC* doc, ViewWindow* view) {
    if (doc->CurrentMode() == nullptr && doc->blockChain != nullptr)
        CaretHooks().resetModeStack(doc);
    else if (doc->TestFlags(kDocFormFilling) && doc->CurrentMode() != nullptr &&
             !EditServices().isFormFillingMode(doc))
        CaretHooks().resetModeStack(doc);
    if (view != nullptr && doc->CurrentMode() != nullptr) doc->CurrentMode()->Refresh(view);
}

// The open modeless find/replace or spelling dialog brings its state up to date.
void TellOpenDialogsOfUpdate() {
    for (HWND dialog : {FindDialogWindow(), OpenSpellDialog()})
        if (dialog != nullptr && IsWindow(dialog))
            SendMessageW(dialog, WM_COMMAND, kSpellCaretMoved, 0);
}

bool ValidationDue(DOC* doc) {
    return (doc->Status() & kStatusForm) == 0 && DOC::IsAlive(doc) &&
           !doc->TestFlags(kDocValidating) && doc->viewWindow != nullptr && doc->HasOption5() &&
           doc->ValidationState() == 0;
}

} // namespace

void SELCOMMONTEXT::Refresh(ViewWindow* view) {
    DOC* doc = Document();
    if (view == nullptr || !doc->IsStateFlag2()) return;
    if (doc->DisplayKind() == 1) view->RestoreOrigin();
    // A selected range shows no caret.
    if (WantsCaret()) CaretHooks().createCaret(doc, true);
}

bool DOC::UpdateView(ViewWindow* view, bool refresh, bool immediate) {
    if (IsXmlBusy()) return false;
    if (!immediate) {
        if (timerWord != 0 && window != nullptr) KillTimer(window, timerWord);
        timerWord = 0;
        pendingRefresh |= refresh ? 1 : 0;
        // Without a frame there is nothing to time: the request waits for the next
        // immediate update.
        if (window != nullptr)
            timerWord = SetTimer(window, TIMER_VIEWUPDATE, kViewUpdateDelayMs, nullptr);
        return false;
    }
    if (!IsAlive(this)) return true;
    if (ViewButtonHeld()) return false;
    timerWord = 0;
    RefreshNow(this, view, refresh);
    SettleMode(this, view);
    TellOpenDialogsOfUpdate();
    if (!TestFlags(kDocNoUpdateEvent)) {
        FireEvent(kEventUpdateDialog, _variant_t(pendingEventArgument));
        pendingEventArgument = 0;
    }
    if (ValidationDue(this)) ValidateAgainstSchema(true);
    if (treeWindow != nullptr) XmlTreeRefresh(this);
    return true;
}

void DOC::OnValidationResult(LPARAM argument) {
    if (!IsAlive(this)) return;
    TakeValidationResult();
    FireEvent(kEventUpdateDialog, _variant_t(LONG(argument)));
}
