// Find and replace over laid-out forms: the text buffers that walk the character stream,
// whole words, backwards, match case, long runs, texts spanning runs, replace-all with the
// case pattern of each match, hostile search texts, and the find dialog on a real frame.
#include "core/document/domread.h"
#include "core/document/undoaction.h"
#include "core/view/commands.h"
#include "core/document/tests/xmlfixture.h"
#include "core/layout/chtext.h"
#include "core/layout/tests/pagesfixture.h"
#include "core/view/docbuff.h"
#include "core/view/find.h"
#include "core/view/tests/messageboxlog.h"
#include "core/view/wordcase.h"

#include <string>
#include <vector>

namespace {

// Runs the search code on small forms built as XML strings. DocBuffTest loads a form and gathers
// the text runs of its character stream; FindTest derives from it, moves the caret and turns the
// selection and the flow's text back into strings to compare. The search options and the last
// searched text live outside the document, so FindTest resets them in TearDown, or one test's
// settings would reach the next. FindCases runs a table of single searches, each on a freshly
// loaded form, and the later tests call FindText, FindNext and ReplaceAll directly.
std::string Flow(const std::string& blocks) {
    FormSpec form;
    form.regions = false;
    form.flow = blocks;
    return MakeForm(form);
}

class DocBuffTest : public PagesTest {
protected:
    // A form whose flow holds the blocks, given with characters beyond ASCII.
    bool LoadWide(const std::u16string& blocks) {
        // Flow takes narrow text, so the form is built and widened around a two-character
        // placeholder, which the blocks then replace as UTF-16. The placeholder must survive
        // Expand: replace throws when find returns npos.
        std::u16string xml = Expand(Flow("@@"));
        xml.replace(xml.find(u"@@"), 2, blocks);
        // Set before the load, so that any layout done while loading already uses the fixture's
        // measurer.
        LayoutOf(doc).measurer = &fixed;
        return doc->LoadDocument(_variant_t(xml.c_str()));
    }
    CharCursor StreamStart() { return StreamStartCursor(doc); }
    // The parts a buffer gathers, forward from the stream's start or backward from a place.
    std::vector<std::u16string> Parts(bool backward, CharCursor from) {
        DOCBUFF buffer(doc, from);
        std::vector<std::u16string> parts;
        // NotDone is asked again after the fill because the fill itself can run into the end of
        // the stream, and then there is no part to record. The limit of 50 parts turns a walk that
        // never advances into a failed size check instead of a hang.
        while (buffer.NotDone() && parts.size() < 50) {
            buffer.Reset();
            // Forward, Fill and NextPart work as a pair and NextPart moves on. Backward there is
            // no NextPart, so Refill itself has to step to the text before the current place.
            backward ? buffer.Refill() : buffer.Fill();
            if (buffer.NotDone()) parts.emplace_back(buffer.Text(), buffer.Length());
            if (!backward) buffer.NextPart();
        }
        return parts;
    }
};

TEST_F(DocBuffTest, GathersEachTextRunForwardAndBackBeforeTheCursor) {
    ASSERT_TRUE(Load(Flow("<fo:block>alpha <fo:inline>beta</fo:inline> gamma</fo:block>"
                          "<fo:block>delta</fo:block>")));
    const std::vector<std::u16string> forward = Parts(false, StreamStart());
    // The inline's tags cut the first block into three runs and the second block adds one, which
    // makes four.
    ASSERT_EQ(forward.size(), 4u);
    EXPECT_EQ(forward[1], u"beta");
    EXPECT_EQ(forward[3], u"delta");

    // From inside the last run: its text before the place, then the runs before it.
    DOCBUFF walk(doc, StreamStart());
    for (int i = 0; i < 4; ++i) {
        walk.Reset();
        walk.Fill();
        // NextPart is left out after the fourth fill, so the buffer still holds "delta" and
        // StartCursor gives that run's start.
        if (i < 3) walk.NextPart();
    }
    CharCursor inside = walk.StartCursor();
    // Offset 3 in "delta" leaves "del" before the place. The first backward part is therefore cut
    // short, and the whole runs follow in reverse order, so backward[1] equals forward[2] and
    // backward[3] equals forward[0].
    inside.offset = 3;
    const std::vector<std::u16string> backward = Parts(true, inside);
    ASSERT_EQ(backward.size(), 4u);
    EXPECT_EQ(backward[0], u"del");
    EXPECT_EQ(backward[1], forward[2]);
    EXPECT_EQ(backward[3], forward[0]);
}

TEST_F(DocBuffTest, ARunLongerThanTheFirstCapacityIsGatheredWholeBothWays) {
    const std::string word(600, 'x');
    ASSERT_TRUE(Load(Flow("<fo:block>" + word + "</fo:block>")));
    std::vector<std::u16string> forward = Parts(false, StreamStart());
    ASSERT_EQ(forward.size(), 1u);
    EXPECT_EQ(forward[0].size(), 600u);
    DOCBUFF buffer(doc, StreamStart());
    buffer.Fill();
    // The end cursor of the filled run puts all 600 characters before the place, so the backward
    // walk has to return them as one part too.
    const std::vector<std::u16string> backward = Parts(true, buffer.EndCursor());
    ASSERT_EQ(backward.size(), 1u);
    EXPECT_EQ(backward[0].size(), 600u);
}

TEST_F(DocBuffTest, APlaceInTheTextMapsBackToItsRunAndOffset) {
    ASSERT_TRUE(Load(Flow("<fo:block>one <fo:inline>two three</fo:inline></fo:block>")));
    DOCBUFF buffer(doc, StreamStart());
    buffer.Fill();
    // The first fill holds the text before the inline. NextPart, Reset and Fill, in this order,
    // bring the inline's run into the buffer.
    buffer.NextPart();
    buffer.Reset();
    buffer.Fill();
    ASSERT_EQ(std::u16string(buffer.Text()), u"two three");
    // In "two three" index 3 is the space, so offset 4 is the "t" of "three". The run has 9
    // characters, which is also the offset of its end cursor.
    const CharCursor at = buffer.CursorAt(4);
    EXPECT_EQ(at.Item(), buffer.StartCursor().Item());
    EXPECT_EQ(at.CurrentChar(), u't');
    EXPECT_EQ(buffer.EndCursor().offset, 9);
}

// A neutral sublanguage becomes the default one; a named sublanguage stays.
TEST(DocBuffLanguage, OnlyANeutralSublanguageTakesTheDefaultOne) {
    // A language id holds the primary language in its low 10 bits and the sublanguage above them.
    // 0x09 has sublanguage 0 and becomes (1 << 10) | 9 = 1033; 0x05 becomes 1029 the same way.
    // 2057 is (2 << 10) | 9 and keeps its 2. 1024 has primary language 0 but sublanguage 1, so it
    // stays as well.
    const struct {
        DWORD given, used;
    } cases[] = {{0x09, 1033}, {0x05, 1029}, {1033, 1033},
                 {2057, 2057}, {3081, 3081}, {1024, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(WithDefaultSublanguage(c.given), c.used) << c.given;
}

TEST_F(DocBuffTest, TheGatheredRunKeepsItsSublanguage) {
    ASSERT_TRUE(Load(Flow("<fo:block language='en' country='GB'>colour</fo:block>"
                          "<fo:block language='de'>Wort</fo:block>")));
    DOCBUFF buffer(doc, StreamStart());
    buffer.Fill();
    // The country must survive: "en" with "GB" is 2057, not the default 1033. "de" has no country
    // and gets the default sublanguage, 1031.
    EXPECT_EQ(buffer.Language(), 2057u);
    buffer.NextPart();
    buffer.Reset();
    buffer.Fill();
    EXPECT_EQ(buffer.Language(), 1031u);
}

// ----- finding

class FindTest : public DocBuffTest {
protected:
    void TearDown() override {
        SetSearchOptions(0);
        LastSearchedText().clear();
        DocBuffTest::TearDown();
    }
    // The selected text, and what stands before it in its item.
    std::u16string Selected() {
        if (!doc->HasTextSelection()) return u"";
        // The active position is passed as the start of the range and the other one as its end, so
        // a search is expected to leave the active position at the start of the match.
        // BeforeSelection relies on the same.
        return RangeText(doc, doc->ActivePos().cursor, doc->OtherPos().cursor);
    }
    std::u16string BeforeSelection() {
        const CharCursor& at = doc->ActivePos().cursor;
        const WCHAR* text = at.TextPtr();
        // TextPtr points at the cursor's own character, so going back by the offset reaches the
        // first character of the item. A cursor without text gives an empty string.
        return text != nullptr ? std::u16string(text - at.offset, size_t(at.offset)) : u"";
    }
    std::u16string FlowText() {
        // The text is read from the DOM, so edits have to be written back to it first.
        doc->SyncTextToDom();
        return NodeText(Select(doc->dom, u"//fo:flow"));
    }
    void CaretToEnd() {
        DOCBUFF walk(doc, StreamStart());
        CharCursor last;
        while (walk.NotDone()) {
            walk.Reset();
            walk.Fill();
            // Only a fill that found text may set the cursor; the one that runs past the end of
            // the stream would otherwise overwrite the last good place.
            if (walk.NotDone()) last = walk.EndCursor();
            walk.NextPart();
        }
        ItemPlace place{last.Item(), last.offset};
        // The place travels as an address in the LPARAM and is a local, so it is valid for this
        // call only.
        MoveCaret(doc, VCMD_GOTOITEM, reinterpret_cast<LPARAM>(&place), 0, false);
    }
};

// One search and its expected outcome. A null before skips that comparison, as the long runs do,
// and before and selected are not looked at when found is false.
struct FindCase {
    const char* name;
    std::string blocks;
    const char16_t* text;
    DWORD flags;
    bool fromEnd;
    bool found;
    const char16_t* before; // what stands before the match in its run
    const char16_t* selected;
};

// GoogleTest picks this up by argument-dependent lookup and names a failing case by it instead of
// dumping the bytes of the struct.
void PrintTo(const FindCase& c, std::ostream* out) {
    *out << c.name;
}

class FindCases : public FindTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindCases, FindsWhatTheOptionsAllow) {
    const FindCase& c = GetParam();
    ASSERT_TRUE(Load(Flow(c.blocks)));
    // A search starts at the caret, so the backward cases need it behind the text first.
    if (c.fromEnd) CaretToEnd();
    EXPECT_EQ(FindText(doc, c.text, c.flags), c.found);
    if (!c.found) return;
    EXPECT_EQ(Selected(), c.selected);
    if (c.before != nullptr) {
        EXPECT_EQ(BeforeSelection(), c.before);
    }
}

// The match starts at offset 591 of a run of 608 characters, with other text on both sides of it.
const std::string kLong = std::string(590, 'y') + " needle " + std::string(10, 'z');

// The whole-word cases differ in what precedes the run. With a comment node in between, the "x"
// still counts as the character before "cat" and there is no match; the start of an fo:inline in
// between makes "cat" a word start. Backward in "cat cats cat catalogue" the last word is no whole
// match, so the third word is taken. A "cat" split over two runs is not found.
INSTANTIATE_TEST_SUITE_P(
    Texts, FindCases,
    ::testing::Values(
        FindCase{"WholeWordSkipsConcatenateAndStopsBeforeAComma",
                 "<fo:block>concatenate cat, more</fo:block>", u"cat", kSearchWholeWord, false,
                 true, u"concatenate ", u"cat"},
        FindCase{"WholeWordFindsAWordInParentheses", "<fo:block>concatenate (cat)</fo:block>",
                 u"cat", kSearchWholeWord, false, true, u"concatenate (", u"cat"},
        FindCase{"WithoutWholeWordTheFirstOccurrenceIsTaken",
                 "<fo:block>concatenate cat</fo:block>", u"cat", 0, false, true, u"con", u"cat"},
        FindCase{"ARunStartIsTestedAgainstTheItemBefore", "<fo:block>x<!-- note -->cat</fo:block>",
                 u"cat", kSearchWholeWord, false, false, u"", u""},
        FindCase{"AnElementMarkerBeforeARunIsAWordStart",
                 "<fo:block>x<fo:inline>cat</fo:inline></fo:block>", u"cat", kSearchWholeWord,
                 false, true, u"", u"cat"},
        FindCase{"ARunStartAfterASpaceIsAWordStart",
                 "<fo:block>x <fo:inline>cat</fo:inline></fo:block>", u"cat", kSearchWholeWord,
                 false, true, u"", u"cat"},
        FindCase{"MatchCaseSkipsOtherCapitalisation", "<fo:block>Cat cat</fo:block>", u"cat",
                 kSearchMatchCase, false, true, u"Cat ", u"cat"},
        FindCase{"IgnoringCaseTheFirstIsFound", "<fo:block>Cat cat</fo:block>", u"cAT", 0, false,
                 true, u"", u"Cat"},
        FindCase{"BackwardsTheLastBeforeTheCaretComesFirst",
                 "<fo:block>cat one cat two</fo:block><fo:block>cat three</fo:block>", u"cat",
                 kSearchBackward, true, true, u"", u"cat"},
        FindCase{"BackwardsWithWholeWordsInOneRun", "<fo:block>cat cats cat catalogue</fo:block>",
                 u"cat", kSearchBackward | kSearchWholeWord, true, true, u"cat cats ", u"cat"},
        FindCase{"ATextSpanningTwoRunsIsNotFound",
                 "<fo:block>ca<fo:inline>t</fo:inline></fo:block>", u"cat", 0, false, false, u"",
                 u""},
        FindCase{"ALongRunIsSearchedWhole", "<fo:block>" + kLong + "</fo:block>", u"needle", 0,
                 false, true, nullptr, u"needle"},
        FindCase{"ALongRunIsSearchedWholeBackwards", "<fo:block>" + kLong + "</fo:block>",
                 u"needle", kSearchBackward, true, true, nullptr, u"needle"}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST_F(FindTest, FindNextGoesOnFromTheMatchAndWithoutATextRepeatsTheLastOne) {
    ASSERT_TRUE(Load(Flow("<fo:block>one cat</fo:block><fo:block>two cat three cat</fo:block>")));
    ASSERT_TRUE(FindText(doc, u"cat", kSearchWholeWord));
    EXPECT_EQ(BeforeSelection(), u"one ");
    // A null text repeats the last one searched, going on behind the selected match. The fourth
    // search fails although earlier matches exist, so the search does not wrap round to the start.
    ASSERT_TRUE(FindText(doc, nullptr, kSearchWholeWord));
    EXPECT_EQ(BeforeSelection(), u"two ");
    ASSERT_TRUE(FindText(doc, nullptr, kSearchWholeWord));
    EXPECT_EQ(BeforeSelection(), u"two cat three ");
    EXPECT_FALSE(FindText(doc, nullptr, kSearchWholeWord));
    EXPECT_EQ(BeforeSelection(), u"two cat three ") << "the selection stays";
    LastSearchedText().clear();
    EXPECT_FALSE(FindText(doc, nullptr, 0)) << "no text at all";
    EXPECT_FALSE(FindText(doc, u"", 0));
}

TEST_F(FindTest, ReplaceAllKeepsEachMatchsCaseAsOneUndoStep) {
    ASSERT_TRUE(
        Load(Flow("<fo:block>Cat cat CAT concatenate</fo:block><fo:block>cat.</fo:block>")));
    const std::u16string before = FlowText();
    MessageBoxLog boxes;
    SearchParams params;
    params.SetText(u"cat");
    params.SetReplacement(u"dog");
    // Option 1 is whole words, so "concatenate" is left alone and four matches remain: three in
    // the first block and one before the full stop in the second.
    SearchParams::SetOption1(1);
    {
        // The inner scope closes the undo group before Undo is called below, so that one Undo
        // takes back all four replacements.
        UndoGroupScope group(doc, "FindReplaceAllUs", true);
        EXPECT_EQ(ReplaceAll(doc, params, true), 4);
    }
    // The blocks' texts are joined without a separator, which is why "concatenate" and "dog."
    // stand together.
    EXPECT_EQ(FlowText(), u"Dog dog DOG concatenatedog.");
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find(u"4"), std::u16string::npos);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(FlowText(), before);
}

TEST_F(FindTest, ReplaceAllWithMatchCaseOrACapitalReplacementTakesItAsGiven) {
    ASSERT_TRUE(Load(Flow("<fo:block>Cat cat</fo:block>")));
    SearchParams params;
    params.SetText(u"cat");
    params.SetReplacement(u"BiRD");
    // A replacement with a capital in it is inserted as given, without the case pattern of the
    // match.
    EXPECT_EQ(ReplaceAll(doc, params, false), 2);
    EXPECT_EQ(FlowText(), u"BiRD BiRD");
    params.SetText(u"BiRD");
    params.SetReplacement(u"dog");
    // With match case on, even a lower-case replacement is taken as given: the capital B of the
    // match does not turn "dog" into "Dog".
    SearchParams::SetOption0(1);
    EXPECT_EQ(ReplaceAll(doc, params, false), 2);
    EXPECT_EQ(FlowText(), u"dog dog");
}

TEST_F(FindTest, AReplacementHoldingTheTextEndsAndKeepCaretReturns) {
    ASSERT_TRUE(Load(Flow("<fo:block>a b a</fo:block>")));
    SearchParams params;
    params.SetText(u"a");
    params.SetReplacement(u"aa");
    params.keepCaret = 1;
    SearchParams::SetOption1(1);
    // The search has to go on behind each inserted "aa". With whole words on, "aa" is also no
    // match for "a", so only the two original words are replaced.
    EXPECT_EQ(ReplaceAll(doc, params, false), 2);
    EXPECT_EQ(FlowText(), u"aa b aa");
}

TEST_F(FindTest, AdjacentMatchesAreAllReplaced) {
    // The second match begins where the first one ends, so going on even one character too far
    // would lose it and give a count of 2.
    ASSERT_TRUE(Load(Flow("<fo:block>catcat cat</fo:block>")));
    SearchParams params;
    params.SetText(u"cat");
    params.SetReplacement(u"dog");
    EXPECT_EQ(ReplaceAll(doc, params, false), 3);
    EXPECT_EQ(FlowText(), u"dogdog dog");
}

TEST_F(FindTest, LongTextsAreNeverCut) {
    std::u16string needle;
    // Each round adds five UTF-16 units, as the emoji takes two, so the needle is 1500 units long
    // and mixes surrogate pairs with combining marks.
    for (int i = 0; i < 300; ++i)
        needle += u"x\U0001F600e\u0301";
    ASSERT_TRUE(LoadWide(u"<fo:block>start " + needle + u" end</fo:block>"));
    SearchParams params;
    params.SetText(needle);
    ASSERT_EQ(params.text.size(), needle.size());
    ASSERT_TRUE(FindNext(doc, params));
    EXPECT_EQ(params.lastMatch, needle);
    const std::u16string replacement(200, u'r');
    params.SetReplacement(replacement);
    EXPECT_EQ(ReplaceAll(doc, params, false), 1);
    EXPECT_EQ(FlowText(), u"start " + replacement + u" end");
}

TEST_F(FindTest, HostileSearchTextsNeitherCrashNorHang) {
    ASSERT_TRUE(LoadWide(u"<fo:block>caf\u00e9 cafe\u0301 \U0001F600 plain</fo:block>"));
    std::u16string huge;
    // Each round adds four units, so the loop ends at exactly 10000.
    while (huge.size() < 10000)
        huge += u"\U0001F600a\u0301";
    SetSearchOptions(kSearchWholeWord);
    EXPECT_TRUE(FindText(doc, u"cafe\u0301", kSearchWholeWord));
    // The decomposed search text passes over the composed word and matches the decomposed one
    // after it, so the two spellings are not treated as equal.
    EXPECT_EQ(BeforeSelection(), u"caf\u00e9 ");
    const std::u16string before = FlowText();
    // The lone 0xD83D is the first half of the U+1F600 in the text, and the bare U+0301 belongs to
    // the "e" before it, so these texts fall inside what a reader sees as one character.
    const std::u16string texts[] = {
        u"", std::u16string(128, u'q'), huge, u"\xD83D", u"cafe\u0301", u"\u0301"};
    for (const std::u16string& text : texts)
        for (DWORD flags : {0u, 1u, 2u, 4u, 6u, 15u}) {
            FindText(doc, text.c_str(), flags);
            SearchParams params;
            params.SetText(text);
            params.SetReplacement(text);
            ReplaceAll(doc, params, false);
        }
    EXPECT_EQ(FlowText(), before) << "each text was replaced by itself";
}

TEST_F(FindTest, AMegabyteRunIsSearchedToItsEndBothWays) {
    const std::string run = std::string(1 << 20, 'm') + " needle";
    ASSERT_TRUE(Load(Flow("<fo:block>" + run + "</fo:block>")));
    EXPECT_TRUE(FindText(doc, u"needle", kSearchWholeWord));
    EXPECT_EQ(Selected(), u"needle");
    CaretToEnd();
    EXPECT_TRUE(FindText(doc, u"needle", kSearchBackward | kSearchWholeWord));
    // The million letters form a single word, so "mm" is never a whole word in it.
    EXPECT_FALSE(FindText(doc, u"mm", kSearchWholeWord));
}

TEST(WordCase, PatternsAndTheirApplication) {
    EXPECT_EQ(WordCaseType(u"cat"), kWordLower);
    EXPECT_EQ(WordCaseType(u"Cat"), kWordCapitalised);
    EXPECT_EQ(WordCaseType(u"CAT"), kWordUpper);
    // A single capital counts as capitalised and not as upper case, so "dog" under this pattern
    // becomes "Dog" and not "DOG".
    EXPECT_EQ(WordCaseType(u"A"), kWordCapitalised);
    std::u16string word = u"dOg";
    // The pattern is applied to the whole word and not just its first letter: the inner capital of
    // "dOg" goes too.
    ApplyWordCase(kWordCapitalised, word);
    EXPECT_EQ(word, u"Dog");
    ApplyWordCase(kWordUpper, word);
    EXPECT_EQ(word, u"DOG");
    ApplyWordCase(kWordLower, word);
    EXPECT_EQ(word, u"dog");
}

TEST(SearchParamsRequest, TakesFlaggedTextsAndNonZeroOptions) {
    SetSearchOptions(kSearchWholeWord);
    SearchParams params;
    params.SetText(u"keep");
    FindRequest request;
    request.text = u"ignored";
    request.hasReplacement = true;
    request.replacement = u"new";
    request.options[0] = 1;
    request.options[1] = -1;
    // The text is ignored because its flag was not set, while the replacement's flag was. Among
    // the options 1 switches on and -1 switches off, so match case comes on and the whole-word
    // option set above goes.
    params.SetFromRequest(request);
    EXPECT_EQ(params.text, u"keep");
    EXPECT_EQ(params.replacement, u"new");
    EXPECT_EQ(SearchOptions(), kSearchMatchCase);
    // A plain TEST has no fixture to reset the options, so it does so itself.
    SetSearchOptions(0);
}

} // namespace
