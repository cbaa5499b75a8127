/*
 * Searches and replaces in a document through two core interfaces that a SearchPanel hands out:
 * the mode object finds, replaces all and deletes, and the text mode gives the selection and
 * inserts text. SearchText judges success by comparing the selection afterwards with the text
 * wanted, and ReplaceStep uses the same comparison to decide whether the selection may be
 * replaced. Both ask the panel for its objects on each call and do nothing when the mode object is
 * null.
 */
#include "searchtext.h"

#include "corecall.h"
#include "uistrings.h"
#include "utilities.h"
#include "xmlpanel.h"

#include <QApplication>
#include <QCollator>
#include <QPointer>
#include <QWidget>

namespace {

// The information box of the search, task-modal so that the modeless dialogs wait for it.
void ShowSearchInformation(HWND owner, const QString& text) {
    const std::u16string message = text.toStdU16String();
    const std::u16string title = GetMsgTitle().toStdU16String();
    MessageBoxW(owner, message.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

} // namespace

_com_ptr_t<_XMLVrnMode> XMLPanelSearch::Mode() const {
    return panel_.GetCurrentNode();
}

_com_ptr_t<XMLVrnTextMode> XMLPanelSearch::TextMode() const {
    return panel_.GetCurrentElement();
}

bool XMLPanelSearch::ViewHasFocus() const {
    return panel_.HasFocus();
}

LONG SearchFlagsFromDialog(DWORD dialogFlags) {
    LONG flags = 0;
    if (dialogFlags & FR_MATCHCASE) flags |= kSearchMatchCase;
    if (dialogFlags & FR_WHOLEWORD) flags |= kSearchWholeWord;
    // The direction is inverted: the dialog flags "down", the core flags "up". No dialog flags at
    // all therefore give 4, and FR_DOWN with FR_MATCHCASE gives 1.
    if (!(dialogFlags & FR_DOWN)) flags |= kSearchUpwards;
    return flags;
}

QString FindSelectionText(const SearchPanel& panel) {
    const _com_ptr_t<XMLVrnTextMode> text = panel.TextMode();
    if (!text) return {};
    LONG active = 0;
    CheckCoreCall(text->get_Active(&active));
    // Without an active text face the answer is empty, so a comparison with any non-empty search
    // text is decided on an empty selection.
    if (!active) return {};
    BSTR selected = nullptr;
    CheckCoreCall(text->get_SelectedText(&selected));
    return TakeBstr(selected);
}

bool IsSameSearchText(const QString& selection, const QString& text, LONG flags) {
    if (flags & kSearchMatchCase) return selection == text;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(selection, text) == 0;
}

QString ProposedSearchText(const QString& selection, const QString& ownLast,
                           const QString& otherLast) {
    const QString first = FirstLine(selection, 50);
    if (!first.isEmpty()) return first;
    return ownLast.isEmpty() ? otherLast : ownLast;
}

bool SearchText(const SearchPanel& panel, const QString& text, LONG flags, bool report,
                HWND owner) {
    const _com_ptr_t<_XMLVrnMode> mode = panel.Mode();
    if (!mode) return false;
    BSTR wanted = NewBstr(text);
    // The result is kept until the string is freed, because CheckCoreCall may throw and the BSTR
    // would leak. ReplaceStep follows the same order.
    const HRESULT hr = mode->FindText(wanted, 0, flags);
    SysFreeString(wanted);
    CheckCoreCall(hr);
    if (!report) return false;
    if (IsSameSearchText(FindSelectionText(panel), text, flags)) return true;
    // A QPointer turns null if the widget is destroyed while the message is open, so the focus is
    // not given to a dead object.
    QPointer<QWidget> focused = QApplication::focusWidget();
    ShowSearchInformation(
        owner, GetLangString(QStringLiteral("sCannotFind")).replace(QStringLiteral("%s"), text));
    if (focused) focused->setFocus();
    return false;
}

void ReplaceStep(const SearchPanel& panel, const QString& find, const QString& replacement,
                 LONG flags, bool replaceAll, HWND owner) {
    const _com_ptr_t<_XMLVrnMode> mode = panel.Mode();
    if (!mode) return;
    if (replaceAll) {
        BSTR what = NewBstr(find);
        BSTR with = NewBstr(replacement);
        LONG count = 0;
        const HRESULT hr = mode->ReplaceAll(what, with, flags, &count);
        SysFreeString(what);
        SysFreeString(with);
        CheckCoreCall(hr);
        ShowSearchInformation(owner, GetLangString(QStringLiteral("sNumReplace%d"))
                                         .replace(QStringLiteral("%d"), QString::number(count)));
        return;
    }
    const _com_ptr_t<XMLVrnTextMode> text = panel.TextMode();
    if (!text) return;
    // Just the letter-case flag counts in this comparison. With "cat" to become "dog", a first
    // press with something else selected merely finds "cat"; the next press replaces it and moves
    // on.
    if (IsSameSearchText(FindSelectionText(panel), find, flags)) {
        if (replacement.isEmpty()) {
            CheckCoreCall(mode->Delete());
        } else {
            BSTR with = NewBstr(replacement);
            const HRESULT hr = text->InsertText(with);
            SysFreeString(with);
            CheckCoreCall(hr);
        }
    }
    // Runs whether or not something was replaced. After the last replacement it is this search
    // that reports that no further match was found.
    SearchText(panel, find, flags, true, owner);
}
