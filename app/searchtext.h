// Searching the open document's text through the core's mode object: the search flags
// the find and replace dialogs give, whether the selection is the text searched for,
// one search with its "cannot find" message, and one step of replacing.
#pragma once

#include "core/automation/application.h"
#include "platform/com/comutil.h"
#include "platform/win32.h"

#include <QString>

class TXMLPanel;

// The core's search flags.
inline constexpr LONG kSearchMatchCase = 1;
inline constexpr LONG kSearchWholeWord = 2;
inline constexpr LONG kSearchUpwards = 4;

// The core's flags for the options of a find or replace dialog (its FR_ flags).
LONG SearchFlagsFromDialog(DWORD dialogFlags);

// The document being searched (the form view's panel in the program).
class SearchPanel {
public:
    virtual ~SearchPanel() = default;
    virtual _com_ptr_t<_XMLVrnMode> Mode() const = 0;
    virtual _com_ptr_t<XMLVrnTextMode> TextMode() const = 0;
    virtual bool ViewHasFocus() const = 0;
};

// A document panel as the document searched.
class XMLPanelSearch : public SearchPanel {
public:
    explicit XMLPanelSearch(TXMLPanel& panel) : panel_(panel) {}
    _com_ptr_t<_XMLVrnMode> Mode() const override;
    _com_ptr_t<XMLVrnTextMode> TextMode() const override;
    bool ViewHasFocus() const override;

private:
    TXMLPanel& panel_;
};

// The selected text while the text face is active; otherwise empty.
QString FindSelectionText(const SearchPanel& panel);
// Whether a selection is the text searched for: exactly with kSearchMatchCase, else
// regardless of letter case as the locale compares.
bool IsSameSearchText(const QString& selection, const QString& text, LONG flags);
// The text a newly opened dialog proposes: the selection's first line (at most 50
// characters), else the dialog's own last text, else the other dialog's.
QString ProposedSearchText(const QString& selection, const QString& ownLast,
                           const QString& otherLast);

// Selects the next match (false without a mode object). With report the selection is
// compared with the text afterwards; when they differ "sCannotFind" is shown, task-modal,
// and the focus goes back where it was. Answers whether they matched (false without
// report). A failing core call raises _com_error.
bool SearchText(const SearchPanel& panel, const QString& text, LONG flags, bool report, HWND owner);

// One press of Replace (or Replace All): Replace All replaces every match and tells how
// many ("sNumReplace%d"); Replace replaces the selection when it is the text searched for
// (an empty replacement deletes it) and selects the next match, or only selects the next
// match when the selection is something else. A failing core call raises _com_error.
void ReplaceStep(const SearchPanel& panel, const QString& find, const QString& replacement,
                 LONG flags, bool replaceAll, HWND owner);
