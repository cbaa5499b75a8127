// The form parameters through the automation document: the help text, templates, named
// parameters and settings sections, the lock, the form's functions, the field check,
// picture data, and the signatures with their certificates, signed with the test PKI and
// checked with xmlsec1.
#include "core/automation/document.h"
#include "core/automation/tests/documentfixture.h"
#include "core/data/certificates.h"
#include "core/data/signlib.h"
#include "core/data/tests/datamodelfixture.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/foundation/namespaces.h"
#include "platform/crypt/tests/testpki.h"
#include "platform/crypt/viewer/viewer.h"

#include <climits>
#include <string>

namespace {

// Several tests lean on what this form lacks as much as on what it holds: it has one template, one
// field (formVrn='name') and help with embed='false', but no fm:formsettings section, no "colour"
// parameter and no SOAP parameters.
constexpr char kParamsForm[] =
    "<?xml version='1.0'?>"
    "<fo:root xmlns:fo='http://www.w3.org/1999/XSL/Format' "
    "xmlns:fm='http://www.velmaris.org/2004/forms'>"
    "<fm:formparams form-id='77' creationdate='2026-01-02' updateurl='http://u/'>"
    "<fm:help updateurl='http://help/' embed='false'><p>Old help</p></fm:help>"
    "<fm:template name='letter' updateurl='http://t/'><x/></fm:template>"
    "</fm:formparams>"
    "<fo:layout-master-set><fo:simple-page-master master-name='p' page-width='210mm' "
    "page-height='297mm' margin='20mm'><fo:region-body/></fo:simple-page-master>"
    "</fo:layout-master-set><fo:page-sequence master-reference='p'>"
    "<fo:flow flow-name='xsl-region-body'><fo:block>Name: <fo:inline formVrn='name'>Jana"
    "</fo:inline></fo:block></fo:flow></fo:page-sequence></fo:root>";

// The counterpart without fm:formparams, for the case where the parameter setters have no node to
// write to.
constexpr char kPlainForm[] =
    "<?xml version='1.0'?>"
    "<fo:root xmlns:fo='http://www.w3.org/1999/XSL/Format'>"
    "<fo:layout-master-set><fo:simple-page-master master-name='p' page-width='210mm' "
    "page-height='297mm'><fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
    "<fo:page-sequence master-reference='p'><fo:flow flow-name='xsl-region-body'>"
    "<fo:block>Plain</fo:block></fo:flow></fo:page-sequence></fo:root>";

// Takes over the string a getter returned: copies it, frees it and gives a null back as empty
// text. The pointer is passed by value, so the caller's variable still holds the freed address and
// must be filled again or set to null before its next use.
std::u16string Take(BSTR text) {
    std::u16string out = text != nullptr ? BstrText(text) : u"";
    SysFreeString(text);
    return out;
}

} // namespace

// Opens a form with parameters from a real file for each test. The signature tests derive from it
// and reuse path_ to compare the file's bytes and to verify it from outside.
class DocumentFormsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        path_ = Write("params.fo", kParamsForm);
        document_ = OpenPath(path_);
        ASSERT_TRUE(document_);
        doc_ = documenttests::DocOf(document_);
        ASSERT_NE(doc_, nullptr);
        ASSERT_TRUE(doc_->formParamsNode);
        // Sets the starting point for the change checks: from here on, Saved turning false can be
        // put down to a call the test itself made.
        ASSERT_EQ(document_->put_Saved(VARIANT_TRUE), S_OK);
    }
    std::u16string HelpText() {
        BSTR text = nullptr;
        EXPECT_EQ(document_->get_HelpText(&text), S_OK);
        return Take(text);
    }
    std::u16string HelpUrl() {
        BSTR text = nullptr;
        EXPECT_EQ(document_->get_HelpUrl(&text), S_OK);
        return Take(text);
    }
    VARIANT_BOOL NotEmbedded() {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that answers S_OK
        // without writing its result fails the caller's comparison.
        VARIANT_BOOL flag = 7;
        EXPECT_EQ(document_->get_HelpNotEmbedded(&flag), S_OK);
        return flag;
    }

    std::filesystem::path path_;
    _XMLVrnDocumentPtr document_;
    // A plain pointer into the document that document_ holds; it is not released here and must not
    // be used once document_ is let go.
    DOC* doc_ = nullptr;
};

TEST_F(DocumentFormsTest, HelpTextUrlAndEmbedding) {
    EXPECT_EQ(HelpText(), u"<p>Old help</p>");
    EXPECT_EQ(HelpUrl(), u"http://help/");
    // The property is the reverse of the attribute: embed='false' in the form reads as "not
    // embedded" being true.
    EXPECT_EQ(NotEmbedded(), VARIANT_TRUE);
    // Only -1 sets "embed"; any other value removes it.
    EXPECT_EQ(document_->put_HelpNotEmbedded(1), S_OK);
    EXPECT_EQ(NotEmbedded(), VARIANT_FALSE);
    EXPECT_EQ(document_->put_HelpNotEmbedded(VARIANT_TRUE), S_OK);
    EXPECT_EQ(NotEmbedded(), VARIANT_TRUE);
    EXPECT_EQ(document_->put_HelpUrl(_bstr_t(u"http://new/")), S_OK);
    EXPECT_EQ(HelpUrl(), u"http://new/");

    EXPECT_EQ(document_->put_HelpText(_bstr_t(u"<q>New help</q>")), S_OK);
    EXPECT_EQ(HelpText(), u"<q>New help</q>");
    // Saved was last set in SetUp, so this answers for all the setters above together and does not
    // show which of them counted the change.
    EXPECT_FALSE(Saved(document_));

    // The empty text deletes the help; the setters then have nothing to write to.
    EXPECT_EQ(document_->put_HelpText(_bstr_t(u"")), S_OK);
    // Looks into the DOM itself, because HelpText would read as empty for an fm:help element left
    // without content too.
    EXPECT_FALSE(SelectSingle(doc_->formParamsNode, u"fm:help"));
    // The getters still answer S_OK without a help element (the helpers check this) and give empty
    // or false values, while the two setters below fail.
    EXPECT_EQ(HelpText(), u"");
    EXPECT_EQ(HelpUrl(), u"");
    EXPECT_EQ(NotEmbedded(), VARIANT_FALSE);
    EXPECT_EQ(document_->put_HelpUrl(_bstr_t(u"http://x/")), E_FAIL);
    EXPECT_EQ(document_->put_HelpNotEmbedded(VARIANT_TRUE), E_FAIL);

    // A form without help gets fm:help in the form namespace.
    EXPECT_EQ(document_->put_HelpText(_bstr_t(u"<p>Made</p>")), S_OK);
    IXMLDOMNodePtr help = SelectSingle(doc_->formParamsNode, u"fm:help");
    ASSERT_TRUE(help);
    EXPECT_EQ(NodeNamespaceUri(help), kFormNamespace);
    EXPECT_EQ(HelpText(), u"<p>Made</p>");
}

TEST_F(DocumentFormsTest, HelpThatDoesNotParseChangesNothing) {
    // The first three are not well formed: an open element, no element at all, and two roots. The
    // fourth names an outside file as an entity. In the last, "a" is 10 characters and each later
    // entity repeats the one before it ten times, so "i" would expand to 1,000,000,000 characters.
    const char16_t* bad[] = {
        u"<p>unclosed",
        u"plain text",
        u"<a/><b/>",
        u"<!DOCTYPE p [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><p>&e;</p>",
        u"<!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        u"<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
        u"\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        u"<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f "
        u"\"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
        u"<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h "
        u"\"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
        u"<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]><p>&i;</p>",
    };
    for (const char16_t* text : bad) {
        SCOPED_TRACE(Utf8Of(text));
        const HRESULT hr = document_->put_HelpText(_bstr_t(text));
        // Both outcomes are allowed for a text with entities: the parser may refuse it, or accept
        // it without expanding the entity fully. What is checked depends on which one happened.
        if (hr == S_OK) {
            // A text that parses must not have pulled in an outside file nor grown
            // without bound.
            const std::u16string help = HelpText();
            // "root:" opens the first user's entry in /etc/passwd, so finding it would mean the
            // entity had been replaced by the file's content.
            EXPECT_EQ(help.find(u"root:"), std::u16string::npos);
            EXPECT_LT(help.size(), 10000000u);
            continue;
        }
        EXPECT_EQ(hr, E_INVALIDARG);
        EXPECT_FALSE(documenttests::ErrorInfoText().empty()) << "the parse error is told";
        // A refused text must leave the old help in place and count no change, so parsing has to
        // succeed before the existing node is touched.
        EXPECT_EQ(HelpText(), u"<p>Old help</p>");
        EXPECT_TRUE(Saved(document_));
    }
}

TEST_F(DocumentFormsTest, AFormWithoutParametersIgnoresTheHelpSetters) {
    _XMLVrnDocumentPtr plain = OpenPath(Write("plain.fo", kPlainForm));
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->put_Saved(VARIANT_TRUE), S_OK);
    // Without fm:formparams the setters answer S_OK and do nothing. That differs from a form that
    // has parameters but no help, where put_HelpUrl answers E_FAIL.
    EXPECT_EQ(plain->put_HelpUrl(_bstr_t(u"http://x/")), S_OK);
    EXPECT_EQ(plain->put_HelpText(_bstr_t(u"<p/>")), S_OK);
    EXPECT_EQ(plain->put_UpdateUrl(_bstr_t(u"http://x/")), S_OK);
    EXPECT_TRUE(Saved(plain));
    BSTR text = nullptr;
    EXPECT_EQ(plain->get_FormId(&text), S_OK);
    EXPECT_EQ(Take(text), u"");
}

TEST_F(DocumentFormsTest, TemplatesByPositionAndTheirUpdateLocation) {
    BSTR text = nullptr;
    EXPECT_EQ(document_->get_TemplateUpdateUrl(0, &text), S_OK);
    EXPECT_EQ(Take(text), u"http://t/");
    // Changing a template's update location is accepted but leaves Saved true, unlike AddTemplate
    // further down, which does count as a change.
    EXPECT_EQ(document_->put_TemplateUpdateUrl(0, _bstr_t(u"http://t2/")), S_OK);
    EXPECT_TRUE(Saved(document_)) << "no change counted";
    // The form has one template, so 0 is the sole valid position: -1 lies just below the range, 1
    // just past it, and INT_MAX at the far end.
    for (LONG index : {LONG(-1), LONG(1), LONG(INT_MAX)}) {
        SCOPED_TRACE(index);
        // Take has already freed the string this variable pointed to, so it is set to null before
        // a call that is expected to fail and may leave it unwritten.
        text = nullptr;
        // A missing template is a failure a caller testing for success sees.
        EXPECT_EQ(document_->get_TemplateUpdateUrl(index, &text), E_INVALIDARG);
        EXPECT_FALSE(documenttests::ErrorInfoText().empty());
        EXPECT_EQ(document_->put_TemplateUpdateUrl(index, _bstr_t(u"x")), E_INVALIDARG);
    }
    LONG count = 0;
    EXPECT_EQ(document_->get_TemplateCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(document_->get_TemplateName(0, &text), S_OK);
    EXPECT_EQ(Take(text), u"letter");
    EXPECT_EQ(document_->AddTemplate(_bstr_t(u"memo"), _variant_t(u"<m/>")), S_OK);
    EXPECT_FALSE(Saved(document_));
    // The variant carries a name here, where the calls above used a position; the XML given to
    // AddTemplate comes back as text.
    EXPECT_EQ(document_->get_Template(_variant_t(u"memo"), &text), S_OK);
    EXPECT_EQ(Take(text), u"<m/>");
}

TEST_F(DocumentFormsTest, NamedParameters) {
    // Each row pairs a getter and a setter so that one loop runs the same round trip on all of
    // them. "before" is what the form starts with: the update URL is in its XML, and the other
    // three are missing and read as empty text.
    const struct {
        const char* name;
        std::function<HRESULT(BSTR*)> get;
        std::function<HRESULT(BSTR)> put;
        const char16_t* before;
    } cases[] = {
        {"update url", [&](BSTR* o) { return document_->get_UpdateUrl(o); },
         [&](BSTR v) { return document_->put_UpdateUrl(v); }, u"http://u/"},
        {"soap destination", [&](BSTR* o) { return document_->get_SoapDataDest(o); },
         [&](BSTR v) { return document_->put_SoapDataDest(v); }, u""},
        {"soap action", [&](BSTR* o) { return document_->get_SoapDataAction(o); },
         [&](BSTR v) { return document_->put_SoapDataAction(v); }, u""},
        {"any parameter",
         [&](BSTR* o) { return document_->get_FormParameter(_bstr_t(u"colour"), o); },
         [&](BSTR v) { return document_->put_FormParameter(_bstr_t(u"colour"), v); }, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BSTR text = nullptr;
        EXPECT_EQ(c.get(&text), S_OK);
        EXPECT_EQ(Take(text), c.before);
        ASSERT_EQ(document_->put_Saved(VARIANT_TRUE), S_OK);
        // The value holds both kinds of quote. No single XPath 1.0 literal can contain it, and an
        // XML attribute needs one of them escaped, so code that pastes the value into either one
        // unescaped would fail here.
        EXPECT_EQ(c.put(_bstr_t(u"v'1\"")), S_OK);
        EXPECT_FALSE(Saved(document_));
        EXPECT_EQ(c.get(&text), S_OK);
        EXPECT_EQ(Take(text), u"v'1\"");
        // The empty text removes the parameter and still counts a change.
        ASSERT_EQ(document_->put_Saved(VARIANT_TRUE), S_OK);
        EXPECT_EQ(c.put(_bstr_t(u"")), S_OK);
        EXPECT_FALSE(Saved(document_));
        EXPECT_EQ(c.get(&text), S_OK);
        EXPECT_EQ(Take(text), u"");
    }
    // Read after the loop, so this also shows that writing and removing the other parameters left
    // the identity attributes alone.
    BSTR id = nullptr, date = nullptr;
    EXPECT_EQ(document_->get_FormId(&id), S_OK);
    EXPECT_EQ(Take(id), u"77");
    EXPECT_EQ(document_->get_CreationDate(&date), S_OK);
    EXPECT_EQ(Take(date), u"2026-01-02");
}

TEST_F(DocumentFormsTest, SettingsSections) {
    // The type of the answer tells three cases apart: VT_EMPTY when the section is missing,
    // VT_NULL when the section exists without the setting, and otherwise the value.
    _variant_t value;
    EXPECT_EQ(document_->get_FormSetting(_bstr_t(u"print"), _bstr_t(u"copies"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_EMPTY) << "no such section";

    // An empty value on a missing section makes the section without the attribute.
    EXPECT_EQ(document_->put_FormSetting(_bstr_t(u"print"), _bstr_t(u"copies"), _variant_t()),
              S_OK);
    EXPECT_FALSE(Saved(document_));
    // The section's name becomes an element name under fm:formsettings. The form started without
    // that parent, so this one call has to make both levels.
    EXPECT_TRUE(SelectSingle(doc_->formParamsNode, u"fm:formsettings/fm:print"));
    value.Clear();
    EXPECT_EQ(document_->get_FormSetting(_bstr_t(u"print"), _bstr_t(u"copies"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_NULL) << "the section holds no such setting";

    EXPECT_EQ(
        document_->put_FormSetting(_bstr_t(u"print"), _bstr_t(u"copies"), _variant_t(LONG(3))),
        S_OK);
    value.Clear();
    EXPECT_EQ(document_->get_FormSetting(_bstr_t(u"print"), _bstr_t(u"copies"), &value), S_OK);
    // Compared as text: 3 went in as a LONG, and the test does not fix the type in which it comes
    // back.
    EXPECT_EQ(documenttests::VariantText(value), u"3");

    // An empty name removes the whole section and counts nothing.
    ASSERT_EQ(document_->put_Saved(VARIANT_TRUE), S_OK);
    EXPECT_EQ(document_->put_FormSetting(_bstr_t(u"print"), _bstr_t(u""), _variant_t(u"x")), S_OK);
    EXPECT_FALSE(SelectSingle(doc_->formParamsNode, u"fm:formsettings/fm:print"));
    EXPECT_TRUE(Saved(document_));
    EXPECT_EQ(document_->put_FormSetting(_bstr_t(u""), _bstr_t(u""), _variant_t(u"x")), S_OK);
}

TEST_F(DocumentFormsTest, PictureDataTakesOnlyAOneDimensionalByteArray) {
    // A block, not a picture element. The S_OK cases below therefore show that the call accepts
    // the data and answers; they do not show a picture being stored.
    IXMLDOMNodePtr node = SelectSingle(doc_->dom, u"//fo:block");
    ASSERT_TRUE(node);
    IDispatchPtr dispatch(node);
    // Two by two bytes: the element type is the right one, so the number of dimensions is the one
    // thing left to refuse.
    SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* twoDimensional = SafeArrayCreate(VT_UI1, 2, square);
    _variant_t flat2d;
    flat2d.vt = VT_ARRAY | VT_UI1;
    // flat2d owns the array from here and frees it at the end of the test. The table row below
    // copies the bare VARIANT and shares the same pointer, so it must not be cleared as well.
    flat2d.parray = twoDimensional;
    const struct {
        const char* name;
        // A bare VARIANT has no destructor. The rows use Detach because a temporary _variant_t
        // would otherwise free its string at the end of the initializer and leave the row pointing
        // at released memory.
        VARIANT value;
        HRESULT expected;
    } cases[] = {
        {"empty", _variant_t().Detach(), DISP_E_TYPEMISMATCH},
        {"a number", _variant_t(LONG(5)).Detach(), DISP_E_TYPEMISMATCH},
        {"a two-dimensional array", flat2d, DISP_E_TYPEMISMATCH},
        {"a text does nothing", _variant_t(u"abc").Detach(), S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(document_->SetImageData(dispatch, c.value), c.expected);
    }
    // 100 MB given by reference to an element that holds no picture: the block is let go.
    SAFEARRAY* big = SafeArrayCreateVector(VT_UI1, 0, 100u << 20);
    ASSERT_NE(big, nullptr);
    VARIANT byReference;
    VariantInit(&byReference);
    // With VT_BYREF the variant points at the caller's own variable, so the array still belongs to
    // the test and is destroyed here after the call; the document may free no more than what it
    // made itself.
    byReference.vt = VT_ARRAY | VT_UI1 | VT_BYREF;
    byReference.pparray = &big;
    EXPECT_EQ(document_->SetImageData(dispatch, byReference), S_OK);
    SafeArrayDestroy(big);
}

TEST_F(DocumentFormsTest, LockXslFunctionsAndFieldCheck) {
    BSTR result = nullptr;
    // string() takes the first node of the set in document order, and the form has a single
    // formVrn attribute, so the answer is "name".
    EXPECT_EQ(document_->CallXslFunction(_bstr_t(u"string(//@formVrn)"), &result), S_OK);
    EXPECT_EQ(Take(result), u"name");
    BSTR message = nullptr;
    EXPECT_EQ(document_->ValidateFormFields(&message), S_OK);
    // Just the S_OK answer is checked; the message is freed unread, whatever it says.
    SysFreeString(message);
    EXPECT_EQ(document_->LockForm(VARIANT_FALSE), S_OK);
    VARIANT_BOOL readOnly = 0;
    EXPECT_EQ(document_->get_ReadOnly(&readOnly), S_OK);
    // The form is read-only after LockForm even though VARIANT_FALSE was passed, and the getter
    // answers 1, not VARIANT_TRUE (-1); a comparison with VARIANT_TRUE would not match.
    EXPECT_EQ(readOnly, 1);
}

// ----- signatures

class DocumentSignTest : public DocumentFormsTest {
protected:
    void SetUp() override {
        DocumentFormsTest::SetUp();
        testpki::InstallStandard();
        // The certificate viewer is a dialog: its title and subject field are read, then
        // it is closed.
        previousDialogHook_ = PlatformSetDialogHook([](HWND dialog) {
            // Zeroed buffers make a missing title or subject read as empty text; longer texts are
            // cut to fit 256 characters with the ending null.
            WCHAR title[256] = {}, subject[256] = {};
            GetWindowTextW(dialog, title, 256);
            GetDlgItemTextW(dialog, CRYPTUI_VIEW_SUBJECT, subject, 256);
            Shown().push_back(Utf8Of(std::u16string(title)) + "|" +
                              Utf8Of(std::u16string(subject)));
            // Without this the dialog would wait for a person and the test would hang in
            // ShowCertificate.
            EndDialog(dialog, IDOK);
        });
        // The list lives as long as the process, so what an earlier test showed must be dropped
        // before this one counts.
        Shown().clear();
    }
    void TearDown() override {
        // The hook is not tied to the fixture's life, so the one found at SetUp is put back;
        // otherwise later tests would have their dialogs closed too.
        PlatformSetDialogHook(previousDialogHook_);
        DocumentFormsTest::TearDown();
    }
    // The hook captures nothing and so cannot reach the fixture; a static list is where it can
    // leave what it read.
    static std::vector<std::string>& Shown() {
        static std::vector<std::string> shown;
        return shown;
    }
    // Has a separate program verify the file on disk, so the engine's own reading of its signature
    // is not the sole witness. Returns 0 when xmlsec1 accepts it. The cd lets root.pem be named
    // without a path, so path_ has to be absolute, and neither path may contain a single quote.
    int Xmlsec() const {
        const std::string command = "cd '" + testpki::Get().folder.string() +
                                    "' && xmlsec1 --verify --trusted-pem root.pem '" +
                                    path_.string() + "' >/dev/null 2>&1";
        return std::system(command.c_str());
    }
    LONG State(_XMLVrnDocument* document) {
        // -1 is neither of the states the tests expect (0 unsigned, 3 signed), so a getter that
        // writes nothing is noticed.
        LONG state = -1;
        EXPECT_EQ(document->get_SignatureState(&state), S_OK);
        return state;
    }

    // As a member it is in place before SetUp runs and stays until after TearDown, so each Sign in
    // a test finds its password answered without a prompt.
    testpki::PasswordHook hook_{testpki::GivePassword};
    PLATFORM_DIALOG_HOOK previousDialogHook_ = nullptr;
};

TEST_F(DocumentSignTest, SignEditSignAgainAndReopen) {
    EXPECT_EQ(State(document_), 0);
    ASSERT_EQ(document_->Sign(_bstr_t(u"Form Signer")), S_OK);
    EXPECT_EQ(State(document_), 3);
    EXPECT_EQ(Xmlsec(), 0);
    const std::string first = documenttests::FileBytes(path_);

    // Unchanged and signed with this certificate: nothing is written again.
    ASSERT_EQ(document_->Sign(_bstr_t(u"Form Signer")), S_OK);
    // Comparing whole files catches any rewriting, even one that would leave an equally valid
    // signature.
    EXPECT_EQ(documenttests::FileBytes(path_), first);

    // An edit: no longer signed, and the next Sign signs the edit.
    ASSERT_EQ(document_->put_FormParameter(_bstr_t(u"colour"), _bstr_t(u"teal")), S_OK);
    // The state follows the document in memory: the file still holds the valid first signature,
    // but the edited form no longer counts as signed.
    EXPECT_EQ(State(document_), 0);
    // An empty name makes Sign look to option 13. While that names nobody the call is aborted;
    // once it is set, the same call signs.
    ASSERT_EQ(document_->Sign(_bstr_t(u"")), E_ABORT) << "option 13 names nobody";
    ASSERT_EQ(document_->put_Option(13, _variant_t(u"Form Signer")), S_OK);
    ASSERT_EQ(document_->Sign(_bstr_t(u"")), S_OK);
    const std::string second = documenttests::FileBytes(path_);
    EXPECT_NE(second, first);
    // No Save was called after the edit, so finding "teal" in the file shows that Sign wrote the
    // changed form itself.
    EXPECT_NE(second.find("teal"), std::string::npos);
    EXPECT_EQ(Xmlsec(), 0);
    EXPECT_EQ(State(document_), 3);

    // The signature's certificate, its properties and the viewer.
    LONG count = 0;
    EXPECT_EQ(document_->get_SignatureCount(&count), S_OK);
    // Still one after two signings: the new signature took the place of the old one instead of
    // being added to it.
    EXPECT_EQ(count, 1);
    _variant_t name;
    EXPECT_EQ(document_->get_CertificateProperty(0, 0, 0, &name), S_OK);
    EXPECT_EQ(documenttests::VariantText(name), u"Form Signer");
    EXPECT_EQ(document_->ShowCertificate(nullptr, 0), S_OK);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0], Utf8Of(std::u16string(GetUIString("LM_VIEW_CERT_INFO_DLG_TITLE"))) +
                              "|C=CZ, O=Test PKI, CN=Form Signer");

    // A second document on the same path, so its state and count come from the file and not from
    // what the first document remembers.
    _XMLVrnDocumentPtr reopened = OpenPath(path_);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(State(reopened), 3);
    LONG reopenedCount = 0;
    EXPECT_EQ(reopened->get_SignatureCount(&reopenedCount), S_OK);
    EXPECT_EQ(reopenedCount, 1);
}

TEST_F(DocumentSignTest, BadCertificateIndexesTouchNothing) {
    ASSERT_EQ(document_->Sign(_bstr_t(u"Form Signer")), S_OK);
    // The form carries one signature, so every index but 0 is out of range.
    for (LONG index : {LONG(-1), LONG(1), LONG(10002), LONG(INT_MAX)}) {
        SCOPED_TRACE(index);
        // The two calls report a bad index differently: ShowCertificate answers an error, while
        // get_CertificateProperty answers S_OK and leaves the result VT_EMPTY, so its callers must
        // look at the type.
        EXPECT_EQ(document_->ShowCertificate(nullptr, index), STG_E_INVALIDPARAMETER);
        for (LONG kind : {0, 1, 2, 4, 6}) {
            _variant_t out;
            EXPECT_EQ(document_->get_CertificateProperty(index, kind, 0, &out), S_OK);
            EXPECT_EQ(out.vt, VT_EMPTY) << "kind " << kind;
        }
    }
    EXPECT_TRUE(Shown().empty());
    _variant_t kind6;
    // The control for the loop above: with a valid index, kind 6 gives a boolean, so the empty
    // answers came from the index and not from an unsupported kind.
    EXPECT_EQ(document_->get_CertificateProperty(0, 6, 0, &kind6), S_OK);
    EXPECT_EQ(kind6.vt, VT_BOOL);
}

TEST_F(DocumentSignTest, RefusedOrFailedSigningLeavesTheFileAsItWas) {
    const std::string before = documenttests::FileBytes(path_);
    // The first row installs nothing, so the name cannot be found. The second puts the certificate
    // in the store first, so it is refused for having expired and not for being absent.
    const struct {
        const char* name;
        const char* install;
        const char16_t* subject;
    } cases[] = {
        {"missing", nullptr, u"Nobody Of That Name"},
        {"expired", "expired.p12", u"Expired Signer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.install != nullptr) testpki::Install("MY", c.install);
        EXPECT_EQ(document_->Sign(_bstr_t(c.subject)), E_ABORT);
        EXPECT_EQ(documenttests::FileBytes(path_), before);
        EXPECT_EQ(State(document_), 0);
    }
    // Without the signing library: the failure is answered, the file stays as it was.
    const std::filesystem::path empty = folder_ / "no-library";
    // The folder has to exist and be empty, so that what fails is finding the library in it.
    std::filesystem::create_directories(empty);
    SetSignLibraryFolder(Wide(empty.string() + "/"));
    const HRESULT withoutLibrary = document_->Sign(_bstr_t(u"Form Signer"));
    // TearDown does not undo this setting, so it is put back at once, with the answer already
    // kept, before anything is checked.
    SetSignLibraryFolder(u"");
    EXPECT_TRUE(FAILED(withoutLibrary));
    EXPECT_FALSE(documenttests::ErrorInfoText().empty());
    EXPECT_EQ(documenttests::FileBytes(path_), before);
    EXPECT_EQ(State(document_), 0);

    // An envelope that cannot be written: the failure is answered, nothing is signed.
    ASSERT_EQ(document_->put_FullName(_bstr_t(Wide((folder_ / "gone" / "x.fo").string()).c_str())),
              S_OK);
    // The folder "gone" is never created, so the signed file has nowhere to go. This case comes
    // last because the document keeps the unusable name afterwards.
    const HRESULT hr = document_->Sign(_bstr_t(u"Form Signer"));
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(documenttests::ErrorInfoText().empty());
    EXPECT_EQ(State(document_), 0);
}

TEST_F(DocumentSignTest, TheDataOnlySaveSignsThroughTheDocument) {
    // path_ is pointed at the new form because Xmlsec verifies whatever file it names.
    path_ = Write("model.fo",
                  Narrow(Expand(ModelForm("<d><n>1</n></d>", "<fm:bind Id='n' nodeset='n'/>"))));
    _XMLVrnDocumentPtr designed = OpenPath(path_);
    ASSERT_TRUE(designed);
    ASSERT_EQ(designed->Sign(_bstr_t(u"Form Signer")), S_OK);
    designed = nullptr;

    // Opened for filling, a data-model form saves its data only, signed (option 12) by
    // the certificate option 13 names.
    ASSERT_EQ(host_.Documents()->put_Option(18, _variant_t(LONG(2)), 0), S_OK);
    ASSERT_EQ(host_.Documents()->put_Option(12, _variant_t(LONG(1)), 0), S_OK);
    ASSERT_EQ(host_.Documents()->put_Option(13, _variant_t(u"Form Signer"), 0), S_OK);
    // Opened after the options were set on the collection, since they have to be in force when
    // this document is opened for filling.
    _XMLVrnDocumentPtr filled = OpenPath(path_);
    ASSERT_TRUE(filled);
    // This state comes from the signature made at design time, before any data has been saved.
    ASSERT_EQ(State(filled), 3);
    // Marks the document as changed without editing a field, so that Save has something to write.
    ASSERT_EQ(filled->put_Saved(VARIANT_FALSE), S_OK);
    EXPECT_EQ(filled->Save(), S_OK);
    // Sign was not called on this document, so a file that verifies here was signed by Save
    // itself.
    EXPECT_EQ(Xmlsec(), 0);
    EXPECT_EQ(State(filled), 3);
}
