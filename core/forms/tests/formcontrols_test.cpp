// The form controls over the sample forms and small fixtures: the factory's choice, values
// and stored values of every class, recorded and direct writes, indexed lists with and
// without a data model, dates and times in three languages, navigation, data paths and
// relevance.
#include "core/data/bindcontrols.h"
#include "core/forms/binds.h"
#include "core/forms/listitems.h"
#include "core/forms/tests/formsfixture.h"
#include "platform/msxml/fastread.h"

#include <cstdint>
#include <cstdlib>

namespace {

// A data model with binds for a section "row" (two copies) holding an amount, and a
// relevance rule for the section.
std::string ModelForm(const std::string& relevant) {
    // The binds nest, so their paths join: b_data, b_row and b_amount give /data/row/amount. The
    // relevance text is placed between apostrophes and must not contain one. The bind named it's
    // and the item values a'b and x"y are there to test lookups with either kind of quote.
    const std::string params =
        "<fm:formparams><fm:model><fm:instance><data><row><amount>1</amount></row>"
        "<row><amount>2</amount></row></data></fm:instance>"
        "<fm:bind Id='b_data' nodeset='/data'><fm:bind Id='b_row' nodeset='row' relevant='" +
        relevant +
        "'><fm:bind Id='b_amount' nodeset='amount'/></fm:bind></fm:bind>"
        "<fm:bind Id=\"it's\" nodeset='quoted'/></fm:model>"
        "<fm:enum name='codes'><fm:list><fm:listitem value=\"a'b\" itemtext='Apostrophe'/>"
        "<fm:listitem value='x\"y' itemtext='Quote'/></fm:list></fm:enum></fm:formparams>";
    // Two sections with the same bind name make the two copies. b_top has no bind in the model.
    // The indexed list carries its own fm:list in the middle of its text, between Old and text, so
    // that reading the text has to step around it.
    return FormText(
        "<fo:block><fo:inline formVrn='b_top'>top</fo:inline></fo:block>"
        "<fo:block formVrnrepe='b_row'><fo:inline formVrn='b_amount'>1</fo:inline></fo:block>"
        "<fo:block formVrnrepe='b_row'><fo:inline formVrn='b_amount'>2</fo:inline>"
        "<fo:inline formVrnindexlist='pick' formVrnlistname='codes'>Old<fm:list>"
        "<fm:listitem value='z' itemtext='Zed'/></fm:list> text</fo:inline></fo:block>",
        params);
}

} // namespace

// Elements carrying two form attributes tell attribute order from any fixed ranking of the
// classes: the first inline has the list attribute in front and becomes a list, the second has
// them the other way round and becomes a text field.
TEST_F(FormsTest, TheFactoryTakesTheFirstFormAttributeInAttributeOrder) {
    ASSERT_TRUE(
        Load(FormText("<fo:block><fo:inline formVrnlist='a' formVrn='b'/><fo:inline formVrn='c' "
                      "formVrnlist='d'/><fo:inline formVrnnumber='n' formVrnrepe='r'/>"
                      "<fo:inline other='x'/></fo:block>")));
    struct Case {
        const char* xpath;
        int kind;
        const char* name;
    };
    for (const Case& c :
         {Case{"//fo:inline[1]", kControlList, "a"}, Case{"//fo:inline[2]", kControlText, "c"},
          Case{"//fo:inline[3]", kControlNumber, "n"}}) {
        FormElementPtr control = Control(c.xpath);
        // Fatal, since the lines after it go through the pointer.
        ASSERT_TRUE(control) << c.xpath;
        EXPECT_EQ(control->GetKind(), c.kind) << c.xpath;
        EXPECT_EQ(Narrow(control->GetDataName()), c.name) << c.xpath;
    }
    // The fourth inline has an attribute but none that makes a form control, so the factory gives
    // nothing. A null node below is answered the same way.
    EXPECT_FALSE(Control("//fo:inline[4]"));
    EXPECT_EQ(CreateFormElement(nullptr, doc), nullptr);
}

// The element carries formVrn, which elsewhere makes a text field. Being the document element
// wins, and the name comes from its root attribute, not from formVrn.
TEST_F(FormsTest, TheDocumentElementIsTheDataRootWhateverItCarries) {
    ASSERT_TRUE(Load("<fo:root xmlns:fo='{fo}' formVrn='x' "
                     "root='application'><fo:layout-master-set/></fo:root>"));
    FormElementPtr root = Control("/*");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetKind(), kControlDataRoot);
    EXPECT_EQ(Narrow(root->GetDataName()), "application");
    EXPECT_EQ(root->NextField(), nullptr);
    EXPECT_EQ(Narrow(root->GetDataXPath(false)), "");
    // Without a document the attribute decides.
    FormElementPtr plain(CreateFormElement(Node("/*"), nullptr));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetKind(), kControlText);
}

TEST_F(FormsTest, EveryClassOfTheSampleFormReadsItsValueAndName) {
    ASSERT_TRUE(Load(SampleForm("market-stall-application.fo")));
    struct Case {
        const char* xpath;
        int kind;
        const char* name;
        const char* value;
    };
    // Values are what the control reports, not necessarily what is shown: the unticked box reads
    // as 0, and the area reads as 12.5 although its format is #,##0.00. Radio buttons answer for
    // their group, so the third button, in the second section copy, gives afternoon where the
    // first gives morning. Sections and the root have no value of their own.
    const Case cases[] = {
        {"//*[@formVrn='name']", kControlText, "name", "Jana Example"},
        {"//*[@formVrnlist='districts']", kControlList, "districts", "Centre"},
        {"//*[@formVrndate='birth']", kControlDate, "birth", ""},
        {"//*[@formVrnnumber='area']", kControlNumber, "area", "12.5"},
        {"//*[@formVrnchkbx='resident']", kControlCheckBox, "resident", "0"},
        {"(//*[@formVrnradio='shift'])[1]", kControlRadio, "shift", "morning"},
        {"(//*[@formVrnradio='shift'])[3]", kControlRadio, "shift", "afternoon"},
        {"(//*[@formVrnrepe='helper'])[2]", kControlSection, "helper", ""},
        {"(//*[@formVrntime='arrival'])[1]", kControlTime, "arrival", "07:30:00"},
        {"/*", kControlDataRoot, "application", ""},
    };
    for (const Case& c : cases) {
        FormElementPtr control = Control(c.xpath);
        ASSERT_TRUE(control) << c.xpath;
        EXPECT_EQ(control->GetKind(), c.kind) << c.xpath;
        EXPECT_EQ(Narrow(control->GetDataName()), c.name) << c.xpath;
        EXPECT_EQ(Narrow(control->GetValue()), c.value) << c.xpath;
    }
}

TEST_F(FormsTest, TextWritesAreRecordedOnlyForLaidOutFields) {
    // The same steps run with and without layout, so the undo record is the one difference between
    // the passes.
    for (bool layout : {true, false}) {
        ASSERT_TRUE(Load(SampleForm("market-stall-application.fo"), layout));
        // Checks that the flag had its effect; otherwise both passes could test the same
        // situation.
        ASSERT_EQ(NodeLayoutElement(doc, Node("//*[@formVrn='town']")) != nullptr, layout);
        FormElementPtr town = Control("//*[@formVrn='town']");
        // Writing the present text returns false and must leave no undo step, or the user would
        // undo something that never changed.
        EXPECT_FALSE(town->SetValue(u"Velmaris")) << "the same text changes nothing";
        EXPECT_FALSE(doc->CanUndo());
        EXPECT_TRUE(town->SetValue(u"Brno"));
        EXPECT_EQ(Text("//*[@formVrn='town']"), "Brno");
        // The text is changed in both passes; only the laid-out field gets an undo step.
        EXPECT_EQ(doc->CanUndo(), layout) << "layout " << layout;
        if (layout) {
            ASSERT_TRUE(doc->Undo());
            EXPECT_EQ(Text("//*[@formVrn='town']"), "Velmaris");
        }
    }
}

TEST_F(FormsTest, TheTooltipFormatAndPriorityAreRecordedAttributes) {
    ASSERT_TRUE(Load(SampleForm("market-stall-application.fo")));
    FormElementPtr area = Control("//*[@formVrnnumber='area']");
    EXPECT_EQ(Narrow(area->GetFormat()), "#,##0.00");
    // The tooltip holds both kinds of quote and must come back unchanged.
    area->SetTooltip(u"Square \"metres\" it's");
    area->SetPriority(u"required");
    EXPECT_EQ(Narrow(area->GetTooltip()), "Square \"metres\" it's");
    EXPECT_EQ(Narrow(area->GetPriority()), "required");
    EXPECT_EQ(Narrow(Control("//*[@formVrnchkbx='resident']")->GetPriority()), "") << "no priority";
    // One Undo takes back the latest write, which is the priority, so the attribute is empty
    // again.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Attr("//*[@formVrnnumber='area']", u"formVrnpriority"), "");
    area->SetSigner(u"2");
    EXPECT_EQ(Narrow(area->GetSigner()), "2");
    // Setting an empty signer works as clearing it: the getter answers empty afterwards, not the
    // earlier 2.
    area->SetSigner(u"");
    EXPECT_EQ(Narrow(area->GetSigner()), "");
}

// The switch must be exactly 'true'. Field b spells it 'True' and reads its text untransformed,
// though its text-transform is the same as field a's. The change of case happens on reading, so
// the stored text keeps what was typed.
TEST_F(FormsTest, TransformedFieldsReadTheirShownCaseAndLeaveTheDom) {
    ASSERT_TRUE(
        Load(FormText("<fo:block><fo:inline formVrn='a' formVrntrdata='true' "
                      "text-transform='uppercase'>typed text</fo:inline><fo:inline formVrn='b' "
                      "formVrntrdata='True' text-transform='uppercase'>typed text</fo:inline>"
                      "<fo:inline formVrn='c' formVrntrdata='true' text-transform='firstupper'>"
                      "typed</fo:inline></fo:block>")));
    EXPECT_EQ(Narrow(Control("//*[@formVrn='a']")->GetValue()), "TYPED TEXT");
    EXPECT_EQ(Text("//*[@formVrn='a']"), "typed text");
    EXPECT_EQ(Narrow(Control("//*[@formVrn='b']")->GetValue()), "typed text");
    EXPECT_EQ(Narrow(Control("//*[@formVrn='c']")->GetValue()), "Typed");
}

TEST_F(FormsTest, IndexedListsStoreTheCodeAndShowTheItemOnlyWithAModel) {
    // Without a model only the code is stored.
    ASSERT_TRUE(
        Load(FormText("<fo:block><fo:inline formVrnindexlist='pick' formVrnlistname='codes'>Old"
                      "</fo:inline></fo:block>",
                      "<fm:formparams><fm:enum name='codes'><fm:list><fm:listitem value='a' "
                      "itemtext='A'/></fm:list></fm:enum></fm:formparams>")));
    // The enumeration does have an item for a, yet the field goes on showing Old: without a model
    // the write touches the stored code and not the text.
    FormElementPtr plain = Control("//*[@formVrnindexlist]");
    EXPECT_TRUE(plain->SetValue(u"a"));
    EXPECT_EQ(Narrow(plain->GetValue()), "a");
    EXPECT_EQ(Text("//*[@formVrnindexlist]"), "Old");

    // Replaces the first form, so nodes and controls are looked up again from here on.
    ASSERT_TRUE(Load(ModelForm("true")));
    ASSERT_TRUE(doc->HasDataModel());
    FormElementPtr list = Control("//*[@formVrnindexlist]");
    struct Case {
        const char16_t* code;
        const char* shown;
    };
    // Codes with an apostrophe or a double quote must still find their item, and a code without an
    // item is shown as it is. The three codes differ from one another, so each write counts as a
    // change and returns true.
    for (const Case& c :
         {Case{u"a'b", "Apostrophe"}, Case{u"x\"y", "Quote"}, Case{u"unknown", "unknown"}}) {
        EXPECT_TRUE(list->SetValue(c.code));
        EXPECT_EQ(Narrow(list->GetValue()), Narrow(c.code));
        EXPECT_EQ(Narrow(list->GetDataValue()), c.shown);
    }
    // The control already exists when this attribute is added, so it must be read at the time of
    // the write. With it set, the code a'b is shown instead of Apostrophe.
    IXMLDOMElementPtr(Node("//*[@formVrnindexlist]"))
        ->setAttribute(_bstr_t(u"formVrndisplaycode"), _variant_t(u"1"));
    list->SetValue(u"a'b");
    EXPECT_EQ(Narrow(list->GetDataValue()), "a'b");
}

TEST_F(FormsTest, ReadingAnIndexedListLeavesItsListWhereItStands) {
    ASSERT_TRUE(Load(ModelForm("true")));
    // The field's XML is taken before any control is made, so a read that moved or dropped the
    // inner list would show up as a difference.
    const std::string before = Narrow(NodeXml(Node("//*[@formVrnindexlist]")));
    FormElementPtr list = Control("//*[@formVrnindexlist]");
    // The text on both sides of the inner list is joined, and the list's item adds nothing to it.
    EXPECT_EQ(Narrow(list->GetDataValue()), "Old text");
    EXPECT_EQ(Narrow(NodeXml(Node("//*[@formVrnindexlist]"))), before);
    EXPECT_TRUE(FORMLIST::GetListNode(list.get()));
    // Writing the shown text is recorded, so one Undo brings back both parts of the old text.
    list->SetDataValue(u"New");
    EXPECT_EQ(Narrow(list->GetDataValue()), "New");
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Narrow(list->GetDataValue()), "Old text");
}

// What one user language is expected to show. The same date and times are used for each language,
// so only these strings vary.
struct LocaleCase {
    const char* locale;
    const char* date;     // 2004-02-29, default short date
    const char* midnight; // 00:00:00, default time
    const char* late;     // 23:59:59
};

// The test framework finds this by argument-dependent lookup, so it must stay in the namespace of
// LocaleCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LocaleCase& c, std::ostream* out) {
    *out << c.locale;
}

// FormsTest supplies loading and the control lookups, WithParamInterface supplies GetParam with
// the language of the run.
class DateTimeTest : public FormsTest, public ::testing::WithParamInterface<LocaleCase> {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        // The language comes from the environment, so it is set before the test body loads a form
        // or writes a value. The last argument replaces a value already present.
        setenv("PENNET_USER_LOCALE", GetParam().locale, 1);
    }
    void TearDown() override {
        // The environment belongs to the whole process; left set, the variable would change how
        // later tests show dates.
        unsetenv("PENNET_USER_LOCALE");
        FormsTest::TearDown();
    }
};

// A leap day checks the calendar as well as the format. Dates and times differ in what their data
// value is: for a date it is the shown text, such as 2/29/2004 in en_US, while for a time it is
// the plain 23:59:59 even where the field shows 11:59:59 PM.
TEST_P(DateTimeTest, DatesAndTimesShowInTheUsersLanguage) {
    ASSERT_TRUE(Load(FormText(
        "<fo:block><fo:inline formVrndate='d'>x</fo:inline><fo:inline formVrntime='t'>"
        "y</fo:inline><fo:inline formVrndate='p' formVrnformat='yyyy/MM/dd'/></fo:block>")));
    FormElementPtr date = Control("//*[@formVrndate='d']");
    EXPECT_TRUE(date->SetValue(u"2004-02-29"));
    EXPECT_EQ(Text("//*[@formVrndate='d']"), GetParam().date);
    EXPECT_EQ(Narrow(date->GetValue()), "2004-02-29");
    EXPECT_EQ(Narrow(date->GetDataValue()), GetParam().date);
    FormElementPtr time = Control("//*[@formVrntime]");
    time->SetValue(u"00:00:00");
    EXPECT_EQ(Text("//*[@formVrntime]"), GetParam().midnight)
        << "midnight is a time like any other";
    // Writing the data value also refreshes what is shown, just as SetValue does for midnight
    // above.
    time->SetDataValue(u"23:59:59");
    EXPECT_EQ(Text("//*[@formVrntime]"), GetParam().late);
    EXPECT_EQ(Narrow(time->GetDataValue()), "23:59:59");
    // A field with its own format ignores the language: the result is 2004/02/29 in all three
    // runs.
    FormElementPtr picture = Control("//*[@formVrndate='p']");
    picture->SetValue(u"2004-02-29");
    EXPECT_EQ(Text("//*[@formVrndate='p']"), "2004/02/29");
}

// The locale is used as the suffix of the test name. Such names may hold letters, digits and
// underscores only, which cs_CZ satisfies and cs-CZ would not.
INSTANTIATE_TEST_SUITE_P(
    Languages, DateTimeTest,
    ::testing::Values(LocaleCase{"cs_CZ", "29.02.2004", "0:00:00", "23:59:59"},
                      LocaleCase{"de_DE", "29.02.2004", "00:00:00", "23:59:59"},
                      LocaleCase{"en_US", "2/29/2004", "12:00:00 AM", "11:59:59 PM"}),
    [](const auto& info) { return std::string(info.param.locale); });

// A value that cannot be read as a date is kept, so the input is not lost, but the old text x must
// not stay visible beside it.
TEST_F(FormsTest, UnparsedDatesAndTimesAreStoredAndShowNothing) {
    ASSERT_TRUE(Load(
        FormText("<fo:block><fo:inline formVrndate='d'>x</fo:inline><fo:inline formVrntime='t'>"
                 "y</fo:inline></fo:block>")));
    FormElementPtr date = Control("//*[@formVrndate]");
    // February has no 30th day, and the text is not in the year-month-day form the other tests
    // write.
    date->SetValue(u"30.2.2004");
    EXPECT_EQ(Narrow(date->GetValue()), "30.2.2004");
    EXPECT_EQ(Text("//*[@formVrndate]"), "");
    // The data value writes the date as the value does.
    date->SetDataValue(u"2004-02-29");
    EXPECT_EQ(Attr("//*[@formVrndate]", u"formVrndatevalue"), "2004-02-29");
    // No language is set in this test, so it checks that something is shown and not which format
    // is used.
    EXPECT_NE(Text("//*[@formVrndate]"), "");
    FormElementPtr time = Control("//*[@formVrntime]");
    time->SetValue(u"noon");
    EXPECT_EQ(Narrow(time->GetValue()), "noon");
    EXPECT_EQ(Text("//*[@formVrntime]"), "");
    time->SetValue(u"");
    EXPECT_EQ(Narrow(time->GetValue()), "");
}

TEST_F(FormsTest, CheckBoxesFollowTheirOnValue) {
    ASSERT_TRUE(Load(FormText("<fo:block><fo:character formVrnchkbx='plain' character='9633'/>"
                              "<fo:character formVrnchkbx='word' formVrnon='yes' formVrnoff='no' "
                              "characteron='10004' character='9633'/></fo:block>")));
    struct Case {
        const char* xpath;
        const char16_t* value;
        const char* state;
        const char* glyph;
    };
    // The rows run in order on the same two boxes, so each starts from the state left by the one
    // before. A box without formVrnon takes "on" as ticked and treats "yes" as unticked; a box
    // with formVrnon='yes' accepts both. Ticked, the glyph is the element's characteron, 10004, or
    // 8864 where there is none.
    const Case cases[] = {
        {"//*[@formVrnchkbx='plain']", u"on", "checked", "8864"},
        {"//*[@formVrnchkbx='plain']", u"yes", "", "9633"},
        {"//*[@formVrnchkbx='word']", u"yes", "checked", "10004"},
        {"//*[@formVrnchkbx='word']", u"no", "", "9633"},
        {"//*[@formVrnchkbx='word']", u"on", "checked", "10004"},
    };
    for (const Case& c : cases) {
        FormElementPtr box = Control(c.xpath);
        box->SetValue(c.value);
        EXPECT_EQ(Attr(c.xpath, u"formVrnstate"), c.state) << c.xpath << " " << Narrow(c.value);
        EXPECT_EQ(Attr(c.xpath, u"character"), c.glyph) << c.xpath << " " << Narrow(c.value);
    }
    // The last row wrote "on", but the box reports its own on-value, yes.
    EXPECT_EQ(Narrow(Control("//*[@formVrnchkbx='word']")->GetValue()), "yes");
    // The data value is the state alone, written without undo and without the glyph.
    ASSERT_TRUE(doc->ClearUndoHistory());
    FormElementPtr word = Control("//*[@formVrnchkbx='word']");
    word->SetDataValue(u"");
    EXPECT_EQ(Narrow(word->GetDataValue()), "");
    // The glyph is still that of the ticked state from the last row, though the state is now
    // empty.
    EXPECT_EQ(Attr("//*[@formVrnchkbx='word']", u"character"), "10004");
    EXPECT_FALSE(doc->CanUndo());
}

TEST_F(FormsTest, RadioGroupsOfTwoSectionCopiesAreSeparate) {
    ASSERT_TRUE(Load(SampleForm("market-stall-application.fo")));
    // The factory returns a plain pointer the caller owns. The cast to the radio class is needed
    // for Buttons(), and it holds because the node carries formVrnradio.
    auto first = std::unique_ptr<FORMRADIO>(
        static_cast<FORMRADIO*>(CreateFormElement(Node("(//*[@formVrnradio='shift'])[1]"), doc)));
    // The sample has at least four buttons named shift, but the group takes in just the two of its
    // own section copy.
    ASSERT_EQ(first->Buttons().size(), 2u);
    // Written through the first button, the value moves the tick to the second: 9675 is the glyph
    // of the cleared button and 9673 that of the chosen one.
    EXPECT_TRUE(first->SetValue(u"afternoon"));
    EXPECT_EQ(Narrow(first->GetValue()), "afternoon");
    EXPECT_EQ(Attr("(//*[@formVrnradio='shift'])[1]", u"character"), "9675");
    EXPECT_EQ(Attr("(//*[@formVrnradio='shift'])[2]", u"character"), "9673");
    EXPECT_EQ(Attr("(//*[@formVrnradio='shift'])[4]", u"formVrnstate"), "checked")
        << "other copy untouched";
    EXPECT_EQ(Attr("(//*[@formVrnradio='shift'])[3]", u"formVrnstate"), "");
    // A value no button carries clears the group.
    EXPECT_TRUE(first->SetValue(u"evening"));
    EXPECT_EQ(Narrow(first->GetValue()), "");
    EXPECT_FALSE(first->SetValue(u"evening"));
    // The new name goes to the second button of the copy as well, or the group would fall apart.
    // After that the first element still named shift is the first button of copy 2, which is why
    // the last check finds morning there.
    first->SetDataName(u"slot");
    EXPECT_EQ(Attr("(//*[@formVrnrepe='helper'])[1]/*[@formVrnradio][2]", u"formVrnradio"), "slot");
    EXPECT_EQ(Attr("(//*[@formVrnradio='shift'])[1]", u"formVrnon"), "morning")
        << "copy 2 keeps its name";
}

TEST_F(FormsTest, NavigationStaysInItsSectionCopyGoingForward) {
    ASSERT_TRUE(Load(SampleForm("market-stall-application.fo")));
    // The navigation calls return a pointer the caller must free, so the helper takes ownership
    // and reports name and kind number as text. In the checks below 0 is the data root, 1 a
    // section, 2 a text field, 4 a radio group and 10 a time.
    auto nameOf = [](FORMELEMENT* control) {
        FormElementPtr owned(control);
        return owned ? Narrow(owned->GetDataName()) + "/" + std::to_string(owned->GetKind())
                     : std::string("(none)");
    };
    // Going forward, a section is a stop of its own, and the next stop from it is the second copy,
    // not the fields inside the first. A radio group counts as one stop.
    EXPECT_EQ(nameOf(Control("//*[@formVrnchkbx='resident']")->NextField()), "helper/1");
    EXPECT_EQ(nameOf(Control("(//*[@formVrnrepe='helper'])[1]")->NextField()), "helper/1")
        << "skips its fields";
    EXPECT_EQ(nameOf(Control("(//*[@formVrn='helpername'])[1]")->NextField()), "shift/4");
    EXPECT_EQ(nameOf(Control("(//*[@formVrnradio='shift'])[1]")->NextField()), "arrival/10")
        << "skips the group";
    EXPECT_EQ(nameOf(Control("(//*[@formVrntime='arrival'])[1]")->NextField()), "(none)")
        << "end of the copy";
    // Going back is not symmetric: from the first field of copy 2 the step leads out to the last
    // field of copy 1, whereas forward from that field there is nothing.
    EXPECT_EQ(nameOf(Control("(//*[@formVrn='helpername'])[2]")->PreviousField()), "arrival/10");
    EXPECT_EQ(nameOf(Control("(//*[@formVrnrepe='helper'])[2]")->PreviousField()), "(none)");
    EXPECT_EQ(nameOf(Control("(//*[@formVrnradio='shift'])[2]")->PreviousField()), "shift/4");
    // The parent of a field is its section and the parent of a section here is the data root,
    // whose name is application.
    EXPECT_EQ(nameOf(Control("(//*[@formVrntime='arrival'])[2]")->GetParentControl()), "helper/1");
    EXPECT_EQ(nameOf(Control("(//*[@formVrnrepe='helper'])[2]")->GetParentControl()),
              "application/0");
    EXPECT_EQ(nameOf(Control("(//*[@formVrnrepe='helper'])[2]")->GetFirstChildControl()),
              "helpername/2");
    EXPECT_EQ(nameOf(Control("/*")->GetFirstChildControl()), "name/2");
}

// The first name contains both an apostrophe and double quotes. An XPath 1.0 literal cannot hold
// both kinds, so putting the name into a query would not work and it is compared as a plain
// string.
TEST_F(FormsTest, FindingADescendantComparesValuesWithQuotesInCode) {
    ASSERT_TRUE(Load(
        FormText("<fo:block><fo:inline formVrn=\"it's &quot;here&quot;\">a</fo:inline>"
                 "<fo:inline formVrnnumber='n'>1</fo:inline>"
                 "<fo:block formVrnrepe='s'><fo:inline formVrn='inner'>b</fo:inline></fo:block>"
                 "</fo:block>")));
    FormElementPtr root = Control("/*");
    // The result is owned by the caller, hence the smart pointer; the calls expected to find
    // nothing compare with null and leave nothing to free.
    FormElementPtr found(root->FindDescendantControl(u"it's \"here\""));
    ASSERT_TRUE(found);
    EXPECT_EQ(Narrow(found->GetValue()), "a");
    EXPECT_EQ(root->FindDescendantControl(u"n"), nullptr) << "number fields are not found";
    EXPECT_EQ(root->FindDescendantControl(u"inner"), nullptr) << "fields of a section are not";
    FormElementPtr section = Control("//*[@formVrnrepe]");
    FormElementPtr inner(section->FindDescendantControl(u"inner"));
    EXPECT_EQ(inner, nullptr) << "the section's own fields lie in another section than the section";
    // As part of a query this text would match everything; as a name it matches no field.
    EXPECT_EQ(root->FindDescendantControl(u"' or '1'='1"), nullptr);
}

TEST_F(FormsTest, DataPathsCarryTheCopyIndexUnlessAskedWithout) {
    ASSERT_TRUE(Load(ModelForm("true")));
    FormElementPtr section = Control("(//*[@formVrnrepe])[2]");
    // Copy numbers start at 1, like XPath positions, so the number can go straight into row[2].
    EXPECT_EQ(static_cast<FORMREPE*>(section.get())->CopyIndex(), 2);
    EXPECT_EQ(Narrow(section->GetDataXPath(false)), "/data/row[2]");
    EXPECT_EQ(Narrow(section->GetRelativePath(false)), "row[2]");
    FormElementPtr amount = Control("(//*[@formVrn='b_amount'])[2]");
    // The index comes from the enclosing section, not from the field: the path is /data, then row
    // with its copy number, then amount. Asked without indexes, the same field answers the path
    // that both copies share.
    EXPECT_EQ(Narrow(amount->GetDataXPath(false)), "/data/row[2]/amount");
    EXPECT_EQ(Narrow(amount->GetDataXPath(true)), "/data/row/amount");
    EXPECT_EQ(Narrow(Control("//*[@formVrn='b_top']")->GetDataXPath(false)), "") << "no such bind";
    EXPECT_EQ(Narrow(Control("/*")->GetDataName()), "") << "with a model the root has no name";
    // The bind's name contains an apostrophe and must still be found; what comes back is its
    // nodeset, quoted.
    EXPECT_EQ(Narrow(doc->GetBindName(u"it's")), "quoted");
    EXPECT_EQ(Narrow(doc->GetBindXPath(u"b_amount")), "/data/row/amount");
    // Quotes in an identifier are part of the name, so this one finds no bind.
    EXPECT_FALSE(doc->GetBindNode(u"' or '1'='1"));
    EXPECT_FALSE(Control("//*[@formVrn='b_top']")->HasExternFlag()) << "no binding state yet";
}

// Numbers kept while a numbering scope is open follow the copies when the form's elements
// change: a copy put before the others or taken out renumbers the rest.
TEST_F(FormsTest, KeptCopyNumbersFollowInsertedAndRemovedCopies) {
    ASSERT_TRUE(Load(ModelForm("true")));
    // Makes a new control for each section in document order, so a right answer cannot come from a
    // number held in an old control.
    const auto numbers = [&] {
        std::vector<int> found;
        for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, u"//*[@formVrnrepe]")) {
            FormElementPtr control(CreateFormElement(node, doc));
            found.push_back(static_cast<FORMREPE*>(control.get())->CopyIndex());
        }
        return found;
    };
    // Opened before the first count and alive to the end of the test, so the later answers are
    // given while numbers are being kept.
    CopyNumberingScope numbering;
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
    // The node is held by pointer because the expression "(...)[2]" would select another copy once
    // one has been inserted.
    IXMLDOMNodePtr second = Node("(//*[@formVrnrepe])[2]");
    IXMLDOMNodePtr copy;
    // A deep clone, so the new copy also carries the fields of the section.
    ASSERT_EQ(second->cloneNode(VARIANT_TRUE, &copy), S_OK);
    IXMLDOMNodePtr first = Node("(//*[@formVrnrepe])[1]");
    IXMLDOMNodePtr inserted;
    ASSERT_EQ(ParentNode(first)->insertBefore(copy, _variant_t(first.GetInterfacePtr()), &inserted),
              S_OK);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    // This control lives on across the removal below and must then answer 2: the copy number is
    // worked out when asked, not when the control is made.
    FormElementPtr moved(CreateFormElement(second, doc));
    EXPECT_EQ(static_cast<FORMREPE*>(moved.get())->CopyIndex(), 3) << "the old second is third";
    IXMLDOMNodePtr removed;
    // The order is now the clone, then the old second copy, so numbering closes the gap to 1 and
    // 2.
    ASSERT_EQ(ParentNode(first)->removeChild(first, &removed), S_OK);
    EXPECT_EQ(static_cast<FORMREPE*>(moved.get())->CopyIndex(), 2);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
}

// A copy inserted right after a section and noted keeps the numbers counted (the copy
// takes the next one, the later copies move on); a note that cannot be trusted (another
// revision than the numbers were counted at) makes them counted again. Either way every
// copy answers its place in the form.
TEST_F(FormsTest, KeptCopyNumbersFollowANotedCopyInsert) {
    for (const bool trusted : {true, false}) {
        ASSERT_TRUE(Load(ModelForm("true")));
        // Declared inside the loop, so the second pass does not start with numbers kept from the
        // first.
        CopyNumberingScope numbering;
        const auto numberOf = [&](const IXMLDOMNodePtr& node) {
            FormElementPtr control(CreateFormElement(node, doc));
            return static_cast<FORMREPE*>(control.get())->CopyIndex();
        };
        IXMLDOMNodePtr first = Node("(//*[@formVrnrepe])[1]");
        IXMLDOMNodePtr second = Node("(//*[@formVrnrepe])[2]");
        // Asking once makes sure there are counted numbers before the insert; without them the
        // note would have nothing to bring up to date.
        ASSERT_EQ(numberOf(second), 2);
        // Taken before the copy is made, because the insert itself changes the revision. One less
        // than the real value stands for numbers counted at some other state of the document.
        const std::int64_t revision = XmlElementRevision(doc->dom) - (trusted ? 0 : 1);
        const std::vector<IXMLDOMNodePtr> copies = DuplicateDataNode(first, 1);
        ASSERT_EQ(copies.size(), 1u);
        NoteSectionCopyInserted(first, copies.front(), revision);
        // The new copy is asked first, then the one pushed from 2 to 3, then the original. The
        // answers are the same in both passes; only the way to them differs.
        EXPECT_EQ(numberOf(copies.front()), 2) << trusted;
        EXPECT_EQ(numberOf(second), 3) << trusted;
        EXPECT_EQ(numberOf(first), 1) << trusted;
    }
}

TEST_F(FormsTest, DataPathsWithoutAModelUseTheNames) {
    ASSERT_TRUE(Load(SampleForm("market-stall-application.fo")));
    EXPECT_EQ(Narrow(Control("//*[@formVrn='name']")->GetDataXPath(false)), "");
    // The relative path joins section and field names and has no copy index, even for the second
    // copy.
    EXPECT_EQ(Narrow(Control("(//*[@formVrn='helpername'])[2]")->GetRelativePath(false)),
              "helper/helpername");
    // With no bind to supply a path, only the index of the copy is left.
    EXPECT_EQ(Narrow(Control("(//*[@formVrnrepe='helper'])[2]")->GetDataXPath(false)), "[2]");
    EXPECT_EQ(Control("//*[@formVrn='name']")->GetDataNode(false), nullptr);
    // Without a model nothing can switch a field off, so it counts as relevant.
    EXPECT_TRUE(Control("//*[@formVrn='name']")->IsRelevant());
    EXPECT_FALSE(Control("//*[@formVrn='name']")->HasExternFlag());
    EXPECT_EQ(doc->GetBindNode(u"name"), nullptr);
}

// The rule stands on the section's bind. The amount field in the second copy has none of its own
// and must follow it, while b_top, which has no bind, stays relevant in all three passes. An empty
// rule counts as relevant.
TEST_F(FormsTest, ABindsRelevanceReachesTheFieldsOfItsSection) {
    for (const char* relevant : {"false", "true", ""}) {
        ASSERT_TRUE(Load(ModelForm(relevant)));
        const bool expected = std::string(relevant) != "false";
        EXPECT_EQ(Control("(//*[@formVrnrepe])[1]")->IsRelevant(), expected) << relevant;
        EXPECT_EQ(Control("(//*[@formVrn='b_amount'])[2]")->IsRelevant(), expected) << relevant;
        EXPECT_TRUE(Control("//*[@formVrn='b_top']")->IsRelevant());
    }
}

// Lookups that need form parameters must give null or empty results when the form has none, so
// callers can ask without checking first.
TEST_F(FormsTest, FormsWithoutParametersAnswerEmpty) {
    ASSERT_TRUE(Load(
        FormText("<fo:block><fo:inline formVrnindexlist='x' formVrnlistname='none'>t</fo:inline>"
                 "<fo:inline formVrn='y'>u</fo:inline></fo:block>")));
    EXPECT_FALSE(doc->formParamsNode);
    EXPECT_EQ(doc->GetBindNode(u"y"), nullptr);
    EXPECT_EQ(Narrow(doc->GetBindXPath(u"y")), "");
    FormElementPtr list = Control("//*[@formVrnindexlist]");
    // The code is accepted although the list name leads nowhere, and the shown text stays t.
    EXPECT_TRUE(list->SetValue(u"k"));
    EXPECT_EQ(Narrow(list->GetDataValue()), "t") << "no list child: the whole text";
    EXPECT_EQ(FORMLIST::GetListNode(list.get()), nullptr);
    EXPECT_EQ(FindControlList(nullptr, u""), nullptr);
}
