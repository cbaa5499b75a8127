#include "core/layout/tests/layoutfixture.h"

#include <algorithm>
#include <vector>

namespace {

class ChainTest : public LayoutTest {
protected:
    // A bare text run (no owner) linked after `after`.
    CHTEXT* Run(CHAROVERIDE* after) {
        return new (AllocItem<CHTEXT>(doc)) CHTEXT(nullptr, nullptr, after);
    }
    static std::vector<int64_t> Numbers(CHAROVERIDE* first) {
        std::vector<int64_t> numbers;
        for (CHAROVERIDE* at = first; at != nullptr; at = at->Next())
            numbers.push_back(at->Sequence());
        return numbers;
    }
    // The items from first on, in chain order.
    static std::vector<CHAROVERIDE*> Items(CHAROVERIDE* first) {
        std::vector<CHAROVERIDE*> items;
        for (CHAROVERIDE* at = first; at != nullptr; at = at->Next())
            items.push_back(at);
        return items;
    }
    // Every two items of the chain compare as their places do (neighbours, and a spread
    // of pairs far apart).
    static void ExpectOrderMatchesPlaces(CHAROVERIDE* first) {
        const std::vector<CHAROVERIDE*> items = Items(first);
        for (size_t i = 0; i + 1 < items.size(); ++i)
            ASSERT_TRUE(ItemPrecedes(items[i], items[i + 1])) << "at place " << i;
        const size_t stride = std::max<size_t>(1, items.size() / 37);
        for (size_t i = 0; i < items.size(); i += stride)
            for (size_t j = 0; j < items.size(); j += stride) {
                const int want = i < j ? -1 : i > j ? 1 : 0;
                ASSERT_EQ(CompareItemOrder(items[i], items[j]), want) << i << " vs " << j;
            }
    }
};

TEST_F(ChainTest, LinkingBetweenTwoItemsTakesANumberBetweenTheirsAndChangesNoOther) {
    CHTEXT* first = Run(nullptr);
    EXPECT_TRUE(first->IsLinked());
    EXPECT_TRUE(first->IsValid());
    EXPECT_EQ(first->Sequence(), 0);
    EXPECT_EQ(first->Prev(), nullptr);
    EXPECT_EQ(first->Next(), nullptr);

    CHTEXT* second = Run(first);
    CHTEXT* third = Run(second);
    const std::vector<int64_t> before = Numbers(first);
    CHTEXT* middle = Run(first); // inserted between first and second
    EXPECT_EQ(first->Next(), middle);
    EXPECT_EQ(middle->Next(), second);
    EXPECT_EQ(second->Prev(), middle);
    EXPECT_EQ(Numbers(first),
              (std::vector<int64_t>{before[0], middle->Sequence(), before[1], before[2]}));
    EXPECT_TRUE(ItemPrecedes(first, middle));
    EXPECT_TRUE(ItemPrecedes(middle, second));
    EXPECT_TRUE(ItemPrecedes(middle, third));

    // Removing items keeps the order of the rest without renumbering it.
    RemoveLayoutItems(doc, middle, second);
    EXPECT_EQ(first->Next(), third);
    EXPECT_EQ(Numbers(first), (std::vector<int64_t>{before[0], before[2]}));
    // The chain's first item gone, the next one starts the chain at 0, still before the
    // rest.
    CHTEXT* fourth = Run(third);
    RemoveLayoutItems(doc, first, first);
    EXPECT_EQ(third->Sequence(), 0);
    EXPECT_TRUE(ItemPrecedes(third, fourth));
    RemoveLayoutItems(doc, third, fourth);
}

// Thousands of items linked at one place use up the room between two numbers again and
// again; each time a stretch around the place is spread out, and the order stays that of
// the places. The ways a form's editing links items: each new item right after the same
// item (copies inserted after one section), each after the one linked before (the items
// of a block built between two others), at the chain's end, alternating between two
// places, and before the chain's last item.
TEST_F(ChainTest, OrderStaysRightAfterThousandsOfLinksAtOnePlace) {
    enum class Place { AfterSameItem, AfterNewest, AtEnd, Alternating, BeforeLast };
    const std::pair<const char*, Place> cases[] = {
        {"after the same item", Place::AfterSameItem},
        {"after the newest item", Place::AfterNewest},
        {"at the chain's end", Place::AtEnd},
        {"alternating between two places", Place::Alternating},
        {"before the chain's last item", Place::BeforeLast},
    };
    for (const auto& [name, place] : cases) {
        SCOPED_TRACE(name);
        CHTEXT* first = Run(nullptr);
        CHAROVERIDE* last = first;
        for (int i = 0; i < 100; ++i)
            last = Run(last);
        CHAROVERIDE* anchor = first->Next()->Next();
        CHAROVERIDE* other = last->Prev()->Prev();
        CHAROVERIDE* newest = anchor;
        for (int i = 0; i < 5000; ++i) {
            switch (place) {
            case Place::AfterSameItem:
                Run(anchor);
                break;
            case Place::AfterNewest:
                newest = Run(newest);
                break;
            case Place::AtEnd:
                last = Run(last);
                break;
            case Place::Alternating:
                Run(i % 2 == 0 ? anchor : other);
                break;
            case Place::BeforeLast:
                Run(last->Prev());
                break;
            }
        }
        EXPECT_EQ(Items(first).size(), 5101u);
        ExpectOrderMatchesPlaces(first);
        RemoveLayoutItems(doc, first, nullptr);
    }
}

// Numbers that stopped increasing after an item (set by hand) are put in order again.
TEST_F(ChainTest, RenumberRestoresTheOrderAfterAnItem) {
    CHTEXT* first = Run(nullptr);
    CHAROVERIDE* last = first;
    for (int i = 0; i < 20; ++i)
        last = Run(last);
    CHAROVERIDE* fourth = first->Next()->Next()->Next();
    fourth->Next()->SetSequence(first->Sequence());
    fourth->Next()->Next()->SetSequence(first->Sequence());
    fourth->Renumber();
    ExpectOrderMatchesPlaces(first);
    RemoveLayoutItems(doc, first, nullptr);
}

TEST_F(ChainTest, AliveAndLinkedBitsCannotBeSetOrClearedThroughTheFlagCalls) {
    CHTEXT* run = Run(nullptr);
    run->ClearFlags(kItemAlive | kItemLinked | kItemCollapsed);
    EXPECT_TRUE(run->IsAlive());
    EXPECT_TRUE(run->IsLinked());
    run->SetFlags(kItemAlive | kItemLinked | kItemBlockLevel);
    EXPECT_EQ(run->TestFlags(0xF), kItemAlive | kItemLinked | kItemBlockLevel);
    CHTEXT* lone = new (AllocItem<CHTEXT>(doc)) CHTEXT(nullptr, nullptr, nullptr);
    lone->Unlink();
    lone->SetFlags(kItemLinked);
    EXPECT_FALSE(lone->IsLinked());
    EXPECT_FALSE(lone->IsValid());
    run->ChangeFlags(kItemBlockLevel, false);
    EXPECT_EQ(run->TestFlags(kItemBlockLevel), 0u);
    FreeItem(doc, lone);
    FreeItem(doc, run);
}

TEST_F(ChainTest, AFreedItemIsDeadThroughItsIdentityEvenAfterItsMemoryIsReused) {
    CHTEXT* run = Run(nullptr);
    DWORD identity = ItemIdentity(doc, run);
    ASSERT_NE(identity, 0u);
    EXPECT_EQ(ItemFromIdentity(doc, identity), run);
    EXPECT_EQ(ItemIdentity(doc, run), identity); // registered once

    FreeItem(doc, run);
    EXPECT_EQ(ItemFromIdentity(doc, identity), nullptr);

    // The next item of the same size class takes the same block.
    CHTEXT* reused = Run(nullptr);
    ASSERT_EQ(static_cast<void*>(reused), static_cast<void*>(run));
    DWORD fresh = ItemIdentity(doc, reused);
    EXPECT_NE(fresh, identity);
    EXPECT_EQ(ItemFromIdentity(doc, identity), nullptr);
    EXPECT_EQ(ItemFromIdentity(doc, fresh), reused);

    // Identities that were never handed out find nothing.
    for (DWORD forged : {0u, 1u, fresh + 1, fresh ^ 0x40000000u, 0x7FFFFFFFu})
        EXPECT_EQ(ItemFromIdentity(doc, forged), nullptr) << forged;
    FreeItem(doc, reused);
}

TEST_F(ChainTest, ASelectionEndWhoseItemWasFreedMapsToNothingEvenAfterReuse) {
    CHTEXT* run = Run(nullptr);
    CharCursor& end = doc->ActivePos().cursor;
    end.SetItem(doc, run);
    end.offset = 3;
    EXPECT_EQ(end.Item(), run);
    EXPECT_EQ(end.ItemId(), ItemIdentity(doc, run)); // the item's own identity

    FreeItem(doc, run);
    EXPECT_EQ(end.Item(), nullptr);
    CHTEXT* reused = Run(nullptr);
    ASSERT_EQ(static_cast<void*>(reused), static_cast<void*>(run));
    EXPECT_EQ(end.Item(), nullptr); // not the new item in the old block

    end.SetItem(doc, reused);
    EXPECT_EQ(end.Item(), reused);
    end.SetItem(doc, nullptr);
    EXPECT_EQ(end.Item(), nullptr);
    EXPECT_EQ(end.ItemId(), 0u);
    // A cursor of no document holds nothing.
    CharCursor loose;
    loose.SetItem(nullptr, reused);
    EXPECT_EQ(loose.Item(), nullptr);
    FreeItem(doc, reused);
}

TEST_F(ChainTest, ItemsOfTheStaticContentsOrderAfterTheFlowWhateverTheirNumbers) {
    CHTEXT* flow = Run(nullptr);
    CHAROVERIDE* last = flow;
    for (int i = 0; i < 1500; ++i)
        last = Run(last);
    last->SetSequence(2500000); // a flow longer than the old header offset
    CHTEXT* header = Run(nullptr);
    header->SetChain(kChainHeader);
    CHTEXT* headerNext = Run(header);
    CHTEXT* footer = Run(nullptr);
    footer->SetChain(kChainFooter);

    EXPECT_EQ(headerNext->Chain(), kChainHeader); // linking takes the chain
    EXPECT_TRUE(ItemPrecedes(last, header));
    EXPECT_TRUE(ItemPrecedes(header, headerNext));
    EXPECT_TRUE(ItemPrecedes(headerNext, footer));
    EXPECT_FALSE(ItemPrecedes(footer, flow));
    EXPECT_EQ(CompareItemOrder(header, header), 0);
    RemoveLayoutItems(doc, flow, nullptr);
    RemoveLayoutItems(doc, header, nullptr);
    RemoveLayoutItems(doc, footer, nullptr);
}

TEST_F(ChainTest, WalksOverCollapsedElementsAndNesting) {
    Load(FoDocument("<fo:block>a<fo:inline>b</fo:inline>c</fo:block>"));
    CHELEMENT* root = Build();
    CHELEMENT* block = Element("//fo:block");
    CHELEMENT* inner = Element("//fo:inline");
    ASSERT_NE(block, nullptr);
    ASSERT_NE(inner, nullptr);

    EXPECT_EQ(block->NextAfterContent(), block->Next());
    EXPECT_TRUE(block->Next()->IsTextItem());
    block->SetFlags(kItemCollapsed);
    EXPECT_EQ(block->NextAfterContent(), block->End()->Next());
    EXPECT_EQ(block->NextAfterContent(), root->End());

    EXPECT_EQ(root->CountItems(), 1);
    EXPECT_EQ(inner->CountItems(), 3);
    EXPECT_EQ(inner->Next()->CountItems(), 4); // a run counts itself and its owners

    // The first text of the block is "a"; of the inline, "b".
    EXPECT_EQ(Narrow(block->FirstText()->DisplayText(doc)), "a");
    EXPECT_EQ(Narrow(inner->FirstText()->DisplayText(doc)), "b");
    EXPECT_TRUE(IsElementBoundary(block->End()));
    EXPECT_TRUE(IsElementEnd(block->End()));
    EXPECT_FALSE(IsElementEnd(block));
    EXPECT_TRUE(IsTextItem(inner->Next()));
    EXPECT_FALSE(IsTextItem(nullptr));

    STRHANDLE path = inner->Next()->GetOwnerNodeName();
    EXPECT_EQ(Narrow(path.Text()), "/fo:root[1]/fo:block[1]/fo:inline[1]");

    // Content invalidation marks element formats stale and rebuilds text from the DOM.
    inner->Next()->InsertText(u"X", 0);
    block->InvalidateContent();
    EXPECT_TRUE(block->FormatsStale());
    EXPECT_TRUE(inner->FormatsStale());
    EXPECT_FALSE(root->FormatsStale());
    EXPECT_EQ(TextOf("//fo:inline"), "Xb");
    EXPECT_EQ(static_cast<CHTEXT*>(inner->Next())->Buffer().Length(), 0u);
    CharProps format;
    inner->GetCharFormat(format, doc); // resolves again
    EXPECT_FALSE(inner->FormatsStale());
}

} // namespace
