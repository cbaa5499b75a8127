/*
 * Checks a set of 16-bit option values in which a mask, split into a low and a high word, tells
 * which values are present. Reads go through the mask, while clearing or masking leaves the value
 * words alone. Merge lays one set over another, and Effective does so for three levels.
 */
#include "core/foundation/propset.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PropSet, AbsentValuesReadAsFFFF) {
    OPTIONSET set;
    // Writing the word directly leaves its mask bit clear, so Get still reports it as absent.
    set.values[3] = 77;
    EXPECT_EQ(set.Get(3), kPropAbsent); // the word is there but not present
    set.Put(3, 0xFFFF);
    EXPECT_TRUE(set.IsSet(3));
    EXPECT_EQ(set.Get(3), kPropAbsent); // indistinguishable through Get
    set.Put(3, -5);
    EXPECT_EQ(set.Get(3), -5);
    EXPECT_EQ(set.Get(-1), kPropAbsent);
    EXPECT_EQ(set.Get(34), kPropAbsent);
    set.Put(34, 1); // outside the set: ignored
    EXPECT_EQ(set.Mask(), uint64_t{1} << 3);
}

TEST(PropSet, HighMaskWord) {
    OPTIONSET set;
    set.Put(33, 9);
    EXPECT_EQ(set.maskLow, 0u);
    // Index 33 is bit 33 - 32 = 1 of the high word, which gives 2.
    EXPECT_EQ(set.maskHigh, 2u);
    EXPECT_TRUE(set.IsSet(33));
    EXPECT_EQ(set.Get(33), 9);
}

TEST(PropSet, AndMaskAndClearKeepTheValueWords) {
    OPTIONSET set;
    set.Put(1, 10);
    set.Put(2, 20);
    set.AndMask(uint64_t{1} << 2);
    EXPECT_FALSE(set.IsSet(1));
    EXPECT_EQ(set.Get(2), 20);
    set.AndMask(0);
    EXPECT_EQ(set.Mask(), 0u);
    EXPECT_EQ(set.values[1], 10);
    EXPECT_EQ(set.values[2], 20);
    set.Put(5, 1);
    set.Clear();
    EXPECT_EQ(set.Mask(), 0u);
    EXPECT_EQ(set.values[5], 1);
}

TEST(PropSet, MergeOverlaysOnlyPresentValues) {
    OPTIONSET lower, upper;
    lower.Put(0, 1);
    lower.Put(1, 2);
    upper.Put(1, 20);
    upper.Put(33, 330);
    upper.values[0] = 999; // not present: must not be copied

    OPTIONSET before;
    // The comparisons below cover the whole object, so they would also notice a change in a value
    // word that is not present.
    before.CopyFrom(lower);
    lower.Merge(OPTIONSET());
    EXPECT_EQ(0, std::memcmp(&lower, &before, sizeof lower)); // empty set changes nothing
    lower.Merge(lower);
    EXPECT_EQ(0, std::memcmp(&lower, &before, sizeof lower)); // itself changes nothing

    lower.Merge(upper);
    EXPECT_EQ(lower.Get(0), 1);
    EXPECT_EQ(lower.Get(1), 20);
    EXPECT_EQ(lower.Get(33), 330);
    EXPECT_EQ(lower.Get(2), kPropAbsent);
    // Bits 0 and 1 make 3, and bit 33 comes from the upper set.
    EXPECT_EQ(lower.Mask(), (uint64_t{1} << 33) | 3u);
}

TEST(PropSet, EffectiveOptionsOverlayApplicationCollectionDocument) {
    OPTIONSET application, collection, document;
    application.Put(0, 1);
    application.Put(1, 1);
    application.Put(2, 1);
    collection.Put(1, 2);
    collection.Put(2, 2);
    document.Put(2, 3);
    document.Put(20, 3);
    // The later argument wins: index 2 is set at all three levels and reads 3, the document's
    // value.
    const OPTIONSET effective = OPTIONSET::Effective(application, collection, document);
    EXPECT_EQ(effective.Get(0), 1);
    EXPECT_EQ(effective.Get(1), 2);
    EXPECT_EQ(effective.Get(2), 3);
    EXPECT_EQ(effective.Get(20), 3);
    EXPECT_EQ(effective.Get(10), kPropAbsent);
}

} // namespace
