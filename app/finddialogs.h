// Edit > Find... and Edit > Replace...: the two modeless dialogs of the main window.
// They tell the window through its window procedure (the registered find message), which
// hands that message on to HandleMessage. One dialog is on the screen at a time; each
// remembers its last text while closed.
#pragma once

#include "platform/win32.h"

#include <QString>

#include <array>

class SearchPanel;

class TFindDialogs {
public:
    // The owner window receives the dialogs' messages.
    explicit TFindDialogs(HWND owner);
    ~TFindDialogs();
    TFindDialogs(const TFindDialogs&) = delete;
    TFindDialogs& operator=(const TFindDialogs&) = delete;

    // The registered message of the dialogs ("commdlg_FindReplace").
    static UINT FindMessage();

    // Opens the find dialog (closing the replace dialog) on the panel, proposing the
    // selection's first line, else the last texts. The panel must outlive the dialogs'
    // use of it (until Close or the next Show).
    void ShowFind(SearchPanel* panel);
    // The same for the replace dialog; hideReplaceAll hides its Replace All button.
    void ShowReplace(SearchPanel* panel, bool hideReplaceAll);
    // Find Next (F3): the find dialog's text and options searched again.
    void FindNext();
    // Closes both dialogs.
    void Close();

    // For the owner's window procedure: true when the message was the dialogs' own.
    bool HandleMessage(UINT message, LPARAM lParam);

    // The dialog on the screen (none when both are closed).
    HWND OpenDialog() const { return openDialog_; }
    HWND FindDialog() const { return find_.dialog; }
    HWND ReplaceDialog() const { return replace_.dialog; }
    // The last texts of the dialogs.
    QString FindText() const;
    QString ReplaceSearchText() const;

    // Whether Undo, Redo, Cut, Copy or Paste may be used: while a dialog is open, only
    // when the rules allow it and the searched view has the keyboard focus (not the
    // dialog).
    bool EditCommandEnabled(bool enabledByRules) const;

private:
    struct Dialog {
        FINDREPLACEW record{};
        std::array<WCHAR, 256> findWhat{};
        std::array<WCHAR, 256> replaceWith{};
        HWND dialog = nullptr;
    };

    void Show(Dialog& dialog, Dialog& other, SearchPanel* panel, bool replace);
    static void CloseDialog(Dialog& dialog);
    static QString TextOf(const std::array<WCHAR, 256>& buffer);
    static void SetText(std::array<WCHAR, 256>& buffer, const QString& text);
    void Notified(Dialog& dialog);

    HWND owner_;
    SearchPanel* panel_ = nullptr;
    Dialog find_;
    Dialog replace_;
    HWND openDialog_ = nullptr;
};
