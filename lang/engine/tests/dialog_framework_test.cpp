// The engine's copy of the dialog framework: the cases every copy passes, and what is the
// engine's own (texts from its string set, the exports).
#include "lang/engine/color_names.h"
#include "lang/engine/engine_strings.h"

#include <string>

namespace {
// The shared cases included below build their suite names with this macro, so it and the two texts
// have to exist before that include.
#define FRAMEWORK_SUITE(name) name
const std::u16string kExpectedCaption = u"Translation Dictionary";
const std::u16string kExpectedCancel = u"Cancel";
} // namespace

#include "lang/engine/tests/framework_cases.h"

namespace {

TEST(PickerTables, ColourNamesFromTheEnginesSet) {
    char buffer[64];
    EXPECT_STREQ(DLGWINDOW::getColorName(0, buffer, 64, "text colour"), "Black");
    EXPECT_STREQ(buffer, "Black");
    // A null buffer of size 0 is accepted; the name then comes back through the result alone.
    EXPECT_STREQ(DLGWINDOW::getColorName(12, nullptr, 0, nullptr), "Red");
    EXPECT_STREQ(DLGWINDOW::getColorName(16, nullptr, 0, nullptr), "Auto");
    EXPECT_STREQ(DLGWINDOW::getColorName(17, nullptr, 0, nullptr), "No change");
    // Row 18 takes its name from the title argument, while row 0 above leaves "text colour"
    // unused.
    EXPECT_STREQ(DLGWINDOW::getColorName(18, buffer, 64, "Like the text"), "Like the text");
    EXPECT_STREQ(buffer, "Like the text");
    std::strcpy(buffer, "stale");
    // Past the last row the result is null and the buffer is emptied, so the stale name cannot be
    // shown by mistake.
    EXPECT_EQ(DLGWINDOW::getColorName(19, buffer, 64, "x"), nullptr);
    EXPECT_STREQ(buffer, "") << "emptied";
    EXPECT_EQ(DLGWINDOW::getColorName(-1, nullptr, 0, "x"), nullptr);
}

TEST(PickerTables, WithoutTheStringSetLibraryTheNamesAreTheirKeys) {
    // Nothing can be loaded from here, so each name falls back to its key; row 19 still answers
    // null.
    lexmora::EngineStrings missing(u"/nonexistent/", u"NoSuchStringSet.dll");
    lexmora::ColorNames names(missing);
    EXPECT_STREQ(names.Name(0), "LHCS_COLOR_NAME_BLACK");
    EXPECT_STREQ(names.Name(17), "SLM_LINE_10");
    EXPECT_STREQ(names.Name(18), "LHCS_COLOR_NAME_FOLLOWTEXT");
    EXPECT_EQ(names.Name(19), nullptr);
}

TEST(EngineExports, TheFrameworkIsExportedByNameAndItsStubsByAlias) {
    HMODULE engine = LoadLibraryW(u"Lexmora.dll");
    ASSERT_NE(engine, nullptr);
    for (const char* name :
         {"_DlgReg@4", "_RegActive@8", "_ZN9DLGWINDOW8DoDialogEv", "_ZN9DLGWINDOW5wLogXE",
          "_ZN9DLGWINDOW13SharedDlgProcEP6HWND__jml", "_ZNK9DLGWINDOW9getWindowEv", "_Z9ind2Shadei",
          "_ZN17CActiveDialogInfo9SetWindowEP6HWND__"})
        EXPECT_NE(GetProcAddress(engine, name), nullptr) << name;
    // An ordinal travels as a pointer holding just the number, so 119 must lead to the same
    // address as the name.
    EXPECT_EQ(GetProcAddress(engine, "_DlgReg@4"),
              GetProcAddress(engine, reinterpret_cast<LPCSTR>(uintptr_t(119))));
    EXPECT_EQ(GetProcAddress(engine, "_RegActive@8"),
              GetProcAddress(engine, reinterpret_cast<LPCSTR>(uintptr_t(121))));
    FreeLibrary(engine);
}

} // namespace
