// The data of forms leaving them, checked, and coming back: round trips of the sample forms
// (with and without a data model), the root attributes and placeholders of the data
// document, the data check's marks, caret and warnings, and data loads that must leave a
// filled form as it was.
#include "core/automation/document.h"
#include "core/data/formdata.h"
#include "core/data/tests/datamodelfixture.h"
#include "core/document/editservices.h"
#include "core/document/edittext.h"
#include "core/document/separatedom.h"
#include "core/document/tests/canonicalxml.h"
#include "core/document/undoaction.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/uitext.h"
#include "platform/win32.h"

#include <regex>
#include <string>
#include <vector>

namespace {

// Runs form data through extraction, loading and checking, and compares the form or the data
// before and after. The fixture replaces two outlets of the application for the length of a test:
// message boxes are recorded in one static list and the field the editor would open on in one
// static pointer, so both can be inspected afterwards. Forms with a data model and forms that use
// style sheet templates take different paths through loading and checking, and the tables contain
// both kinds. Expected application options must be set before the extraction they influence, and
// the tests that compare whole data switch the save date off first.
struct ShownBox {
    std::string text, caption;
};
// The list sits in a function because the hook is a plain function pointer and cannot carry state
// of its own. It outlives each test, so SetUp empties it.
std::vector<ShownBox>& Boxes() {
    static std::vector<ShownBox> boxes;
    return boxes;
}
// Stands in for the real message box: it notes what would have been shown and answers at once with
// OK, so no test waits for a user. Null texts are stored as empty ones.
int RecordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
    Boxes().push_back({Narrow(text ? text : u""), Narrow(caption ? caption : u"")});
    return IDOK;
}

// The field the check opened the editor on.
IXMLDOMNodePtr& EditorField() {
    // Keeps a counted reference to a node of the loaded form, so it has to be released when the
    // test ends.
    static IXMLDOMNodePtr field;
    return field;
}

// Canonical text makes two documents comparable as strings. The word "(none)" keeps a missing
// document apart from one that exists but is empty.
std::string DataXml(IXMLDOMDocument2* data) {
    return data ? CanonicalFormXml(data) : std::string("(none)");
}

// Adds the recording of boxes and editor calls to the model fixture, together with the helpers
// that fill, load and extract.
class FormDataTest : public DataModelTest {
protected:
    // Clears what an earlier test recorded before the hooks go in, so each test sees only its own
    // boxes and editor call.
    void SetUp() override {
        DataModelTest::SetUp();
        Boxes().clear();
        EditorField() = nullptr;
        previousHook_ = PlatformSetMessageBoxHook(RecordBox);
        EDITSERVICES s;
        // The lambda captures nothing and therefore writes to the static pointer. The other
        // services in s keep their default values.
        s.createFieldEditor = [](DOC*, IXMLDOMNode* field) { EditorField() = field; };
        previousServices_ = SetEditServices(s);
    }
    // Undoes SetUp in reverse order. The node reference goes first, and the previous services and
    // hook are back before the base class tears down.
    void TearDown() override {
        EditorField() = nullptr;
        SetEditServices(previousServices_);
        PlatformSetMessageBoxHook(previousHook_);
        DataModelTest::TearDown();
    }
    // Types a value into the field the path selects, as one undo step.
    void Fill(const char* xpath, const char* value) {
        // A failing ASSERT leaves only this helper, not the calling test, which then goes on with
        // the field unfilled.
        IXMLDOMNodePtr field = Node(xpath);
        ASSERT_TRUE(field) << xpath;
        ASSERT_TRUE(doc->ReplaceElementText(field, Wide(value).c_str())) << xpath;
    }
    // Loads a data text through the document object, as a host does.
    HRESULT LoadDataText(const std::string& text) {
        // Goes through the form's owner, so the load takes the same entry that automation uses. If
        // the owner lacks that interface the call reports E_NOINTERFACE and nothing is loaded.
        auto* object = dynamic_cast<_DocumentI*>(doc->Owner());
        if (object == nullptr) return E_NOINTERFACE;
        return object->LoadFormData(_variant_t(Wide(text).c_str()));
    }
    std::string Extracted() { return DataXml(BuildFormDataDocument(doc, false)); }

private:
    PLATFORM_MESSAGEBOX_HOOK previousHook_ = nullptr;
    EDITSERVICES previousServices_;
};

// ----- round trips

struct RoundTrip {
    const char* name;
    const char* form;
    // Fields filled before the data leave (path, value).
    std::vector<std::pair<const char*, const char*>> fills;
    // Zero leaves the application's option 32 alone; another value is set before the form is
    // loaded.
    int option32 = 0;
};

// Uses WithParamInterface because the fixture already derives from the test base class;
// TestWithParam would bring that base in a second time.
class FormDataRoundTrip : public FormDataTest, public ::testing::WithParamInterface<RoundTrip> {};

// Fills a form, extracts its data, loads them into a newly loaded copy of the same form and
// extracts again. The two texts must be equal, which shows that nothing is lost or changed on the
// way out or back.
TEST_P(FormDataRoundTrip, DataLoadedIntoAFreshCopyComeOutTheSame) {
    const RoundTrip& c = GetParam();
    owner.application.Put(28, 1); // no save date: the two extractions are compared whole
    if (c.option32 != 0) owner.application.Put(32, c.option32);
    ASSERT_TRUE(LoadModel(SampleForm(c.form)));
    for (const auto& [path, value] : c.fills)
        Fill(path, value);
    // These data must outlive their form, because the next LoadModel destroys the document they
    // were taken from.
    IXMLDOMDocument2Ptr data = BuildFormDataDocument(doc, false);
    ASSERT_TRUE(data && DocumentElement(data)) << c.form;
    const std::string first = DataXml(data);

    ASSERT_TRUE(LoadModel(SampleForm(c.form)));
    if (!c.fills.empty()) {
        // Proves that the later equality is the work of the load. Rows without fills skip this,
        // since their fresh copy holds the same data from the start.
        EXPECT_NE(Extracted(), first) << "the fresh copy holds other data";
    }
    // The form decides the path. With a model the data go into the instance; otherwise a style
    // sheet transforms them into the form, which drops the undo history and marks the form as
    // changed.
    const bool model = doc->HasDataModel();
    if (model) {
        ASSERT_TRUE(doc->LoadDataIntoModel(data));
    } else {
        ASSERT_TRUE(LoadFormDataByTransform(doc, data));
        EXPECT_FALSE(doc->CanUndo()) << "a load starts a new history";
        EXPECT_TRUE(doc->HasChanges());
    }
    EXPECT_EQ(Extracted(), first);
}

// The values are chosen for what they strain: "Eva O'Hara" brings both kinds of quotes and the
// address an ampersand and angle brackets, so escaping must hold in both directions. The market
// stall row fills only the second of several fields with one name, so the value must return to the
// same position.
INSTANTIATE_TEST_SUITE_P(
    SampleForms, FormDataRoundTrip,
    ::testing::Values(RoundTrip{"DefaultTemplatesAddressNotice",
                                "address-notice.fo",
                                {{"//fo:inline[@formVrn='name']", "Eva O'Hara \"Evi\""},
                                 {"//fo:inline[@formVrn='address']",
                                  "Na Prikope 12 & <Velmaris>"}}},
                      RoundTrip{"DefaultTemplatesRepeatedNames",
                                "market-stall-application.fo",
                                {{"(//*[@formVrn='helpername'])[2]", "Second helper"}}},
                      RoundTrip{"FormOwnTemplates",
                                "parcel-pickup.fo",
                                {{"//fo:inline[@formVrn='name']", "Jana Novak"},
                                 {"//fo:inline[@formVrnnumber='parcels']", "3"}}},
                      RoundTrip{"DataModel", "stall-fees-model.fo", {}},
                      RoundTrip{"DataModelOnlyRelevant", "stall-fees-model.fo", {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- the data document

TEST_F(FormDataTest, RootAttributesFollowOption28AndNeverReachModelData) {
    ASSERT_TRUE(LoadModel(SampleForm("address-notice.fo")));
    IXMLDOMElementPtr root = DocumentElement(BuildFormDataDocument(doc, false));
    ASSERT_TRUE(root);
    EXPECT_EQ(Narrow(AttributeText(root, u"Tarvex-version")), "1.4");
    // Requires a UTC time in the form 2000-01-31T12:00:00Z, without fractions of a second.
    EXPECT_TRUE(std::regex_match(Narrow(AttributeText(root, u"save-date")),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));

    owner.application.Put(28, 1);
    root = DocumentElement(BuildFormDataDocument(doc, false));
    ASSERT_TRUE(root);
    // Starts as true, so the check fails if the call does not report the attribute as missing.
    bool present = true;
    AttributeText(root, u"save-date", &present);
    EXPECT_FALSE(present);

    // Back to 0, so that the option cannot be the reason why the model's data come without the
    // attribute.
    owner.application.Put(28, 0);
    ASSERT_TRUE(LoadModel(SampleForm("stall-fees-model.fo")));
    root = DocumentElement(BuildFormDataDocument(doc, false));
    ASSERT_TRUE(root);
    AttributeText(root, u"Tarvex-version", &present);
    EXPECT_FALSE(present);
}

// Only a value that is exactly 00.0 counts as a placeholder. Attribute a disappears and element e
// is emptied, while 0.0 and the value with a leading blank stay as they are.
TEST_F(FormDataTest, PlaceholdersLeaveTheDataOtherValuesStay) {
    const std::string extract =
        "<fm:template name='dataextract'><xsl:stylesheet version='1.0' "
        "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:template match='/'>"
        "<d a='00.0' b='0.0' c=' 00.0'><e>00.0</e><f>0.0</f><g> 00.0</g></d>"
        "</xsl:template></xsl:stylesheet></fm:template>";
    // With the option set, the expected root carries only the attributes the style sheet wrote.
    owner.application.Put(28, 1);
    ASSERT_TRUE(LoadModel(
        FormText("<fo:block>x</fo:block>", "<fm:formparams>" + extract + "</fm:formparams>")));
    EXPECT_EQ(Extracted(), "<d b=\"0.0\" c=\" 00.0\"><e></e><f>0.0</f><g> 00.0</g></d>");
}

// The result is a document without a root element and not null, so callers have to test both, as
// the round trip does.
TEST_F(FormDataTest, ExtractionStyleSheetThatDoesNotLoadGivesAnEmptyDocument) {
    ASSERT_TRUE(LoadModel(FormText("<fo:block>x</fo:block>",
                                   "<fm:formparams><fm:template name='dataextract'><nothing/>"
                                   "</fm:template></fm:formparams>")));
    IXMLDOMDocument2Ptr data = BuildFormDataDocument(doc, false);
    ASSERT_TRUE(data);
    EXPECT_FALSE(DocumentElement(data));
}

// ----- the data check

TEST_F(FormDataTest, CheckItemsMarkTheirFieldsAndFocusTheFirst) {
    // The form is loaded with nothing filled in, so both the name and the number of parcels are
    // reported.
    ASSERT_TRUE(LoadModel(SampleForm("parcel-pickup.fo")));
    // The second run starts with the marks of the first still in place and must end with the same
    // marks, the same focus and further undo steps.
    for (int run = 0; run < 2; ++run) {
        const LONG undoBefore = doc->UndoIndex();
        VARIANT_BOOL ok = VARIANT_TRUE;
        EXPECT_EQ(CheckFormData(doc, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_FALSE);
        EXPECT_EQ(Attr("//fo:inline[@formVrn='name']", u"formVrnerror"),
                  "Fill in the name of the person collecting the parcels.");
        EXPECT_EQ(Attr("//fo:inline[@formVrnnumber='parcels']", u"formVrnerror"),
                  "Give the number of parcels.");
        EXPECT_TRUE(EditorField() == Node("//fo:inline[@formVrn='name']")) << "run " << run;
        EXPECT_TRUE(Boxes().empty()) << "warnings wait while there are errors";
        EXPECT_GT(doc->UndoIndex(), undoBefore) << "the marks are undo steps";
    }
    // One undo is enough to clear the parcels mark, and the text from the first run must not come
    // back in its place.
    doc->Undo();
    EXPECT_EQ(Attr("//fo:inline[@formVrnnumber='parcels']", u"formVrnerror"), "");
}

// Name and number are filled, so no error remains. The missing phone number and the ticked fragile
// box each cause a warning, and both arrive in one box, each on a line of its own.
TEST_F(FormDataTest, CheckWithOnlyWarningsPassesAndShowsOneBox) {
    ASSERT_TRUE(LoadModel(SampleForm("parcel-pickup.fo")));
    Fill("//fo:inline[@formVrn='name']", "Jana Novak");
    Fill("//fo:inline[@formVrnnumber='parcels']", "2");
    IXMLDOMElementPtr fragile(Node("//fo:character[@formVrnchkbx='fragile']"));
    // Sets the state attribute directly, since a check box has no text that Fill could replace.
    ASSERT_TRUE(doc->SetAttribute(fragile, u"formVrnstate", _variant_t(u"1")));
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(CheckFormData(doc, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text,
              "Without a phone number we cannot tell you when the parcels arrive.\n"
              "Fragile parcels are kept at the counter.\n");
    EXPECT_EQ(Boxes()[0].caption, Narrow(GetUIString("WarningDlgTitle")));
    EXPECT_FALSE(Node("//*[@formVrnerror]"));
    EXPECT_FALSE(EditorField());
    // Comes after the assertions on the boxes, because another check may add to the recorded list.
    EXPECT_EQ(CheckFormData(doc, nullptr), S_OK) << "no answer asked for";
}

// A model form: "a" is required, the "datacheck" template reports "b" above 3 and warns
// when "b" is 0.
std::string CheckedModelForm(const std::string& a, const std::string& b) {
    // The comparison sign is written as &gt; because the style sheet is itself part of the form's
    // XML. The focus path /d/b addresses the model's instance and not a field of the form.
    const std::string check =
        "<fm:template name='datacheck'><xsl:stylesheet version='1.0' "
        "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:template match='/'><report>"
        "<xsl:if test='/d/b &gt; 3'><item><text>b is too big</text><focus>/d/b</focus></item>"
        "</xsl:if><xsl:if test='/d/b = 0'><warning><text>b is zero</text></warning></xsl:if>"
        "</report></xsl:template></xsl:stylesheet></fm:template>";
    return FormText("<fo:block><fo:inline formVrn='a'/></fo:block>"
                    "<fo:block><fo:inline formVrn='b'/></fo:block>",
                    "<fm:formparams><fm:model><fm:instance><d><a>" + a + "</a><b>" + b +
                        "</b></d></fm:instance><fm:bind Id='a' nodeset='/d/a' required='true()'/>"
                        "<fm:bind Id='b' nodeset='/d/b'/></fm:model>" +
                        check + "</fm:formparams>");
}

// One pair of instance values with the outcome of the check: its answer, where the editor opens,
// the error text on b and the number of boxes.
struct ModelCheck {
    const char* name;
    const char* a;
    const char* b;
    VARIANT_BOOL ok;
    const char* focus;      // the form field the editor opens on ("" none, "state": b's state)
    const char* stateError; // the error text b's binding state gets
    size_t boxes;
};

// Combines the recording fixture with the table of model checks.
class FormDataModelCheck : public FormDataTest, public ::testing::WithParamInterface<ModelCheck> {};

// Shows the order of the two stages: the model's own rules run first, and the template runs only
// if they found nothing.
TEST_P(FormDataModelCheck, ModelCheckComesFirstThenTheCheckTemplate) {
    const ModelCheck& c = GetParam();
    ASSERT_TRUE(LoadModel(CheckedModelForm(c.a, c.b)));
    ASSERT_NE(Model(), nullptr);
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(CheckFormData(doc, &ok), S_OK);
    EXPECT_EQ(ok, c.ok);
    const std::string focus = c.focus;
    if (focus.empty()) {
        EXPECT_FALSE(EditorField());
    } else if (focus == "state") {
        // For an item of the template the editor gets the node in the state DOM and not the inline
        // in the form.
        EXPECT_TRUE(EditorField() == StateNode("/d/b"));
    } else {
        EXPECT_TRUE(EditorField() == Node(c.focus));
    }
    BINDSTATE* b = State("/d/b");
    // Guards the access below, as State gives null when the path selects nothing or the node has
    // no state.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Narrow(b->errorText), c.stateError);
    EXPECT_EQ(Boxes().size(), c.boxes);
}

// In the first row b is 9 and would break the template's limit of 3, yet its error text stays
// empty because the missing a ends the check earlier. With a filled, the same 9 is reported on b.
// A b of 0 only warns, and 2 passes both tests.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormDataModelCheck,
    ::testing::Values(ModelCheck{"RequiredValueMissingSkipsTheTemplate", "", "9", VARIANT_FALSE,
                                 "//*[@formVrn='a']", "", 0},
                      ModelCheck{"TemplateItemMarksTheBinding", "x", "9", VARIANT_FALSE, "state",
                                 "b is too big", 0},
                      ModelCheck{"WarningOnly", "x", "0", VARIANT_TRUE, "", "", 1},
                      ModelCheck{"AllClear", "x", "2", VARIANT_TRUE, "", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Repeats the check through the automation interface, where a failed check is still S_OK and the
// verdict is in the out parameter. A null pointer is accepted too.
TEST_F(FormDataTest, DocumentObjectAnswersTheCheck) {
    ASSERT_TRUE(LoadModel(SampleForm("parcel-pickup.fo")));
    auto* object = dynamic_cast<_DocumentI*>(doc->Owner());
    ASSERT_NE(object, nullptr);
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(object->CheckForm(&ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_EQ(object->CheckForm(nullptr), S_OK);
}

// Without a check template there is nothing to object to, so the answer is true and no box
// appears.
TEST_F(FormDataTest, FormWithoutCheckTemplatePasses) {
    ASSERT_TRUE(LoadModel(SampleForm("address-notice.fo")));
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(CheckFormData(doc, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_TRUE(Boxes().empty());
}

// ----- indexed list texts

struct IndexedList {
    const char* name;
    const char* state;
    const char* displayCode;
    const char* shown;
};

// Combines the recording fixture with the table of list values.
class FormDataIndexedList : public FormDataTest,
                            public ::testing::WithParamInterface<IndexedList> {};

// The field starts with the text "none" and an empty state, so the expected text can only come
// from the load. The value r becomes Red through the list, an unknown x is shown as it is, and
// with the display code 1 the value r itself appears.
TEST_P(FormDataIndexedList, LoadedFieldShowsTheItemTextOfItsValue) {
    const IndexedList& c = GetParam();
    const std::string params = "<fm:formparams><fm:enum name='colours'><fm:list>"
                               "<fm:listitem value='r' itemtext='Red'/>"
                               "<fm:listitem value=\"it's &quot;q&quot;\" itemtext='Quoted'/>"
                               "</fm:list></fm:enum></fm:formparams>";
    ASSERT_TRUE(LoadModel(FormText("<fo:block><fo:inline formVrnindexlist='colour' "
                                   "formVrnlistname='colours' formVrnstate='' "
                                   "formVrndisplaycode='" +
                                       std::string(c.displayCode) + "'>none</fo:inline></fo:block>",
                                   params)));
    IXMLDOMDocument2Ptr data = NewSeparateDom();
    // The value is placed in an attribute within double quotes, and one row contains such quotes.
    // That row has an apostrophe as well, so no single XPath 1.0 string literal could hold the
    // value.
    const std::u16string state = EscapeXmlText(Wide(c.state), true);
    ASSERT_TRUE(LoadSeparateDom(
        data,
        (u"<formdata><field name='colour' formVrnstate=\"" + state + u"\"/></formdata>").c_str()));
    // On failure the first recorded box is printed, which may tell why the load was refused.
    ASSERT_TRUE(LoadFormDataByTransform(doc, data)) << (Boxes().empty() ? "" : Boxes()[0].text);
    EXPECT_EQ(Text("//*[@formVrnindexlist]"), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Values, FormDataIndexedList,
                         ::testing::Values(IndexedList{"InTheEnumeration", "r", "", "Red"},
                                           IndexedList{"NotInTheEnumeration", "x", "", "x"},
                                           IndexedList{"WithDisplayCode", "r", "1", "r"},
                                           IndexedList{"ApostropheAndQuotes", "it's \"q\"", "",
                                                       "Quoted"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- hostile data and load style sheets

struct Hostile {
    const char* name;
    // The form's "dataload" template (empty: the form's own, parcel-pickup.fo's).
    std::string dataload;
    std::string data;
};

// Each entity from a1 to a11 refers ten times to the one before. The 15 characters of a0 would
// thus grow to 15 times 10 to the power of 11, about 1.5 million million, although the text itself
// stays below one kilobyte.
std::string EntityFlood() {
    std::string text = "<!DOCTYPE pickup [<!ENTITY a0 'lollollollollol'>";
    for (int i = 1; i < 12; ++i)
        text += "<!ENTITY a" + std::to_string(i) + " '" + [&] {
            std::string refs;
            for (int j = 0; j < 10; ++j)
                refs += "&a" + std::to_string(i - 1) + ";";
            return refs;
        }() + "'>";
    return text + "]><pickup><name>&a11;</name></pickup>";
}

// Each item has 1013 characters, so the loop ends after 10352 of them, just above ten megabytes.
// The root is "other", although the items inside are called name.
std::string TenMegabytes() {
    std::string text = "<other>";
    const std::string item = "<name>" + std::string(1000, 'x') + "</name>";
    while (text.size() < 10u * 1024 * 1024)
        text += item;
    return text + "</other>";
}

// Combines the recording fixture with the table of inputs.
class FormDataHostile : public FormDataTest, public ::testing::WithParamInterface<Hostile> {};

// A load that cannot succeed must leave the content, the undo position and the earlier undo step
// alone. A successful load by transform would have started a new history, so a lost step would
// show here.
TEST_P(FormDataHostile, FilledFormAndItsHistoryStayAsTheyWere) {
    const Hostile& c = GetParam();
    std::string form = SampleForm("parcel-pickup.fo");
    // Rows with a load template of their own get a minimal form holding the same name field, so
    // the path used below fits both forms.
    if (!c.dataload.empty())
        form = FormText("<fo:block>Name: <fo:inline formVrn='name'/></fo:block>",
                        "<fm:formparams><fm:template name='dataload'>" + c.dataload +
                            "</fm:template></fm:formparams>");
    ASSERT_TRUE(LoadModel(form));
    // Creates both the value and the undo step whose survival is checked afterwards.
    Fill("//fo:inline[@formVrn='name']", "Filled before");
    const std::string before = CanonicalFormXml(doc->dom);
    const LONG undoIndex = doc->UndoIndex();
    ASSERT_TRUE(doc->CanUndo());

    // The returned code is not looked at; what counts is the state of the form.
    LoadDataText(c.data);

    EXPECT_EQ(CanonicalFormXml(doc->dom), before);
    EXPECT_EQ(doc->UndoIndex(), undoIndex);
    EXPECT_TRUE(doc->CanUndo());
    EXPECT_EQ(Text("//fo:inline[@formVrn='name']"), "Filled before");
}

// Only the opening part of a style sheet. Each row that uses it must add its template and the
// closing tag.
const char kCopySheet[] =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:param name='docDataFrom'/>";

// The rows with an empty load template vary the data. The last three send well-formed data, so
// there the failure comes from the load sheet: it is no style sheet, has an unknown instruction,
// or stops after its output has begun.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FormDataHostile,
    ::testing::Values(
        Hostile{"DataThatDoNotParse", "", "<pickup><name>half"},
        Hostile{"DataWithoutRoot", "", "<?xml version='1.0'?><!-- nothing -->"},
        Hostile{"DataOfAnotherRoot", "", "<delivery><name>Someone else</name></delivery>"},
        Hostile{"TenMegabytesOfOtherData", "", TenMegabytes()},
        Hostile{"EntityFlood", "", EntityFlood()},
        Hostile{"ExternalEntityNamingALocalFile", "",
                "<!DOCTYPE other [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><other>&x;</other>"},
        Hostile{"LoadSheetThatIsNoStyleSheet", "<not-a-style-sheet/>",
                "<pickup><name>New</name></pickup>"},
        Hostile{"LoadSheetWithAnUnknownInstruction",
                std::string(kCopySheet) +
                    "<xsl:template match='/'><xsl:no-such-instruction/></xsl:template>"
                    "</xsl:stylesheet>",
                "<pickup><name>New</name></pickup>"},
        Hostile{"LoadSheetFailingMidway",
                std::string(kCopySheet) +
                    "<xsl:template match='/'><fo:root xmlns:fo='http://www.w3.org/1999/XSL/"
                    "Format'><xsl:message terminate='yes'>stop</xsl:message></fo:root>"
                    "</xsl:template></xsl:stylesheet>",
                "<pickup><name>New</name></pickup>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the rows above, the data have the root pickup and the form may change here. The one
// condition is that no content of the named file reaches it.
TEST_F(FormDataTest, ExternalEntityInLoadedDataIsNeverRead) {
    ASSERT_TRUE(LoadModel(SampleForm("parcel-pickup.fo")));
    LoadDataText("<!DOCTYPE pickup [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
                 "<pickup><name>&x;</name><parcels>1</parcels></pickup>");
    // Lines of that file have the form name:..., so "root:" would appear in the form's text if the
    // entity had been expanded from it.
    EXPECT_EQ(CanonicalFormXml(doc->dom).find("root:"), std::string::npos);
}

} // namespace
