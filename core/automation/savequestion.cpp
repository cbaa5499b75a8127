// The save question a history asks when it forgets a changed document: a modal dialog of
// the core, owned by the document's window, that names the document and offers saving or
// discarding it, alone or together with every following document.
#include "core/automation/document.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/foundation/uitext.h"
#include "platform/win32.h"

#include <string>

namespace {

constexpr int kSaveQuestionDialog = 161;
// The question's static text (the 16-bit -1 of the template) and the four answers.
constexpr WORD kQuestionText = 0xFFFF;
constexpr WORD kSave = 1000;
constexpr WORD kDontSave = 1001;
constexpr WORD kSaveAll = 3;
constexpr WORD kDiscardAll = 4;

constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
const PLATFORM_DIALOG_ITEM kSaveQuestionItems[] = {
    {u"STATIC", u"", kQuestionText, SS_LEFT | WS_VISIBLE, 0, 7, 7, 246, 30},
    {u"BUTTON", u"LM_SAVEQ_SAVE", kSave, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 7, 44, 58,
     14},
    {u"BUTTON", u"LM_SAVEQ_SAVEALL", kSaveAll, kButton, 0, 69, 44, 58, 14},
    {u"BUTTON", u"LM_SAVEQ_DISCARDALL", kDiscardAll, kButton, 0, 131, 44, 58, 14},
    {u"BUTTON", u"LM_SAVEQ_DONTSAVE", kDontSave, kButton, 0, 193, 44, 58, 14},
};
PLATFORM_DIALOG_RESOURCE(kSaveQuestionDialog,
                         (PLATFORM_DIALOG_TEMPLATE{
                             WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 0, 260, 65,
                             u"APPLICATION_TITLE", 8, u"MS Shell Dlg", kSaveQuestionItems,
                             int(sizeof(kSaveQuestionItems) / sizeof(kSaveQuestionItems[0]))}));

// The question with the document's path in place of the key's "%s".
std::u16string QuestionText(const WCHAR* path) {
    std::u16string text = GetUIString("SaveQuestionFormatStr");
    const size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, path != nullptr ? path : u"");
    return text;
}

INT_PTR CALLBACK SaveQuestionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        StrSetTranslateDialog(dialog);
        SetDlgItemTextW(dialog, kQuestionText,
                        QuestionText(reinterpret_cast<const WCHAR*>(lParam)).c_str());
        return TRUE;
    case WM_COMMAND:
        // Only the four answers end the question.
        switch (LOWORD(wParam)) {
        case kSave:
            EndDialog(dialog, 1);
            return TRUE;
        case kSaveAll:
            EndDialog(dialog, 2);
            return TRUE;
        case kDiscardAll:
            EndDialog(dialog, 3);
            return TRUE;
        case kDontSave:
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

} // namespace

int _DocumentI::AskSaveChanges() {
    std::u16string path;
    if (doc_ != nullptr && doc_->filePath.vt == VT_BSTR && doc_->filePath.bstrVal != nullptr)
        path = BstrText(doc_->filePath.bstrVal);
    const INT_PTR answer =
        DialogBoxParamW(PlatformCurrentModule(), MAKEINTRESOURCEW(kSaveQuestionDialog),
                        doc_ != nullptr ? doc_->window : nullptr, SaveQuestionProc,
                        reinterpret_cast<LPARAM>(path.c_str()));
    return answer >= 0 && answer <= 3 ? int(answer) : 0;
}
