/*
 * Drives HistoryStack through pushes, cursor moves, lookups and copies, and reads the reference
 * counts to see who holds a node. Depth is the number of entries, Count the number up to and
 * including the cursor's entry, so the two part after CursorDown and meet again after a push,
 * which cuts off the entries above the cursor.
 */
#include "core/foundation/historystack.h"

#include <gtest/gtest.h>

namespace {

// Starts with one reference for the test itself. Release only counts down and deletes nothing, so
// the nodes can be local variables and be read after the history is gone.
struct FakeNode {
    explicit FakeNode(std::u16string v) : value(std::move(v)) {}
    void AddRef() { ++refs; }
    void Release() { --refs; }
    std::u16string value;
    int refs = 1;
};

// Supplies the part before '#' in ValueWithName and the text FindByValue compares. It stays in
// FakeNode's namespace so that the template finds it by argument-dependent lookup.
std::u16string HistoryNodeValue(FakeNode* node) {
    return node->value;
}

} // namespace

TEST(HistoryStack, PushMoveAndFind) {
    FakeNode a(u"a.fo"), b(u"b.fo"), c(u"c.fo"), d(u"d.fo");
    {
        HistoryStack<FakeNode> history;
        EXPECT_EQ(history.Depth(), 0);
        EXPECT_EQ(history.Count(), 0);
        FakeNode* node = nullptr;
        STRHANDLE name;
        EXPECT_FALSE(history.CursorDown(1, &node, &name));
        history.PushNamed(&a, u"first");
        history.PushNamed(&b, u"second");
        history.PushNamed(&c, u"third");
        EXPECT_EQ(a.refs, 2);
        EXPECT_EQ(history.Depth(), 3);
        EXPECT_EQ(history.Count(), 3);
        EXPECT_FALSE(history.CursorUp(1, &node, &name)); // already at the top
        ASSERT_TRUE(history.CursorDown(2, &node, &name));
        EXPECT_EQ(node, &a);
        EXPECT_EQ(std::u16string(name.Text()), u"first");
        // One each for the test, the entry and the pointer CursorDown handed out, which the caller
        // must release.
        EXPECT_EQ(a.refs, 3);
        node->Release();
        EXPECT_EQ(history.Count(), 1);
        // Pushing from the middle drops what was above.
        history.PushNamed(&d, u"fourth");
        EXPECT_EQ(history.Depth(), 2);
        EXPECT_EQ(b.refs, 1);
        EXPECT_EQ(c.refs, 1);
        // Index 0 is the oldest entry; an index past the top gives an empty string.
        EXPECT_EQ(history.ValueWithName(1), u"d.fo#fourth");
        history.SetTopName(u"renamed");
        EXPECT_EQ(history.ValueWithName(1), u"d.fo#renamed");
        EXPECT_EQ(history.ValueWithName(5), u"");
        FakeNode* found = nullptr;
        EXPECT_TRUE(history.FindByValue(u"a.fo", &found));
        EXPECT_EQ(found, &a);
        found->Release();
        EXPECT_FALSE(history.FindByValue(u"b.fo", &found));
        FakeNode* at = history.NodeAt(1);
        EXPECT_EQ(at, &d);
        at->Release();
        EXPECT_EQ(history.NodeAt(2), nullptr);
    }
    EXPECT_EQ(a.refs, 1); // the stack released its entries
    EXPECT_EQ(d.refs, 1);
}

TEST(HistoryStack, CopiesShareTheBlockAndTheStackHasRoomFor100) {
    FakeNode node(u"n");
    HistoryStack<FakeNode> history;
    for (int i = 0; i < 100; ++i)
        history.PushNamed(&node, u"entry");
    EXPECT_THROW(history.PushNamed(&node, u"one too many"), std::length_error);
    EXPECT_EQ(history.Depth(), 100);
    // 1 for the test and 100 for the entries: the refused push left no reference behind.
    EXPECT_EQ(node.refs, 101);
    {
        HistoryStack<FakeNode> copy = history;
        EXPECT_EQ(copy.Depth(), 100);
    }
    EXPECT_EQ(node.refs, 101); // the block lives while one stack holds it
    history = HistoryStack<FakeNode>();
    EXPECT_EQ(node.refs, 1);
}

TEST(HistoryStack, TheOldestEntryGoesAndAFullStackTakesAPushBelowItsTop) {
    FakeNode oldest(u"old.fo"), node(u"n.fo");
    HistoryStack<FakeNode> history;
    history.PushNamed(&oldest, u"first");
    for (int i = 1; i < 100; ++i)
        history.PushNamed(&node, u"entry");
    // Back from the top of a full stack: the entries above the cursor make room.
    FakeNode* moved = nullptr;
    STRHANDLE name;
    ASSERT_TRUE(history.CursorDown(1, &moved, &name));
    moved->Release();
    // The cursor is on entry 99 of 100, so the push replaces the hundredth and the depth stays
    // within the limit.
    EXPECT_NO_THROW(history.PushNamed(&node, u"replaced"));
    EXPECT_EQ(history.Depth(), 100);
    // The oldest entry goes with its reference; the cursor stays on its entry.
    history.DropBottom();
    EXPECT_EQ(oldest.refs, 1);
    EXPECT_EQ(history.Depth(), 99);
    EXPECT_EQ(history.Count(), 99);
    // This was index 99 before the drop; the remaining entries moved down by one.
    EXPECT_EQ(history.ValueWithName(98), u"n.fo#replaced");
    EXPECT_EQ(history.ValueWithName(0), u"n.fo#entry");
    // Down to nothing.
    for (int i = 0; i < 99; ++i)
        history.DropBottom();
    EXPECT_EQ(history.Depth(), 0);
    EXPECT_EQ(history.Count(), 0);
    history.DropBottom();
    EXPECT_EQ(node.refs, 1);
}
