// Computed fields as the layout shows them: every kind on the sample form, placeholders,
// dates and times in the user's locale, reference cycles, the host's answer, the values
// drawn on a view, and recalculation through the data model, the "recalc" template or
// clearing.
#include "core/automation/events.h"
#include "core/data/datamodel.h"
#include "core/data/recalculate.h"
#include "core/forms/computedfields.h"
#include "core/forms/tests/formsfixture.h"
#include "core/forms/tests/recordedboxes.h"
#include "core/layout/chtext.h"
#include "core/layout/tests/drawfixture.h"
#include "platform/testing/case_name.h"

#include <ctime>

namespace {

// The user's locale for the length of a test.
class UserLocale {
public:
    // Set this before the form is loaded, since layout already computes the fields. The destructor
    // removes the variable, so the next test starts without it.
    explicit UserLocale(const char* name) { setenv("PENNET_USER_LOCALE", name, 1); }
    ~UserLocale() { unsetenv("PENNET_USER_LOCALE"); }
};

// The process's time zone for the length of a test.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // The old value is copied into a string because the pointer from getenv may not survive
        // the setenv that follows.
        if (const char* old = std::getenv("TZ")) previous_ = old, had_ = true;
        setenv("TZ", zone, 1);
        // The C library takes over a changed TZ when tzset runs, and localtime_r is not required
        // to call it, so both the constructor and the destructor do.
        tzset();
    }
    ~TimeZone() {
        had_ ? setenv("TZ", previous_.c_str(), 1) : unsetenv("TZ");
        tzset();
    }

private:
    std::string previous_;
    // Tells an unset TZ from one set to an empty text. The two mean different things to the C
    // library, so the destructor must unset the variable in the first case and write it back in
    // the second.
    bool had_ = false;
};

// The name goes into a single-quoted XPath literal, so it must not hold an apostrophe itself.
std::string Field(const std::string& name) {
    return "//*[@formVrn='" + name + "']";
}

} // namespace

// The helpers look at a field from two sides. Shown and ShowsPlaceholder read the run that layout
// produced, while Computed asks DOC::ComputeField directly and so also works for nodes that have
// no layout element.
class ComputedFieldsTest : public FormsTest {
protected:
    // The text the field's first run shows on the page.
    std::string Shown(const std::string& xpath) {
        CHELEMENT* element = NodeLayoutElement(doc, Node(xpath.c_str()));
        // A missing layout element and a missing run give different texts, so a failure tells
        // which one it was. CycleTest compares with "(not laid out)" literally, so the two must be
        // changed together.
        if (element == nullptr) return "(not laid out)";
        CHTEXT* run = element->FirstText();
        return run != nullptr ? Narrow(std::u16string(run->DisplayText(doc))) : "(no run)";
    }
    // Also false when the field has no layout element or no run. A test that expects false should
    // check Shown as well, as SampleKindTest does.
    bool ShowsPlaceholder(const std::string& xpath) {
        CHELEMENT* element = NodeLayoutElement(doc, Node(xpath.c_str()));
        CHTEXT* run = element != nullptr ? element->FirstText() : nullptr;
        return run != nullptr && (run->RunFlags() & kRunSubstitute) != 0;
    }
    std::string Computed(const std::string& xpath, bool* placeholder = nullptr) {
        bool flag = false;
        std::string value = Narrow(doc->ComputeField(Node(xpath.c_str()), &flag));
        if (placeholder != nullptr) *placeholder = flag;
        return value;
    }
    bool LoadSample() { return Load(SampleForm("computed-fields.fo")); }

    RecordedBoxes boxes_;
};

// `field` is the formVrn name in the sample form and `shown` is the exact text expected on the
// page.
struct KindCase {
    const char* name;
    const char* field;
    const char* shown;
};
PRINT_CASE_BY_NAME(KindCase)

class SampleKindTest : public ComputedFieldsTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SampleKindTest, ShowsItsValue) {
    // The locale decides how the amounts of a sum are read (see the Sums cases), so the test fixes
    // it instead of taking the machine's.
    UserLocale english("en_US");
    ASSERT_TRUE(LoadSample());
    const KindCase& c = GetParam();
    EXPECT_EQ(Shown(Field(c.field)), c.shown);
    EXPECT_FALSE(ShowsPlaceholder(Field(c.field))) << "a computed value is no placeholder";
    EXPECT_TRUE(ShownBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SampleKindTest,
                         ::testing::Values(KindCase{"Sum", "total", "167.00"},
                                           KindCase{"XPathExpression", "number-of-fees", "3"},
                                           KindCase{"CrossReference", "signed-by", "Jana Novak"},
                                           KindCase{"Transform", "capitals", "JANA NOVAK"},
                                           KindCase{"FormExpression", "reference", "MS-2026"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComputedFieldsTest, PlaceholdersShowWhileTheFieldIsEmpty) {
    ASSERT_TRUE(LoadSample());
    bool placeholder = false;
    EXPECT_EQ(Computed(Field("phone"), &placeholder), "phone number");
    EXPECT_TRUE(placeholder);
    EXPECT_EQ(Shown(Field("phone")), "phone number");
    EXPECT_TRUE(ShowsPlaceholder(Field("phone")));
    // "~": no placeholder at all.
    placeholder = true;
    EXPECT_EQ(Computed(Field("note"), &placeholder), "");
    EXPECT_FALSE(placeholder);
    // A field with text shows its text, also through one of its text nodes.
    EXPECT_EQ(Computed(Field("applicant"), &placeholder), "Jana Novak");
    EXPECT_EQ(Computed(Field("applicant") + "/text()"), "Jana Novak");
}

struct LocaleCase {
    const char* name;
    const char* locale;
    const char* date;
    const char* midnight;
};
PRINT_CASE_BY_NAME(LocaleCase)

class LocaleDateTest : public ComputedFieldsTest,
                       public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(LocaleDateTest, DateAndTimeFieldsAndTodayInTheUsersLocale) {
    UserLocale locale(GetParam().locale);
    // Two zones far from UTC on either side: at any hour one of them has another date
    // than UTC, so today's date must be the local one.
    for (const char* zone : {"Pacific/Kiritimati", "Etc/GMT+12"}) {
        // Kiritimati is 14 hours ahead of UTC and Etc/GMT+12 is 12 hours behind, as the Etc names
        // invert the sign. At 11:00 UTC it is 01:00 tomorrow in the first and 23:00 yesterday in
        // the second. The form is loaded inside the zone because layout computes the date.
        TimeZone inZone(zone);
        ASSERT_TRUE(LoadSample());
        // The date is a leap day, so a conversion that miscounts February would show 1 March or
        // fail.
        EXPECT_EQ(Shown("//*[@formVrndate='opens']"), GetParam().date);
        EXPECT_EQ(Shown("//*[@formVrntime='opens-at']"), GetParam().midnight)
            << "midnight is a time like any other";
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // Ten characters and the terminator fit for any four-digit year.
        char today[16];
        std::strftime(today, sizeof today, "%Y-%m-%d", &local);
        // Unlike the two fields above, today's date is expected as year-month-day under both
        // locales.
        EXPECT_EQ(Shown(Field("printed")), today) << zone;
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleDateTest,
                         ::testing::Values(LocaleCase{"Czech", "cs_CZ", "29.02.2004", "0:00:00"},
                                           LocaleCase{"English", "en_US", "2/29/2004",
                                                      "12:00:00 AM"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- sums

struct SumCase {
    const char* name;
    const char* locale;
    // Written one after another as fields that share the name 'v'. The sum's reference selects
    // them by that name, so the sum field is not among its own operands.
    std::vector<const char*> values;
    const char* shown;
};
PRINT_CASE_BY_NAME(SumCase)

class SumTest : public ComputedFieldsTest, public ::testing::WithParamInterface<SumCase> {};

TEST_P(SumTest, ShowsTwoDecimals) {
    UserLocale locale(GetParam().locale);
    std::string flow = "<fo:block>";
    for (const char* value : GetParam().values)
        flow += std::string("<fo:inline formVrn='v'>") + value + "</fo:inline> ";
    flow += "</fo:block><fo:block><fo:inline formVrn='sum' formVrnextern='sum' "
            "formVrnreference=\"//fo:inline[@formVrn='v']\"/></fo:block>";
    ASSERT_TRUE(Load(FormText(flow)));
    EXPECT_EQ(Shown(Field("sum")), GetParam().shown);
}

// The locale governs reading, not writing. "1,5" and "2" give 1.5 + 2 = 3.50 in Czech but 15 + 2 =
// 17.00 in English, where the comma groups digits. The result has a point and two decimals under
// both, with no zero before the point (.05, .50). "x7" is skipped whole, not read as 7. "1 234,5"
// and "+1" give 1235.50, and -0.001 rounds to .00 without keeping its minus.
INSTANTIATE_TEST_SUITE_P(
    Sums, SumTest,
    ::testing::Values(SumCase{"DecimalCommaInCzech", "cs_CZ", {"1,5", "2"}, "3.50"},
                      SumCase{"CommaGroupsInEnglish", "en_US", {"1,5", "2"}, "17.00"},
                      SumCase{"Negative", "en_US", {"-12.34"}, "-12.34"},
                      SumCase{"FiveHundredths", "en_US", {"0.02", "0.03"}, ".05"},
                      SumCase{"OneHalf", "en_US", {"0.5"}, ".50"},
                      SumCase{"TextIsSkipped", "en_US", {"none", "4", "x7"}, "4.00"},
                      SumCase{"CzechGroups", "cs_CZ", {"1 234,5", "+1"}, "1235.50"},
                      SumCase{"RoundsToZeroWithoutSign", "en_US", {"-0.001"}, ".00"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers a reference that matches no node and a sum field with no reference at all. Both give an
// empty text, whereas a sum of real numbers that comes to zero shows .00.
TEST_F(ComputedFieldsTest, ASumOverNothingShowsNothing) {
    ASSERT_TRUE(Load(FormText("<fo:block><fo:inline formVrn='sum' formVrnextern='sum' "
                              "formVrnreference=\"//fo:inline[@formVrn='missing']\"/>"
                              "<fo:inline formVrn='blank' formVrnextern='sum'/></fo:block>")));
    EXPECT_EQ(Computed(Field("sum")), "");
    EXPECT_EQ(Computed(Field("blank")), "");
}

// ----- reference cycles

struct CycleCase {
    const char* name;
    std::string flow;
    // Markup handed to FormText beside the flow. It is empty except in the case whose cycle passes
    // through the form parameters.
    std::string params;
    std::vector<std::pair<const char*, const char*>> expected; // field, computed value
};
PRINT_CASE_BY_NAME(CycleCase)

class CycleTest : public ComputedFieldsTest, public ::testing::WithParamInterface<CycleCase> {};

// Every expected field is computed directly first, then compared with the page if it was laid out.
// A cycle has to end with a value and not with endless recursion.
TEST_P(CycleTest, EndsAtTheFieldBeingComputed) {
    UserLocale english("en_US");
    ASSERT_TRUE(Load(FormText(GetParam().flow, GetParam().params)));
    for (const auto& [field, value] : GetParam().expected) {
        EXPECT_EQ(Computed(Field(field)), value) << field;
        // On the page: the value, or the blank of an empty field.
        const std::string shown = Shown(Field(field));
        // A field inside the form parameters has no run to compare, so the direct computation
        // above is its whole test.
        if (shown == "(not laid out)") continue;
        // Accepts an empty text or a run of blanks. The "(no run)" answer of Shown still fails, as
        // it holds other characters.
        if (*value == 0)
            EXPECT_EQ(shown.find_first_not_of(' '), std::string::npos) << field << ": " << shown;
        else
            EXPECT_EQ(shown, value) << field;
    }
}

// An empty field that shows the text of the field named `target`. Both names land inside quoted
// attribute and XPath text, so they must be plain.
std::string Cross(const char* name, const char* target) {
    return std::string("<fo:inline formVrn='") + name +
           "' formVrnextern='cross' formVrnreference=\"//*[@formVrn='" + target + "']\"/>";
}

// Builds f0 to f(length-1), where f0 holds the text "v" and each later field refers to the one
// before it. Reading f199 therefore takes 199 steps. The temporary name strings live until Cross
// has returned, so passing their c_str() is valid.
std::string Chain(int length) {
    std::string flow = "<fo:block><fo:inline formVrn='f0'>v</fo:inline>";
    for (int i = 1; i < length; ++i)
        flow += Cross(("f" + std::to_string(i)).c_str(), ("f" + std::to_string(i - 1)).c_str());
    return flow + "</fo:block>";
}

// A field met again while it is being computed contributes nothing. With two fields, a asks b, b
// asks a again and gets an empty text, so both come out empty. The sum's //fo:inline selects n and
// the sum itself: 5 plus nothing is 5.00. In the chain of 200, f40 still reaches "v" while f199
// comes out empty, so the depth limit lies between those two.
INSTANTIATE_TEST_SUITE_P(
    Cycles, CycleTest,
    ::testing::Values(
        CycleCase{
            "ItsOwnReference", "<fo:block>" + Cross("a", "a") + "</fo:block>", "", {{"a", ""}}},
        CycleCase{"TwoFields",
                  "<fo:block>" + Cross("a", "b") + Cross("b", "a") + "</fo:block>",
                  "",
                  {{"a", ""}, {"b", ""}}},
        CycleCase{"ASumOverItself",
                  "<fo:block><fo:inline formVrn='n'>5</fo:inline><fo:inline formVrn='s' "
                  "formVrnextern='sum' formVrnreference='//fo:inline'/></fo:block>",
                  "",
                  {{"s", "5.00"}}},
        // The form parameters are never laid out: the cycle runs through an element
        // without a layout element.
        CycleCase{"ThroughAnElementThatIsNotLaidOut",
                  "<fo:block>" + Cross("shown", "hidden") + "</fo:block>",
                  "<fm:formparams>" + Cross("hidden", "shown") + "</fm:formparams>",
                  {{"shown", ""}, {"hidden", ""}}},
        CycleCase{"ALongChainIsCutNotOverflowed",
                  Chain(200),
                  "",
                  {{"f1", "v"}, {"f40", "v"}, {"f199", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- the host

TEST_F(ComputedFieldsTest, TheHostsAnswerWinsOverEveryKind) {
    UserLocale english("en_US");
    ASSERT_TRUE(LoadSample());
    // Computed once before the host answers, to show that the field has a value of its own for the
    // answer to override.
    EXPECT_EQ(Computed(Field("total")), "167.00");
    owner.Sink().Answer(kEventGetTextForNode, _variant_t(u"from the host"));
    for (const char* field :
         {"total", "number-of-fees", "signed-by", "capitals", "reference", "printed"})
        EXPECT_EQ(Computed(Field(field)), "from the host") << field;
    // The host hears the kind and the field's place.
    const std::vector<RecordingSink::Call> calls = owner.Sink().CallsOf(kEventGetTextForNode);
    ASSERT_FALSE(calls.empty());
    // The last recorded call belongs to 'printed', the last name in the list above, hence the kind
    // "date". The second argument is an XPath, and selecting by it in the document must lead back
    // to the same node.
    ASSERT_EQ(calls.back().args.size(), 2u);
    EXPECT_EQ(Narrow(BstrText(calls.back().args[0].bstrVal)), "date");
    EXPECT_EQ(SelectSingle(doc->dom, BstrText(calls.back().args[1].bstrVal).c_str()),
              Node(Field("printed").c_str()));
    // An empty answer leaves the field to the core.
    owner.Sink().Answer(kEventGetTextForNode, _variant_t(u""));
    EXPECT_EQ(Computed(Field("total")), "167.00");
}

TEST_F(ComputedFieldsTest, WithADataModelEveryKindIsAFormExpressionUnlessTheHostAnswers) {
    ASSERT_TRUE(Load(SampleForm("stall-fees-model.fo")));
    ASSERT_TRUE(doc->HasDataModel());
    IXMLDOMElementPtr field(Node("//*[@formVrn='b_code']"));
    ASSERT_TRUE(field);
    // Without a data model the kind "date" would give today's date. With one, the attribute's text
    // is evaluated as an expression, and a bare word evaluates to itself, so the result is the
    // word "date".
    field->setAttribute(_bstr_t(u"formVrnextern"), _variant_t(u"date"));
    EXPECT_EQ(Computed("//*[@formVrn='b_code']"), "date") << "a literal form expression";
    owner.Sink().Answer(kEventGetTextForNode, _variant_t(u"from the host"));
    EXPECT_EQ(Computed("//*[@formVrn='b_code']"), "from the host");
}

// ----- recalculation

TEST_F(ComputedFieldsTest, RecalcRunsTheRecalcTemplateAndReloadsTheForm) {
    ASSERT_TRUE(LoadSample());
    // The field starts empty, so the text found after the recalculation can only come from the
    // template's output.
    EXPECT_EQ(Text(Field("stored-total").c_str()), "");
    doc->RecalcExternal();
    // The template writes the bare number into the form, without the two decimals that a computed
    // sum such as 'total' shows.
    EXPECT_EQ(Text(Field("stored-total").c_str()), "167")
        << "the template's output is the form now";
    EXPECT_EQ(Text(Field("applicant").c_str()), "Jana Novak");
    EXPECT_NE(doc->Status() & kStatus8000, 0u) << "the document says it was replaced by a recalc";
}

TEST_F(ComputedFieldsTest, RecalcWithoutATemplateEmptiesEveryComputedFieldInOneStep) {
    UserLocale english("en_US");
    ASSERT_TRUE(LoadSample());
    // Adding a template with an empty text removes the sample's own "recalc" template, which the
    // next line confirms. Otherwise RecalcExternal would run it and replace the form instead of
    // clearing the fields.
    ASSERT_TRUE(doc->AddTemplate(_bstr_t(u"recalc"), _bstr_t(u"")));
    ASSERT_FALSE(doc->TemplateExists(_bstr_t(u"recalc")));
    // Stale texts in computed fields, and a fee changed without a new layout.
    SetFirstTextValue(Node(Field("total").c_str()), u"999");
    SetFirstTextValue(Node(Field("number-of-fees").c_str()), u"stale");
    SetFirstTextValue(Node(Field("fee-water").c_str()), u"22");
    // Remembered because the edits above are made directly on the DOM. The last check compares
    // with this value, so the test holds whether or not a step existed before the recalculation.
    const bool couldUndo = doc->CanUndo();
    doc->RecalcExternal();
    for (const IXMLDOMNodePtr& computed : SelectAll(doc->dom, u"//*[@formVrnextern]"))
        EXPECT_EQ(NodeText(computed), u"") << Narrow(AttributeText(computed, u"formVrn"));
    // The field is empty in the DOM, yet the page shows a value, because layout computes it anew.
    // Raising the water fee from 12 to 22 moves the total from 167.00 to 177.00.
    EXPECT_EQ(Shown(Field("total")), "177.00");
    ASSERT_TRUE(doc->CanUndo());
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(Field("total").c_str()), "999") << "one undo step brings every text back";
    EXPECT_EQ(Text(Field("number-of-fees").c_str()), "stale");
    // Back to the earlier state after a single Undo, so clearing several fields was recorded as
    // one step.
    EXPECT_EQ(doc->CanUndo(), couldUndo);
}

TEST_F(ComputedFieldsTest, RecalcWithATemplateThatGivesNoDocumentClearsInstead) {
    ASSERT_TRUE(LoadSample());
    // A valid style sheet whose only template matches the root and writes nothing, so its output
    // has no root element and cannot become the form.
    const char* empty = "<xsl:stylesheet version='1.0' "
                        "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:output "
                        "method='xml'/><xsl:template match='/'/></xsl:stylesheet>";
    ASSERT_TRUE(doc->AddTemplate(_bstr_t(u"recalc"), _bstr_t(Wide(empty).c_str())));
    // A stale text gives the clearing something to remove. Without it the total could read as
    // empty even if nothing had been done.
    SetFirstTextValue(Node(Field("total").c_str()), u"999");
    doc->RecalcExternal();
    EXPECT_EQ(Text(Field("total").c_str()), "");
    EXPECT_EQ(Text(Field("applicant").c_str()), "Jana Novak") << "the form was not replaced";
}

TEST_F(ComputedFieldsTest, RecalcWithADataModelRecalculatesTheBindings) {
    ASSERT_TRUE(Load(SampleForm("stall-fees-model.fo")));
    ASSERT_TRUE(doc->HasDataModel() && doc->dataModel != nullptr);
    IXMLDOMElementPtr instance = doc->dataModel->InstanceRoot();
    ASSERT_TRUE(instance);
    IXMLDOMNodePtr units = SelectSingle(instance, u"rows/item[1]/units");
    IXMLDOMNodePtr amount = SelectSingle(instance, u"rows/item[1]/amount");
    ASSERT_TRUE(units && amount);
    // A value changed behind the model's back: nothing follows it until recalculation.
    SetDataNodeValue(units, u"10");
    // Shows that the amount is not 25 yet. If it were, the check after RecalcExternal would pass
    // without any recalculation.
    EXPECT_NE(GetDataNodeValue(amount), u"25");
    doc->RecalcExternal();
    EXPECT_EQ(GetDataNodeValue(amount), u"25");
}

// ----- values on the page

class ComputedDrawTest : public DrawTest {
protected:
    // Lays out and paints one line that differs between calls in its last field alone. Font, size
    // and view stay the same, so differing pixels come from that field's text.
    std::vector<DWORD> Picture(const std::string& field) {
        FormSpec f;
        f.width = 7200;
        f.flow = "<fo:block font-family='Liberation Sans' font-size='20pt'>"
                 "<fo:inline formVrn='a'>1,5</fo:inline> <fo:inline formVrn='b'>2</fo:inline> = " +
                 field + "</fo:block>";
        EXPECT_TRUE(Load(MakeForm(f), true));
        MakeView(400, 300);
        PaintAll();
        int w = 0, h = 0;
        DWORD* pixels = nullptr;
        EXPECT_TRUE(GetWindowImagePixels(view->hwnd, &w, &h, &pixels));
        // Copied before the view is released, since the picture has to outlive the window it was
        // read from.
        std::vector<DWORD> picture(pixels, pixels + size_t(w) * size_t(h));
        // The view goes before the document it shows. A new document then takes the old one's
        // place, so the next call and the fixture's own cleanup find a live one.
        view.reset();
        DocumentHost::Destroy(doc);
        doc = owner.Make();
        return picture;
    }
};

TEST_F(ComputedDrawTest, TheViewShowsTheComputedValueAsIfTyped) {
    // In Czech "1,5" is one and a half, so the sum is 3.50, the same as the typed text. Under an
    // English locale it would be 17.00. The reference //fo:inline also selects the sum field,
    // which adds nothing to itself.
    UserLocale czech("cs_CZ");
    const std::vector<DWORD> computed =
        Picture("<fo:inline formVrn='s' formVrnextern='sum' formVrnreference='//fo:inline'/>");
    const std::vector<DWORD> typed = Picture("<fo:inline formVrn='s'>3.50</fo:inline>");
    const std::vector<DWORD> other = Picture("<fo:inline formVrn='s'>3.60</fo:inline>");
    auto differing = [](const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
        // Pictures of different sizes cannot be compared pixel by pixel. SIZE_MAX marks that case,
        // skips the loop and makes the check for zero differences fail.
        size_t n = a.size() == b.size() ? 0 : SIZE_MAX;
        for (size_t i = 0; n != SIZE_MAX && i < a.size(); ++i)
            n += a[i] != b[i];
        return n;
    };
    EXPECT_EQ(differing(computed, typed), 0u);
    // Guards the check above: if nothing were drawn at all, the computed and the typed picture
    // would be equal too.
    EXPECT_GT(differing(computed, other), 0u) << "the pictures tell values apart";
}
