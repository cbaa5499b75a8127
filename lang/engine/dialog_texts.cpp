// The engine's dialogs take their texts from the engine's string set and their help
// from the help file beside the engine.
#include "lang/engine/dialog_texts.h"

#include "lang/engine/color_names.h"
#include "lang/engine/engine_strings.h"

#include "platform/win32/commdlg.h"

#include <mutex>
#include <string>

namespace lexmora {

const char* const kColorNameKeys[kColorNameCount] = {
    "LHCS_COLOR_NAME_BLACK",     "LHCS_COLOR_NAME_NAVY",        "LHCS_COLOR_NAME_GREEN",
    "LHCS_COLOR_NAME_GREENGRAY", "LHCS_COLOR_NAME_BROWN",       "LHCS_COLOR_NAME_VIOLET",
    "LHCS_COLOR_NAME_OLIVE",     "LHCS_COLOR_NAME_SILVER",      "LHCS_COLOR_NAME_GRAY",
    "LHCS_COLOR_NAME_BLUE",      "LHCS_COLOR_NAME_GREENYELLOW", "LHCS_COLOR_NAME_AQUA",
    "LHCS_COLOR_NAME_RED",       "LHCS_COLOR_NAME_FUCHS",       "LHCS_COLOR_NAME_YELLOW",
    "LHCS_COLOR_NAME_WHITE",     "LHCS_COLOR_NAME_AUTO",        "SLM_LINE_10",
    "LHCS_COLOR_NAME_FOLLOWTEXT"};

ColorNames::ColorNames(EngineStrings& strings) {
    for (int i = 0; i < kColorNameCount; ++i)
        names_[i] = strings.Text(kColorNameKeys[i]);
}

const char* ColorNames::Name(int index) const {
    return index >= 0 && index < kColorNameCount ? names_[index].c_str() : nullptr;
}

} // namespace lexmora

namespace dialog_texts {

void TranslateDialog(HWND dialog) {
    lexmora::translate_dialog(dialog);
}

const char* ColorName(int index) {
    // Loaded once, on first use: the names live as long as the process.
    static std::once_flag loaded;
    static const lexmora::ColorNames* names = nullptr;
    std::call_once(loaded, [] { names = new lexmora::ColorNames(lexmora::TheEngineStrings()); });
    return names->Name(index);
}

const char* NoShadeText() {
    return lexmora::engine_text("SLM_NO_SHADE");
}

const char* NoLineText() {
    return lexmora::engine_text("SLM_LINE_10");
}

void ShowHelp(HWND item, DWORD helpId) {
    static const std::u16string helpFile = lexmora::EngineFolder() + u"cx_verbaxa.hlp";
    WinHelpW(item, helpFile.c_str(), HELP_CONTEXTPOPUP, helpId);
}

} // namespace dialog_texts
