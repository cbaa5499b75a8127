// The Language Selection dialog and Glossan's copy of the dialog framework.
#include "lang/select/adapters.h"
#include "lang/select/dgnation.h"
#include "lang/select/glossan.h"
#include "lang/select/language_choice.h"
#include "lang/select/language_table.h"
#include "lang/select/tests/compiled_data.h"

#include "platform/win32/commdlg.h"
#include "platform/win32/registry.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
#define FRAMEWORK_SUITE(name) GlossanCopy##name
// Glossan's copy does not translate its dialogs.
const std::u16string kExpectedCaption = u"LM_TRANS_00";
const std::u16string kExpectedCancel = u"SLM_CANCEL";
} // namespace

#include "lang/engine/tests/framework_cases.h"

namespace fs = std::filesystem;

namespace {

// Windows language identifiers, kept in decimal here because the registry keys are named by the
// decimal number: French is stored under a key ending in 1036.
constexpr WORD kEnglish = 1033;
constexpr WORD kGerman = 1031;
constexpr WORD kFrench = 1036;

// Reads a stored value straight from the registry instead of through MainDictionaryPath, so a test
// sees exactly what the Store functions wrote. An absent key and an unreadable value each give
// their own marker, which keeps both apart from a value that is present but empty.
std::string RegistryText(WORD langId, const char16_t* name) {
    std::string number = std::to_string(langId);
    // Copying digit by digit through the iterators is enough, as ASCII digits have the same codes
    // in UTF-16.
    std::u16string path =
        u"Software\\Velmaris\\Dicts\\" + std::u16string(number.begin(), number.end());
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char16_t value[512] = {};
    // Offers the registry 1022 of the 1024 bytes. The last character stays zero, so text stored
    // without a terminator still ends inside the buffer; longer text makes the query fail and
    // comes back as "<missing>".
    DWORD type = 0, size = sizeof value - sizeof(char16_t);
    LONG status =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    // Closed before the status is looked at, so the key is released whether or not the value was
    // read.
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? ToCodePage(value, CP_ACP) : "<missing>";
}

using lexmora::testing::TempFolder;

// Returns the full path, so a call can stand directly where a path is wanted. The temporary stream
// is destroyed at the end of its statement, which flushes and closes the file before anyone opens
// it. Binary mode and a std::string let zero bytes through unchanged.
std::string WriteFile(const TempFolder& folder, const std::string& name, const std::string& bytes) {
    std::string full = folder.file(name);
    std::ofstream(full, std::ios::binary) << bytes;
    return full;
}

// The 128-byte head of a user dictionary as the engine writes it.
std::string UserDictionaryHead(const char kind[2], const char code[2]) {
    std::string head(128, '\0');
    // The literal is exactly 20 characters, so the replacement keeps the head at 128 bytes and the
    // offsets below stay right: the kind at 64 and 65, the language code at 68 and 69.
    head.replace(0, 20, "Lexmora user words  ");
    head[64] = kind[0];
    head[65] = kind[1];
    head[68] = code[0];
    head[69] = code[1];
    // With 64 zero bytes after the head the file is 192 bytes long, so a check that reads the
    // whole head does not run short.
    return head + std::string(64, '\0');
}

TEST(GlossanCopyPickerTables, ColourNamesAreFixedEnglish) {
    EXPECT_STREQ(DLGWINDOW::getColorName(0, nullptr, 0, nullptr), "Black");
    EXPECT_STREQ(DLGWINDOW::getColorName(8, nullptr, 0, nullptr), "Gray");
    EXPECT_STREQ(DLGWINDOW::getColorName(16, nullptr, 0, nullptr), "Auto");
    EXPECT_STREQ(DLGWINDOW::getColorName(17, nullptr, 0, nullptr), "No change");
    // Index 18 hands back the caller's own text from the last argument. Index 19 is past the end,
    // and the same text does not save it from nullptr.
    EXPECT_STREQ(DLGWINDOW::getColorName(18, nullptr, 0, "Mine"), "Mine");
    EXPECT_EQ(DLGWINDOW::getColorName(19, nullptr, 0, "Mine"), nullptr);
}

// The number after @ is the size of the arguments in bytes under 32-bit stdcall: two pointers make
// chooseLanguage@8, four make chooseLanguageExEx@16. Changing a parameter list changes the name
// that callers bind to.
TEST(LanguageEntries, TheEntriesAreBoundByDecoratedNamesAndTheFrameworkStaysInside) {
    HMODULE glossan = LoadLibraryW(u"Glossan.dll");
    ASSERT_NE(glossan, nullptr);
    for (const char* name : {"_chooseLanguage@8", "_chooseLanguageEx@12", "_chooseLanguageExEx@16",
                             "_getLangName@4", "_getLangCP@4", "_getLangInfo@12",
                             "_GetDialogHelp@12", "_getItemColors@16", "_drawTextInControl@20"})
        EXPECT_NE(GetProcAddress(glossan, name), nullptr) << name;
    // These are the C++ symbol names of DLGWINDOW::DoDialog() and of the static member
    // DLGWINDOW::wLogX. They must not be found, so that the framework copy inside the library
    // cannot be bound from outside by name.
    EXPECT_EQ(GetProcAddress(glossan, "_ZN9DLGWINDOW8DoDialogEv"), nullptr);
    EXPECT_EQ(GetProcAddress(glossan, "_ZN9DLGWINDOW5wLogXE"), nullptr);
    FreeLibrary(glossan);
}

// getLangInfo has two modes. An index from 0 to 52 walks the selectable languages and fills both
// outputs; -1 takes the language as input and returns the length of its main dictionary path.
// Other indexes, such as 53 or -2, give 0.
TEST(LanguageEntries, NamesCodePagesAndTheWalkOfSelectableLanguages) {
    EXPECT_STREQ(getLangName(kEnglish), "English (U.S.)");
    EXPECT_EQ(getLangName(0x7777), nullptr);
    EXPECT_EQ(getLangCP(1029), 1250u);
    EXPECT_EQ(getLangCP(0x7777), 0u);

    WORD lang = 0;
    const char* name = nullptr;
    EXPECT_EQ(getLangInfo(0, &lang, &name), 1);
    EXPECT_EQ(lang, 1024);
    EXPECT_STREQ(name, "No Proofing");
    // The set drops duplicates, so a size of 53 after 53 steps proves that no language came up
    // twice.
    std::set<WORD> seen;
    for (int i = 0; i < 53; ++i) {
        // An assertion rather than an expectation: after a failed call lang would still hold the
        // previous language, and the next lines would judge the wrong entry.
        ASSERT_EQ(getLangInfo(i, &lang, &name), 1) << i;
        EXPECT_TRUE(FindLanguage(lang)->flags & kLangOffered) << name;
        seen.insert(lang);
    }
    EXPECT_EQ(seen.size(), 53u);
    EXPECT_EQ(getLangInfo(52, &lang, &name), 1);
    EXPECT_STREQ(name, "Malaysian");
    EXPECT_EQ(getLangInfo(53, &lang, &name), 0);
    EXPECT_EQ(getLangInfo(58, &lang, &name), 0);
    EXPECT_EQ(getLangInfo(-2, &lang, &name), 0);

    TempFolder folder;
    std::string main = WriteFile(folder, "main.dic", "x");
    StoreMainDictionary(kFrench, main);
    // For index -1 the identifier must be set before the call, since it selects the language
    // instead of receiving it.
    lang = kFrench;
    EXPECT_EQ(getLangInfo(-1, &lang, &name), int(main.size()));
    EXPECT_STREQ(name, "French");
    StoreMainDictionary(kFrench, "");
    EXPECT_EQ(getLangInfo(-1, &lang, &name), 0);
}

// The results sort the files by problem: 0 is accepted, 14917 is a list for another language,
// 14912 is the wrong kind or too short, and 14919 is a missing file. Czech words pass for French,
// while Slovak words are refused for English.
TEST(LanguageEntries, UserDictionaryChecks) {
    TempFolder folder;
    // Initialising the table also writes the files, so they exist before the loop checks the first
    // one.
    struct Case {
        const char* name;
        std::string path;
        WORD langId;
        int expected;
    } cases[] = {
        {"U.S. words", WriteFile(folder, "us.dic", UserDictionaryHead("WS", "US")), kEnglish, 0},
        {"Czech words for French", WriteFile(folder, "cz.dic", UserDictionaryHead("WS", "CZ")),
         kFrench, 0},
        {"German words", WriteFile(folder, "gr.dic", UserDictionaryHead("WS", "GR")), kGerman, 0},
        {"another language", WriteFile(folder, "sk.dic", UserDictionaryHead("WS", "SK")), kEnglish,
         14917},
        {"wrong kind", WriteFile(folder, "wy.dic", UserDictionaryHead("WY", "US")), kEnglish,
         14912},
        {"short", WriteFile(folder, "short.dic", std::string(100, 'W')), kEnglish, 14912},
        {"missing", (folder.path() / "missing.dic").string(), kEnglish, 14919},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckLexmoraUserDictionary(c.path, c.langId), c.expected) << c.name;

    // A missing file is accepted here, while the Lexmora check answers 14919 for one. Browsing
    // relies on this kind of leniency when the user types the name of a list that does not exist
    // yet.
    EXPECT_EQ(CheckIspellUserDictionary((folder.path() / "new.dic").string()), 0) << "missing";
    // The explicit length of 4 is needed because the bytes contain zeros; built from the literal
    // alone, the string would end after its first byte.
    EXPECT_EQ(
        CheckIspellUserDictionary(WriteFile(folder, "ispell.dic", std::string("\x34\0\0\0", 4))),
        0);
    EXPECT_EQ(CheckIspellUserDictionary(WriteFile(folder, "other.dic", "word\n")), 14912);
    EXPECT_EQ(CheckIspellUserDictionary(folder.path().string()), 14912) << "a folder";
    EXPECT_EQ(CheckIspellUserDictionary(std::string(1000, 'n')), 0)
        << "a long name that is not there";
}

// Takes a user dictionary made by the engine itself rather than by UserDictionaryHead, so the
// checks are also held against the real format.
TEST(LanguageEntries, AUserDictionaryTheEngineMadeIsTakenForItsLanguageOnly) {
    TempFolder folder;
    std::string user = folder.file("words.dic");
    // Both paths have to be stored before SpellingWorks is called, because that call starts the
    // engine, which then creates the missing user file.
    StoreMainDictionary(kEnglish, glossan_testing::CompileDictionary(folder, "spl___us.dat"));
    StoreUserDictionary(kEnglish, user);
    ASSERT_TRUE(SpellingWorks(kEnglish));
    ASSERT_TRUE(fs::exists(user)) << "the engine made it";
    EXPECT_EQ(CheckLexmoraUserDictionary(user, kEnglish), 0);
    EXPECT_EQ(CheckLexmoraUserDictionary(user, 1051), 14917);
    // Sixty bytes are fewer than the 128-byte head, so the file is refused as the wrong kind, not
    // as the wrong language.
    std::string cut = WriteFile(folder, "cut.dic", std::string(60, 'x'));
    EXPECT_EQ(CheckLexmoraUserDictionary(cut, kEnglish), 14912);
    EXPECT_EQ(CheckIspellUserDictionary(user), 14912) << "not an ISpell list";
}

TEST(LanguageEntries, StoringAChoiceMakesTheLanguageProbedAgain) {
    TempFolder folder;
    LANGENTRY* row = FindLanguage(kFrench);
    // The flags are set by hand as if French had already been probed. Storing a path has to clear
    // all three, or the old result would go on being used for the new dictionary.
    row->flags |= kLangProbed | kLangIspellWorks | kLangLexmoraStored;
    StoreMainDictionary(kFrench, "/dicts/fr.dic");
    EXPECT_EQ(RegistryText(kFrench, u"MainDict"), "/dicts/fr.dic");
    EXPECT_EQ(row->flags & (kLangProbed | kLangIspellWorks | kLangLexmoraStored), 0);
    EXPECT_EQ(MainDictionaryPath(kFrench), "/dicts/fr.dic");

    row->flags |= kLangProbed | kLangLexmoraStored;
    // The row takes over this adapter. The test keeps no pointer of its own and expects the next
    // store to leave the row's pointer null, so that no adapter for the old paths remains.
    row->lexmoraSpell = new C_ISPELL(1024);
    StoreUserDictionary(kFrench, "/home/user/fr.dic");
    EXPECT_EQ(row->lexmoraSpell, nullptr) << "the stored adapter is dropped";
    EXPECT_EQ(row->flags & (kLangProbed | kLangIspellWorks | kLangLexmoraStored), 0);
    EXPECT_EQ(RegistryText(kFrench, u"UserDict"), "/home/user/fr.dic");
    EXPECT_EQ(row->flags & kLangOffered, kLangOffered) << "the table's own bits stay";
}

// Answers the dialog from its hook and records the message boxes.
struct DialogRun {
    // Empties the shared list first, because it still holds the boxes of earlier runs. The box
    // hook captures nothing and so records through the static Boxes(); it answers IDOK at once, so
    // a message box cannot hold up the test.
    DialogRun(std::function<void(HWND)> act) : hook(std::move(act)) {
        Boxes().clear();
        oldBox = PlatformSetMessageBoxHook([](HWND, LPCWSTR text, LPCWSTR caption, UINT) {
            Boxes().push_back(ToCodePage(caption, CP_ACP) + ": " + ToCodePage(text, CP_ACP));
            return IDOK;
        });
    }
    // Puts back the hook that was in place before, so later tests do not go on recording into this
    // list.
    ~DialogRun() { PlatformSetMessageBoxHook(oldBox); }
    static std::vector<std::string>& Boxes() {
        static std::vector<std::string> boxes;
        return boxes;
    }
    DialogHook hook;
    PLATFORM_MESSAGEBOX_HOOK oldBox;
};

// CB_GETLBTEXT takes no buffer size, so an entry must fit in 255 characters and a terminator. For
// an invalid index nothing is copied and the zeroed buffer yields an empty string.
std::u16string ItemText(HWND list, int index) {
    WCHAR text[256] = {};
    SendMessageW(list, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// Selects a language as a user would. CB_SETCURSEL changes the selection without notifying the
// parent, so CBN_SELCHANGE is sent by hand; without it the dialog would keep showing the previous
// language. A failed assertion leaves only this helper, not the calling test.
void Choose(HWND dialog, const char16_t* language) {
    HWND list = GetDlgItem(dialog, kLanguageList);
    LRESULT at =
        SendMessageW(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(language));
    ASSERT_GE(at, 0);
    SendMessageW(list, CB_SETCURSEL, WPARAM(at), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kLanguageList, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

TEST(LanguageDialog, SetUpChoiceOptionsAndOk) {
    if (!std::filesystem::exists("/usr/share/hunspell/en_US.dic")) GTEST_SKIP();
    // Stored values outlast the test that wrote them, so French is cleared here to make the dialog
    // open with no spelling.
    StoreMainDictionary(kFrench, "");
    StoreUserDictionary(kFrench, "");
    // The lambda is merely stored at this point. It acts once chooseLanguageExEx opens the dialog
    // further down, and it has to end the dialog itself.
    DialogRun run([](HWND dialog) {
        HWND list = GetDlgItem(dialog, kLanguageList);
        EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 53);
        // "No Proofing" stays on top although the alphabet would put it after Afrikaans, so the
        // expected order is one fixed entry and then a sorted list.
        EXPECT_EQ(ItemText(list, 0), u"No Proofing");
        EXPECT_EQ(ItemText(list, 1), u"Afrikaans") << "the rest sorted";
        EXPECT_EQ(ItemText(list, int(SendMessageW(list, CB_GETCURSEL, 0, 0))), u"French");
        EXPECT_EQ(WindowText(GetDlgItem(dialog, kExplanation)), u"Pick one.");
        EXPECT_EQ(IsDlgButtonChecked(dialog, kSelectedText), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(dialog, kNoSpelling), UINT(BST_CHECKED)) << "French has none";
        Choose(dialog, u"English (U.S.)");
        EXPECT_EQ(WindowText(GetDlgItem(dialog, kMainPath)), u"/usr/share/hunspell/en_US.dic");
        EXPECT_EQ(IsDlgButtonChecked(dialog, kNoSpelling), UINT(BST_UNCHECKED));
        SendDlgItemMessageW(dialog, kWholeDocument, BM_CLICK, 0, 0);
        SendDlgItemMessageW(dialog, kAddToTemplate, BM_CLICK, 0, 0);
        // The two range buttons exclude each other: the click on kWholeDocument must have cleared
        // kSelectedText, which was checked at the start.
        EXPECT_EQ(IsDlgButtonChecked(dialog, kSelectedText), UINT(BST_UNCHECKED));
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    WORD lang = kFrench;
    DWORD options = 0;
    // The text passed here is what the hook finds in kExplanation, and the options start at 0, so
    // both bits checked afterwards come from the two clicks.
    EXPECT_EQ(chooseLanguageExEx(nullptr, &lang, "Pick one.", &options), 1);
    EXPECT_EQ(lang, kEnglish);
    EXPECT_EQ(options, kOptionAddToTemplate | kOptionWholeDocument);
    EXPECT_TRUE(DialogRun::Boxes().empty());
}

// OK must not close the dialog while the chosen language's dictionary fails to load. It shows one
// message box and stays open, so the hook has to leave through Cancel, and the caller gets 0 with
// its language unchanged.
TEST(LanguageDialog, OkIsRefusedWhileTheMainDictionaryCannotBeOpened) {
    StoreMainDictionary(kGerman, "/nonexistent/spl___gr.dat");
    DialogRun run([](HWND dialog) {
        EXPECT_EQ(WindowText(GetDlgItem(dialog, kExplanation)),
                  u"\nSpelling dictionaries are not available for all languages. ");
        EXPECT_EQ(GetDlgItem(dialog, kAddToTemplate), nullptr) << "the plain template";
        // SendMessageW returns after the message has been handled, so the box is already recorded
        // when the next lines look.
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(DialogRun::Boxes(),
                  std::vector<std::string>{"Spell error: German spelling initialization failed."});
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    WORD lang = kGerman;
    EXPECT_EQ(chooseLanguage(nullptr, &lang), 0);
    EXPECT_EQ(lang, kGerman);
}

TEST(LanguageDialog, WithoutALanguageNothingIsSelectedAndOkKeepsItSo) {
    DialogRun run([](HWND dialog) {
        // 0xFFFF matches no entry, so the list has no selection and there is no language to browse
        // a dictionary for. OK still succeeds and hands the same 0xFFFF back.
        EXPECT_EQ(SendDlgItemMessageW(dialog, kLanguageList, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kMainBrowse)));
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    WORD lang = 0xFFFF;
    EXPECT_NE(chooseLanguageExEx(nullptr, &lang, nullptr, nullptr), 0);
    EXPECT_EQ(lang, 0xFFFF);
    EXPECT_TRUE(DialogRun::Boxes().empty());
}

TEST(LanguageDialog, StoredValuesOfAnotherTypeCountAsUnset) {
    // Storing even an empty path makes sure the key for 1036 exists; RegOpenKeyExW opens keys but
    // does not create them.
    StoreMainDictionary(kFrench, "");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Velmaris\\Dicts\\1036", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    DWORD number = 7;
    RegSetValueExW(key, u"MainDict", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4);
    // Three bytes cannot be a whole number of UTF-16 characters, so a reader that ignored the
    // value's type would take in half a character.
    RegSetValueExW(key, u"UserDict", 0, REG_BINARY, reinterpret_cast<BYTE*>(&number), 3);
    RegCloseKey(key);
    // Asked while the wrong types are in place, so the dialog and MainDictionaryPath must agree on
    // the same default.
    std::string main = MainDictionaryPath(kFrench);
    DialogRun run([&](HWND dialog) {
        EXPECT_EQ(WindowText(GetDlgItem(dialog, kMainPath)), FromCodePage(main.c_str(), CP_ACP))
            << "the default, as if nothing were stored";
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    WORD lang = kFrench;
    EXPECT_EQ(chooseLanguage(nullptr, &lang), 0);
}

TEST(LanguageDialog, NoSpellingClearsTheLanguagesDictionaries) {
    TempFolder folder;
    std::string main = WriteFile(folder, "fr.dic", "x");
    StoreMainDictionary(kFrench, main);
    DialogRun run([&](HWND dialog) {
        EXPECT_EQ(WindowText(GetDlgItem(dialog, kMainPath)), FromCodePage(main.c_str(), CP_ACP));
        SendDlgItemMessageW(dialog, kNoSpelling, BM_CLICK, 0, 0);
        // The click takes effect at once, before OK. That is why the Cancel button now reads
        // "Close": there is nothing left for it to undo.
        EXPECT_EQ(WindowText(GetDlgItem(dialog, kMainPath)), u"");
        EXPECT_EQ(WindowText(GetDlgItem(dialog, IDCANCEL)), u"Close");
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    WORD lang = kFrench;
    EXPECT_EQ(chooseLanguageEx(nullptr, &lang, nullptr), 1);
    // Empty text, not "<missing>": the values remain in the registry and record that no dictionary
    // is wanted.
    EXPECT_EQ(RegistryText(kFrench, u"MainDict"), "");
    EXPECT_EQ(RegistryText(kFrench, u"UserDict"), "");
}

// Answers the browse dialogs with a file and records what they were asked.
struct BrowseAnswer {
    // Stands in for the file dialog while it lives. The answer and the record are static, so two
    // of these must not overlap: the second would replace the first one's answer. An empty file
    // name acts as a cancelled dialog.
    explicit BrowseAnswer(std::string file) {
        Answer() = std::move(file);
        Asked().clear();
        old = PlatformSetCommonDialogHook([](PLATFORM_COMMDLG* d) -> BOOL {
            std::string filters;
            // Each filter's text is added with a semicolon in the order offered, so comparing one
            // string checks the order as well as the contents.
            for (const PLATFORM_FILE_FILTER& f : d->filters)
                filters += ToCodePage(f.text.c_str(), CP_ACP) + ";";
            Asked().push_back(ToCodePage(d->title.c_str(), CP_ACP) + " " + filters);
            if (Answer().empty()) return FALSE;
            d->files = {FromCodePage(Answer().c_str(), CP_ACP)};
            return TRUE;
        });
    }
    ~BrowseAnswer() { PlatformSetCommonDialogHook(old); }
    static std::string& Answer() {
        static std::string answer;
        return answer;
    }
    static std::vector<std::string>& Asked() {
        static std::vector<std::string> asked;
        return asked;
    }
    PLATFORM_COMMDLG_HOOK old;
};

// Each browse sits in its own block, so its hook is removed and its record cleared before the next
// one. The later steps depend on the earlier ones, as every accepted file becomes the current
// path.
TEST(LanguageDialog, BrowsingForTheDictionaries) {
    TempFolder folder;
    std::string main = WriteFile(folder, "en.hash", "x");
    std::string user = (folder.path() / "mine").string();
    // With no main dictionary stored, the Verbaxa filter is expected first. Once en.hash has been
    // chosen, the second browse must offer the ISpell filter first.
    StoreMainDictionary(kEnglish, "");
    DialogRun run([&](HWND dialog) {
        {
            BrowseAnswer answer(main);
            SendDlgItemMessageW(dialog, kMainBrowse, BM_CLICK, 0, 0);
            EXPECT_EQ(
                BrowseAnswer::Asked(),
                std::vector<std::string>{"Main Spelling Dictionary: Verbaxa *.dat;ISpell *.hash;"});
        }
        EXPECT_EQ(WindowText(GetDlgItem(dialog, kMainPath)), FromCodePage(main.c_str(), CP_ACP));
        EXPECT_EQ(IsDlgButtonChecked(dialog, kNoSpelling), UINT(BST_UNCHECKED));
        EXPECT_EQ(WindowText(GetDlgItem(dialog, IDCANCEL)), u"Close");
        {
            BrowseAnswer answer(main);
            SendDlgItemMessageW(dialog, kMainBrowse, BM_CLICK, 0, 0);
            EXPECT_EQ(
                BrowseAnswer::Asked(),
                std::vector<std::string>{"Main Spelling Dictionary: ISpell *.hash;Verbaxa *.dat;"})
                << "the ISpell filter first for an ISpell dictionary";
        }
        {
            // The name has no extension and no such file exists, so it is completed to "mine.dic"
            // and accepted as a new list.
            BrowseAnswer answer(user);
            SendDlgItemMessageW(dialog, kUserBrowse, BM_CLICK, 0, 0);
        }
        EXPECT_EQ(WindowText(GetDlgItem(dialog, kUserPath)),
                  FromCodePage((user + ".dic").c_str(), CP_ACP))
            << "a new name gets its extension";
        {
            // The file exists but holds plain text, so both dictionary checks refuse it and the
            // earlier path has to remain.
            BrowseAnswer answer(WriteFile(folder, "foreign.dic", "not a dictionary"));
            SendDlgItemMessageW(dialog, kUserBrowse, BM_CLICK, 0, 0);
        }
        EXPECT_EQ(WindowText(GetDlgItem(dialog, kUserPath)),
                  FromCodePage((user + ".dic").c_str(), CP_ACP))
            << "a file of neither kind is not taken";
        {
            // Only "dic" is added after the final dot, giving "mine-dot.dic" and not two dots in a
            // row.
            BrowseAnswer answer(user + "-dot.");
            SendDlgItemMessageW(dialog, kUserBrowse, BM_CLICK, 0, 0);
        }
        EXPECT_EQ(WindowText(GetDlgItem(dialog, kUserPath)),
                  FromCodePage((user + "-dot.dic").c_str(), CP_ACP))
            << "a name ending in a dot gets the rest";
        // Cancelling does not take the browsed files back. They were stored as they were chosen,
        // which the registry checks after the call confirm.
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    WORD lang = kEnglish;
    chooseLanguage(nullptr, &lang);
    EXPECT_EQ(RegistryText(kEnglish, u"MainDict"), main);
    EXPECT_EQ(RegistryText(kEnglish, u"UserDict"), user + "-dot.dic");
}

TEST(LanguageDialog, TheListShowsLanguagesWithoutSpellingInGrey) {
    TempFolder folder;
    StoreMainDictionary(kFrench, WriteFile(folder, "fr.dic", "x"));
    StoreMainDictionary(kGerman, "");
    // A real visible window is needed because the test reads back the pixels that were drawn.
    HWND canvas = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 60, nullptr,
                                  nullptr, nullptr, nullptr);
    HDC dc = GetDC(canvas);
    // Reads one pixel of the canvas without its top byte, which carries no colour. A point outside
    // the image gives 0xDEAD, so a failed read shows up as a mismatch instead of reading past the
    // buffer.
    auto pixel = [&](int x, int y) {
        int w = 0, h = 0;
        DWORD* pixels = nullptr;
        if (!GetWindowImagePixels(canvas, &w, &h, &pixels) || x >= w || y >= h)
            return DWORD(0xDEAD);
        return pixels[y * w + x] & 0xFFFFFF;
    };
    // The dialog is built but not run; the test calls its DlgProc directly with a hand-made draw
    // request.
    DGNATION dialog(kLanguageDialog, nullptr, kFrench, nullptr);
    struct Case {
        const char* name;
        WORD langId;
        UINT state;
        // Selection wins over the grey: German without a dictionary is drawn on the button face
        // colour, but on the highlight colour when selected.
        int background;
    } cases[] = {{"with a dictionary", kFrench, 0, COLOR_WINDOW},
                 {"without", kGerman, 0, COLOR_BTNFACE},
                 {"selected", kGerman, ODS_SELECTED, COLOR_HIGHLIGHT}};
    for (const Case& c : cases) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_COMBOBOX;
        item.CtlID = kLanguageList;
        item.itemID = 0;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = c.state;
        item.hwndItem = nullptr;
        item.hDC = dc;
        item.rcItem = RECT{0, 0, 200, 20};
        // The language travels in itemData. The item index is 0 in all three cases and there is no
        // list window to ask, so the drawing can tell the languages apart only by this value.
        item.itemData = c.langId;
        EXPECT_EQ(dialog.DlgProc(WM_DRAWITEM, kLanguageList, reinterpret_cast<LPARAM>(&item)),
                  TRUE);
        // The point lies ten pixels from the right end of a 200-pixel item, away from where a
        // short name is drawn, so it shows the background.
        EXPECT_EQ(pixel(190, 10), AsPixel(GetSysColor(c.background))) << c.name;
    }
    ReleaseDC(canvas, dc);
    DestroyWindow(canvas);
}

} // namespace
