/*
 * Replaces window texts in place, using the current text as the lookup key. TranslateDialog checks
 * its arguments, then TranslateTree handles a window before its children, depth first. A text
 * without an entry stays as it is.
 */
#include "lang/strings/dialog.h"

#include "lang/strings/stringset.h"
#include "platform/win32/user.h"

#include <string>

namespace babelset {

namespace {

std::u16string Lower(const WCHAR* text) {
    std::u16string out(text);
    for (auto& c : out) {
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    }
    return out;
}

void TranslateWindow(const StringSet* set, HWND window) {
    WCHAR className[201] = {};
    GetClassNameW(window, className, 201);
    // A class whose name occurs anywhere in the list keeps its text (class names compare
    // without regard to case).
    std::u16string name = Lower(className);
    // The search runs from the class name into the list, so "edit" and also "box" are skipped,
    // while "richedit" is not found and gets translated.
    if (!name.empty() &&
        std::u16string(u"combobox|edit|listbox").find(name) != std::u16string::npos)
        return;
    int length = GetWindowTextLengthW(window);
    if (length <= 0) return;
    std::u16string text(size_t(length) + 1, u'\0');
    // Cuts the buffer to the length really copied, dropping the terminator from the key.
    text.resize(size_t(GetWindowTextW(window, text.data(), length + 1)));
    if (text.empty()) return;
    if (const char16_t* translation = set->Text(Utf16ToUtf8(text).c_str()))
        SetWindowTextW(window, translation);
}

void TranslateTree(const StringSet* set, HWND window) {
    TranslateWindow(set, window);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        TranslateTree(set, child);
}

} // namespace

BOOL TranslateDialog(const StringSet* set, HWND window) {
    if (!set || !IsWindow(window)) return FALSE;
    TranslateTree(set, window);
    return TRUE;
}

} // namespace babelset
