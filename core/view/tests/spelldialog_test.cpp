// The explicit spelling check on real frames: dialog 108 found through the open-dialog
// handle and driven by its commands, the closing messages through the message-box hook,
// the suggestion menu through the pop-up hook; over a fake language library (and Hunspell
// for the user dictionary that outlives the process).
#include "core/document/tests/xmlfixture.h"
#include "core/foundation/uitext.h"
#include "core/layout/tests/pagesfixture.h"
#include "core/view/spellcheck.h"
#include "core/view/tests/spellfixture.h"
#include "core/view/tests/win39fixture.h"

#include <cstdlib>
#include <filesystem>

namespace {

using namespace win39;
using spelltest::Widen;
using spelltest::WithLibrary;

// The message-box hook is a plain function that can't capture the fixture, so the recorded texts
// sit in this function-local static. SetUp empties it, which lets a test read the size as its own
// number of boxes.
std::vector<std::u16string>& Boxes() {
    static std::vector<std::u16string> boxes;
    return boxes;
}
// Returns at once, so a closing message never blocks a test waiting for a click. A yes/no box is
// answered with No, other kinds with OK. A null text is stored as an empty string, so the box
// still counts.
int RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT type) {
    Boxes().emplace_back(text != nullptr ? text : u"");
    return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

// Loading a library that is already bound gives the same module again with one more reference, so
// this reads the log of the adapters in use. The text is copied before FreeLibrary gives that
// reference back. The tests also count on a call emptying the log: they discard one result to
// start afresh.
std::u16string FakeLog() {
    HMODULE fake = LoadLibraryExW(Widen(FAKE_GLOSSAN).c_str(), nullptr, 0);
    auto log = reinterpret_cast<const char16_t* (*)()>(GetProcAddress(fake, "FakeGlossanLog"));
    std::u16string out = log != nullptr ? log() : u"(no log)";
    FreeLibrary(fake);
    return out;
}

class SpellDialog : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        previousBox = PlatformSetMessageBoxHook(RecordBox);
        Boxes().clear();
        // Called for its effect alone: entries left by an earlier test are dropped.
        FakeLog();
    }
    void TearDown() override {
        // Some tests end with the dialog still open. It has to go before the base class takes the
        // document and frame away, and while the hook is still set, so that a box raised on
        // closing doesn't wait for a user.
        if (HWND open = OpenSpellDialog()) DestroyWindow(open);
        PlatformSetMessageBoxHook(previousBox);
        FrameTest::TearDown();
    }
    // ASSERT_TRUE returns from this helper alone. After a failed load the calling test goes on
    // without a frame.
    void Show(const std::string& blocks) {
        FormSpec form;
        form.regions = false;
        form.flow = blocks;
        ASSERT_TRUE(LoadText(MakeForm(form)));
        FrameInWidget(700, 500);
    }
    // Edits are made in the layout's text runs. Without the sync the DOM would still give the text
    // from before the change.
    std::u16string Text(const WCHAR* xpath) {
        doc->SyncTextToDom();
        IXMLDOMNodePtr node = SelectSingle(doc->dom, xpath);
        return node ? NodeText(node) : u"(no node)";
    }
    // The buffer starts zeroed, so a call that writes nothing gives an empty string. Texts of 512
    // characters or more are cut.
    static std::u16string Item(int id) {
        WCHAR text[512] = {};
        GetDlgItemTextW(OpenSpellDialog(), id, text, 512);
        return text;
    }
    // LB_GETTEXT takes no buffer size, so a suggestion must fit in 256 characters with its
    // terminator. A failed LB_GETCOUNT gives -1 and so an empty result.
    static std::vector<std::u16string> Suggestions() {
        std::vector<std::u16string> out;
        HWND list = GetDlgItem(OpenSpellDialog(), kSpellSuggestions);
        const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            WCHAR text[256] = {};
            SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            out.emplace_back(text);
        }
        return out;
    }
    // With a bare id the high word is 0, which is a button click; other notifications are passed
    // in through MAKEWPARAM. The command may close the dialog, which is why the helpers ask for
    // its handle afresh each time.
    static void Press(int id, LPARAM lParam = 0) {
        SendMessageW(OpenSpellDialog(), WM_COMMAND, WPARAM(id), lParam);
        PumpWindows();
    }
    PLATFORM_MESSAGEBOX_HOOK previousBox = nullptr;
};

// With true as the second argument the check begins at the start of the document. "Xqqfour." is
// reported without its point, and changing the word must leave the point in the text.
TEST_F(SpellDialog, ChecksFromTheStartChangingWordsAndKeepingAFinalPoint) {
    WithLibrary fake(FAKE_GLOSSAN);
    Show("<fo:block language='us'>one qqtwo three Xqqfour. five</fo:block>");
    ASSERT_EQ(StartSpellCheck(doc, true, -1), 2);
    ASSERT_NE(OpenSpellDialog(), nullptr);
    PumpWindows();
    EXPECT_EQ(Item(kSpellWord), u"qqtwo");
    EXPECT_EQ(Item(kSpellReplacement), u"qqtwo");
    EXPECT_EQ(Item(kSpellLanguage), u"Fakish");
    EXPECT_EQ(Suggestions(), (std::vector<std::u16string>{u"quest", u"queen"}));
    EXPECT_TRUE(doc->HasTextSelection());

    // A replacement longer than 32 characters goes in whole.
    const std::u16string longer = u"a-replacement-of-more-than-thirty-two-characters";
    SetDlgItemTextW(OpenSpellDialog(), kSpellReplacement, longer.c_str());
    Press(kSpellChange);
    EXPECT_EQ(Text(u"//fo:block"), u"one " + longer + u" three Xqqfour. five");
    // Change moves on to the next word by itself. If the check ended too early, the failure
    // message prints the closing text that was recorded.
    ASSERT_NE(OpenSpellDialog(), nullptr) << (Boxes().empty() ? "" : Narrow(Boxes()[0]));
    EXPECT_EQ(Item(kSpellWord), u"Xqqfour");

    // A chosen suggestion takes the word's capital; the point stays after the change.
    SendDlgItemMessageW(OpenSpellDialog(), kSpellSuggestions, LB_SETCURSEL, 1, 0);
    // LB_SETCURSEL doesn't notify the parent, so the test sends LBN_SELCHANGE itself. Index 1 is
    // "queen", which becomes "Queen" because the word being replaced, "Xqqfour", begins with a
    // capital.
    Press(MAKEWPARAM(kSpellSuggestions, LBN_SELCHANGE));
    EXPECT_EQ(Item(kSpellReplacement), u"Queen");
    Press(kSpellChange);
    EXPECT_EQ(Text(u"//fo:block"), u"one " + longer + u" three Queen. five");

    // Nothing more: the closing message, and the dialog goes.
    EXPECT_EQ(OpenSpellDialog(), nullptr);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], GetUIString("LHCS_SPELLDONEMSG"));
}

// In "qqone qqtwo qqthree" offset 2 is inside the first word, 5 is right after it and 6 is past
// the blank. With false as the second argument the check starts at the caret, and from each of the
// three it must reach "qqtwo", never the rest of "qqone".
TEST_F(SpellDialog, AStartInsideOrAfterAWordBeginsWithTheNextOne) {
    WithLibrary fake(FAKE_GLOSSAN);
    Show("<fo:block language='us'>qqone qqtwo qqthree</fo:block>");
    CHTEXT* run = spelltest::FirstTextRun(doc, SelectSingle(doc->dom, u"//fo:block"));
    ASSERT_NE(run, nullptr);
    for (auto [offset, expected] : {std::pair{2, u"qqtwo"}, std::pair{5, u"qqtwo"}}) {
        // Both ends go to the same place to make a bare caret. A position can also be held as a
        // record, so hasRecord is cleared to make the run and offset just set the ones that count.
        for (DocPosition* end : {&doc->ActivePos(), &doc->OtherPos()}) {
            end->Set(run, offset);
            end->hasRecord = 0;
        }
        doc->SetRangeSelected(0);
        // Nothing closes the dialog between rounds, so the second round also covers starting a
        // check while one is open.
        StartSpellCheck(doc, false, 1);
        ASSERT_NE(OpenSpellDialog(), nullptr) << offset;
        EXPECT_EQ(Item(kSpellWord), expected) << offset;
    }
    // Right after a blank: from that blank, so the word after it is found.
    for (DocPosition* end : {&doc->ActivePos(), &doc->OtherPos()}) {
        end->Set(run, 6);
        end->hasRecord = 0;
    }
    doc->SetRangeSelected(0);
    StartSpellCheck(doc, false, 1);
    EXPECT_EQ(Item(kSpellWord), u"qqtwo");
}

// The first comma is followed by a blank and passes. The second touches "world" and is reported as
// a word of its own, though "Hello" and "world" are both known. Skipping it leaves nothing, so the
// dialog closes.
TEST_F(SpellDialog, ACommaGluedToAKnownWordIsFoundAlone) {
    WithLibrary fake(FAKE_GLOSSAN);
    Show("<fo:block language='us'>Hello, world and Hello,world</fo:block>");
    StartSpellCheck(doc, true, 2);
    ASSERT_NE(OpenSpellDialog(), nullptr);
    EXPECT_EQ(Item(kSpellWord), u",");
    Press(kSpellSkip);
    EXPECT_EQ(OpenSpellDialog(), nullptr);
}

// The three forms become "dog", "Dog" and "DOG". "qqcats" contains the word but is longer, so it
// stays and is the next one reported.
TEST_F(SpellDialog, ReplaceEverywhereKeepsEachCasePatternAsOneUndoStep) {
    WithLibrary fake(FAKE_GLOSSAN);
    Show("<fo:block language='us'>A qqcat and Qqcat, QQCAT or concat qqcats</fo:block>");
    StartSpellCheck(doc, true, 2);
    ASSERT_NE(OpenSpellDialog(), nullptr);
    SetDlgItemTextW(OpenSpellDialog(), kSpellReplacement, u"dog");
    Press(kSpellReplaceAll);
    EXPECT_EQ(Text(u"//fo:block"), u"A dog and Dog, DOG or concat qqcats");
    EXPECT_EQ(Item(kSpellWord), u"qqcats");
    Press(IDCANCEL);
    EXPECT_EQ(OpenSpellDialog(), nullptr);
    // A single Undo must bring back all three replacements.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(u"//fo:block"), u"A qqcat and Qqcat, QQCAT or concat qqcats");
}

// The keys are posted, not sent: dialog navigation works on messages taken from the queue, and a
// sent key would go straight to the control's window procedure.
TEST_F(SpellDialog, TabEnterAndEscapeWorkOnTheOpenDialogFromTheQueue) {
    WithLibrary fake(FAKE_GLOSSAN);
    Show("<fo:block language='us'>one qqtwo three qqfour</fo:block>");
    StartSpellCheck(doc, true, 2);
    ASSERT_NE(OpenSpellDialog(), nullptr);
    PumpWindows();
    // The handle is kept to show further down that Enter changes the word in this same dialog and
    // doesn't open a second one.
    HWND dialog = OpenSpellDialog();
    HWND edit = GetDlgItem(dialog, kSpellReplacement);
    SetFocus(edit);
    // Tab moves on to the next tab stop: the suggestion list.
    PostMessageW(edit, WM_KEYDOWN, VK_TAB, 0);
    PumpWindows();
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kSpellSuggestions));
    // Enter presses the default button, Change.
    SetDlgItemTextW(dialog, kSpellReplacement, u"two");
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
    PumpWindows();
    EXPECT_EQ(Text(u"//fo:block"), u"one two three qqfour");
    ASSERT_EQ(OpenSpellDialog(), dialog);
    EXPECT_EQ(Item(kSpellWord), u"qqfour");
    // Escape closes the dialog.
    PostMessageW(GetDlgItem(dialog, kSpellReplacement), WM_KEYDOWN, VK_ESCAPE, 0);
    PumpWindows();
    EXPECT_EQ(OpenSpellDialog(), nullptr);
}

// The first update comes while the word is selected and must change nothing. After the selection
// is dropped, the same call empties the word and gives the skip button its other caption.
TEST_F(SpellDialog, AViewUpdateWithoutASelectionEmptiesTheWord) {
    WithLibrary fake(FAKE_GLOSSAN);
    Show("<fo:block language='us'>one qqtwo three</fo:block>");
    StartSpellCheck(doc, true, 2);
    ASSERT_NE(OpenSpellDialog(), nullptr);
    PumpWindows();
    ASSERT_EQ(Item(kSpellWord), u"qqtwo");
    doc->UpdateView(doc->viewWindow, false, true);
    EXPECT_EQ(Item(kSpellWord), u"qqtwo"); // the word is still selected
    doc->SetRangeSelected(0);
    doc->UpdateView(doc->viewWindow, false, true);
    EXPECT_EQ(Item(kSpellWord), u"");
    EXPECT_EQ(Item(kSpellSkip), GetUIString("LHCS_SPELL_CONT"));
}

// Calls the replacement directly, without the dialog. One match lies in the block before the caret
// and one behind it in the caret's own run, so both kinds of edit could move it.
TEST_F(SpellDialog, ReplaceEverywhereReturnsTheCaretToItsPlace) {
    WithLibrary fake(FAKE_GLOSSAN);
    Show("<fo:block language='us'>qqcat one</fo:block>"
         "<fo:block language='us'>two qqcat</fo:block>");
    CHTEXT* run = spelltest::FirstTextRun(doc, SelectSingle(doc->dom, u"//fo:block[2]"));
    ASSERT_NE(run, nullptr);
    for (DocPosition* end : {&doc->ActivePos(), &doc->OtherPos()}) {
        end->Set(run, 3); // after "two"
        end->hasRecord = 0;
    }
    doc->SetRangeSelected(0);
    EXPECT_EQ(ReplaceWordEverywhere(doc, u"qqcat", u"dog"), 2);
    EXPECT_EQ(Text(u"//fo:block[1]"), u"dog one");
    EXPECT_EQ(Text(u"//fo:block[2]"), u"two dog");
    DocPosition caret = doc->ActivePos();
    // After the edits the position may hold a record and no layout item. It is turned back into a
    // cursor here, on a copy, before the text pointer is read.
    if (caret.cursor.Item() == nullptr && caret.HasRecord()) caret.SetFromRecord(caret.record);
    ASSERT_NE(caret.cursor.TextPtr(), nullptr);
    // Offset 3 is right after "two", so three characters back is the start of the run, and the
    // seven read from there are "two dog".
    EXPECT_EQ(std::u16string(caret.cursor.TextPtr() - 3, 7), u"two dog");
    EXPECT_EQ(caret.cursor.offset, 3);
}

TEST_F(SpellDialog, AddAndSkipEverywhereHandTheWholeWordToTheAdapter) {
    WithLibrary fake(FAKE_GLOSSAN);
    const std::u16string longWord = u"qqaveryveryverylongwordofmorethanthirtytwoletters";
    Show("<fo:block language='us'>" + Narrow(longWord) + " qqtwo qqthree</fo:block>");
    StartSpellCheck(doc, true, 2);
    ASSERT_NE(OpenSpellDialog(), nullptr);
    // Drops what opening the dialog logged, so the entries searched for below come from the two
    // buttons.
    FakeLog();
    Press(kSpellAddWord);
    EXPECT_EQ(Item(kSpellWord), u"qqtwo");
    Press(kSpellSkipAll);
    EXPECT_EQ(Item(kSpellWord), u"qqthree");
    const std::u16string log = FakeLog();
    // Entries end with a semicolon. Searching with it means that a word cut short, say at 32
    // characters, would not match.
    EXPECT_NE(log.find(u"add:" + longWord + u";"), std::u16string::npos) << Narrow(log);
    EXPECT_NE(log.find(u"skip:qqtwo;"), std::u16string::npos) << Narrow(log);
}

// French occurs in two blocks but is named once, and the names follow the order of the text. The
// last block has a ready adapter, so something was checked and the message differs from the one
// for nothing to spell.
TEST_F(SpellDialog, LanguagesWithoutAnAdapterAreNamedOnceInTheClosingMessage) {
    WithLibrary fake(FAKE_GLOSSAN);
    Show("<fo:block language='fr'>qqun qqdeux</fo:block><fo:block language='fr'>qqtrois</fo:block>"
         "<fo:block language='de'>qqeins</fo:block><fo:block language='us'>fine</fo:block>");
    StartSpellCheck(doc, true, 2);
    EXPECT_EQ(OpenSpellDialog(), nullptr);
    ASSERT_EQ(Boxes().size(), 1u);
    std::u16string expected = GetUIString("LHCS_SPELLDONEMSG_SKIP_PARTS");
    expected.replace(expected.find(u"%s"), 2, u"French, German");
    EXPECT_EQ(Boxes()[0], expected);
}

// The first round has no library; the second has one whose German adapter isn't ready. Both must
// end in the same message.
TEST_F(SpellDialog, WithoutAReadyAdapterThereIsNothingToSpell) {
    for (const char* library : {"", FAKE_GLOSSAN}) {
        WithLibrary bound(library);
        Boxes().clear();
        // True in the first round alone: the second binds the other library under the document
        // already shown.
        if (doc->window == nullptr) Show("<fo:block language='de'>Helo wrld</fo:block>");
        StartSpellCheck(doc, true, 2);
        EXPECT_EQ(OpenSpellDialog(), nullptr);
        ASSERT_EQ(Boxes().size(), 1u) << library;
        EXPECT_EQ(Boxes()[0], GetUIString("LHCS_NOTHINGTOSPELL"));
    }
}

// The menu hook can't capture either, so the choice goes in and the item count comes out through
// these two globals.
UINT gMenuChoice = 0;
int gMenuItems = 0;
// Answers in place of the user with the command id in gMenuChoice; 0 means that nothing was
// picked.
UINT ChooseFromMenu(HMENU menu, UINT, int, int, HWND) {
    gMenuItems = GetMenuItemCount(menu);
    return gMenuChoice;
}

TEST_F(SpellDialog, TheSuggestionMenuOffersSuggestionsSkipAndAdd) {
    WithLibrary fake(FAKE_GLOSSAN);
    Show("<fo:block language='us'>qqtwo</fo:block>");
    PLATFORM_POPUPMENU_HOOK previous = PlatformSetPopupMenuHook(ChooseFromMenu);
    gMenuChoice = 2;
    // Suggestions are numbered from 1, so choice 2 is the second one, "queen".
    EXPECT_EQ(SpellSuggestionMenu(doc, 1033, POINT{10, 10}, u"qqtwo"), u"queen");
    EXPECT_EQ(gMenuItems, 5); // two suggestions, a separator, skip and add
    FakeLog();
    const std::u16string longWord = u"qqanotherwordthatislongerthanthirtytwocharacters";
    gMenuChoice = kSpellAddWord;
    // Add and skip act on the word and return an empty string, as there is no replacement to put
    // in. The log below shows that each call first asks for suggestions, with the whole long word.
    EXPECT_EQ(SpellSuggestionMenu(doc, 1033, POINT{10, 10}, longWord), u"");
    gMenuChoice = kSpellSkipAll;
    EXPECT_EQ(SpellSuggestionMenu(doc, 1033, POINT{10, 10}, longWord), u"");
    EXPECT_EQ(FakeLog(), u"suggest:" + longWord + u";add:" + longWord + u";suggest:" + longWord +
                             u";skip:" + longWord + u";");
    // A language without a ready adapter offers nothing.
    gMenuChoice = 0;
    EXPECT_EQ(SpellSuggestionMenu(doc, 1036, POINT{10, 10}, u"qqmot"), u"");
    // Just the hook writes this count, and it was 5 earlier, so 0 means that it was handed an
    // empty menu.
    EXPECT_EQ(gMenuItems, 0);
    // Put back by hand, since TearDown doesn't know this hook. The checks above are EXPECTs, which
    // don't leave the test early; an ASSERT among them could skip this line.
    PlatformSetPopupMenuHook(previous);
}

// A word added through the dialog is in the user dictionary of a new process.
TEST_F(SpellDialog, AnAddedWordSurvivesTheProcess) {
    if (!spelltest::HaveHunspell("en_US") || !spelltest::HaveHunspell("de_DE")) GTEST_SKIP();
    // The test runs in two processes. The first finds the variable unset, adds the word through
    // the dialog and starts this same program with the variable holding the dictionary's path. The
    // second takes the short branch below and just looks the word up.
    const char* earlier = std::getenv("SPELL_EARLIER_RUN");
    WithLibrary real(nullptr);
    std::string path = earlier != nullptr
                           ? earlier
                           : (std::filesystem::temp_directory_path() / "user_1033.dic").string();
    spelltest::SetUserDictionary(1033, path);
    {
        SpellAdapter german(1031); // a fresh English adapter reads the dictionary set here
    }
    if (earlier != nullptr) {
        SpellAdapter english(1033);
        // A return of 1 means that the word is known. A failure here reaches the first process as
        // a nonzero exit status.
        EXPECT_EQ(english->CheckWord(u"Zorblaxian"), 1);
        return;
    }
    Show("<fo:block language='us'>The Zorblaxian fleet</fo:block>");
    StartSpellCheck(doc, true, 2);
    ASSERT_NE(OpenSpellDialog(), nullptr);
    EXPECT_EQ(Item(kSpellWord), u"Zorblaxian");
    Press(kSpellAddWord);
    EXPECT_EQ(OpenSpellDialog(), nullptr); // nothing else to find
    {
        SpellAdapter german(1031); // the English adapter goes and saves its words
    }
    // On Linux this link names the running executable, so the second process is the same test
    // program.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "SPELL_EARLIER_RUN=" + path + " " + self +
                                " --gtest_filter=SpellDialog.AnAddedWordSurvivesTheProcess"
                                " > /dev/null 2>&1";
    // The child's output is thrown away, so its exit status is all that comes back. To see why it
    // failed, run the test by hand with the variable set.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

} // namespace
