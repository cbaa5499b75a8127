// Glossan's copy of the dialog framework speaks fixed English texts: its dialogs are not
// translated, and context help goes to this library's own help entry, which shows nothing.
#include "lang/engine/dialog_texts.h"

#include "lang/select/dialog_exports.h"

namespace dialog_texts {

void TranslateDialog(HWND) {}

const char* ColorName(int index) {
    static const char* const kNames[18] = {
        "Black", "Navy", "Green", "Teal", "Maroon",  "Purple", "Olive", "Silver", "Gray",
        "Blue",  "Lime", "Aqua",  "Red",  "Fuchsia", "Yellow", "White", "Auto",   "No change"};
    return index >= 0 && index < 18 ? kNames[index] : nullptr;
}

const char* NoShadeText() {
    return "None";
}

const char* NoLineText() {
    return "No change";
}

void ShowHelp(HWND item, DWORD helpId) {
    GetDialogHelp(item, helpId, 0);
}

} // namespace dialog_texts
