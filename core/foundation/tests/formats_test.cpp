/*
 * Tests the character and block format records and the handles that refer to them. CharProps and
 * BlockProps hold values by slot with a mask of the slots that are set; CharPropRef and
 * BlockPropRef intern such a record in the global BlobTable, so equal formats compare equal by
 * handle. A change never edits a stored record: merging or setting builds a new record and moves
 * the handle to it. Merging also decides what becomes of percentages, which character formats
 * resolve and block formats keep. ToFontSpec finally turns a character record into font settings.
 */
#include "core/foundation/formats.h"
#include "platform/win32/user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

CharProps DefaultChar() {
    CharProps record;
    record.SetDefaults();
    return record;
}

TEST(Formats, DefaultRecords) {
    CharPropRef chars;
    BlockPropRef blocks;
    chars.SetDefault();
    blocks.SetDefault();
    EXPECT_EQ(chars.Get(kCharLanguage), 1024);
    EXPECT_EQ(chars.Get(kCharFontSize), 240);
    EXPECT_EQ(chars.Get(kCharLeaderMaximum), 0x191);
    EXPECT_EQ(chars.Get(kCharHelpText), -1);
    EXPECT_EQ(std::u16string(STRTABLE::Global().Text(chars.Get(kCharFontFamily))), u"Arial");
    // 29 bits are set, one for each character value; the block mask further down has all 64.
    EXPECT_EQ(chars.Record()->Mask(), 0x1FFFFFFFu);
    EXPECT_EQ(chars.Record()->spare, 0u);
    EXPECT_EQ(blocks.Get(13), 30);
    EXPECT_EQ(blocks.Get(kBlockLineHeight), 0x00640000);
    // Values are stored as signed 32-bit numbers, so this one needs the cast to compare as a
    // colour.
    EXPECT_EQ(static_cast<uint32_t>(blocks.Get(kBlockBackground)), 0xFF000000u);
    EXPECT_EQ(blocks.Get(kBlockListStyle), 2);
    EXPECT_EQ(blocks.Record()->Mask(), ~uint64_t{0});

    CharPropRef other;
    other.SetRecord(DefaultChar());
    EXPECT_EQ(other, chars); // the default record is interned once
}

TEST(Formats, EqualFormatsShareOneHandle) {
    CharProps a = DefaultChar(), b = DefaultChar();
    // Two separate records with equal contents must lead to one handle, and one more differing
    // value to another.
    a.Put(kCharBold, 1);
    b.Put(kCharBold, 1);
    CharPropRef ra, rb, rc;
    ra.SetRecord(a);
    rb.SetRecord(b);
    EXPECT_EQ(ra, rb);
    EXPECT_NE(ra.Handle(), BLOB_NONE);
    b.Put(kCharItalic, 1);
    rc.SetRecord(b);
    EXPECT_NE(ra, rc);

    // Words of absent values and the spare word take no part in equality.
    CharProps c, d;
    c.Put(kCharColour, 0xFF);
    d.Put(kCharColour, 0xFF);
    // Written past Put, so the mask bit stays clear and the 7 counts as absent. Interning must
    // ignore it, or equal formats would get different handles.
    c.values[kCharBold] = 7;
    d.spare = 99;
    CharPropRef rcRef, rdRef;
    CharProps stored;
    rcRef.SetRecord(c);
    // This form also hands back the record as it was stored, with the spare word cleared.
    rdRef.SetRecord(d, stored);
    EXPECT_EQ(rcRef, rdRef);
    EXPECT_EQ(stored.spare, 0u);
}

TEST(Formats, ParentAndChildWithEqualFormatsInternToOneHandle) {
    CharProps parent = DefaultChar();
    // InitFrom must not carry the spare word over, and interning must ignore the parent's.
    parent.spare = 0x1234; // whatever a parent carried, a child starts from zero
    CharProps child;
    child.InitFrom(parent);
    EXPECT_EQ(child.spare, 0u);
    CharProps copied;
    copied.CopyFrom(parent);
    EXPECT_EQ(copied.spare, 0u); // CopyFrom leaves the spare word as it was (0 here)
    CharPropRef rp, rc;
    rp.SetRecord(parent);
    rc.SetRecord(child);
    EXPECT_EQ(rp, rc);
}

TEST(Formats, MergeResolvedResolvesPercentages) {
    struct Case {
        int32_t base;
        int32_t upper;
        int32_t result;
    };
    // BiasInt tags a number as a percentage. An upper value of 150 percent over a base of 200
    // gives 200 * 150 / 100 = 300, while a plain upper value such as 180 replaces the base.
    const Case cases[] = {
        {200, BiasInt(150), 300},
        {0, BiasInt(150), 0},
        {200, BiasInt(120), 240},
        {200, BiasInt(0), 0},
        {200, BiasInt(-50), -100},
        {200, 180, 180},
        {0x3FFFFFFF, BiasInt(1000), 0x3FFFFFFF},    // saturates, never becomes a tagged value
        {BiasInt(200), BiasInt(150), BiasInt(300)}, // a percentage of a percentage
    };
    for (const Case& c : cases) {
        CharProps lower, upper;
        lower.Put(kCharFontSize, c.base);
        upper.Put(kCharFontSize, c.upper);
        upper.Put(kCharBold, 1);
        lower.MergeResolved(upper);
        EXPECT_EQ(lower.Get(kCharFontSize), c.result) << c.base << " " << c.upper;
        // The result has the values of both records: the size from either side and bold from the
        // upper one.
        EXPECT_EQ(lower.Mask(), (1u << kCharFontSize) | (1u << kCharBold));
    }
    EXPECT_TRUE(IsPercentValue(BiasInt(0)));
    EXPECT_FALSE(IsPercentValue(0x3FFFFFFF));
    EXPECT_EQ(PercentOf(BiasInt(-7)), -7);
    // A tagged value is taken from the base, 50 percent of 300; a plain 77 ignores the base.
    EXPECT_EQ(PropValue::Resolve(BiasInt(50), 300), 150);
    EXPECT_EQ(PropValue::Resolve(77, 300), 77);
}

TEST(Formats, BlockMergeCopiesWithoutResolving) {
    BlockProps lower, upper;
    lower.SetDefaults();
    upper.Put(kBlockStartIndent, BiasInt(50));
    upper.Put(kBlockMarginLeft, 720);
    lower.Merge(upper);
    // The percentage stays tagged, in contrast to the character merge. Slots the upper record does
    // not set keep their defaults.
    EXPECT_EQ(lower.Get(kBlockStartIndent), BiasInt(50));
    EXPECT_EQ(lower.Get(kBlockMarginLeft), 720);
    EXPECT_EQ(lower.Get(13), 30);
}

TEST(Formats, MergeFromInternsTheMergedRecord) {
    CharPropRef element;
    element.SetDefault();
    // A copy of the handle, kept to show that the merge moves element to another record and does
    // not alter the shared one.
    const CharPropRef before = element;
    CharProps rule;
    rule.Put(kCharFontSize, BiasInt(120));
    CharProps merged;
    element.MergeFrom(rule, merged);
    EXPECT_EQ(merged.Get(kCharFontSize), 288); // 120 percent of 240
    EXPECT_EQ(element.Get(kCharFontSize), 288);
    EXPECT_NE(element, before);
    EXPECT_EQ(before.Get(kCharFontSize), 240); // the old record is untouched

    BlockPropRef block;
    block.SetDefault();
    BlockProps upper;
    upper.Put(kBlockTextAlign, 3);
    block.MergeFrom(upper);
    EXPECT_EQ(block.Get(kBlockTextAlign), 3);
}

TEST(Formats, BlockSetReinterns) {
    BlockPropRef block, original;
    block.SetDefault();
    original = block;
    block.Set(kBlockPaddingLeft, 100);
    EXPECT_EQ(block.Get(kBlockPaddingLeft), 100);
    EXPECT_EQ(original.Get(kBlockPaddingLeft), 0);
    block.Set(kBlockPaddingLeft, 0);
    // Equality is by content, not by history: undoing the change leads back to the first handle.
    EXPECT_EQ(block, original); // back to the default record
    block.Set(64, 1);           // no such slot: the record is unchanged
    EXPECT_EQ(block, original);
}

TEST(Formats, EmptyHandlesReadNothing) {
    CharPropRef empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Record(), nullptr);
    EXPECT_EQ(empty.Get(kCharLanguage), kPropAbsent);
    EXPECT_FALSE(empty.IsSet(kCharLanguage));
    // Starts out filled, so the empty mask shows that Fetch clears its target when the handle is
    // empty.
    CharProps fetched = DefaultChar();
    empty.Fetch(fetched);
    EXPECT_EQ(fetched.Mask(), 0u);
    BYTE buffer[sizeof(CharProps)];
    EXPECT_EQ(empty.Read(buffer), 0u);
    empty.Release();
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(Formats, HandlesCountTheirReferences) {
    BlockProps record;
    record.SetDefaults();
    record.Put(kBlockOverflow, 3);
    BlockPropRef a;
    a.SetRecord(record);
    BlobTable& table = BlobTable::Global();
    // The table is shared by the whole process, so the test compares with a count taken now and
    // not with a fixed number.
    const WORD count = table.RefCount(a.Handle());
    {
        BlockPropRef b = a;
        BlockPropRef c;
        c.Assign(a);
        // One reference comes from the copy b and one from Assign.
        EXPECT_EQ(table.RefCount(a.Handle()), count + 2);
        BYTE buffer[sizeof(BlockProps)];
        EXPECT_EQ(b.Read(buffer), sizeof(BlockProps));
        EXPECT_EQ(std::memcmp(buffer, a.Record(), sizeof buffer), 0);
    }
    a.Release();
    EXPECT_TRUE(a.IsEmpty());
}

TEST(Formats, StoredRecordsKeepTheirStringsAlive) {
    CharProps record = DefaultChar();
    HEAPHANDLE family;
    {
        STRHANDLE name(u"Family only this test uses");
        // A bare index holds no reference of its own, so nothing in the test keeps the string
        // alive after the inner block.
        family = name.Index();
        record.Put(kCharFontFamily, family);
        CharPropRef ref;
        ref.SetRecord(record);
    } // the caller's string handle is gone; the record still names the string
    // The format reference ended with that block as well. A released record stays readable in the
    // table, so the string it names must stay too.
    EXPECT_TRUE(STRTABLE::Global().IsValid(family));
    EXPECT_EQ(std::u16string(STRTABLE::Global().Text(family)), u"Family only this test uses");
}

TEST(Formats, FontSpec) {
    CharProps record;
    FontSpec spec;
    // A record without values still gives a usable font: Arial in the window text colour, with
    // size and style at 0.
    record.ToFontSpec(spec);
    EXPECT_EQ(std::u16string(spec.family.Text()), u"Arial");
    EXPECT_EQ(spec.colour, GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(spec.size, 0);
    EXPECT_EQ(spec.style, 0);

    struct Case {
        int slot;
        int32_t value;
        uint16_t style;
    };
    // Each value maps to its own style bits. Line-through can come from its own slot or from
    // decoration 3, both giving 16; decoration 4 and a bold value of 0 set nothing.
    const Case cases[] = {
        {kCharBold, 1, 4},        {kCharItalic, 1, 8},        {kCharLineThrough, 1, 16},
        {kCharDecoration, 1, 32}, {kCharDecoration, 2, 64},   {kCharDecoration, 3, 16},
        {kCharDecoration, 4, 0},  {kCharBaselineShift, 1, 1}, {kCharBaselineShift, 2, 2},
        {kCharCase, 2, 128},      {kCharBold, 0, 0},
    };
    for (const Case& c : cases) {
        CharProps one;
        one.Put(c.slot, c.value);
        // The same spec is filled again each time, so bits of the previous case must not linger.
        one.ToFontSpec(spec);
        EXPECT_EQ(spec.style, c.style) << c.slot << " " << c.value;
    }
    CharProps full = DefaultChar();
    full.Put(kCharBold, 1);
    full.Put(kCharItalic, 1);
    full.Put(kCharColour, 0x0000FF);
    full.Put(kCharLetterSpacing, 15);
    full.Put(kCharFontSize, 100000); // kept within the 16-bit size
    full.ToFontSpec(spec);
    // Bold 4 and italic 8 together.
    EXPECT_EQ(spec.style, 12);
    EXPECT_EQ(spec.colour, 0x0000FFu);
    EXPECT_EQ(spec.extra, 15);
    EXPECT_EQ(spec.size, INT16_MAX);
    EXPECT_EQ(std::u16string(spec.family.Text()), u"Arial");
}

} // namespace
