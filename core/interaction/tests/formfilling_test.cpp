// Filling the sample form on a real view by keys sent to the view's window: the caret
// walks the fields in document order (Tab, Shift+Tab, Enter, the arrows at a field's edge,
// Ctrl+Home), the host hears every key (event 114) and every departure (event 113) and may
// refuse either, the field's character rules, length limit, first capital and read-only
// mark filter the keys, a refused key shows the self-closing message, and each edit is
// one undo step on the DOM.
#include "core/interaction/fieldcontrols.h"
#include "core/interaction/tests/formfixture.h"
#include "core/foundation/uitext.h"

#include <QClipboard>
#include <QGuiApplication>

#include <string>
#include <vector>

using namespace formtest;

// Fills a sample form by sending keys to the view's window, then checks the DOM text, the calls
// recorded by the host's sink and which field has the editor. A test on the form begins with
// Open(), which loads it and puts the editor in the first field. Field rules are attributes on the
// DOM element, so a test that changes them opens the field anew, by Enter() or by tabbing out and
// back, before it types. Typed text is compared after a key that asks to leave the field.
// FrameBounds serves the tests that look at painted pixels.
TEST_F(FormFillingTest, TheFormOpensInItsFirstFieldWithTheTextSelected) {
    Open();
    EXPECT_EQ(Current(), "name");
    EXPECT_EQ(Narrow(AttributeText(Field("name"), u"activated")), "true");
    EXPECT_TRUE(doc->HasTextSelection());
    // Typing over the selection replaces the whole value.
    Type(u"Ola");
    Key(VK_TAB);
    EXPECT_EQ(TextOf("name"), "Ola");
    EXPECT_EQ(Current(), "street");
    EXPECT_TRUE(AttributeText(Field("name"), u"activated").empty()) << "the mark left with it";
}

// A walk begins in "name" with its text selected, as Open() leaves it. Tab leads on through
// "street" and "town" to "districts", so two Tabs and one Shift+Tab end in "street".
struct WalkCase {
    const char* name;
    std::vector<std::pair<int, int>> keys; // key, modifier (1 Shift, 2 Ctrl)
    const char* expected;
};

class FieldWalk : public FormFillingTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(FieldWalk, KeysMoveTheEditorAlongTheFieldsInDocumentOrder) {
    Open();
    // The modifier is a bit mask: {VK_TAB, 1} presses Shift+Tab, {VK_HOME, 2} presses Ctrl+Home,
    // and 3 would hold both keys.
    for (const auto& [key, modifier] : GetParam().keys)
        Key(key, (modifier & 1) != 0, (modifier & 2) != 0);
    EXPECT_EQ(Current(), GetParam().expected);
    FFHANDLER* editor = FieldEditorOf(doc);
    ASSERT_NE(editor, nullptr);
    // Only the return value of SelectionInField is checked here; the offsets are required outputs,
    // so a case does not say where in the field the caret must be.
    int32_t start = -1, end = -1;
    EXPECT_TRUE(SelectionInField(doc, editor->Node(), start, end)) << "the caret is in the field";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FieldWalk,
    ::testing::Values(
        WalkCase{"TabTwice", {{VK_TAB, 0}, {VK_TAB, 0}}, "town"},
        WalkCase{"EnterIsTab", {{VK_RETURN, 0}}, "street"},
        WalkCase{"ShiftTabBack", {{VK_TAB, 0}, {VK_TAB, 0}, {VK_TAB, 1}}, "street"},
        WalkCase{"ShiftTabOnTheFirstFieldStays", {{VK_TAB, 1}}, "name"},
        // Tab walks into fields of every kind: the list after the town.
        WalkCase{"IntoTheList", {{VK_TAB, 0}, {VK_TAB, 0}, {VK_TAB, 0}}, "districts"},
        // Right at the end of the field leaves it; the whole text is selected on entry, so
        // End first puts the caret at its end.
        WalkCase{"RightAtTheEnd", {{VK_END, 0}, {VK_RIGHT, 0}}, "street"},
        WalkCase{"DownAtTheEnd", {{VK_END, 0}, {VK_DOWN, 0}}, "street"},
        // Left first collapses the selection to the caret, then leaves at the start.
        WalkCase{
            "LeftAtTheStart", {{VK_TAB, 0}, {VK_TAB, 0}, {VK_HOME, 0}, {VK_LEFT, 0}}, "street"},
        WalkCase{"RightInsideStays", {{VK_HOME, 0}, {VK_RIGHT, 0}}, "name"},
        WalkCase{"CtrlHomeToTheFirstField", {{VK_TAB, 0}, {VK_TAB, 0}, {VK_HOME, 2}}, "name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormFillingTest, TabOnTheLastFieldKeepsTheEditor) {
    Open();
    // The nine attributes are the ones in the fixture's kNames. A new kind of field has to be
    // added to both lists, or the last node found here may no longer be the last stop of the walk.
    const std::vector<IXMLDOMNodePtr> fields = SelectAll(
        doc->dom, u"//*[@formVrn|@formVrnlist|@formVrnchkbx|@formVrnradio|@formVrnindexlist|"
                  u"@formVrndate|@formVrnnumber|@formVrntime|@formVrnbinfile]");
    ASSERT_FALSE(fields.empty());
    // Enter() cannot be used here: it finds fields by formVrn alone, and the last field may carry
    // its name in another of the nine attributes.
    DestroyFieldEditor(doc);
    ASSERT_NE(CreateFieldEditor(doc, fields.back()), nullptr);
    FFHANDLER* last = FieldEditorOf(doc);
    Key(VK_TAB);
    // The pointers are compared, not the field names, so the test asks for the same editor object
    // and not just for an editor on the same field.
    EXPECT_EQ(FieldEditorOf(doc), last);
}

TEST_F(FormFillingTest, TheHostHearsEveryKeyAndEveryDeparture) {
    Open();
    Key(VK_TAB); // into the empty street field
    SetAttribute("street", u"formVrntype", u"string");
    SetAttribute("street", u"formVrnpriority", u"2");
    Enter("street");
    // Drops the calls recorded while the form opened and the first Tab moved on, so that the
    // counts below cover just the two letters and the Tab after them.
    owner.Sink().Clear();
    Type(u"Ma");
    Key(VK_TAB);
    EXPECT_EQ(TextOf("street"), "Ma");
    const std::vector<std::string> keys = Heard(kEventFormFieldKeyDown);
    // Three keys were sent but two are expected: the Tab reaches the host as a departure, not as a
    // form-field key.
    ASSERT_EQ(keys.size(), 2u);
    // code, start, end, the character, the text before the key, the declared type
    auto expected = [](int start, const char* character, const char* text) {
        // Start and end are the same because nothing is selected while typing. The second key
        // therefore reads "uint 12, uint 1, uint 1, bstr a, bstr M, bstr string": the caret stands
        // after the M, which is also the text before the key.
        const std::string at = "uint " + std::to_string(start);
        return "uint 12, " + at + ", " + at + ", bstr " + character + ", bstr " + text +
               ", bstr string";
    };
    EXPECT_EQ(keys[0], expected(0, "M", ""));
    EXPECT_EQ(keys[1], expected(1, "a", "M"));
    const std::vector<std::string> leaving = Heard(kEventLeaveFormField);
    ASSERT_EQ(leaving.size(), 1u);
    // A departure carries the field's priority, its text and its declared type, in that order.
    // Both sides go through DescribeArgument, so the check does not depend on how that function
    // words a string.
    EXPECT_EQ(leaving[0], DescribeArgument(_variant_t(u"2")) + ", " +
                              DescribeArgument(_variant_t(u"Ma")) + ", " +
                              DescribeArgument(_variant_t(u"string")));
}

TEST_F(FormFillingTest, AHostThatRefusesTheKeyKeepsTheFieldAsItWas) {
    Open();
    // The refusal is set for the key event alone. Tab still moves on, which shows that leaving is
    // decided by event 113 and not by the answer given to typed keys.
    owner.Sink().Answer(kEventFormFieldKeyDown, _variant_t(false));
    Type(u"xyz");
    Key(VK_TAB);
    EXPECT_EQ(TextOf("name"), "Jana Example");
    EXPECT_EQ(Current(), "street") << "the departure was not refused";
}

TEST_F(FormFillingTest, AHostThatRefusesTheDepartureKeepsTheCaretInTheField) {
    Open();
    owner.Sink().Answer(kEventLeaveFormField, _variant_t(false));
    for (int key : {VK_TAB, VK_RETURN})
        Key(key);
    // End must come before Right: only at the field's edge does Right ask to leave. With the caret
    // further in, the field would be kept without the host's refusal having had any part in it.
    Key(VK_END);
    Key(VK_RIGHT);
    EXPECT_EQ(Current(), "name");
    // The same Tab now succeeds, so it was the host's answer that held the caret and the earlier
    // refusals left nothing stuck.
    owner.Sink().Answer(kEventLeaveFormField, _variant_t(true));
    Key(VK_TAB);
    EXPECT_EQ(Current(), "street");
}

// One rule set on the "street" field, which is empty in the sample, so the expected text is
// exactly what the rule let through.
struct RuleCase {
    const char* name;
    const char16_t* attribute;
    const char16_t* value;
    std::u16string typed;
    const char* expected;
    int messages; // bad-key messages shown
};

class FieldRules : public FormFillingTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(FieldRules, TheFieldsRulesFilterTypedCharacters) {
    const RuleCase& c = GetParam();
    Open();
    // The attribute has to be in place before Enter() opens the editor; set afterwards, the rule
    // would not apply to the keys typed below.
    SetAttribute("street", c.attribute, c.value);
    Enter("street");
    Type(c.typed);
    Key(VK_TAB);
    EXPECT_EQ(TextOf("street"), c.expected);
    // Each refused character shows its own message. With [0123456789-], typing 12a-3 loses only
    // the a, which gives the text 12-3 and one message.
    EXPECT_EQ(int(BadKeys().texts.size()), c.messages);
    if (c.messages > 0) {
        EXPECT_TRUE(BadKeys().closedItself);
        // A read-only field has a text of its own, other refusals share one. The attribute is
        // wrapped in a string_view because comparing two char16_t pointers would compare
        // addresses, not characters.
        EXPECT_EQ(BadKeys().texts[0],
                  GetUIString(std::u16string_view(c.attribute) == u"formVrnextern"
                                  ? "LHCS_RoField"
                                  : "LHCS_DisabledCharacter"));
    }
}

// A length limit drops the surplus silently: abcde with a limit of 3 becomes abc with no message.
// Limits that are negative or not a number count as none. A lone "[" is read as a class list with
// an unknown name, so it matches nothing, and both typed characters are refused with a message
// each.
INSTANTIATE_TEST_SUITE_P(
    Rules, FieldRules,
    ::testing::Values(
        RuleCase{"DigitsAndHyphen", u"formVrnchars", u"[0123456789-]", u"12a-3", "12-3", 1},
        RuleCase{"ClassNames", u"formVrnchars", u"decimal_digits|space_characters", u"1 x2", "1 2",
                 1},
        RuleCase{"UppercaseOnly", u"formVrnchars", u"uppercase", u"AbC", "AC", 1},
        RuleCase{"OpenBracketOnlyIsAClassList", u"formVrnchars", u"[", u"a[", "", 2},
        RuleCase{"EmptyBrackets", u"formVrnchars", u"[]", u"ab", "", 2},
        RuleCase{"UnknownNames", u"formVrnchars", u"vowels|nothing", u"ae", "", 2},
        RuleCase{"MaxChars", u"formVrnmaxchars", u"3", u"abcde", "abc", 0},
        RuleCase{"NegativeMaxCharsIsNoLimit", u"formVrnmaxchars", u"-5", u"abcde", "abcde", 0},
        RuleCase{"TextMaxCharsIsNoLimit", u"formVrnmaxchars", u"abc", u"abcde", "abcde", 0},
        RuleCase{"HugeMaxChars", u"formVrnmaxchars", u"1000000000000", u"abcde", "abcde", 0},
        RuleCase{"FirstUpper", u"formVrntrdata", u"firstupper", u"main", "Main", 0},
        RuleCase{"ReadOnly", u"formVrnextern", u"1", u"ab", "", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormFillingTest, AThousandCharacterClassListIsRead) {
    std::u16string classes;
    // Each round adds 28 characters, so the loop stops after 37 rounds at 1036. The list then
    // mixes known and unknown names and ends in a separator, and none of that may stop the digits
    // from matching.
    while (classes.size() < 1024)
        classes += u"decimal_digits|unknown_name|";
    EXPECT_TRUE(CharMatchesClass(classes, u'7'));
    EXPECT_FALSE(CharMatchesClass(classes, u'x'));
    EXPECT_FALSE(CharMatchesClass(u"", u'x'));
    EXPECT_TRUE(CharMatchesClass(u"any_linguistic", u'\u00e1'));
    EXPECT_TRUE(CharMatchesClass(u"hexadecimal_digits", u'F'));
    EXPECT_TRUE(CharMatchesClass(u"punctuation", u','));
}

TEST_F(FormFillingTest, TypingOverAFullFieldsSelectionStillReachesTheHost) {
    Open();
    // "Jana Example" has 12 characters, so the field is already over its new limit of 5 before a
    // key is typed.
    SetAttribute("name", u"formVrnmaxchars", u"5");
    Key(VK_TAB);
    Key(VK_TAB, true); // back into name: its whole text selected
    owner.Sink().Clear();
    Type(u"Z");
    // The Z replaces all 12 selected characters and leaves a text of length 1, well within 5. A
    // check of the present length alone would drop the key before the host was asked, and this
    // count would be 0.
    EXPECT_EQ(Heard(kEventFormFieldKeyDown).size(), 1u);
    Key(VK_TAB);
    EXPECT_EQ(TextOf("name"), "Z");
}

TEST_F(FormFillingTest, EachEditIsOneUndoStep) {
    Open();
    Key(VK_TAB);
    Type(u"Elm 4");
    Key(VK_TAB);
    EXPECT_EQ(TextOf("street"), "Elm 4");
    ASSERT_TRUE(doc->CanUndo());
    // Five characters were typed, yet a single Undo must bring back the empty field; a step per
    // key would leave "Elm " here.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(TextOf("street"), "");
}

TEST_F(FormFillingTest, ASinkThatClosesTheDocumentInsideAKeyLeavesNothingBehind) {
    Open();
    owner.onEvent = [this](DISPID id) {
        // The event arrives while the key is still being handled. The test for life keeps a
        // further key event from destroying the same document twice.
        if (id == kEventFormFieldKeyDown && DOC::IsAlive(doc)) {
            doc->DestroyView();
            DocumentHost::Destroy(doc);
        }
    };
    // The handle is taken while the document lives: after the key, doc points to a destroyed
    // object, and only the handle can still be asked about.
    const LIVEHANDLE handle = doc->Handle();
    Type(u"a");
    owner.onEvent = nullptr;
    EXPECT_FALSE(DOC::IsAlive(handle));
    // Runs what was still queued when the windows went, so that a late message which reaches for
    // the destroyed document shows up in this test.
    PumpWindows();
}

TEST_F(FormFillingTest, ASinkThatRefusesEverythingChangesNothing) {
    Open();
    owner.Sink().Answer(kEventFormFieldKeyDown, _variant_t(false));
    owner.Sink().Answer(kEventLeaveFormField, _variant_t(false));
    Type(u"abc");
    Key(VK_BACK);
    Key(VK_DELETE);
    Key(VK_TAB);
    Key(VK_RETURN);
    EXPECT_EQ(Current(), "name");
    EXPECT_EQ(TextOf("name"), "Jana Example");
    // Checked besides the text because a refused key could leave the value alone and still record
    // an empty undo step.
    EXPECT_FALSE(doc->CanUndo());
}

struct PasteCase {
    const char* name;
    bool hostAgrees;
    const char* expected;
};

class FieldPaste : public FormFillingTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(FieldPaste, TheHostIsAskedBeforeTextIsPastedIntoTheField) {
    Open();
    Key(VK_TAB); // the empty street field
    QGuiApplication::clipboard()->setText(QStringLiteral("Elm 4"));
    owner.Sink().Clear();
    owner.Sink().Answer(kEventFormFieldKeyDown, _variant_t(GetParam().hostAgrees));
    Key(VK_INSERT, true);
    // The host agrees again before the Tab, so the refusal covers the paste alone.
    owner.Sink().Answer(kEventFormFieldKeyDown, _variant_t(true));
    const std::vector<std::string> asked = Heard(kEventFormFieldKeyDown);
    ASSERT_FALSE(asked.empty());
    // The pasted text is offered whole, in one event, with code 44 where a typed letter has 12.
    // The two empty strings at the end are the text before the caret and the type, which this test
    // does not declare.
    EXPECT_EQ(asked[0], "uint 44, uint 0, uint 0, bstr Elm 4, bstr , bstr ");
    Key(VK_TAB);
    EXPECT_EQ(TextOf("street"), GetParam().expected);
    // The clipboard outlives the test, so the text is taken off it again.
    QGuiApplication::clipboard()->clear();
}

INSTANTIATE_TEST_SUITE_P(Host, FieldPaste,
                         ::testing::Values(PasteCase{"Agrees", true, "Elm 4"},
                                           PasteCase{"Refuses", false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ControlKeyCase {
    const char* name;
    UINT msg;
    WPARAM key;
    WORD code; // the notification the view gets, 0 for none
    const char16_t* textAfter;
};

class FieldControlKeys : public FormFillingTest,
                         public ::testing::WithParamInterface<ControlKeyCase> {};

TEST_P(FieldControlKeys, AnEditorsEditWindowTellsTheViewOfItsKeys) {
    const ControlKeyCase& c = GetParam();
    Open();
    HWND edit = CreateWindowExW(0, u"EDIT", u"abc", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, ViewHwnd(),
                                nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SubclassFieldEdit(edit);
    EXPECT_EQ(FindViewWindowAncestor(edit), ViewHwnd());
    EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_WANTALLKEYS));
    // SendMessageW returns only once the edit window has handled the key, so a notification posted
    // to the view is already in its queue for the PeekMessageW below.
    SendMessageW(edit, c.msg, c.key, 0);
    MSG posted{};
    const bool heard = PeekMessageW(&posted, ViewHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE) != 0;
    EXPECT_EQ(heard, c.code != 0);
    if (heard) {
        // WM_COMMAND packs the control's id in the low word of wParam and the notification code in
        // the high word, with the control's window in lParam.
        EXPECT_EQ(LOWORD(posted.wParam), kFieldEditorControlId);
        EXPECT_EQ(HIWORD(posted.wParam), c.code);
        EXPECT_EQ(posted.lParam, reinterpret_cast<LPARAM>(edit));
    }
    WCHAR text[16] = {};
    GetWindowTextW(edit, text, 16);
    EXPECT_EQ(std::u16string(text), c.textAfter);
    DestroyWindow(edit);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FieldControlKeys,
    ::testing::Values(ControlKeyCase{"Tab", WM_CHAR, 9, kFieldControlNext, u"abc"},
                      ControlKeyCase{"Enter", WM_CHAR, 13, kFieldControlNext, u"abc"},
                      ControlKeyCase{"EscapeEmpties", WM_CHAR, 27, kFieldControlCancel, u""},
                      ControlKeyCase{"Help", WM_HELP, 0, kFieldControlHelp, u"abc"},
                      ControlKeyCase{"OtherKeysReachTheEdit", WM_KEYDOWN, VK_LEFT, 0, u"abc"}),
    [](const auto& info) { return std::string(info.param.name); });

// The bounds of the pixels of the open field's frame colour in the view, empty when none.
RECT FrameBounds(HWND view, COLORREF colour) {
    // A COLORREF keeps red in its lowest byte, the window's pixels keep blue there. Pure red is
    // 0x0000FF as a COLORREF and has to be looked for as 0xFF0000.
    const DWORD wanted =
        (DWORD(GetRValue(colour)) << 16) | (DWORD(GetGValue(colour)) << 8) | GetBValue(colour);
    RECT client{};
    GetClientRect(view, &client);
    const std::vector<DWORD> pixels = WindowPixels(view);
    // Starts inside out, so that the first matching pixel sets all four sides through min and max.
    RECT bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    const int w = client.right - client.left;
    // The test on w also guards the division and remainder below against a view of zero width.
    for (size_t i = 0; i < pixels.size() && w > 0; ++i) {
        if (pixels[i] != wanted) continue;
        const LONG x = LONG(i % size_t(w)), y = LONG(i / size_t(w));
        // Right and bottom are exclusive, as usual for a RECT: a single pixel at (5, 2) gives {5,
        // 2, 6, 3}.
        bounds = RECT{std::min(bounds.left, x), std::min(bounds.top, y),
                      std::max(bounds.right, x + 1), std::max(bounds.bottom, y + 1)};
    }
    // Without a match left is still INT32_MAX and right INT32_MIN, so an empty rectangle is
    // returned in place of the inside-out one.
    return bounds.left <= bounds.right ? bounds : RECT{};
}

TEST_F(FormFillingTest, TheOpenFieldIsFramedInTheViewsPixels) {
    Open();
    const COLORREF colour = FieldFrameColour(doc);
    Repaint();
    const RECT name = FrameBounds(ViewHwnd(), colour);
    ASSERT_FALSE(IsRectEmpty(&name)) << "a frame round the first field";
    // The frame is a field's height (a line of 10pt text), not the page's.
    EXPECT_LT(name.bottom - name.top, 40);
    EXPECT_GT(name.right - name.left, name.bottom - name.top) << "round \"Jana Example\"";
    Key(VK_TAB);
    Key(VK_TAB);
    Repaint();
    const RECT town = FrameBounds(ViewHwnd(), colour);
    ASSERT_FALSE(IsRectEmpty(&town));
    EXPECT_GT(town.top, name.bottom) << "the frame went down with the caret, two lines on";
    DestroyFieldEditor(doc);
    Repaint();
    const RECT none = FrameBounds(ViewHwnd(), colour);
    EXPECT_TRUE(IsRectEmpty(&none)) << "no editor, no frame";
}

TEST_F(FormFillingTest, TheRepeatingSectionRoundTheFieldIsFramedToo) {
    Open();
    const COLORREF colour = FieldFrameColour(doc);
    Enter("helpername");
    Repaint();
    const RECT withSection = FrameBounds(ViewHwnd(), colour);
    ASSERT_FALSE(IsRectEmpty(&withSection));
    // The same field outside any section: only its own frame.
    IXMLDOMElementPtr section(ParentNode(Field("helpername")));
    ASSERT_TRUE(section);
    // Without this attribute the parent is no longer a repeating section, while the editor stays
    // open on the same field. The two measurements thus differ only by the section's frame.
    section->removeAttribute(_bstr_t(u"formVrnrepe"));
    Repaint();
    const RECT alone = FrameBounds(ViewHwnd(), colour);
    ASSERT_FALSE(IsRectEmpty(&alone));
    EXPECT_LT(withSection.left, alone.left) << "the section begins with \"Helper at the stall\"";
    EXPECT_GT(withSection.right, alone.right) << "and ends after the arrival time";
}

TEST(FieldValues, IsoDatesAndTimesAndLanguages) {
    const SYSTEMTIME date = ParseIsoDate(u"2004-02-29");
    EXPECT_EQ(date.wYear, 2004);
    EXPECT_EQ(date.wMonth, 2);
    EXPECT_EQ(date.wDay, 29);
    // Text that cannot be read gives zeros, not an error, so callers can recognise it by a year of
    // 0. The same goes for a time with the wrong separator below.
    EXPECT_EQ(ParseIsoDate(u"abc").wYear, 0);
    EXPECT_EQ(ParseIsoDate(u"").wDay, 0);
    const SYSTEMTIME time = ParseTimeText(u"07:30:15");
    EXPECT_EQ(time.wHour, 7);
    EXPECT_EQ(time.wMinute, 30);
    EXPECT_EQ(time.wSecond, 15);
    EXPECT_GT(time.wYear, 2000) << "on today's date";
    EXPECT_EQ(ParseTimeText(u"7.30").wYear, 0);
    // 0x05 names a language without a sublanguage; the default one, 1, is added in the bits above
    // the lowest ten, and 0x05 + 0x400 is 0x405. 0x407 already has one and stays as it is.
    EXPECT_EQ(WithDefaultSublanguage(0x05), 0x405);
    EXPECT_EQ(WithDefaultSublanguage(0x407), 0x407);
}
