// Global atoms.
#include "platform/win32/atom.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

// Exercises the global atom table from adding a name to its last delete. String atoms are counted
// by reference and matched without regard to case, while integer atoms are just their own number.
// The table is shared by the threads of the process, so the tests delete the string atoms they
// add.
TEST(GlobalAtoms, AddFindNameAndDeleteByReference) {
    ATOM a = GlobalAddAtomW(u"Trace piece");
    ASSERT_GE(a, MAXINTATOM);
    EXPECT_EQ(GlobalAddAtomW(u"TRACE PIECE"), a); // case does not matter, a second reference
    EXPECT_EQ(GlobalFindAtomW(u"trace piece"), a);
    WCHAR buf[300];
    EXPECT_EQ(GlobalGetAtomNameW(a, buf, 300), 11u);
    EXPECT_EQ(std::u16string(buf), u"Trace piece"); // the first spelling stays
    // Six characters of room hold five and the terminator: the name is cut to "Trace" and 5 is
    // returned.
    EXPECT_EQ(GlobalGetAtomNameW(a, buf, 6), 5u);
    // Two adds need two deletes, so after the first the name is still found.
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtomW(u"trace piece"), a);
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtomW(u"trace piece"), 0);
    EXPECT_EQ(GlobalGetAtomNameW(a, buf, 300), 0u);
}

TEST(GlobalAtoms, LimitsAndIntegerAtoms) {
    EXPECT_EQ(GlobalAddAtomW(u""), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    std::u16string longest(255, u'x'), tooLong(256, u'x');
    ATOM a = GlobalAddAtomW(longest.c_str());
    EXPECT_NE(a, 0);
    GlobalDeleteAtom(a);
    EXPECT_EQ(GlobalAddAtomW(tooLong.c_str()), 0);
    EXPECT_EQ(GlobalAddAtomW(MAKEINTATOM(42)), 42);
    EXPECT_EQ(GlobalAddAtomW(u"#42"), 42);
    WCHAR buf[16];
    GlobalGetAtomNameW(42, buf, 16);
    EXPECT_EQ(std::u16string(buf), u"#42");
}

TEST(GlobalAtoms, ThreadsShareTheTable) {
    ATOM made = 0;
    // Joining before the find makes sure the worker has written made.
    std::thread worker([&] { made = GlobalAddAtomW(u"from a worker"); });
    worker.join();
    EXPECT_EQ(GlobalFindAtomW(u"from a worker"), made);
    GlobalDeleteAtom(made);
}
