// The translation viewer as callers open it: fn_lg_translate by name and by ordinal, the
// messages for missing dictionaries, a search shown, a translation clicked and answered,
// the not-found mode, scrolling and the settings written back.
#include "lang/engine/lexicon_doc.h"
#include "lang/engine/tests/lexicon_fixtures.h"

#include "platform/win32/ctl_bars.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"
#include "platform/win32/user.h"

#include <cstdlib>
#include <functional>

namespace lexmora::testing {
namespace {

// Holds what the running test does inside the open viewer. The dialog hook set in SetUp captures
// nothing, so it reaches the test's closure through this static; while it is empty the hook leaves
// the dialog alone.
std::function<void(HWND)>& ViewerAction() {
    static std::function<void(HWND)> action;
    return action;
}

// Collects message boxes as "caption: text" in the order shown. Tests compare the whole vector, so
// an extra box fails them just as a wrong one does.
std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
}

// Keeps ASCII and turns a UTF-16 unit from 128 up into a single '?', so other letters are lost in
// the comparison. A null text gives an empty string.
std::string Utf8(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text < 128 ? *text : '?');
    return out;
}

// Runs the viewer without a user: a test stores an action, calls fn_lg_translate, and the hook
// hands the dialog to the action. The action ends the dialog with IDOK or IDCANCEL, and the call's
// answer, 0 or 1, tells which it was.
class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        Messages().clear();
        // The emptiness test matters because calling an empty std::function throws.
        oldDialog = PlatformSetDialogHook([](HWND dialog) {
            if (ViewerAction()) ViewerAction()(dialog);
        });
        // Answers IDOK at once, as if the box had been closed, so the failure paths run through
        // unattended.
        oldBox = PlatformSetMessageBoxHook([](HWND, LPCWSTR text, LPCWSTR caption, UINT) {
            Messages().push_back(Utf8(caption) + ": " + Utf8(text));
            return IDOK;
        });
        // One viewer per process: every test starts from its defaults.
        TheLexiconDoc().history.clear();
        TheLexiconDoc().settings = LexiconSettings{};
        // The direction in use is kept in search, apart from the settings, so it needs its own
        // reset.
        TheLexiconDoc().search.direction = kFromCzech;
    }
    void TearDown() override {
        // Runs before the hooks are put back, so a box shown during shutdown would still be
        // recorded. The folder member outlives this call too.
        ShutdownLexiconDoc();
        // Actions may capture a test's locals by reference; dropping the closure here keeps it
        // from outliving them.
        ViewerAction() = nullptr;
        PlatformSetDialogHook(oldDialog);
        PlatformSetMessageBoxHook(oldBox);
    }
    // Makes the engine find the fixture's dictionaries: it writes them to the temporary folder and
    // stores that path as DataDir. A test that needs the folder to be missing simply doesn't call
    // it first. The ASSERT leaves this helper, not the test that called it.
    void Install() {
        WriteEnglishPair(folder);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                  u"Software\\Velmaris\\Rozedari\\5.0\\ProgramName", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        std::u16string dataDir = folder.path().u16string();
        // A REG_SZ size is in bytes and includes the terminating zero: a path of 10 characters is
        // stored as 22 bytes.
        RegSetValueExW(key, u"DataDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dataDir.c_str()),
                       DWORD((dataDir.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }
    static std::u16string Text(HWND dialog, int id) {
        // Zero-filled, so a control without text reads as an empty string; a text longer than 255
        // characters is cut.
        WCHAR text[256] = {};
        GetDlgItemTextW(dialog, id, text, 256);
        return text;
    }
    // Clicks the view on the first word of a text.
    static void ClickWord(HWND dialog, const std::string& word) {
        // Compares the whole piece, punctuation included, which is why callers pass "castle," and
        // not "castle". The first match is clicked, and a word that isn't laid out fails the test.
        for (const ViewPiece& piece : TheLexiconDoc().Layout().pieces)
            if (piece.text == word) {
                // A piece's y is the line its letters stand on, so the point goes up as well as
                // right to land inside the word: a piece at (40, 29) is clicked at (42, 26).
                SendMessageW(GetDlgItem(dialog, kLexView), WM_LBUTTONDOWN, MK_LBUTTON,
                             MAKELPARAM(piece.x + 2, piece.y - 3));
                return;
            }
        ADD_FAILURE() << "no word " << word;
    }

    TempFolder folder;
    PLATFORM_DIALOG_HOOK oldDialog = nullptr;
    PLATFORM_MESSAGEBOX_HOOK oldBox = nullptr;
};

// The other tests pass flag 2 to open the viewer. Without that bit the call answers 2, whichever
// way the function was reached, and neither a dialog nor a message appears.
TEST_F(Viewer, WithoutTheFlagNothingRuns) {
    int shown = 0;
    ViewerAction() = [&](HWND) { ++shown; };
    EXPECT_EQ(fn_lg_translate(nullptr, "hrad", nullptr, nullptr, 0), 2);
    // Other bits don't stand in for the missing one: 0x10001 & 2 is 0.
    EXPECT_EQ(fn_lg_translate(nullptr, "hrad", nullptr, nullptr, 0x10000 | 0x1), 2);
    HMODULE engine = LoadLibraryW(u"Lexmora.dll");
    ASSERT_NE(engine, nullptr);
    using Translate = int(WINAPI*)(HWND, const char*, char**, const char*, DWORD);
    auto byName = reinterpret_cast<Translate>(GetProcAddress(engine, "fn_lg_translate"));
    // GetProcAddress takes an ordinal in place of a name when the pointer's value fits in the low
    // word, hence the cast of 200. Name and ordinal must give the same address.
    auto byOrdinal = reinterpret_cast<Translate>(
        GetProcAddress(engine, reinterpret_cast<LPCSTR>(uintptr_t(200))));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName, byOrdinal);
    EXPECT_EQ(byOrdinal(nullptr, "hrad", nullptr, nullptr, 0), 2);
    EXPECT_NE(GetProcAddress(engine, "lg_InfoWndProc"), nullptr);
    FreeLibrary(engine);
    // Checked after the three calls, so it covers the direct ones and the one through the ordinal.
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(Messages().empty());
}

// Both failures answer 1, the same value as a cancelled dialog, so the message is what tells them
// apart.
TEST_F(Viewer, AMissingFolderOrFileIsToldAndAnswersOne) {
    EXPECT_EQ(fn_lg_translate(nullptr, "hrad", nullptr, nullptr, 2), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Translation Dictionary: The dictionary folder could not be found. "
                              "Install the dictionaries and try again."});
    Install();
    // Takes away just the English thesaurus. The word is searched from Czech, yet opening fails,
    // because a pair needs the files of both its directions.
    std::filesystem::remove(folder.file("ths___us.dat"));
    // The first message has to go, as the next comparison expects exactly one.
    Messages().clear();
    EXPECT_EQ(fn_lg_translate(nullptr, "hrad", nullptr, nullptr, 2), 1);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Translation Dictionary: The dictionary file " +
                                       folder.file("ths___us.dat") + " is missing or damaged."});
}

// Follows a search from the inflected "hradu" to the answer: the word field keeps the form as
// typed, while the headword list is filled from its lemma "hrad".
TEST_F(Viewer, AnInflectedWordIsShownAndTheClickedTranslationAnswered) {
    Install();
    ViewerAction() = [](HWND dialog) {
        EXPECT_EQ(Text(dialog, kLexWord), u"hradu");
        EXPECT_EQ(Text(dialog, IDOK), u"Use");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        HWND headwords = GetDlgItem(dialog, kLexHeadwords);
        EXPECT_EQ(SendMessageW(headwords, CB_GETCOUNT, 0, 0), 3) << "hrad, hrad stary, hrad-pan";
        // Sent straight to the dialog, the command gets past the disabled button, so this checks
        // that the handler itself refuses OK while nothing is chosen.
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindow(dialog)) << "OK without a chosen translation does nothing";
        // The piece carries its comma, but the answer checked below is "castle": the clicked
        // group's text comes back trimmed.
        ClickWord(dialog, "castle,");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
    char buffer[260] = "untouched";
    // The call takes a pointer to the caller's pointer and writes the text into the buffer behind
    // it, so the buffer is what gets compared.
    char* result = buffer;
    EXPECT_EQ(fn_lg_translate(nullptr, "hradu", &result, "Use", 2), 0);
    EXPECT_STREQ(buffer, "castle");
    // The history records the word as searched, not the lemma that was found.
    EXPECT_EQ(TheLexiconDoc().history, std::vector<std::string>{"hradu"});
}

// A translation is chosen before cancelling, so this shows that the click alone doesn't write to
// the caller's buffer; that waits for OK.
TEST_F(Viewer, CancelAnswersOneAndLeavesTheBuffer) {
    Install();
    ViewerAction() = [](HWND dialog) {
        ClickWord(dialog, "castle,");
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    char buffer[260] = "untouched";
    char* result = buffer;
    EXPECT_EQ(fn_lg_translate(nullptr, "hrad", &result, nullptr, 2), 1);
    EXPECT_STREQ(buffer, "untouched");
}

// Starts from a word one letter away from "zena" and leaves the not-found mode through the Search
// button, within the same dialog.
TEST_F(Viewer, AnUnknownWordOffersSuggestionsAndSearchesAgain) {
    Install();
    ViewerAction() = [](HWND dialog) {
        EXPECT_TRUE(TheLexiconDoc().NotFoundMode());
        // The offers and the entry view take turns: one is hidden while the other shows.
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, kLexOffers)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, kLexView)));
        HWND offers = GetDlgItem(dialog, kLexOffers);
        ASSERT_EQ(SendMessageW(offers, CB_GETCOUNT, 0, 0), 1);
        // The list holds one suggestion, while the edit field still shows the unknown word.
        // Writing over that field and pressing Search starts the new search.
        EXPECT_EQ(Text(dialog, kLexOffers), u"zenx");
        SetWindowTextW(offers, u"zena");
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kLexSearch, BN_CLICKED), 0);
        EXPECT_FALSE(TheLexiconDoc().NotFoundMode());
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, kLexView)));
        EXPECT_EQ(SendDlgItemMessageW(dialog, kLexSynonyms, LB_GETCOUNT, 0, 0), 2)
            << "zena and hrad";
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    // The second search succeeded, but the dialog was cancelled, and that decides the answer.
    EXPECT_EQ(fn_lg_translate(nullptr, "zenx", nullptr, nullptr, 2), 1);
}

// The offset is the y at which the entry starts. It begins at kViewTop and falls as the view
// scrolls down, so its range is kViewTop minus the layout's height up to kViewTop.
TEST_F(Viewer, ScrollingStaysWithinTheEntry) {
    Install();
    ViewerAction() = [](HWND dialog) {
        HWND view = GetDlgItem(dialog, kLexView);
        // Delivers a pending paint at once, so the view has been drawn before it is asked to
        // scroll.
        UpdateWindow(view);
        SendMessageW(view, WM_VSCROLL, SB_LINEUP, 0);
        EXPECT_EQ(TheLexiconDoc().ScrollOffset(), kViewTop) << "never above the top";
        // Twenty pages are meant to overshoot the short entry. The checks after the loop are
        // bounds, so they also hold if the entry fits the view and doesn't move.
        for (int i = 0; i < 20; ++i)
            SendMessageW(view, WM_VSCROLL, SB_PAGEDOWN, 0);
        int bottom = TheLexiconDoc().ScrollOffset();
        EXPECT_LE(bottom, kViewTop);
        EXPECT_GE(bottom, kViewTop - TheLexiconDoc().Layout().height) << "never past the end";
        SendMessageW(view, WM_VSCROLL, SB_TOP, 0);
        EXPECT_EQ(TheLexiconDoc().ScrollOffset(), kViewTop);
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    fn_lg_translate(nullptr, "hrad", nullptr, nullptr, 2);
}

TEST_F(Viewer, TheDirectionIsWrittenBackWhenTheViewerCloses) {
    Install();
    HKEY key = nullptr;
    // The user's Settings key is created first, so there is a place to write to. With no stored
    // value Load gives kFromCzech, so the kToCzech read at the end must have been written.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Velmaris\\Rozedari\\5.0\\Settings", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ViewerAction() = [](HWND dialog) {
        SendMessageW(dialog, WM_COMMAND, kLexDirection, 0);
        EXPECT_EQ(TheLexiconDoc().search.direction, kToCzech);
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    fn_lg_translate(nullptr, "castle", nullptr, nullptr, 2);
    // Shut down here because the stored value is read next; TearDown then calls it a second time,
    // so a repeated call has to be harmless.
    ShutdownLexiconDoc();
    EXPECT_EQ(LexiconSettings::Load().direction, kToCzech);
}

// The lines of the last popup menu, with " *" after a checked one. It is static because the menu
// hook captures nothing.
std::vector<std::string>& MenuItems() {
    static std::vector<std::string> items;
    return items;
}

TEST_F(Viewer, ThePairMenuOffersTheInstalledPairsAndSwitches) {
    Install();
    // Stands in for the user's choice: it records the menu as it was when it opened and returns a
    // command id as if that line had been picked.
    PLATFORM_POPUPMENU_HOOK old = PlatformSetPopupMenuHook([](HMENU menu, UINT, int, int, HWND) {
        MenuItems().clear();
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            WCHAR text[64] = {};
            // Texts are read by position but the check mark by command id, so the id is looked up
            // in between.
            GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
            UINT id = GetMenuItemID(menu, i);
            bool checked = GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED;
            MenuItems().push_back(Utf8(text) + (checked ? " *" : ""));
        }
        return UINT(kLexPairEnglishToCzech);
    });
    ViewerAction() = [](HWND dialog) {
        MenuItems().clear();
        SendMessageW(dialog, WM_COMMAND, kLexFlagForeign, 0);
        // The hook didn't refill the list, so no popup was opened while both maps lack a pair.
        EXPECT_TRUE(MenuItems().empty()) << "no pair installed: the menu shows nothing";
        // A map has one character for a pair, and English is at index 3: the '2' there makes the
        // pair available in that map's direction.
        TheLexiconDoc().settings.toMap = "000200";
        TheLexiconDoc().settings.fromMap = "000200";
        SendMessageW(dialog, WM_COMMAND, kLexFlagForeign, 0);
        // The mark is still on Czech - English, since the items were recorded before the choice
        // took effect.
        EXPECT_EQ(MenuItems(), (std::vector<std::string>{"Czech - English *", "English - Czech"}));
        EXPECT_EQ(TheLexiconDoc().search.direction, kToCzech) << "the chosen pair";
        EXPECT_EQ(SendDlgItemMessageW(dialog, kLexHeadwords, CB_GETCOUNT, 0, 0), 1)
            << "castle, searched again in English";
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    fn_lg_translate(nullptr, "castle", nullptr, nullptr, 2);
    // TearDown doesn't know this hook, so the test puts the old one back itself.
    PlatformSetPopupMenuHook(old);
}

// A key pressed in a control is posted to the dialog as a command. The test takes that message
// from the queue, checks it and dispatches it, so the effect can be seen before the next key.
TEST_F(Viewer, KeysOfTheControlsBecomeCommands) {
    Install();
    ViewerAction() = [](HWND dialog) {
        // This reference points into the current layout and is used just on the next line, before
        // a command can rebuild the pieces.
        const ViewPiece& first = TheLexiconDoc().Layout().pieces.front();
        EXPECT_EQ(first.text, "hrad");
        // The order of the cases counts: Next must leave "hrad" before Previous can be seen to
        // return to it. VK_F1 + 3 is F4.
        struct Case {
            WPARAM key;
            int control;
            WPARAM command;
        } cases[] = {{VK_NEXT, kLexSynonyms, kLexNext},
                     {VK_PRIOR, IDOK, kLexPrevious},
                     {VK_BACK, kLexHeadwords, kLexNextHistory},
                     {VK_F1 + 3, kLexHistory, kLexDropHeadwords}};
        for (const Case& c : cases) {
            SendMessageW(GetDlgItem(dialog, c.control), WM_KEYDOWN, c.key, 0);
            MSG posted{};
            // Both filter bounds are WM_COMMAND, so other messages stay queued. PM_REMOVE leaves
            // the dispatch below as the one delivery.
            ASSERT_TRUE(PeekMessageW(&posted, dialog, WM_COMMAND, WM_COMMAND, PM_REMOVE)) << c.key;
            EXPECT_EQ(posted.wParam, c.command);
            DispatchMessageW(&posted);
            if (c.command == kLexNext) {
                EXPECT_NE(TheLexiconDoc().Layout().pieces.front().text, "hrad") << "the next entry";
            }
            if (c.command == kLexPrevious) {
                EXPECT_EQ(TheLexiconDoc().Layout().pieces.front().text, "hrad") << "and back";
            }
            if (c.command == kLexDropHeadwords) {
                HWND headwords = GetDlgItem(dialog, kLexHeadwords);
                ASSERT_GT(SendMessageW(headwords, CB_GETCOUNT, 0, 0), 1) << "a choice of words";
                EXPECT_TRUE(SendMessageW(headwords, CB_GETDROPPEDSTATE, 0, 0))
                    << "the headword list drops down";
                // Closes the list again so it isn't left dropped down when the dialog is
                // cancelled.
                SendMessageW(headwords, CB_SHOWDROPDOWN, FALSE, 0);
            }
        }
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    fn_lg_translate(nullptr, "hrad", nullptr, nullptr, 2);
}

TEST_F(Viewer, TheButtonsShowTheFlagsAndTheDirectionArrow) {
    Install();
    ViewerAction() = [](HWND dialog) {
        // Pixels of a button near a colour (0xRRGGBB on the screen).
        auto count = [&](int id, DWORD colour) {
            HWND button = GetDlgItem(dialog, id);
            // Paints the button now; otherwise the image could still show its state from before
            // the last command.
            RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            int w = 0, h = 0;
            DWORD* pixels = nullptr;
            // -1 fails the "more than 10" checks and the "equals 0" check alike, so an unreadable
            // image can't pass.
            if (!GetWindowImagePixels(button, &w, &h, &pixels)) return -1;
            int n = 0;
            for (int i = 0; i < w * h; ++i) {
                // Sums the distance of the three channels, which tolerates smoothed edges. The red
                // and the blue used below are 214 + 13 + 79 = 306 apart, so with a limit of 60 no
                // pixel counts as both.
                int d = 0;
                for (int shift : {0, 8, 16})
                    d += std::abs(int(pixels[i] >> shift & 0xFF) - int(colour >> shift & 0xFF));
                if (d < 60) ++n;
            }
            return n;
        };
        // From Czech: the Czech flag (its red) first, the English one (its blue) second.
        EXPECT_GT(count(kLexFlagCzech, 0xD7141A), 10);
        EXPECT_GT(count(kLexFlagForeign, 0x012169), 10);
        EXPECT_EQ(count(kLexFlagCzech, 0x012169), 0) << "no English blue on the Czech flag";
        int arrow = count(kLexDirection, 0x000000);
        EXPECT_GT(arrow, 10) << "the arrow";
        SendMessageW(dialog, WM_COMMAND, kLexDirection, 0);
        // The button is painted again after the switch; the count shows that an arrow is drawn,
        // not which way it points.
        EXPECT_GT(count(kLexDirection, 0x000000), 10) << "the other arrow";
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    fn_lg_translate(nullptr, "hrad", nullptr, nullptr, 2);
}

TEST_F(Viewer, TheToolbarAsksForItsTooltipsInBothKindsAndStepsThroughEntries) {
    Install();
    ViewerAction() = [](HWND dialog) {
        HWND host = GetDlgItem(dialog, kLexToolbarHost);
        NMTTDISPINFOW wide{};
        // The notification carries the button's command id, and its code says whether the tooltip
        // wants wide or narrow text. The host must answer in the matching structure.
        wide.hdr = {host, UINT_PTR(kLexPrevious), TTN_NEEDTEXTW};
        SendMessageW(host, WM_NOTIFY, kLexToolbar, reinterpret_cast<LPARAM>(&wide));
        EXPECT_EQ(Utf8(wide.lpszText), "Previous word");
        NMTTDISPINFOA narrow{};
        narrow.hdr = {host, UINT_PTR(kLexNext), TTN_NEEDTEXTA};
        SendMessageW(host, WM_NOTIFY, kLexToolbar, reinterpret_cast<LPARAM>(&narrow));
        EXPECT_STREQ(narrow.lpszText, "Next word");
        // A button of the toolbar reaches the dialog through its host.
        SendMessageW(host, WM_COMMAND, MAKEWPARAM(kLexNext, BN_CLICKED), 0);
        MSG posted{};
        // The host posts the command on instead of sending it, so it has to be taken from the
        // queue before the entry changes.
        ASSERT_TRUE(PeekMessageW(&posted, dialog, WM_COMMAND, WM_COMMAND, PM_REMOVE));
        DispatchMessageW(&posted);
        EXPECT_NE(TheLexiconDoc().Layout().pieces.front().text, "hrad");
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    fn_lg_translate(nullptr, "hrad", nullptr, nullptr, 2);
}

// Words without a result must still open a viewer with an empty layout and cancel normally,
// whatever their length.
TEST_F(Viewer, HostileWordsAndALongHistory) {
    Install();
    // The not-found mode is expected where the history starts empty. The last case has 5,000
    // earlier searches, and there the mode stays off although "qqq" isn't found.
    struct Case {
        const char* name;
        std::string word;
        size_t history;
        bool notFoundMode;
    } cases[] = {{"a word of 100 KB", std::string(100 * 1024, 'q'), 0, true},
                 {"only punctuation", ",.?!;", 0, true},
                 {"only skipped words", "se si der die das", 0, true},
                 {"unknown after 5,000 searches", "qqq", 5000, false}};
    for (const Case& c : cases) {
        // Set anew for each case, so searches of the previous round don't count.
        TheLexiconDoc().history.assign(c.history, "earlier");
        // A failed opening answers 1 as well, and then the checks in the action wouldn't run; this
        // flag proves that they did.
        bool seen = false;
        ViewerAction() = [&](HWND dialog) {
            seen = true;
            EXPECT_EQ(TheLexiconDoc().NotFoundMode(), c.notFoundMode) << c.name;
            EXPECT_TRUE(TheLexiconDoc().Layout().pieces.empty()) << c.name;
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        };
        EXPECT_EQ(fn_lg_translate(nullptr, c.word.c_str(), nullptr, nullptr, 2), 1) << c.name;
        EXPECT_TRUE(seen) << c.name;
    }
}

} // namespace
} // namespace lexmora::testing
