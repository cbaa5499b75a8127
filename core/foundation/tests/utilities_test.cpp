/*
 * Checks the small text helpers and the two containers behind them: XML name tests, number
 * reading, time and character set helpers, WideBuffer and StrListNode. The helpers are run from
 * tables of cases. The WideBuffer tests follow one buffer through a series of edits, so each
 * expected text depends on the steps before it. The list test watches a reference count in the
 * global string table to see that nodes are released.
 */
#include "core/foundation/utilities.h"

#include <gtest/gtest.h>

#include <string>

TEST(XmlNames, QualifiedAndPlainNames) {
    struct Case {
        const char16_t* text;
        bool qname;
        bool name;
    } cases[] = {
        {u"fm:bind", true, false}, {u"bind", true, true},     {u"fm:", false, false},
        {u":bind", false, false},  {u"1a", false, false},     {u"a b", false, false},
        {u"", false, false},       {u"a:b:c", false, false},  {u"_x-1.2", true, true},
        {u"čeština", true, true},  {u"a\u0300", true, true},  {u"-a", false, false},
        {u"\u4E2D", true, true},   {u"a\u00B7b", true, true},
    };
    // A qualified name may hold one colon with a name on each side; a plain name may hold none.
    // Digits, "-" and the middle dot are accepted inside a name, while "1a" and "-a" fail on their
    // first character.
    for (const Case& c : cases) {
        // The length marks the failing case, because char16_t text cannot be streamed into the
        // message.
        EXPECT_EQ(IsXmlQName(c.text), c.qname) << std::u16string(c.text).size();
        EXPECT_EQ(IsXmlName(c.text), c.name) << std::u16string(c.text).size();
    }
    EXPECT_FALSE(IsXmlQName(nullptr));
}

TEST(ParseNumberText, ReadsWhatAPersonTypes) {
    struct Case {
        const char16_t* text;
        bool ok;
        double value;
    } cases[] = {
        {u"1 234.5", true, 1234.5}, {u"-12", true, -12}, {u"12-3", true, 12},
        {u"abc", false, 0},         {u"+7", true, 7},    {u"--5", true, 5},
        {u" - 3", true, -3},        {u".5", true, 0.5},  {u"", false, 0},
        {u"4,5", true, 4},
    };
    // Reading skips spaces between digits and stops at the first character that does not fit:
    // "12-3" gives 12 and "4,5" gives 4. A doubled minus sign does not make the number negative.
    for (const Case& c : cases) {
        double value = -999;
        EXPECT_EQ(ParseNumberText(c.text, &value), c.ok) << std::u16string(c.text).size();
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
    // Of 250 digits the first 200 count, so the result equals the number made of 200 ones.
    std::u16string longText(250, u'1');
    double value = 0;
    ASSERT_TRUE(ParseNumberText(longText.c_str(), &value));
    EXPECT_DOUBLE_EQ(value, std::stod(std::string(200, '1')));
}

TEST(SmallHelpers, FileTimesLengthsAndCharSets) {
    // The low half comes first in FILETIME. The high half decides, so {0, 2} is later than {5, 1};
    // the low half matters when the high halves are equal.
    FILETIME a{5, 1}, b{5, 1}, c{0, 2};
    EXPECT_FALSE(FileTimeIsLater(a, b));
    EXPECT_TRUE(FileTimeIsLater(c, a));
    EXPECT_FALSE(FileTimeIsLater(a, c));
    EXPECT_TRUE(FileTimeIsLater(FILETIME{6, 1}, a));
    EXPECT_EQ(LengthOr1024(0), 1024);
    EXPECT_EQ(LengthOr1024(0x405), 0x405);
    CharSet set(u" \t,;");
    EXPECT_TRUE(set.Contains(u','));
    EXPECT_FALSE(set.Contains(u'x'));
    // The terminator of the set's own text is not one of its members.
    EXPECT_FALSE(set.Contains(0));
    const WCHAR* text = u"abcdef";
    // The end pointer is exclusive, so 4 - 1 gives 3. The extra parentheses keep the comma inside
    // the braces from splitting the macro's arguments.
    EXPECT_EQ((WideSpan{text + 1, text + 4}.Length()), 3u);
}

TEST(WideBuffer, GrowsInWholeBlocksOf64Characters) {
    WideBuffer buffer;
    EXPECT_EQ(buffer.Capacity(), 64u);
    EXPECT_EQ(std::u16string(buffer.Text()), u"");
    buffer.Append(std::u16string(62, u'a').c_str());
    EXPECT_EQ(buffer.Capacity(), 64u);
    buffer.Clear();
    buffer.Append(std::u16string(63, u'a').c_str());
    EXPECT_EQ(buffer.Capacity(), 64u); // 63 characters and the terminator
    // 65 characters and the terminator need 66 places, so a second block is added.
    buffer.Append(u"bc");
    EXPECT_EQ(buffer.Capacity(), 128u);
    EXPECT_EQ(buffer.Length(), 65u);
    EXPECT_EQ(std::u16string(buffer.Text()), std::u16string(63, u'a') + u"bc");
    std::u16string all = buffer.Text();
    for (int i = 0; i < 100; ++i) {
        buffer.Append(u"xyz");
        all += u"xyz";
        // The capacity has to stay strictly greater than the length, because the terminator takes
        // a place too.
        ASSERT_GT(buffer.Capacity(), buffer.Length());
    }
    EXPECT_EQ(std::u16string(buffer.Text()), all);
    buffer.Clear();
    EXPECT_EQ(buffer.Length(), 0u);
    EXPECT_EQ(buffer.Capacity(), 64u);
}

TEST(WideBuffer, InsertsCutsAndTurnsTabsIntoSpaces) {
    WideBuffer buffer;
    buffer.InsertText(u"ace", -1);
    // The arguments are text, count and position: one character of "bXYZ" goes to index 1 and
    // turns "ace" into "abce".
    buffer.Insert(u"bXYZ", 1, 1);
    buffer.InsertText(u"d", 3);
    buffer.InsertText(u"!", 99); // beyond the end: appended
    EXPECT_EQ(std::u16string(buffer.Text()), u"abcde!");
    EXPECT_EQ(buffer.Cut(1, 2), u"bc");
    EXPECT_EQ(buffer.Cut(2, 100), u"e!"); // clipped to the end
    EXPECT_EQ(buffer.Cut(5, 1), u"");
    EXPECT_EQ(std::u16string(buffer.Text()), u"ad");
    // Two characters from the buffer's own text go to index 1, and "ad" becomes "aadd". The source
    // has to survive the move, or the growth, of the text it points into.
    buffer.Insert(buffer.Text(), 2, 1); // a piece of itself
    EXPECT_EQ(std::u16string(buffer.Text()), u"aadd");
    buffer.InsertText(u"\tx\t", 2);
    EXPECT_TRUE(buffer.TabsToSpaces());
    EXPECT_EQ(std::u16string(buffer.Text()), u"aa x dd");
    // The result tells whether a tab was replaced, and none is left by now.
    EXPECT_FALSE(buffer.TabsToSpaces());
    buffer.Truncate(2);
    EXPECT_EQ(std::u16string(buffer.Text()), u"aa");
    EXPECT_EQ(buffer.Length(), 2u);
}

TEST(WideBuffer, GrowsGeometricallySoThatLongTextsBuildInLinearTime) {
    WideBuffer buffer;
    int reallocations = 0;
    size_t capacity = buffer.Capacity();
    for (int i = 0; i < 1000000; ++i) {
        buffer.Append(u'x');
        if (buffer.Capacity() != capacity) {
            ++reallocations;
            capacity = buffer.Capacity();
            ASSERT_EQ(capacity % WideBuffer::kBlock, 0u);
        }
    }
    EXPECT_EQ(buffer.Length(), 1000000u);
    // Doubling from 64 passes a million characters in 14 steps. Adding one block of 64 at a time
    // would take more than 15,000.
    EXPECT_LT(reallocations, 20);
}

TEST(StrListNode, DestroyingTheHeadDestroysTheChain) {
    STRHANDLE probe(u"list-node-text");
    auto* head = new StrListNode(u"list-node-text");
    StrListNode* tail = head;
    for (int i = 0; i < 200000; ++i) { // long enough that recursion would show
        tail->next = new StrListNode(i % 1000 == 0 ? u"list-node-text" : nullptr);
        tail = tail->next;
    }
    // The probe and the head hold one reference each, and the loop adds 200, one for every
    // thousandth node. The other nodes have a null text and do not count.
    EXPECT_EQ(STRTABLE::Global().RefCount(probe.Index()), 202);
    delete head;
    // Just the probe's own reference is left, so the whole chain is gone.
    EXPECT_EQ(STRTABLE::Global().RefCount(probe.Index()), 1);
}
