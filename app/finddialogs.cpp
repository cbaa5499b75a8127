/*
 * Opens the platform's modeless find and replace dialogs and turns their notices into searches on
 * one panel. Each dialog has a record pointing into text buffers held by this object, and the
 * dialog writes its texts and flags there while it is open. Show fills the buffers and opens one
 * dialog after closing the other; the owner's window procedure then passes the registered message
 * to HandleMessage, and Notified acts on the flags. The buffers outlive a dialog's window, so
 * FindNext still works after it has closed.
 */
#include "finddialogs.h"

#include "corecall.h"
#include "searchtext.h"

#include <algorithm>

namespace {

// The size the dialogs' records are made with (the layer accepts it).
constexpr DWORD kRecordSize = 40;

} // namespace

TFindDialogs::TFindDialogs(HWND owner) : owner_(owner) {
    for (Dialog* dialog : {&find_, &replace_}) {
        dialog->record.lStructSize = kRecordSize;
        dialog->record.hwndOwner = owner_;
        dialog->record.Flags = FR_DOWN;
        dialog->record.lpstrFindWhat = dialog->findWhat.data();
        dialog->record.wFindWhatLen = static_cast<WORD>(dialog->findWhat.size());
    }
    replace_.record.lpstrReplaceWith = replace_.replaceWith.data();
    replace_.record.wReplaceWithLen = static_cast<WORD>(replace_.replaceWith.size());
}

TFindDialogs::~TFindDialogs() {
    Close();
}

UINT TFindDialogs::FindMessage() {
    static const UINT message = RegisterWindowMessageW(FINDMSGSTRINGW);
    return message;
}

QString TFindDialogs::TextOf(const std::array<WCHAR, 256>& buffer) {
    return QString::fromUtf16(buffer.data());
}

// Text beyond 255 units is cut to leave room for the terminating zero: of 300 units, 255 are
// copied and index 255 becomes 0.
void TFindDialogs::SetText(std::array<WCHAR, 256>& buffer, const QString& text) {
    const qsizetype length = std::min<qsizetype>(text.size(), buffer.size() - 1);
    std::copy_n(text.utf16(), length, buffer.data());
    buffer[length] = 0;
}

QString TFindDialogs::FindText() const {
    return TextOf(find_.findWhat);
}

QString TFindDialogs::ReplaceSearchText() const {
    return TextOf(replace_.findWhat);
}

void TFindDialogs::ShowFind(SearchPanel* panel) {
    Show(find_, replace_, panel, false);
}

void TFindDialogs::ShowReplace(SearchPanel* panel, bool hideReplaceAll) {
    Show(replace_, find_, panel, true);
    if (replace_.dialog)
        ShowWindow(GetDlgItem(replace_.dialog, PLATFORM_FIND_REPLACEALL),
                   hideReplaceAll ? SW_HIDE : SW_SHOW);
}

void TFindDialogs::Show(Dialog& dialog, Dialog& other, SearchPanel* panel, bool replace) {
    panel_ = panel;
    // Only the other window goes; its findWhat buffer stays and is still offered to
    // ProposedSearchText below.
    CloseDialog(other);
    QString selection;
    try {
        if (panel_) selection = FindSelectionText(*panel_);
    } catch (const _com_error&) {
        // No selection to propose; the dialog opens all the same.
    }
    const QString proposed =
        ProposedSearchText(selection, TextOf(dialog.findWhat), TextOf(other.findWhat));
    SetText(dialog.findWhat, proposed);
    // An open dialog no longer takes its text from the buffer, so its edit control is set
    // directly; a new one reads the buffer as it is created.
    if (dialog.dialog) {
        SetDlgItemTextW(dialog.dialog, PLATFORM_FIND_EDIT, dialog.findWhat.data());
        SetForegroundWindow(dialog.dialog);
    } else {
        // The options chosen last time stay; what the last notice said does not.
        dialog.record.Flags &= FR_DOWN | FR_MATCHCASE | FR_WHOLEWORD;
        dialog.dialog = replace ? ReplaceTextW(&dialog.record) : FindTextW(&dialog.record);
    }
    openDialog_ = dialog.dialog;
}

void TFindDialogs::FindNext() {
    if (!panel_ || !panel_->Mode()) return;
    try {
        SearchText(*panel_, FindText(), SearchFlagsFromDialog(find_.record.Flags), true, owner_);
    } catch (const _com_error& error) {
        ReportCoreError(error);
    }
}

void TFindDialogs::CloseDialog(Dialog& dialog) {
    // Cancel, as the person would close it: the dialog tells its end and goes.
    if (dialog.dialog && IsWindow(dialog.dialog))
        SendMessageW(GetDlgItem(dialog.dialog, IDCANCEL), BM_CLICK, 0, 0);
    // The click is sent, not posted, so its end notice may already have reached Notified and
    // cleared the handle; hence the second test.
    if (dialog.dialog && IsWindow(dialog.dialog)) DestroyWindow(dialog.dialog);
    dialog.dialog = nullptr;
}

void TFindDialogs::Close() {
    CloseDialog(find_);
    CloseDialog(replace_);
    openDialog_ = nullptr;
}

bool TFindDialogs::HandleMessage(UINT message, LPARAM lParam) {
    if (message != FindMessage()) return false;
    // The address alone tells which dialog speaks; a record of another dialog is left unread, yet
    // the message counts as handled.
    auto* record = reinterpret_cast<FINDREPLACEW*>(lParam);
    if (record == &find_.record)
        Notified(find_);
    else if (record == &replace_.record)
        Notified(replace_);
    return true;
}

void TFindDialogs::Notified(Dialog& dialog) {
    const DWORD flags = dialog.record.Flags;
    if (flags & FR_DIALOGTERM) {
        // The end of one dialog must not clear the handle of the other.
        if (openDialog_ == dialog.dialog) openDialog_ = nullptr;
        dialog.dialog = nullptr;
        return;
    }
    if (!panel_) return;
    try {
        if (flags & FR_FINDNEXT) {
            if (panel_->Mode())
                SearchText(*panel_, TextOf(dialog.findWhat), SearchFlagsFromDialog(flags), true,
                           owner_);
        } else if (&dialog == &replace_ && (flags & (FR_REPLACE | FR_REPLACEALL))) {
            ReplaceStep(*panel_, TextOf(dialog.findWhat), TextOf(dialog.replaceWith),
                        SearchFlagsFromDialog(flags), (flags & FR_REPLACEALL) != 0, owner_);
            // Find Next after a replace goes on with the same text, though with the find dialog's
            // own options.
            SetText(find_.findWhat, TextOf(replace_.findWhat));
        }
    } catch (const _com_error& error) {
        ReportCoreError(error);
    }
}

bool TFindDialogs::EditCommandEnabled(bool enabledByRules) const {
    if (!openDialog_) return enabledByRules;
    if (!enabledByRules || !panel_) return false;
    try {
        return panel_->ViewHasFocus();
    } catch (const _com_error&) {
        // A view that cannot answer counts as unfocused.
        return false;
    }
}
