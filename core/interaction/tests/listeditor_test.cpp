// The list field editor: the prefix index, the combo box over the field in its three
// styles, the filtered list's 51 entries and "...", display codes and formVrnstate, Delete
// and Escape, each chosen item one undo step; widget state read back from the combo box.
#include "core/interaction/listeditor.h"
#include "core/interaction/prefixtree.h"
#include "core/interaction/tests/editorfixture.h"

#include <chrono>

using namespace editors;

namespace {

// Runs one walk and gives back the visited nodes' values in visiting order, while the walk's own
// return value goes out through answer. The key half of each pair stays empty, so callers can
// compare only values and counts.
std::vector<std::pair<std::u16string, int32_t>>
Walk(const PrefixTree& tree, std::u16string_view prefix, int stopAt, int* answer) {
    std::vector<std::pair<std::u16string, int32_t>> keys;
    *answer = tree.ForEachWithPrefix(prefix, [&](PrefixTree::Node& key) {
        keys.emplace_back(u"", key.value);
        // A non-zero return ends the walk and 0 lets it go on. The count is at least 1 here
        // because the node has just been added, so a stopAt of 0 never matches and the walk visits
        // the whole prefix.
        return int(keys.size()) == stopAt ? 7 : 0;
    });
    return keys;
}

// The 256 units include the terminating zero, so a longer text comes back cut to 255 units.
std::u16string ComboText(HWND combo) {
    WCHAR text[256] = {};
    GetWindowTextW(combo, text, 256);
    return text;
}

std::vector<std::u16string> Entries(HWND combo) {
    std::vector<std::u16string> out;
    const int count = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // CB_GETLBTEXTLEN counts without the terminating zero but CB_GETLBTEXT writes it, hence
        // one unit more in the buffer and one less after the call. "North" reports 5, is read into
        // 6 units and is cut back to 5.
        std::u16string text(size_t(SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0)) + 1, 0);
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(text.size() - 1);
        out.push_back(text);
    }
    return out;
}

// The list of n items "Item 000" ... and a field that filters it.
std::string FilteredListForm(int n, const std::string& fieldText = "") {
    std::string items;
    char text[32];
    for (int i = 0; i < n; ++i) {
        // The padding to three digits makes prefixes pick blocks of ten: "Item 01" covers 010 to
        // 019. The value is not padded, so item 7 has the value "v7" and the text "Item 007".
        std::snprintf(text, sizeof text, "Item %03d", i);
        items += std::string("<fm:listitem value='v") + std::to_string(i) + "' itemtext='" + text +
                 "'/>";
    }
    return FormWith("<fo:block>Pick: <fo:inline formVrnlist='many' formVrnffilter='true'>" +
                        fieldText +
                        "</fo:inline></fo:block><fo:block>After: <fo:inline "
                        "formVrn='after'>x</fo:inline></fo:block>",
                    "<fm:list name='many'>" + items + "</fm:list>");
}

} // namespace

// ----- the prefix index

TEST(PrefixIndex, KeysComeInCodeUnitOrderUnderTheirPrefix) {
    PrefixTree tree;
    EXPECT_TRUE(tree.Empty());
    const std::u16string keys[] = {u"pear", u"apple", u"apricot", u"plum", u"ap", u"peach"};
    // Each value is the key's place in the unsorted array, so the expected lists below prove that
    // the order comes from the tree and not from the insertions.
    for (int i = 0; i < 6; ++i)
        tree.Insert(keys[i]) = i;
    struct Case {
        std::u16string prefix;
        std::vector<int32_t> values; // in code-unit order of their keys
        int answer;
    };
    // The answer is 1 when a walk visited at least one key and was not stopped, and 0 when no key
    // has the prefix. "plums" finds nothing although the key "plum" is a prefix of it.
    const Case cases[] = {
        {u"", {4, 1, 2, 5, 0, 3}, 1}, // ap, apple, apricot, peach, pear, plum
        {u"ap", {4, 1, 2}, 1},
        {u"pe", {5, 0}, 1},
        {u"plum", {3}, 1},
        {u"q", {}, 0},
        {u"plums", {}, 0},
    };
    for (const Case& c : cases) {
        int answer = -1;
        std::vector<int32_t> values;
        for (const auto& [key, value] : Walk(tree, c.prefix, 0, &answer))
            values.push_back(value);
        EXPECT_EQ(values, c.values) << Narrow(c.prefix);
        EXPECT_EQ(answer, c.answer) << Narrow(c.prefix);
    }
    ASSERT_NE(tree.Find(u"apple"), nullptr);
    EXPECT_EQ(tree.Find(u"apple")->value, 1);
    // Find wants a complete key: "appl" is only the way to "apple", so it gives null.
    EXPECT_EQ(tree.Find(u"appl"), nullptr) << "a prefix is no key";
    EXPECT_EQ(tree.FindPrefix(u"x"), nullptr);
}

TEST(PrefixIndex, AWalkStopsWithTheVisitorsAnswerAndARepeatedKeyKeepsTheLastValue) {
    PrefixTree tree;
    // Starting at 1000 gives every number four digits, so all 100 keys, "item 1000" to "item
    // 1099", lie under "item 1". The walk below therefore has more keys than the 51 after which
    // the visitor stops it.
    for (int i = 0; i < 100; ++i)
        tree.Insert(u"item " + Wide(std::to_string(1000 + i))) = i;
    int answer = 0;
    EXPECT_EQ(Walk(tree, u"item 1", 51, &answer).size(), 51u);
    EXPECT_EQ(answer, 7);
    // The same text twice: the later item's number.
    tree.Insert(u"twin") = 3;
    // Insert hands back the key's value to be assigned, and a second Insert of the same text
    // reaches the same value, so 9 replaces 3.
    tree.Insert(u"twin") = 9;
    EXPECT_EQ(tree.Find(u"twin")->value, 9);
    // Keys that share every unit but the end, and the empty key.
    tree.Insert(u"") = 42;
    EXPECT_EQ(tree.Find(u"")->value, 42);
}

// ----- the combo box

class ListEditorTest : public EditorTest {
protected:
    // The filtered list of 120 items with its combo box open.
    LBHANDLER* OpenFilteredList() {
        // GoogleTest's ASSERT macros need a function that returns void, so a failed load, entry or
        // creation is reported as null. Callers must assert on the pointer before they use it.
        if (!LoadText(FilteredListForm(120))) return nullptr;
        Show();
        auto* editor = Enter<LBHANDLER>(u"//*[@formVrnlist='many']");
        return editor != nullptr && editor->CreateControl() == 1 ? editor : nullptr;
    }
};

TEST_F(ListEditorTest, AnEditableListShowsItsItemsAndWritesTheChosenOneAsOneStep) {
    OpenSample();
    auto* editor = Enter<LBHANDLER>(u"//*[@formVrnlist='districts']");
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->IsDropDownList());
    EXPECT_FALSE(editor->UsesCaret());
    EXPECT_EQ(editor->Control(), nullptr) << "no control until a key or a click";
    Key(VK_DOWN);
    Refresh();
    HWND combo = editor->Control();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(CurrentEditorControl(), combo);
    EXPECT_EQ(win39::ClassOf(combo), u"COMBOBOX");
    // The two lowest style bits hold the kind of combo box: 1 is CBS_SIMPLE, 2 CBS_DROPDOWN and 3
    // CBS_DROPDOWNLIST. Masking with 3 drops the other style bits.
    EXPECT_EQ(GetWindowLongW(combo, GWL_STYLE) & 3, CBS_DROPDOWN);
    EXPECT_EQ(Entries(combo),
              (std::vector<std::u16string>{u"North", u"South", u"East", u"West", u"Centre"}));
    EXPECT_EQ(ComboText(combo), u"Centre") << "the field's text in the edit part";
    EXPECT_TRUE(editor->HasControl());
    EXPECT_FALSE(editor->HasNoControl());
    // The control stands over the field, inside the view.
    RECT client{}, at = win39::ChildRect(combo);
    GetClientRect(ViewHwnd(), &client);
    EXPECT_GE(at.left, client.left);
    EXPECT_LT(at.top, client.bottom);

    // CB_SETCURSEL sends no notification to the parent, so the choice has to be announced
    // separately. Index 2 counts from zero and is "East".
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    Notify(CBN_SELCHANGE);
    EXPECT_EQ(Text(u"//*[@formVrnlist='districts']"), "East");
    ASSERT_TRUE(doc->Undo()); // one step takes it all back
    EXPECT_EQ(Text(u"//*[@formVrnlist='districts']"), "Centre");
}

TEST_F(ListEditorTest, TabInTheEditTakesTheTypedTextAndMovesOn) {
    OpenSample();
    auto* editor = Enter<LBHANDLER>(u"//*[@formVrnlist='districts']");
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->CreateControl(), 1);
    // The first child window of a CBS_DROPDOWN combo box is its edit part, which is where the keys
    // of a typing user arrive.
    HWND edit = GetWindow(editor->Control(), GW_CHILD);
    ASSERT_NE(edit, nullptr);
    // "Harbour" is none of the five items, so the test also shows that an editable list accepts
    // free text.
    SetWindowTextW(editor->Control(), u"Harbour");
    SendMessageW(edit, WM_CHAR, 9, 0); // the subclassed edit tells the view
    win39::PumpWindows();
    EXPECT_EQ(Text(u"//*[@formVrnlist='districts']"), "Harbour");
    // The editor is fetched anew, since leaving the field ends the one entered above and its
    // pointer must not be used any more.
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Narrow(AttributeText(Editor()->Node(), u"formVrn")), "goodskind");
    EXPECT_EQ(CurrentEditorControl(), nullptr) << "the combo box went with the editor";
}

TEST_F(ListEditorTest, EscapeClosesTheListWithoutWriting) {
    OpenSample();
    auto* editor = Enter<LBHANDLER>(u"//*[@formVrnlist='districts']");
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->CreateControl(), 1);
    // The handle is kept because the editor gives null after Escape, and IsWindow still needs it
    // to prove that the window was destroyed.
    HWND combo = editor->Control();
    const LONG undoBefore = doc->UndoIndex();
    SendMessageW(GetWindow(combo, GW_CHILD), WM_CHAR, 27, 0);
    win39::PumpWindows();
    EXPECT_EQ(editor->Control(), nullptr);
    EXPECT_FALSE(IsWindow(combo));
    EXPECT_EQ(Text(u"//*[@formVrnlist='districts']"), "Centre");
    EXPECT_EQ(doc->UndoIndex(), undoBefore);
    EXPECT_EQ(Editor(), editor) << "the caret stays in the field";
}

// One row for each way of writing the choice. The name becomes part of the test's name, so it must
// be unique and hold only letters, digits and underscores.
struct DisplayCase {
    const char* name;
    bool displayCode;
    const char* shown; // the field's text after choosing "Bakery"
};

class DropDownLists : public ListEditorTest, public ::testing::WithParamInterface<DisplayCase> {};

// Both runs choose the same item and expect "BK" in formVrnstate. Only the field's text differs:
// "Bakery" without display codes, "BK" with them.
TEST_P(DropDownLists, TheChosenItemsValueGoesIntoTheStateAndWithDisplayCodesIntoTheText) {
    OpenSample();
    const std::u16string field = u"//*[@formVrnindexlist='stalltype']";
    // The attribute is set before the field is entered, so the editor finds it there from its
    // start.
    if (GetParam().displayCode) SetAttribute(field, u"formVrndisplaycode", u"1");
    auto* editor = Enter<LBHANDLER>(field);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsDropDownList());
    Key(VK_DOWN);
    Refresh();
    HWND combo = editor->Control();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(GetWindowLongW(combo, GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    // Centre and Food: the fruit stall and the bakery.
    EXPECT_EQ(Entries(combo), (std::vector<std::u16string>{u"Fruit and vegetables", u"Bakery"}));
    // With display codes the field's value "FV" selects its item.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), GetParam().displayCode ? 0 : -1);
    // As with the editable list, the message only moves the selection. Here the end of the choice
    // is announced with CBN_SELENDOK instead of CBN_SELCHANGE.
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    Notify(CBN_SELENDOK);
    EXPECT_EQ(Text(field), GetParam().shown);
    EXPECT_EQ(Attribute(field, u"formVrnstate"), "BK");
}

INSTANTIATE_TEST_SUITE_P(Codes, DropDownLists,
                         ::testing::Values(DisplayCase{"ItemTexts", false, "Bakery"},
                                           DisplayCase{"DisplayCodes", true, "BK"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The key is sent without opening the combo box first. The field holds "FV" at the start, and a
// single Undo must bring that back even though the editor has already moved on to the date field.
TEST_F(ListEditorTest, DeleteInADropDownListEmptiesTheFieldAsOneStepAndMovesOn) {
    OpenSample();
    const std::u16string field = u"//*[@formVrnindexlist='stalltype']";
    ASSERT_NE(Enter<LBHANDLER>(field), nullptr);
    Key(VK_DELETE);
    EXPECT_EQ(Text(field), "");
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Narrow(AttributeText(Editor()->Node(), u"formVrndate")), "birth");
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(field), "FV");
}

TEST_F(ListEditorTest, AnEmptyFilteredListShows51ItemsAndTheRestOnRequest) {
    LBHANDLER* editor = OpenFilteredList();
    ASSERT_NE(editor, nullptr);
    HWND combo = editor->Control();
    EXPECT_EQ(GetWindowLongW(combo, GWL_STYLE) & 3, CBS_SIMPLE);
    std::vector<std::u16string> shown = Entries(combo);
    // The 52 entries are 51 items and the "..." line. Items count from 000, so index 50 is "Item
    // 050" and index 51 is "...".
    ASSERT_EQ(shown.size(), 52u);
    EXPECT_EQ(shown[50], u"Item 050");
    EXPECT_EQ(shown[51], u"...");
    const QImage screen = Screenshot("list-open");
    RECT at = win39::ChildRect(combo);
    // The rectangle is in the view's coordinates, but the screenshot is measured in the host's.
    // The count of 2 converts both corners of the RECT.
    MapWindowPoints(ViewHwnd(), host, reinterpret_cast<POINT*>(&at), 2);
    EXPECT_GT(ColoursIn(screen, at), 2) << "the list is drawn over the view";
    // "..." shows the rest and writes nothing.
    const LONG undoBefore = doc->UndoIndex();
    SendMessageW(combo, CB_SETCURSEL, 51, 0);
    Notify(CBN_SELCHANGE);
    // All 120 items are listed now and the "..." entry is gone, otherwise there would be 121.
    EXPECT_EQ(Entries(combo).size(), 120u);
    EXPECT_EQ(Text(u"//*[@formVrnlist='many']"), "");
    EXPECT_EQ(doc->UndoIndex(), undoBefore);
}

struct PrefixCase {
    const char* name;
    std::u16string typed;
    size_t entries;
};

class FilteredTyping : public ListEditorTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(FilteredTyping, TypingNarrowsTheListToTheItemsWithThatPrefix) {
    LBHANDLER* editor = OpenFilteredList();
    ASSERT_NE(editor, nullptr);
    HWND combo = editor->Control();
    HWND edit = GetWindow(combo, GW_CHILD);
    ASSERT_NE(edit, nullptr);
    // The characters go in one by one, as from a keyboard, so the list is narrowed again while the
    // text grows. The edit part must keep what was typed through each of these changes.
    for (char16_t c : GetParam().typed)
        SendMessageW(edit, WM_CHAR, c, 0);
    win39::PumpWindows();
    EXPECT_EQ(ComboText(combo), GetParam().typed) << "the typed text stays";
    EXPECT_EQ(Entries(combo).size(), GetParam().entries);
}

// "item 01" fits 010 to 019 and "ITEM 11" fits 110 to 119, ten each. "i" fits all 120 items, which
// the limit cuts to 51 and the "..." entry.
INSTANTIATE_TEST_SUITE_P(Prefixes, FilteredTyping,
                         ::testing::Values(PrefixCase{"TenOfThem", u"item 01", 10},
                                           PrefixCase{"CaseDoesNotCount", u"ITEM 11", 10},
                                           PrefixCase{"OneItem", u"Item 119", 1},
                                           // Typing keeps the limit of the filtered list.
                                           PrefixCase{"AllButLimited", u"i", 52},
                                           PrefixCase{"NoneLeavesTheListEmpty", u"zz", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListEditorTest, AHugeListOfLongTextsOpensWithItsFirstEntriesOnly) {
    std::string items;
    const std::string longText(10 * 1024, 'w');
    // Every ten-thousandth item, starting with 0, gets the same text of 10,240 units, ten items in
    // all. The others are "t" and their number, so "t99999" is the last item.
    for (int i = 0; i < 100000; ++i)
        items += "<fm:listitem value='" + std::to_string(i) + "' itemtext='" +
                 (i % 10000 == 0 ? longText : "t" + std::to_string(i)) + "'/>";
    ASSERT_TRUE(LoadText(FormWith("<fo:block><fo:inline formVrnlist='huge' formVrnffilter='true'/>"
                                  "</fo:block>",
                                  "<fm:list name='huge'>" + items + "</fm:list>")));
    Show();
    auto* editor = Enter<LBHANDLER>(u"//*[@formVrnlist='huge']");
    ASSERT_NE(editor, nullptr);
    // The clock starts after loading and entering, so the limit covers opening the combo box,
    // reading its entries and the lookups in the index.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(editor->CreateControl(), 1);
    EXPECT_EQ(Entries(editor->Control()).size(), 52u);
    ASSERT_NE(editor->Index(), nullptr);
    ASSERT_NE(editor->Index()->Find(u"t99999"), nullptr) << "the index holds every item";
    EXPECT_EQ(editor->Index()->Find(u"t99999")->value, 99999);
    // Find matches only complete keys, so a hit for exactly 1,024 units proves that the long text
    // was cut to that length. The ten long items thus share one key.
    EXPECT_NE(editor->Index()->Find(std::u16string(1024, u'w')), nullptr)
        << "long texts are indexed by their first 1,024 units";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(ListEditorTest, AReadOnlyListShowsNoControl) {
    OpenSample();
    const std::u16string field = u"//*[@formVrnlist='districts']";
    // Set before entering, this attribute makes the list read-only. The field still gets its
    // editor, but CreateControl answers 0 instead of 1 and leaves no window behind.
    SetAttribute(field, u"formVrnextern", u"'North'");
    auto* editor = Enter<LBHANDLER>(field);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->CreateControl(), 0);
    EXPECT_EQ(editor->Control(), nullptr);
}
