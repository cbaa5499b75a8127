// Background spelling: the word scan over Hunspell's dictionaries (English, Czech, German),
// the result list and its stamps, results stored in real frames and painted, the binding
// of the language library with its do-nothing answers, and hostile runs and documents.
#include "core/document/tests/xmlfixture.h"
#include "core/foundation/langcodes.h"
#include "core/layout/chtext.h"
#include "core/layout/tests/pagesfixture.h"
#include "core/view/languagetools.h"
#include "core/view/spelling.h"
#include "core/view/tests/spellfixture.h"
#include "core/view/tests/win39fixture.h"

#include <atomic>
#include <thread>

namespace {

using namespace win39;
using spelltest::HaveHunspell;
using spelltest::WithLibrary;

// Turns offset and length pairs into the list that a scan returns, in text order; R({}) stands for
// no marks.
std::vector<SpellRange> R(std::initializer_list<std::pair<DWORD, DWORD>> ranges) {
    std::vector<SpellRange> out;
    for (auto [offset, length] : ranges)
        out.push_back(SpellRange{offset, length});
    return out;
}

// ----- the word scan over real dictionaries

struct ScanCase {
    // Becomes the end of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // Decides whether the case is skipped. The scan itself is given the numeric language below.
    const char* locale;
    DWORD language;
    std::u16string text;
    std::vector<SpellRange> expected;
};

// Needs no frame or document: the scan takes a language and a text.
class RealScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(RealScan, MarksWhatTheDictionaryRefuses) {
    const ScanCase& c = GetParam();
    if (!HaveHunspell(c.locale)) GTEST_SKIP() << c.locale << " is not installed";
    WithLibrary real(nullptr);
    EXPECT_EQ(FindMisspellings(c.language, c.text), c.expected);
}

// Offsets count UTF-16 units from 0. In "Helo big wrld" the marks are 0 to 3 and 9 to 12.
// "Helo,world" gives two, the word and then its glued comma at 4. In "a wrld." the range stops
// before the point. Control characters aren't counted: after two of them the blank is 0 and "wrld"
// starts at 1, not 3.
INSTANTIATE_TEST_SUITE_P(
    Hunspell, RealScan,
    ::testing::Values(
        ScanCase{"CommaGluedToTheNextWord", "en_US", 1033, u"Hello,world", R({{5, 1}})},
        ScanCase{"DigitsAreNoWords", "en_US", 1033, u"1,5", {}},
        ScanCase{"AbbreviationPointKept", "en_US", 1033, u"see etc. and so on", {}},
        ScanCase{"MisspelledWordsInTextOrder", "en_US", 1033, u"Helo big wrld",
                 R({{0, 4}, {9, 4}})},
        ScanCase{"MisspelledWordBeforeItsComma", "en_US", 1033, u"Helo,world", R({{0, 4}, {4, 1}})},
        ScanCase{"MarkAfterABlankIsFine", "en_US", 1033, u"Hello, world! Yes?", {}},
        ScanCase{"OneLetterWordsAreNeverChecked", "en_US", 1033, u"x q z", {}},
        ScanCase{"FinalPointLeftOutOfTheRange", "en_US", 1033, u"a wrld.", R({{2, 4}})},
        ScanCase{"BritishSpelling", "en_GB", 2057, u"colour and colr", R({{11, 4}})},
        ScanCase{"CzechWords", "cs_CZ", 1029, u"Dobrý den, milý světe xqzvw", R({{22, 5}})},
        ScanCase{"GermanWords", "de_DE", 1031, u"Guten Tag, schöne Welt Wörtr", R({{23, 5}})},
        ScanCase{"ControlCharactersShiftTheOffsets", "en_US", 1033, u"\x01\x01 wrld", R({{1, 4}})},
        ScanCase{"NoLanguageChecksNothing", "en_US", 1024, u"Helo wrld", {}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// Each "qqa " takes four units and is refused, so 300 ranges would be due. The list stops at 200,
// and its last entry is word number 199 counted from 0, at 796.
TEST(SpellScan, ARunGetsAtMostTwoHundredRanges) {
    WithLibrary fake(FAKE_GLOSSAN);
    std::u16string text;
    for (int i = 0; i < 300; ++i)
        text += u"qqa ";
    const std::vector<SpellRange> ranges = FindMisspellings(1033, text);
    ASSERT_EQ(ranges.size(), kMaxSpellRanges);
    EXPECT_EQ(ranges.back(), (SpellRange{199 * 4, 3}));
}

TEST(SpellScan, LongWordsAndHostileTextNeverReachTheAdapterWhole) {
    WithLibrary fake(FAKE_GLOSSAN);
    std::u16string longWord(kLongestCheckedWord, u'a');
    // A word of exactly kLongestCheckedWord characters is marked without being asked about. One
    // character less is looked up, and the fake library accepts it.
    EXPECT_EQ(FindMisspellings(1033, longWord), R({{0, DWORD(kLongestCheckedWord)}}));
    EXPECT_EQ(FindMisspellings(1033, longWord.substr(1)), R({}));
    // Surrogate pairs and combining marks split words; nothing is read past the end.
    const std::u16string hostile = u"a\xD83D\xDE00qq\x0301qq\xD800,";
    // The units are "a" at 0, the pair at 1 and 2, "qq" at 3, the combining mark at 5, "qq" at 6,
    // a lone surrogate at 8 and a comma at 9. Both "qq" are marked as separate words, and the
    // comma, with no word after it, is not.
    EXPECT_EQ(FindMisspellings(1033, hostile), R({{3, 2}, {6, 2}}));
    // 2 to the 19th units of two bytes make one megabyte. The blanks, nine apart from index 7,
    // leave words of seven or eight letters, short enough to be looked up.
    std::u16string megabyte(1 << 19, u'b');
    for (size_t i = 7; i < megabyte.size(); i += 9)
        megabyte[i] = u' ';
    EXPECT_EQ(FindMisspellings(1033, megabyte), R({}));
}

// ----- the binding

TEST(LanguageBinding, WithoutTheLibraryEveryWordIsKnownAndNothingIsOffered) {
    WithLibrary none("");
    EXPECT_FALSE(BindLanguageLibrary());
    {
        // The block gives the adapter back before the scan below asks for its own.
        SpellAdapter adapter(1033);
        EXPECT_FALSE(adapter.IsReady());
        // The arrow works even when the adapter isn't ready, so callers need no null check. The
        // do-nothing adapter answers 1, a known word, so a missing library never marks text.
        EXPECT_EQ(adapter->CheckWord(u"Helo"), 1);
        LPWSTR* list = nullptr;
        EXPECT_EQ(adapter->Suggest(nullptr, u"Helo", &list), 0);
    }
    EXPECT_EQ(FindMisspellings(1033, u"Helo wrld qqq"), R({}));
    DWORD language = 1033;
    // Asked twice because the refusal must be repeatable, and neither call may touch the language.
    EXPECT_FALSE(ChooseLanguage(nullptr, &language, u"Pick", nullptr, nullptr));
    EXPECT_FALSE(ChooseLanguage(nullptr, &language, u"Pick", nullptr, nullptr));
    EXPECT_EQ(language, 1033u);
    EXPECT_EQ(GetLangName(1033), u"");
}

TEST(LanguageBinding, AdaptersOfAnotherClassOrNoneAreTheDoNothingOne) {
    WithLibrary fake(FAKE_GLOSSAN);
    ASSERT_TRUE(BindLanguageLibrary());
    // 0x10000 + 1031 has the low 16 bits of German and must fare like plain 1031.
    for (DWORD language : {1031u, 1036u, 0x10000u + 1031u, 1024u, 0xABCDu}) {
        SpellAdapter adapter(language);
        // Compares addresses: the fallback is one shared object, not a new one for each language.
        EXPECT_EQ(&adapter.Get(), &NullSpellAdapter()) << language;
        EXPECT_FALSE(adapter.IsReady());
    }
    SpellAdapter english(0x10000 + 1033); // only the low 16 bits count
    EXPECT_NE(&english.Get(), &NullSpellAdapter());
    EXPECT_TRUE(english.IsReady());
    EXPECT_FALSE(NullHyphenAdapter().IsReady());
}

TEST(LanguageBinding, NamesAndTheChooserComeFromTheLibrary) {
    WithLibrary fake(FAKE_GLOSSAN);
    EXPECT_EQ(GetLangName(1036), u"French");
    EXPECT_EQ(GetLangName(1029), u"");
    DWORD language = 1033;
    EXPECT_TRUE(ChooseLanguage(nullptr, &language, u"Pick", nullptr, nullptr));
    EXPECT_EQ(language, 1031u);
    bool flag1 = true, flag2 = false;
    // The title may be null here, as the flags were in the call before. The flags go in as true
    // and false and must come back the other way round, which shows that both are passed through
    // and written.
    EXPECT_TRUE(ChooseLanguage(nullptr, &language, nullptr, &flag1, &flag2));
    EXPECT_EQ(language, 1036u);
    EXPECT_FALSE(flag1);
    EXPECT_TRUE(flag2);
}

TEST(LanguageBinding, LanguageCodesOfIds) {
    // Room for two letters and the terminator. The buffer is filled with x so that a missing
    // terminator or an unwritten letter shows in the comparison.
    WCHAR code[3] = {u'x', u'x', u'x'};
    EXPECT_TRUE(LangIdToLanguageCode(1033, code));
    EXPECT_EQ(std::u16string(code), u"en");
    // US and British English differ as ids but share the code "en", so the way back from a code
    // can't recover the region.
    EXPECT_TRUE(LangIdToLanguageCode(2057, code));
    EXPECT_EQ(std::u16string(code), u"en");
    EXPECT_TRUE(LangIdToLanguageCode(1065, code));
    EXPECT_EQ(std::u16string(code), u"fo");
    EXPECT_FALSE(LangIdToLanguageCode(1024, code));
    EXPECT_FALSE(LangIdToLanguageCode(99999, code));
    EXPECT_EQ(LanguageCodeToLangId(u"fo"), 1065u);
}

// Glossan deletes its adapter when another language is asked for: a thread checking
// English while another asks for German never uses a deleted adapter.
TEST(LanguageBinding, AnAdapterInUseIsNeverReplacedUnderItsCaller) {
    if (!HaveHunspell("en_US") || !HaveHunspell("de_DE")) GTEST_SKIP();
    WithLibrary real(nullptr);
    std::atomic<bool> stop{false};
    // Keeps asking for German while the main thread scans English, so each side keeps forcing the
    // other's adapter out. The adapter is released on each round, which gives the other thread its
    // turn.
    std::thread german([&] {
        while (!stop) {
            SpellAdapter adapter(1031);
            adapter->CheckWord(u"Wort");
        }
    });
    // EXPECT, not ASSERT: leaving the test here would destroy a thread that is still joinable, and
    // that ends the program.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(FindMisspellings(1033, u"Hello wrld"), R({{6, 4}}));
    // Must come before join, or the loop in the thread never ends and join waits for good.
    stop = true;
    german.join();
}

// ----- the thread and the result list

TEST(SpellThreadTest, AnAdapterThatThrowsCostsOneRequestOnly) {
    WithLibrary fake(FAKE_GLOSSAN);
    // Shared between the test and both requests, so the list lives as long as a request that
    // refers to it.
    auto results = std::make_shared<SpellResults>();
    // The first text makes the fake adapter throw. The second has a refused word, so it alone can
    // put something in the list.
    for (const char16_t* text : {u"Throwword here", u"qqx here"}) {
        // Not deleted here: a posted request belongs to the thread.
        auto* request = new SpellRequest;
        // An arbitrary identity. No document looks the run up, as the test just asks whether a
        // result arrived.
        request->run = 7;
        request->language = 1033;
        request->results = results;
        request->text = text;
        ASSERT_TRUE(SpellThread().Post(request));
    }
    for (int i = 0; i < 500 && results->IsEmpty(); ++i)
        Sleep(10);
    Sleep(50);
    // The second request's result arrived: the thread went on after the exception.
    EXPECT_FALSE(results->IsEmpty());
}

// ----- real frames

class SpellingFrames : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        owner.application.Put(4, 1); // background spelling
    }
    // Loads without showing a frame, so a test can look at a document that has no view yet.
    bool LoadBlocks(const std::string& blocks) {
        FormSpec form;
        form.regions = false;
        form.flow = blocks;
        return LoadText(MakeForm(form));
    }
    // The pointer holds until the text is loaded or laid out again, so it has to be fetched anew
    // after that.
    CHTEXT* RunOf(const WCHAR* xpath) {
        IXMLDOMNodePtr node = SelectSingle(doc->dom, xpath);
        return node ? spelltest::FirstTextRun(doc, node) : nullptr;
    }
    // Pumps until the run has the count of marks (or 5 s passed).
    bool WaitForMarks(CHTEXT* run, WORD count) {
        // Pumping comes first because arrived results are put into the runs while messages are
        // handled. The count alone isn't enough: a result still in the list could change it a
        // moment later.
        for (int i = 0; i < 500; ++i) {
            PumpWindows();
            if (run->MisspelledCount() == count && doc->spellResults->IsEmpty()) return true;
            Sleep(10);
        }
        return false;
    }
};

TEST_F(SpellingFrames, MarksArriveInTheRunAndShowAsAWave) {
    if (!HaveHunspell("en_US")) GTEST_SKIP();
    WithLibrary real(nullptr);
    ASSERT_TRUE(
        LoadBlocks("<fo:block language='us' font-size='20pt'>Hello wrld and Helo,world</fo:block>"
                   "<fo:block language='xx'>Helo wrld</fo:block>"));
    FrameInWidget(700, 500);
    CHTEXT* run = RunOf(u"//fo:block[1]/text()");
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(WaitForMarks(run, 3));
    // A gap counts from the end of the mark before it, not from the start of the run. "wrld" is at
    // 6 and ends at 10; "Helo" at 15 has gap 5 and ends at 19, where its comma follows with gap 0.
    const MISSPELLED* marks = run->Misspelled();
    EXPECT_EQ(marks[0].gap, 6); // wrld
    EXPECT_EQ(marks[0].length, 4);
    EXPECT_EQ(marks[1].gap, 5); // Helo
    EXPECT_EQ(marks[2].gap, 0); // its comma
    EXPECT_EQ(marks[2].length, 1);
    CHTEXT* none = RunOf(u"//fo:block[2]/text()");
    EXPECT_EQ(none->MisspelledCount(), 0);
    EXPECT_FALSE(none->RunFlags() & kRunSpellQueued); // no language: never queued

    PumpWindows();
    const std::vector<DWORD> marked = WindowPixels(ViewHwnd());
    // The marks are removed without touching the text, so the wave is what can differ between the
    // two pictures.
    run->ClearMisspelled();
    InvalidateRect(ViewHwnd(), nullptr, FALSE);
    PumpWindows();
    const std::vector<DWORD> plain = WindowPixels(ViewHwnd());
    // Equal sizes are required first, or the pictures could differ merely by their dimensions.
    ASSERT_EQ(marked.size(), plain.size());
    EXPECT_NE(marked, plain);
}

TEST_F(SpellingFrames, ACorrectedRunLosesItsMarksAndOldResultsAreDropped) {
    if (!HaveHunspell("en_US")) GTEST_SKIP();
    WithLibrary real(nullptr);
    ASSERT_TRUE(LoadBlocks("<fo:block language='us'>Hello wrld</fo:block>"));
    FrameInWidget(600, 400);
    CHTEXT* run = RunOf(u"//fo:block/text()");
    ASSERT_TRUE(WaitForMarks(run, 1));

    // A result for the stamp the run had before a change is dropped on arrival.
    const DWORD identity = ItemIdentity(doc, run);
    // Taken before the edit. The result pushed below has this old stamp but the right identity and
    // the current generation, so the stamp alone can be the reason for dropping it.
    const BYTE before = run->GetState();
    run->InsertText(u"o", 7); // Hello world
    doc->spellResults->Push(identity, before, doc->spellResults->Generation(), R({{0, 5}}));
    // No messages are pumped after the push, so the frame can't have taken the result first. Pop
    // returns no run, yet it removes the stale entry.
    EXPECT_EQ(doc->spellResults->Pop(doc).run, nullptr);
    EXPECT_TRUE(doc->spellResults->IsEmpty());

    run->DisplayText(doc); // the run's next preparation queues it again
    EXPECT_TRUE(run->RunFlags() & kRunSpellQueued);
    ASSERT_TRUE(WaitForMarks(run, 0));
}

TEST_F(SpellingFrames, RecheckingDropsWaitingResultsAndQueuesEveryRunAgain) {
    WithLibrary fake(FAKE_GLOSSAN);
    ASSERT_TRUE(LoadBlocks("<fo:block language='us'>one qqtwo</fo:block>"
                           "<fo:block language='us'>qqthree four</fo:block>"));
    FrameInWidget(600, 400);
    CHTEXT* first = RunOf(u"//fo:block[1]/text()");
    CHTEXT* second = RunOf(u"//fo:block[2]/text()");
    ASSERT_TRUE(WaitForMarks(first, 1));
    ASSERT_TRUE(WaitForMarks(second, 1));
    // A result queued before the recheck arrives after it: it is not taken.
    doc->spellResults->Push(ItemIdentity(doc, first), first->GetState(),
                            doc->spellResults->Generation(), R({{0, 3}, {4, 5}}));
    // The result just pushed matches the run in identity, stamp and generation. If the recheck let
    // it through, its two ranges would show as two marks where the text has one.
    doc->RecheckAllSpelling();
    // Checked before pumping: the recheck itself clears the marks and queues the run, and doesn't
    // leave that to the next painting.
    EXPECT_TRUE(first->RunFlags() & kRunSpellQueued);
    EXPECT_EQ(first->MisspelledCount(), 0);
    ASSERT_TRUE(WaitForMarks(first, 1));
    ASSERT_TRUE(WaitForMarks(second, 1));
}

TEST_F(SpellingFrames, WithoutAViewOrWithSpellingOffNothingIsQueued) {
    WithLibrary fake(FAKE_GLOSSAN);
    ASSERT_TRUE(LoadBlocks("<fo:block language='us'>one qqtwo</fo:block>"));
    CHTEXT* run = RunOf(u"//fo:block/text()");
    run->DisplayText(doc);
    EXPECT_FALSE(run->RunFlags() & kRunSpellQueued);
    // Switched off before the frame appears, as showing the view could otherwise queue the run.
    owner.application.Put(4, 0);
    FrameInWidget(600, 400);
    // Fetched again, since showing the frame may lay out the text anew.
    run = RunOf(u"//fo:block/text()");
    run->DisplayText(doc);
    EXPECT_FALSE(run->RunFlags() & kRunSpellQueued);
}

TEST_F(SpellingFrames, WithoutTheLibraryOrADictionaryNothingIsMarked) {
    for (const char* library : {"", FAKE_GLOSSAN}) {
        WithLibrary bound(library);
        // German answers with an adapter of another class in the fake library; French
        // (no dictionary installed) with none.
        ASSERT_TRUE(LoadBlocks("<fo:block language='us'>Helo wrld</fo:block>"
                               "<fo:block language='de'>qqWort qqWelt</fo:block>"
                               "<fo:block language='fr'>qqmot</fo:block>"));
        // The second round loads its text into the frame that is already open.
        if (doc->window == nullptr) FrameInWidget(600, 400);
        doc->RecheckAllSpelling();
        // That no mark arrives can't be waited for, so the loop gives the thread a fixed 300 ms to
        // deliver a wrong one.
        for (int i = 0; i < 30; ++i) {
            PumpWindows();
            Sleep(10);
        }
        for (const WCHAR* path : {u"//fo:block[2]/text()", u"//fo:block[3]/text()"})
            EXPECT_EQ(RunOf(path)->MisspelledCount(), 0);
    }
}

// Runs deleted and documents closed while their requests wait for the thread.
TEST_F(SpellingFrames, RunsAndDocumentsGoneBeforeTheirResults) {
    WithLibrary fake(FAKE_GLOSSAN);
    std::string blocks;
    for (int i = 0; i < 200; ++i)
        blocks += "<fo:block language='us'>qqa b qqc " + std::to_string(i) + "</fo:block>";
    ASSERT_TRUE(LoadBlocks(blocks));
    FrameInWidget(600, 400);
    // Queues the 200 runs, and no messages are handled before the next load frees them. Requests
    // carry an identity, not a pointer, so a late result can be recognised as belonging to no run.
    doc->RecheckAllSpelling();
    // The document's text is replaced (every run freed) while the requests are queued.
    ASSERT_TRUE(LoadBlocks("<fo:block language='us'>qqnew</fo:block>"));
    // Lets late results for the freed runs reach the document, which now holds other text.
    for (int i = 0; i < 20; ++i) {
        PumpWindows();
        Sleep(5);
    }
    doc->RecheckAllSpelling();
    DocumentHost::Destroy(doc); // closed with requests on their way
    // Handles what was still on its way to the closed document; nothing in it may touch the freed
    // memory.
    for (int i = 0; i < 50; ++i) {
        PumpWindows();
        Sleep(5);
    }
    // The document is already destroyed, so the fixture must not find it in TearDown.
    doc = nullptr;
}

} // namespace
