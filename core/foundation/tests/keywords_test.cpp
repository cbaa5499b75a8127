/*
 * Looks words up in lists whose entries are joined by '|' and expects the zero-based position of
 * the word, or -1 when it is absent. Hand-picked cases pin positions in the built-in lists, a
 * sweep then splits the text of each list itself and compares, and the weight strings get the same
 * whole-word test with a yes or no answer.
 */
#include "core/foundation/keywords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KeywordList, FindsWholeWordsOnly) {
    const KEYWORDLIST abc(u"a|b|c");
    EXPECT_EQ(abc.Find(u"a"), 0);
    EXPECT_EQ(abc.Find(u"c"), 2);
    EXPECT_EQ(abc.Find(u"d"), -1);
    EXPECT_EQ(abc.Find(static_cast<const WCHAR*>(nullptr)), -1);
    EXPECT_EQ(abc.Find(u""), -1);
    // The list's own text with one bar too many matches nothing.
    EXPECT_EQ(abc.Find(u"a|b|c|"), -1);

    struct Case {
        const char16_t* text;
        int index;
    };
    // The neighbours test the borders: button is the start of buttonpushed, and set the end of
    // outset. A text that itself holds a bar is found when it begins and ends at word borders, so
    // dotted|dashed answers the position of dotted, 2, while ted|das answers -1.
    const Case borderCases[] = {
        {u"none", 0},     {u"solid", 4},         {u"Solid", -1}, {u"set", -1},
        {u"button", 10},  {u"buttonpushed", 11}, {u"outset", 9}, {u"dotted|dashed", 2},
        {u"ted|das", -1}, {u"buttonpushe", -1},  {u"", -1},
    };
    for (const Case& c : borderCases)
        EXPECT_EQ(FindKeyword(KeywordSet::BorderStyle, c.text), c.index)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

TEST(KeywordList, SingleWordList) {
    const KEYWORDLIST one(u"only");
    EXPECT_EQ(one.Find(u"only"), 0);
    EXPECT_EQ(one.Find(u"on"), -1);
}

TEST(KeywordList, TheCoreListsAnswerTheirPositions) {
    struct Case {
        KeywordSet set;
        const char16_t* word;
        int index;
    };
    // Several words here are contained in others of their list: small (2) in smaller (8), 90 (1)
    // in -90 (3). sum stands at 5 just after summ at 4, so a search that accepted a prefix would
    // answer 4.
    const Case cases[] = {
        {KeywordSet::BaselineShift, u"sub", 2},
        {KeywordSet::FontSize, u"smaller", 8},
        {KeywordSet::FontSize, u"small", 2},
        {KeywordSet::PrintVisibility, u"hidden", 2},
        {KeywordSet::DisplayAlign, u"after", 3},
        {KeywordSet::Overflow, u"error-if-overflow", 4},
        {KeywordSet::RuleStyle, u"inherit", 7},
        {KeywordSet::LeaderPattern, u"use-content", 3},
        {KeywordSet::LeaderAlignment, u"page", 2},
        {KeywordSet::Linefeed, u"treat-as-zero-width-space", 3},
        {KeywordSet::WhiteSpace, u"ignore-if-surrounding-linefeed", 4},
        {KeywordSet::WhiteSpace, u"inherit", 5},
        {KeywordSet::ExternalSource, u"sum", 5},
        {KeywordSet::ExternalSource, u"summ", 4},
        {KeywordSet::ClickAction, u"transform", 1},
        {KeywordSet::Role, u"listitem", 11},
        {KeywordSet::Signing, u"signallways", 3},
        {KeywordSet::Orientation, u"-270", 4},
        {KeywordSet::Orientation, u"90", 1},
        {KeywordSet::Orientation, u"-90", 3},
        {KeywordSet::TextTransform, u"none", 3},
        {KeywordSet::TextDecoration, u"line-through", 3},
        {KeywordSet::TextAlign, u"justify", 3},
        {KeywordSet::BorderWidth, u"thick", 2},
        {KeywordSet::Display, u"npblock", 18},
        {KeywordSet::Display, u"table", 6},
        {KeywordSet::ListStyle, u"katakana-iroha", 21},
        {KeywordSet::ListStyle, u"katakana", 19},
        {KeywordSet::ListPosition, u"outside", 2},
        {KeywordSet::ListPosition, u"middle", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindKeyword(c.set, c.word), c.index)
            << static_cast<int>(c.set) << " "
            << std::string(c.word, c.word + std::char_traits<char16_t>::length(c.word));
}

TEST(KeywordList, EveryWordOfEveryListAnswersItsPosition) {
    for (int set = 0; set < kKeywordSetCount; ++set) {
        const KEYWORDLIST& list = Keywords(static_cast<KeywordSet>(set));
        const std::u16string_view text = list.Text();
        ASSERT_FALSE(text.empty());
        int position = 0;
        // For "a|b" start runs 0, 2, 4 and stops past size 3. The last word has no bar after it,
        // so it ends where the text ends.
        for (size_t start = 0; start <= text.size(); ++position) {
            size_t end = text.find(u'|', start);
            if (end == std::u16string_view::npos) end = text.size();
            const std::u16string word(text.substr(start, end - start));
            // A word occurring twice in a list would fail here, since Find gives one answer for
            // two positions.
            EXPECT_EQ(list.Find(word.c_str()), position) << set;
            EXPECT_EQ(list.Find((word + u"x").c_str()), -1) << set;
            start = end + 1;
        }
    }
}

TEST(KeywordList, WeightStrings) {
    EXPECT_TRUE(InWeightString(kBoldWeights, u"bold"));
    EXPECT_TRUE(InWeightString(kBoldWeights, u"700"));
    EXPECT_FALSE(InWeightString(kBoldWeights, u"bol"));
    EXPECT_FALSE(InWeightString(kBoldWeights, u"300"));
    EXPECT_TRUE(InWeightString(kLightWeights, u"lighter"));
    EXPECT_TRUE(InWeightString(kCssWeights, u"900"));
    EXPECT_FALSE(InWeightString(kCssWeights, u""));
    // A null list holds no words, so the answer is false.
    EXPECT_FALSE(InWeightString(nullptr, u"bold"));
}

} // namespace
