// The hot spots over the text of the page as a person meets them in the sample form: clicks
// into fields, on check boxes and on the repeating-section button, the tool-tips (the
// host asked first), the events that name the clicked element, the spelling suggestions of
// a right click with their case and full stop, and the editor that goes with content
// replaced around it.
#include "core/view/inputservices.h"
#include "core/foundation/uitext.h"
#include "core/interaction/hotspots.h"
#include "core/interaction/tests/formfixture.h"
#include "core/layout/positions.h"
#include "core/layout/tests/pagesfixture.h"
#include "core/view/spellcheck.h"
#include "core/view/tests/spellfixture.h"
#include "core/view/windowclasses.h"

#include <QImage>

#include <filesystem>

using namespace formtest;

namespace {

// Checks what a click, a right click, a tool-tip request or a mouse move does at a hot spot, the
// area that painting registers for a field, text run or button. Tests that click need a painted
// view, and paint again after a change that moves things, because SpotCentre reads the spots of
// the last paint. Other tests call HotSpot or SwitchMultiCase directly and compare the DOM. Hooks
// for the field editor's maker and the popup menu are process-wide, so the tests that set them put
// the former state back before their checks.
int CountOf(IXMLDOMDocument2* dom, const WCHAR* xpath) {
    return int(SelectAll(dom, xpath).size());
}

std::u16string PathOf(IXMLDOMNode* node) {
    // The handle is kept in a local because Text() may point into it; the function returns a copy.
    // A node without a path gives an empty string, since a string must not be built from null.
    const STRHANDLE path = GetNodeXPath(node);
    return path.Text() != nullptr ? path.Text() : u"";
}

} // namespace

class FormHotSpotTest : public FormFillingTest {
protected:
    // Opens the form with the view painted, so that its hot spots are registered.
    void OpenPainted() {
        Open();
        Repaint();
    }
    POINT Centre(HotSpotKind kind, IXMLDOMNode* node) {
        POINT p{};
        // An ASSERT cannot be used in a function that returns a value. When no spot is found the
        // test is marked as failed but goes on with the point (0, 0).
        EXPECT_TRUE(SpotCentre(kind, node, p)) << "no hot spot of kind " << int(kind);
        return p;
    }
};

TEST_F(FormHotSpotTest, AClickIntoAnotherFieldMovesTheEditorThere) {
    OpenPainted();
    ClickAt(Centre(HotSpotKind::Field, Field("town")));
    EXPECT_EQ(Current(), "town");
    int32_t start = -1, end = -1;
    EXPECT_TRUE(SelectionInField(doc, Field("town"), start, end)) << "the caret went with it";
}

TEST_F(FormHotSpotTest, AFieldThatRefusesToLetGoKeepsTheEditor) {
    OpenPainted();
    // The answer is set after the form has opened, so the first departure it can refuse is the one
    // caused by the click.
    owner.Sink().Answer(kEventLeaveFormField, _variant_t(false));
    ClickAt(Centre(HotSpotKind::Field, Field("town")));
    EXPECT_EQ(Current(), "name");
    int32_t start = -1, end = -1;
    EXPECT_TRUE(SelectionInField(doc, Field("name"), start, end)) << "the caret stayed too";
}

TEST_F(FormHotSpotTest, TheHostHearsTheClickedFieldsPath) {
    OpenPainted();
    // Opening the form may already have raised events; without them, clicks[0] is the click on the
    // town field.
    owner.Sink().Clear();
    ClickAt(Centre(HotSpotKind::Field, Field("town")));
    const std::vector<std::string> clicks = Heard(kHotSpotClick);
    ASSERT_FALSE(clicks.empty());
    // Fields are kind 10, which the host knows as 11.
    EXPECT_EQ(clicks[0], "uint 11, bstr " + Narrow(PathOf(Field("town"))));
}

TEST_F(FormHotSpotTest, AClickOnACheckBoxTogglesItAsOneUndoStep) {
    OpenPainted();
    // AnyField is needed because Field() looks at formVrn alone and would miss a name held in the
    // check box's own attribute.
    IXMLDOMNodePtr box = AnyField("resident");
    ASSERT_TRUE(box);
    const std::u16string before = AttributeText(box, u"formVrnstate");
    ClickAt(Centre(HotSpotKind::FormCheckBox, box));
    // The node is looked up afresh after the click and again after the Undo, so the checks do not
    // rely on the old node still being part of the tree.
    box = AnyField("resident");
    EXPECT_NE(AttributeText(box, u"formVrnstate"), before);
    EXPECT_EQ(Current(), "resident") << "the check box's field is the current one";
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(AttributeText(AnyField("resident"), u"formVrnstate"), before);
}

TEST_F(FormHotSpotTest, TheSectionButtonAddsCopiesUpToTheSectionsMaximum) {
    OpenPainted();
    // The limit is written on every section present, so it holds whichever of them the button
    // belongs to. The sample has two, so the first click makes three and the second must add
    // nothing.
    for (const IXMLDOMNodePtr& section : SelectAll(doc->dom, u"//*[@formVrnrepe='helper']"))
        IXMLDOMElementPtr(section)->setAttribute(_bstr_t(u"formVrnmaxoccurs"), _variant_t(u"3"));
    // The button comes with the frame round the section of the open field, so the editor must be
    // inside a section before the paint that registers the button.
    Enter("helpername");
    Repaint();
    ASSERT_EQ(CountOf(doc->dom, u"//*[@formVrnrepe='helper']"), 2);
    POINT button{};
    ASSERT_TRUE(SpotCentre(HotSpotKind::SectionMark, nullptr, button))
        << "the button is painted with the section's frame";
    ClickAt(button);
    EXPECT_EQ(CountOf(doc->dom, u"//*[@formVrnrepe='helper']"), 3);
    // The new copy changes the layout; the button's place has to be read from a new paint before
    // it is clicked again.
    Repaint();
    ASSERT_TRUE(SpotCentre(HotSpotKind::SectionMark, nullptr, button));
    ClickAt(button);
    EXPECT_EQ(CountOf(doc->dom, u"//*[@formVrnrepe='helper']"), 3) << "at its maximum";
}

namespace {

// The fields text editors were opened on, in order.
std::vector<IXMLDOMNodePtr>& OpenedFields() {
    static std::vector<IXMLDOMNodePtr> opened;
    return opened;
}
FFHANDLER* RecordingTextEditor(DOC* doc, IXMLDOMNode* node) {
    // Stores a counted reference, so a recorded node stays valid even if its editor is gone. The
    // list has to be cleared when the test ends, or it would keep nodes of that test's document.
    OpenedFields().emplace_back(node);
    // A working editor is returned, not just a record made, because the view goes on to use it
    // after the click.
    return new FFHANDLER(doc, node, true);
}

} // namespace

TEST_F(FormHotSpotTest, ASectionCopyOpensTheEditorOnlyInTheNewCopy) {
    OpenPainted();
    Enter("helpername");
    Repaint();
    const int copies = CountOf(doc->dom, u"//*[@formVrnrepe='helper']");
    POINT button{};
    ASSERT_TRUE(SpotCentre(HotSpotKind::SectionMark, nullptr, button));
    // Cleared and hooked only now, after the first Enter(), so that opening the original field is
    // not counted.
    OpenedFields().clear();
    SetFieldEditorMaker(FieldKind::Text, RecordingTextEditor);
    ClickAt(button);
    Repaint();
    // Taken off before the ASSERTs that follow: a failing ASSERT leaves the test at once, and the
    // recording maker would then stay in place for later tests.
    SetFieldEditorMaker(FieldKind::Text, nullptr);
    ASSERT_EQ(CountOf(doc->dom, u"//*[@formVrnrepe='helper']"), copies + 1);
    // The copy follows the section of the field the editor was in.
    IXMLDOMNodePtr copyField = Field("helpername", 2);
    // Exactly one opening is allowed. An editor opened for a moment on another field, say in the
    // old section, would make this 2 even if the caret ended in the right place.
    ASSERT_EQ(OpenedFields().size(), 1u) << "no editor opened elsewhere on the way";
    EXPECT_TRUE(SameNode(OpenedFields().front(), copyField));
    ASSERT_NE(FieldEditorOf(doc), nullptr);
    EXPECT_TRUE(SameNode(FieldEditorOf(doc)->Node(), copyField));
    OpenedFields().clear();
}

TEST_F(FormHotSpotTest, ToolTipsAskTheHostFirst) {
    OpenPainted();
    IXMLDOMElementPtr town(Field("town"));
    town->setAttribute(_bstr_t(u"formVrntooltip"), _variant_t(u"Where you live"));
    Repaint();
    ACTIVERECT field{}, run{};
    for (const ACTIVERECT& spot : View()->hotSpots.spots) {
        if (spot.kind == HotSpotKind::Field && SameNode(HotSpotElementNode(spot), town))
            field = spot;
        // Keeps the first run only: once run has its kind, later runs are passed over. The kind
        // also tells the ASSERTs below whether a spot was found at all.
        if (spot.kind == HotSpotKind::Run && run.kind != HotSpotKind::Run) run = spot;
    }
    ASSERT_EQ(field.kind, HotSpotKind::Field);
    ASSERT_EQ(run.kind, HotSpotKind::Run);
    // Without the host's answer: the field's own tool-tip, the run's element path.
    EXPECT_EQ(HotSpot::Text(field, doc), u"Where you live");
    EXPECT_EQ(HotSpot::Text(run, doc), PathOf(HotSpotElementNode(run)));
    EXPECT_EQ(HotSpot::Text(MakeSectionMark(), doc), GetUIString("LHCS_RepeSectionButton"));
    owner.Sink().Clear();
    // One answer serves both kinds of spot, and it wins even over the tool-tip text set on the
    // field itself.
    owner.Sink().Answer(kEventNeedToolTipText, _variant_t(u"from the host"));
    EXPECT_EQ(HotSpot::Text(field, doc), u"from the host");
    EXPECT_EQ(HotSpot::Text(run, doc), u"from the host");
    // The host was asked with the field's path.
    const std::vector<std::string> asked = Heard(kEventNeedToolTipText);
    ASSERT_FALSE(asked.empty());
    // The first call recorded since Clear() is the one for the field, as its text was asked for
    // before the run's.
    EXPECT_EQ(asked[0], "uint 11, bstr " + Narrow(PathOf(town)));
}

TEST_F(FormHotSpotTest, PlainTextShowsTheArrowAndFieldsTheirOwnCursor) {
    OpenPainted();
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    Send(WM_MOUSEMOVE, 0,
         MAKELPARAM(Centre(HotSpotKind::Run, nullptr).x, Centre(HotSpotKind::Run, nullptr).y));
    EXPECT_EQ(View()->cursor, arrow) << "never the I-beam outside the fields";
    const POINT town = Centre(HotSpotKind::Field, Field("town"));
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(town.x, town.y));
    EXPECT_EQ(View()->cursor, LoadCursorW(nullptr, IDC_IBEAM));
}

TEST_F(FormHotSpotTest, ANumberFieldIsActivatedOnce) {
    OpenPainted();
    ACTIVERECT number{};
    for (const ACTIVERECT& spot : View()->hotSpots.spots)
        if (spot.kind == HotSpotKind::FormNumber && number.kind != HotSpotKind::FormNumber)
            number = spot;
    ASSERT_EQ(number.kind, HotSpotKind::FormNumber);
    auto reformats = [this] {
        int posted = 0;
        MSG msg{};
        // Empties the window's queue of WM_COMMAND messages and counts only the reformat requests;
        // other commands taken out on the way are lost. A second call therefore counts just what
        // was posted in between.
        while (PeekMessageW(&msg, doc->window, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            if (LOWORD(msg.wParam) == IDC_DOC_REFORMAT) ++posted;
        return posted;
    };
    // The result is ignored on purpose: this removes requests left over from opening and painting
    // the form.
    reformats();
    HotSpot::Action(number, doc, POINT{0, 0});
    EXPECT_EQ(reformats(), 1);
    EXPECT_EQ(AttributeText(HotSpotElementNode(number), u"activated"), u"true");
    // The field already bears activated="true", so a repeated action must not ask for another
    // reformat; the count goes from 1 to 0.
    HotSpot::Action(number, doc, POINT{0, 0});
    EXPECT_EQ(reformats(), 0) << "already activated";
}

TEST_F(FormHotSpotTest, WhileAFieldMayChangeTheElementPathIsTheFieldsStep) {
    Open();
    ElementPathSteps steps;
    ASSERT_TRUE(doc->CurrentMode()->ElementPath(steps));
    EXPECT_EQ(steps[0].name, u"aa");
    EXPECT_EQ(steps[0].index, 96);
    // An empty name ends the list of steps, so an open field gives a path of a single step.
    EXPECT_TRUE(steps[1].name.empty());
    DestroyFieldEditor(doc);
    EXPECT_FALSE(doc->CurrentMode()->ElementPath(steps));
    // The same array was filled above, so this also shows that a failed call clears the old step
    // and does not leave "aa" behind.
    EXPECT_TRUE(steps[0].name.empty());
}

TEST_F(FormHotSpotTest, ReplacingTheContentAroundTheOpenFieldEndsItsEditor) {
    Open();
    Enter("helpername");
    // The field's own content, or content elsewhere, leaves the editor alone.
    ASSERT_TRUE(doc->ReplaceElementContent(Field("town"), u"Brno"));
    EXPECT_EQ(Current(), "helpername");
    ASSERT_TRUE(doc->ReplaceElementContent(Field("helpername"), u"Ida"));
    EXPECT_EQ(Current(), "helpername");
    // The section is fetched before the replacement, because afterwards the field in it is gone
    // and could not lead to its parent.
    IXMLDOMNodePtr section = ParentNode(Field("helpername"));
    ASSERT_TRUE(doc->ReplaceElementContent(section, u"Nobody helps"));
    EXPECT_EQ(FieldEditorOf(doc), nullptr);
    // With its node removed the editor must be gone too. The keys that follow would otherwise
    // write into a field that is no longer in the document; the section's text shows that they did
    // not.
    Key(VK_TAB);
    Type(u"x");
    EXPECT_EQ(NodeText(section), u"Nobody helps");
}

TEST_F(FormHotSpotTest, ARefusedKeysMessageIsKeptAsAPicture) {
    Open();
    SetAttribute("street", u"formVrnchars", u"[0123456789]");
    Enter("street");
    // Has to be set before the key: the message opens, is recorded and closes inside Type(),
    // through the dialog hook.
    BadKeys().keepPicture = true;
    Type(u"a");
    ASSERT_EQ(BadKeys().texts.size(), 1u);
    EXPECT_FALSE(BadKeys().texts[0].empty()) << "the core's texts name the message";
    const QImage& image = BadKeys().picture;
    ASSERT_FALSE(image.isNull());
    // Counts pixels darker than 96 on a grey scale of 0 to 255. An evenly light message box
    // without its text would not reach the 20 asked for below.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 96) ++dark;
    EXPECT_GT(dark, 20) << "the message's text shows";
    // QImage::save does not create missing folders; it would just return false.
    std::filesystem::create_directories(TEST_ARTEFACTS_DIR);
    EXPECT_TRUE(image.save(QString::fromUtf8(TEST_ARTEFACTS_DIR "/refused-key-message.png")));
}

// ----- a data model judges the value before the caret leaves

class ModelFieldTest : public FormFillingTest {};

TEST_F(ModelFieldTest, AValueInErrorKeepsTheCaretInItsField) {
    // Open() is tied to the other sample, so its steps are repeated here for a form that has a
    // data model.
    ASSERT_TRUE(LoadSample("stall-fees-model.fo"));
    FrameInWidget(900, 700);
    SetFocus(ViewHwnd());
    doc->SetFocusState(true);
    doc->ResetModeStack();
    ASSERT_TRUE(doc->HasDataModel());
    DestroyFieldEditor(doc);
    ASSERT_NE(CreateFieldEditor(doc, AnyField("b_code")), nullptr);
    Type(u"many"); // over the whole value, selected on entry
    Key(VK_TAB);
    EXPECT_EQ(Current(), "b_code") << "not a stall code";
    // After the refused Tab the old value need not be selected any more. Home and Shift+End select
    // it all, so the new code replaces "many" and is not added to it.
    Key(VK_HOME);
    Key(VK_END, true);
    Type(u"MKT-042");
    Key(VK_TAB);
    EXPECT_NE(Current(), "b_code");
    EXPECT_EQ(Narrow(NodeText(AnyField("b_code"))), "MKT-042");
}

// ----- spelling suggestions on a right click

namespace {

// The menu hook is a plain function without a parameter for user data, so the choice of the
// running case reaches it through this global.
UINT gChoice = 0;
UINT ChooseSuggestion(HMENU, UINT, int, int, HWND) {
    return gChoice;
}

struct SpellCase {
    const char* name;
    const char16_t* word;
    UINT choice; // 1 "quest", 2 "queen", 0 none
    const char16_t* expected;
};

} // namespace

class SpellHotSpot : public FrameTest, public ::testing::WithParamInterface<SpellCase> {};

TEST_P(SpellHotSpot, TheChosenSuggestionTakesTheWordsCaseAndFullStop) {
    const SpellCase& c = GetParam();
    // Stands in for the spelling library until the end of the scope, so the suggestions do not
    // depend on a dictionary installed on the machine.
    spelltest::WithLibrary fake(FAKE_GLOSSAN);
    FormSpec form;
    form.regions = false;
    form.flow = "<fo:block language='us'>Say " + Narrow(c.word) + " now</fo:block>";
    ASSERT_TRUE(LoadText(MakeForm(form)));
    FrameInWidget(700, 500);
    IXMLDOMNodePtr block = SelectSingle(doc->dom, u"//fo:block");
    CHTEXT* text = spelltest::FirstTextRun(doc, block);
    ASSERT_NE(text, nullptr);
    LayoutPosition at;
    // "Say " takes offsets 0 to 3, so the word begins at 4. For "qqen." the spot below runs from 4
    // to 9 and includes the full stop.
    CharCursor wordStart(text, 4, doc);
    ASSERT_TRUE(PositionToRun(doc, wordStart, at, false));
    const int32_t length = int32_t(std::u16string_view(c.word).size());
    const ACTIVERECT spot = ACSPELL(at.run, 4, 4 + length);
    PLATFORM_POPUPMENU_HOOK previous = PlatformSetPopupMenuHook(ChooseSuggestion);
    gChoice = c.choice;
    HotSpot::ContextAction(spot, doc, POINT{10, 10});
    PlatformSetPopupMenuHook(previous);
    // The edit is made in the document's text runs; the DOM has to be brought up to date before
    // NodeText can show it, here and again after the Undo.
    doc->SyncTextToDom();
    EXPECT_EQ(NodeText(block), u"Say " + std::u16string(c.expected) + u" now");
    // With nothing chosen there is no edit, so there is no step to undo.
    if (c.choice != 0) {
        ASSERT_TRUE(doc->Undo()) << "one undo step";
        doc->SyncTextToDom();
        EXPECT_EQ(NodeText(SelectSingle(doc->dom, u"//fo:block")),
                  u"Say " + std::u16string(c.word) + u" now");
    }
}

// The suggestion itself is in small letters and takes the form of the word it replaces: QQEN with
// "quest" becomes QUEST, Qqen with "queen" becomes Queen. A full stop inside the marked word is
// put back at the end.
INSTANTIATE_TEST_SUITE_P(Words, SpellHotSpot,
                         ::testing::Values(SpellCase{"LowerCase", u"qqen", 2, u"queen"},
                                           SpellCase{"FullStopKept", u"qqen.", 2, u"queen."},
                                           SpellCase{"AllCapitals", u"QQEN", 1, u"QUEST"},
                                           SpellCase{"Capitalised", u"Qqen", 2, u"Queen"},
                                           SpellCase{"NothingChosen", u"qqen", 0, u"qqen"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- multi-toggles switch the case their switch shows

namespace {

struct ToggleCase {
    const char* name;
    int caseIndex; // the case (1-based) whose toggle is clicked
    const char* switchTo;
    const char16_t* shown; // the switch's visible case afterwards
};

} // namespace

class MultiToggle : public FrameTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(MultiToggle, TheSwitchShowsTheCaseTheToggleNames) {
    const ToggleCase& c = GetParam();
    std::string cases;
    for (int i = 1; i <= 3; ++i) {
        // Turns 1, 2 and 3 into the case names a, b and c.
        const std::string name(1, char('a' + i - 1));
        // Only the case under test gets the target from the table; the others get xsl-any, so
        // acting on a wrong toggle would give an empty result.
        cases += "<fo:multi-case case-name='" + name + "'><fo:block><fo:multi-toggle switch-to='" +
                 (i == c.caseIndex ? std::string(c.switchTo) : std::string("xsl-any")) + "'>Case " +
                 name + "</fo:multi-toggle></fo:block></fo:multi-case>";
    }
    FormSpec form;
    form.regions = false;
    form.flow = "<fo:block><fo:multi-switch currently_visible_multi_case='a'>" + cases +
                "</fo:multi-switch></fo:block>";
    ASSERT_TRUE(LoadText(MakeForm(form)));
    FrameInWidget(700, 500);
    // Each case holds one toggle, so the toggle's place in the document is the same as the number
    // of its case.
    const std::string toggle = "(//fo:multi-toggle)[" + std::to_string(c.caseIndex) + "]";
    SwitchMultiCase(doc,
                    SelectSingle(doc->dom, std::u16string(toggle.begin(), toggle.end()).c_str()));
    IXMLDOMNodePtr multiSwitch = SelectSingle(doc->dom, u"//fo:multi-switch");
    ASSERT_TRUE(multiSwitch);
    // AttributeText gives an empty text both for an empty attribute and for a missing one; this
    // flag tells them apart.
    bool present = false;
    EXPECT_EQ(AttributeText(multiSwitch, u"currently_visible_multi_case", &present), c.shown);
    EXPECT_TRUE(present) << "written even when empty";
}

// The relative targets do not wrap round: following from c and preceding from a leave no case
// visible. Any other target is taken as the name of a case, as "c" is in the last row.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiToggle,
    ::testing::Values(ToggleCase{"FollowingFromTheFirst", 1, "xsl-following", u"b"},
                      ToggleCase{"FollowingFromTheLastIsNone", 3, "xsl-following", u""},
                      ToggleCase{"PrecedingFromTheSecond", 2, "xsl-preceding", u"a"},
                      ToggleCase{"PrecedingFromTheFirstIsNone", 1, "xsl-preceding", u""},
                      ToggleCase{"AnyIsNone", 2, "xsl-any", u""},
                      ToggleCase{"ByName", 1, "c", u"c"}),
    [](const auto& info) { return std::string(info.param.name); });
