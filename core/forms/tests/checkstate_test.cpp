// The switch of check boxes and radio buttons: toggling, groups by name and by
// formVrngroup within one section copy, one undo step for the whole group, the glyph on
// the page, and groups of hostile size and names.
#include "core/forms/tests/formsfixture.h"
#include "core/foundation/uitext.h"
#include "core/layout/tests/drawfixture.h"

namespace {

// Gives one character per matched node: 'x' when formVrnstate is exactly "checked", '-' for
// anything else, a missing attribute included. So "x--x" means that the first and fourth of four
// matches are checked.
std::string States(FormsTest& test, DOC* doc, const char* xpath) {
    std::string out;
    for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, Wide(xpath).c_str()))
        out += AttributeText(node, u"formVrnstate") == u"checked" ? 'x' : '-';
    (void)test;
    return out;
}

} // namespace

class CheckStateTest : public FormsTest {
protected:
    std::string States(const char* xpath) { return ::States(*this, doc, xpath); }
    // The ASSERT here returns from this helper, not from the test that calls it, so after a
    // missing item the test goes on and its later expectations fail as well.
    void Activate(const char* xpath) {
        CHCHARACTER* item = CharacterItem(xpath);
        ASSERT_NE(item, nullptr) << xpath;
        doc->SetCheckState(item);
    }
};

// The state and the glyph have to move together: character is 8864 while the box is checked and
// 9633 once it is cleared. Clearing leaves formVrnstate reading as empty, not as some second word.
TEST_F(CheckStateTest, ALoneCheckBoxToggles) {
    ASSERT_TRUE(Load(SampleForm("market-stall-application.fo")));
    const char* box = "//*[@formVrnchkbx='resident']";
    Activate(box);
    EXPECT_EQ(Attr(box, u"formVrnstate"), "checked");
    EXPECT_EQ(Attr(box, u"character"), "8864");
    // The expected undo label comes from the current string set, so the comparison does not depend
    // on its language. The null check comes first because the label is converted in the next
    // comparison.
    const WCHAR* label = StrSetGetString(CurrentStrSet(), "setCheckState");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Narrow(doc->GetUndoText().Text()), Narrow(label));
    Activate(box);
    EXPECT_EQ(Attr(box, u"formVrnstate"), "");
    EXPECT_EQ(Attr(box, u"character"), "9633");
}

TEST_F(CheckStateTest, ARadioButtonClearsItsGroupInItsOwnCopyAndOneUndoRestoresIt) {
    ASSERT_TRUE(Load(SampleForm("market-stall-application.fo")));
    const char* shift = "//*[@formVrnradio='shift']";
    // The four matches are two copies of a two-button group. Activating button 2 turns "x--x" into
    // "-x-x": button 1 is cleared, while buttons 3 and 4 belong to the other copy and stay as they
    // were.
    ASSERT_EQ(States(shift), "x--x");
    Activate("(//*[@formVrnradio='shift'])[2]");
    EXPECT_EQ(States(shift), "-x-x") << "the other copy keeps its choice";
    EXPECT_EQ(Attr("(//*[@formVrnradio='shift'])[1]", u"character"), "9675");
    EXPECT_EQ(Attr("(//*[@formVrnradio='shift'])[2]", u"character"), "9673");
    Activate("(//*[@formVrnradio='shift'])[2]");
    EXPECT_EQ(States(shift), "-x-x") << "activating a checked button keeps it checked";
    // One Undo has to reach back past the second activation to the first. If activating a checked
    // button recorded an empty step, this Undo would use it up and the states would stay "-x-x".
    ASSERT_TRUE(doc->Undo());
    EXPECT_FALSE(doc->CanUndo()) << "the second activation changed nothing and left no step";
    EXPECT_EQ(States(shift), "x--x");
    EXPECT_EQ(Attr("(//*[@formVrnradio='shift'])[1]", u"character"), "9673");
    EXPECT_EQ(Attr("(//*[@formVrnradio='shift'])[2]", u"character"), "9675");
}

// The names hold both an apostrophe and a double quote, which no single XPath 1.0 string literal
// can express, so a group lookup that simply puts quotes around the name would fail here. The six
// controls start as "x-xx--".
TEST_F(CheckStateTest, GroupsByFormVrngroupAndByNamesHoldingBothQuotes) {
    ASSERT_TRUE(Load(FormText(
        "<fo:block><fo:character formVrnchkbx='a' formVrngroup=\"g'&quot;\" "
        "formVrnstate='checked'/>"
        "<fo:character formVrnchkbx='b' formVrngroup=\"g'&quot;\"/>"
        "<fo:character formVrnchkbx='c' formVrngroup='other' formVrnstate='checked'/>"
        "<fo:character formVrnradio=\"it's &quot;x&quot;\" formVrnon='1' formVrnstate='checked'/>"
        "<fo:character formVrnradio=\"it's &quot;x&quot;\" formVrnon='2'/>"
        "<fo:character formVrnradio='' formVrngroup='other' formVrnon='3'/></fo:block>")));
    Activate("//*[@formVrnchkbx='b']");
    EXPECT_EQ(States("//fo:character"), "-xxx--");
    // The form text gives this box no character attribute, so the 9633 has to come from the switch
    // clearing it as a member of the group.
    EXPECT_EQ(Attr("//*[@formVrnchkbx='a']", u"character"), "9633");
    Activate("//*[@formVrnchkbx='b']");
    EXPECT_EQ(States("//fo:character"), "-xxx--") << "a grouped box stays checked";
    Activate("//fo:character[5]");
    EXPECT_EQ(States("//fo:character"), "-xx-x-");
    // Button 6 has an empty radio name but shares formVrngroup 'other' with the checked box c.
    // Neither of them may change.
    Activate("//fo:character[6]");
    EXPECT_EQ(States("//fo:character"), "-xx-x-") << "an empty name changes nothing";
}

// Ten thousand buttons of one group, whose glyphs are either written in the form already
// or left to the switch (which then writes every member's glyph, marking each for
// relayout): either way one step, and quick. The buttons stand in one paragraph or each in
// its own, all laid out (then every mark restarts the layout of its own paragraph).
struct ManyButtonsCase {
    const char* name;
    // When true, the form text already carries 9673 for the first button and 9675 for the others,
    // matching their states.
    bool glyphsWritten;
    bool ownParagraphs = false;
};

// GoogleTest finds this overload by argument type and prints the case's name in messages instead
// of the bytes of the struct.
void PrintTo(const ManyButtonsCase& c, std::ostream* out) {
    *out << c.name;
}

class ManyButtons : public CheckStateTest, public ::testing::WithParamInterface<ManyButtonsCase> {};

// The group is switched on two separate loads of the same flow: first through the form element's
// SetValue, then through SetCheckState on the page item, followed by undo.
TEST_P(ManyButtons, SwitchAsOneStep) {
    const bool glyphs = GetParam().glyphsWritten;
    const bool own = GetParam().ownParagraphs;
    std::string flow = "<fo:block>";
    for (int i = 0; i < 10000; ++i) {
        // Closes one paragraph and opens the next between two buttons. Skipping i == 0 keeps an
        // empty paragraph from standing first.
        if (own && i > 0) flow += "</fo:block><fo:block>";
        flow += "<fo:character formVrnradio='many' formVrnon='" + std::to_string(i) + "'";
        if (i == 0) flow += " formVrnstate='checked'";
        if (glyphs) flow += i == 0 ? " character='9673'" : " character='9675'";
        flow += "/>";
    }
    ASSERT_TRUE(Load(FormText(flow + "</fo:block>"), false));
    IXMLDOMNodePtr last = Node("(//fo:character)[last()]");
    FormElementPtr group = Control("(//fo:character)[last()]");
    EXPECT_EQ(static_cast<FORMRADIO*>(group.get())->Buttons().size(), 10000u);
    // The formVrnon values run from 0 to 9999, so "9999" names the last button. Choosing it must
    // also clear button 0, which the form starts with.
    EXPECT_TRUE(group->SetValue(u"9999"));
    EXPECT_EQ(Narrow(group->GetValue()), "9999");
    EXPECT_EQ(Attr("(//fo:character)[1]", u"formVrnstate"), "");
    // Loading again puts the choice back on the first button, so the second switch starts from the
    // same state as the first.
    ASSERT_TRUE(Load(FormText(flow + "</fo:block>")));
    if (own) doc->ResumeFormat(nullptr);
    Activate("(//fo:character)[last()]");
    EXPECT_EQ(Attr("(//fo:character)[last()]", u"formVrnstate"), "checked");
    EXPECT_EQ(Attr("(//fo:character)[last()]", u"character"), "9673");
    EXPECT_EQ(Attr("(//fo:character)[1]", u"formVrnstate"), "");
    // Button 5000 is neither the old choice nor the new one, so its glyph shows that the switch
    // covers the members whose state did not change too.
    EXPECT_EQ(Attr("(//fo:character)[5000]", u"character"), "9675");
    EXPECT_TRUE(SelectAll(doc->dom, u"//*[@reffl]").empty()) << "every mark was laid out";
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Attr("(//fo:character)[1]", u"formVrnstate"), "checked");
    EXPECT_EQ(Attr("(//fo:character)[last()]", u"formVrnstate"), "");
    // Undo must also take back glyphs that the switch added: the attribute reads 9675 again where
    // the form had it, and empty where the form had none.
    EXPECT_EQ(Attr("(//fo:character)[5000]", u"character"), glyphs ? "9675" : "");
}

INSTANTIATE_TEST_SUITE_P(CheckState, ManyButtons,
                         ::testing::Values(ManyButtonsCase{"GlyphsInTheForm", true},
                                           ManyButtonsCase{"GlyphsWrittenBySwitch", false},
                                           ManyButtonsCase{"OwnParagraphsAllLaidOut", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The glyph on the page follows the state: the view's pixels change, and undo brings
// them back.
class CheckStatePaintTest : public DrawTest {};

TEST_F(CheckStatePaintTest, TheGlyphOnThePageChangesAndUndoRestoresIt) {
    FormSpec f;
    f.width = 7200;
    f.flow =
        "<fo:block font-family='Liberation Sans' font-size='28pt'>"
        "<fo:character formVrnradio='r' formVrnon='1' formVrnstate='checked' character='9673'/>"
        "<fo:character formVrnradio='r' formVrnon='2' character='9675'/></fo:block>";
    ASSERT_TRUE(Load(MakeForm(f), true));
    MakeView(400, 400);
    // Paints first, then copies the pixels into a vector, so an earlier picture can be compared
    // after the view has painted again. The check is an EXPECT because an ASSERT cannot be used in
    // a lambda that returns a value.
    auto snapshot = [&] {
        PaintAll();
        int w = 0, h = 0;
        DWORD* pixels = nullptr;
        EXPECT_TRUE(GetWindowImagePixels(view->hwnd, &w, &h, &pixels));
        return std::vector<DWORD>(pixels, pixels + size_t(w) * size_t(h));
    };
    const std::vector<DWORD> before = snapshot();
    CHCHARACTER* second = CharacterItemOf(doc, SelectSingle(doc->dom, u"//fo:character[2]"));
    ASSERT_NE(second, nullptr);
    doc->SetCheckState(second);
    EXPECT_EQ(AttributeText(SelectSingle(doc->dom, u"//fo:character[1]"), u"character"), u"9675");
    const std::vector<DWORD> after = snapshot();
    EXPECT_NE(before, after);
    ASSERT_TRUE(doc->Undo());
    // The whole picture is compared, so anything else on the view that the switch changed and undo
    // left behind would fail here too.
    EXPECT_EQ(snapshot(), before);
}
