// The document's faces onto its own XML and data, as hosts reach them through the vtable
// and by name: the declared encoding, the XSLT instruction, the root namespace, the
// XSL-FO text, style sheets run over the form, data loaded into it or attached to it,
// the data save target, locations resolved against it, and the save question.
#include "core/automation/tests/documentfixture.h"
#include "core/automation/tests/latebound.h"
#include "core/document/laterparts.h"
#include "core/document/tests/canonicalxml.h"
#include "core/document/tests/roundtrip.h"
#include "core/foundation/uitext.h"

#include <string>
#include <vector>

using documenttests::DocOf;
using documenttests::ErrorInfoText;
using documenttests::RunLayoutWith;
using documenttests::ShownTexts;
using latebound::CallByName;

namespace {

namespace fs = std::filesystem;

// The two ways a host can reach the document: kEarly calls through the vtable, kLate looks the
// member up by name through IDispatch. DocumentDataTest is parameterized with it, so each of its
// tests runs once each way and both must give the same results.
enum class Binding { kEarly, kLate };

std::string BindingName(Binding binding) {
    return binding == Binding::kEarly ? "EarlyBound" : "LateBound";
}

// A returned text (a null BSTR is the empty text).
std::u16string Take(BSTR text) {
    // The caller's BSTR is copied before it is freed. Ownership passes to this function, so the
    // argument must not be used or freed again afterwards.
    std::u16string out = BstrText(text);
    SysFreeString(text);
    return out;
}

// A variant of another type becomes "(not text)" instead of an empty string, so that a late-bound
// call returning nothing is not mistaken for one returning an empty text.
std::u16string ResultText(const _variant_t& value) {
    return value.vt == VT_BSTR ? BstrText(value.bstrVal) : u"(not text)";
}

// A text property read either way.
std::u16string GetText(_XMLVrnDocument* document, Binding binding, const char16_t* name,
                       HRESULT (_XMLVrnDocument::*get)(BSTR*)) {
    // The name serves the late-bound lookup and the failure message, and the member pointer serves
    // the vtable call. Both have to mean the same property, which nothing here checks.
    if (binding == Binding::kLate) {
        _variant_t value;
        EXPECT_EQ(CallByName(document, name, DISPATCH_PROPERTYGET, {}, &value), S_OK)
            << Narrow(name);
        return ResultText(value);
    }
    BSTR text = nullptr;
    EXPECT_EQ((document->*get)(&text), S_OK) << Narrow(name);
    return Take(text);
}

// The text is written whether or not the call succeeded, and the HRESULT is passed back unchecked
// because some callers expect a failure. After a failure the text may be empty or "(not text)",
// depending on the binding.
HRESULT Transform(_XMLVrnDocument* document, Binding binding, const _variant_t& sheet,
                  const char16_t* parameters, std::u16string* text) {
    if (binding == Binding::kLate) {
        _variant_t value;
        const HRESULT hr = CallByName(document, u"Transform", DISPATCH_METHOD,
                                      {sheet, _variant_t(parameters)}, &value);
        *text = ResultText(value);
        return hr;
    }
    BSTR out = nullptr;
    const HRESULT hr = document->Transform(sheet, _bstr_t(parameters), &out);
    *text = Take(out);
    return hr;
}

HRESULT LoadFormData(_XMLVrnDocument* document, Binding binding, const _variant_t& source) {
    if (binding == Binding::kLate)
        return CallByName(document, u"LoadFormData", DISPATCH_METHOD, {source});
    return document->LoadFormData(source);
}

// The location travels as a VARIANT when called by name and as a BSTR through the vtable. The
// HRESULT is returned as it is, so tests can expect refusals as well as successes.
HRESULT AttachDataFile(_XMLVrnDocument* document, Binding binding, const std::u16string& where) {
    if (binding == Binding::kLate)
        return CallByName(document, u"AttachDataFile", DISPATCH_METHOD,
                          {_variant_t(where.c_str())});
    return document->AttachDataFile(_bstr_t(where.c_str()));
}

// The XML of the tree exactly as it stands, working attributes included. Tests use it to show that
// an operation did not touch the form at all.
std::string LiveXml(_XMLVrnDocument* document) {
    return Narrow(NodeXml(DocOf(document)->dom));
}

// The canonical form of the same tree, used to compare the form before and after a load, a refusal
// or an Undo. Where the working attributes matter, LiveXml is the one to use.
std::string Canonical(_XMLVrnDocument* document) {
    return CanonicalFormXml(DocOf(document)->dom);
}

// The working attributes an open form carries, put on its elements (as selection, deletion
// marks and the active field leave them).
void MarkWorkingAttributes(_XMLVrnDocument* document) {
    DOC* doc = DocOf(document);
    // Matching by local-name() finds the blocks whatever prefix the form gives the XSL-FO
    // namespace. If there are none the helper stops, since tests without marks would prove
    // nothing.
    const std::vector<IXMLDOMNodePtr> blocks = SelectAll(doc->dom, u"//*[local-name()='block']");
    ASSERT_FALSE(blocks.empty());
    for (const IXMLDOMNodePtr& block : blocks) {
        IXMLDOMElementPtr element(block);
        element->setAttribute(_bstr_t(u"sel"), _variant_t(u"1"));
        element->setAttribute(_bstr_t(u"smaz"), _variant_t(u"1"));
        element->setAttribute(_bstr_t(u"reffl"), _variant_t(u"2"));
    }
    IXMLDOMElementPtr(blocks.front())->setAttribute(_bstr_t(u"activated"), _variant_t(u"1"));
}

// The sheet reports what it was given. A parameter that was not passed shows as "unset", which
// differs from one passed as empty; "working" counts the working attributes that reached the
// sheet, and "blocks" shows that the form's content reached it too.
const char kParameterSheet[] =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='xml'/>"
    "<xsl:param name='x' select=\"'unset'\"/><xsl:param name='y' select=\"'unset'\"/>"
    "<xsl:template match='/'><result x='{$x}' y='{$y}'"
    " working='{count(//@sel|//@smaz|//@reffl|//@activated|//@di)}'"
    " blocks='{count(//*[local-name()=\"block\"])}'/></xsl:template></xsl:stylesheet>";

// For a form whose document element is fo:root this gives exactly "root=root", since local-name
// leaves out the prefix.
const char kTextSheet[] =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='text'/><xsl:template match='/'>root=<xsl:value-of"
    " select='local-name(/*)'/></xsl:template></xsl:stylesheet>";

// The sheet itself is well-formed and ends its own run through a terminating message, so the
// failure comes from the run and not from the parsing.
const char kStoppingSheet[] =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:template match='/'><xsl:message terminate='yes'>stop</xsl:message>"
    "</xsl:template></xsl:stylesheet>";

// An entity expanding a billion times, an external entity naming a local file, and
// elements nested far deeper than any form.
struct HostileFile {
    const char* name;
    std::string bytes;
};
// All three files have "fees" as their root, like the data the model form takes, so a refusal
// cannot be put down to a root that belongs to another form.
std::vector<HostileFile> HostileDataFiles(const fs::path& secret) {
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE fees [<!ENTITY l0 \"lol\">";
    // Each entity holds ten of the one before it, so l1 stands for 10 copies of "lol" and l9 for
    // 1,000,000,000, all called up by the single reference in the holder element.
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]>\n<fees><holder>&l9;</holder></fees>";
    const std::string external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fees [<!ENTITY x SYSTEM \"file://" + secret.string() +
        "\">]>\n<fees><holder>&x;</holder></fees>";
    // 100,000 start tags of 6 characters and as many end tags of 7 make a well-formed text of
    // 1,300,000 characters, whose only difficulty is its depth.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<fees>";
    for (int i = 0; i < 100000; ++i)
        deep += "</fees>";
    return {{"entity expansion", laughs},
            {"external entity naming a local file", external},
            {"100000 nested elements", deep}};
}

// A text that occurs in no form, so finding it in a form or a result can only mean that the local
// file was read.
constexpr char kSecret[] = "top-secret-local-file-content";

} // namespace

// The fixture runs each test under both bindings and works on a copy of the samples, so tests may
// change the forms and the data freely.
class DocumentDataTest : public DocumentTest, public ::testing::WithParamInterface<Binding> {
protected:
    // The whole sample folder is copied, not only the form, because the data files lie in "data"
    // beside it. Tests that use SampleData must have made this copy first.
    _XMLVrnDocumentPtr OpenSample(const char* file) {
        fs::copy(SAMPLE_FORMS_DIR, folder_,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return OpenPath(folder_ / file);
    }
    fs::path SampleData(const char* file) const { return folder_ / "data" / file; }
};

INSTANTIATE_TEST_SUITE_P(Bindings, DocumentDataTest,
                         ::testing::Values(Binding::kEarly, Binding::kLate),
                         [](const auto& info) { return BindingName(info.param); });

// ----- the XML declaration, the XSLT instruction and the root

TEST_P(DocumentDataTest, EncodingIsReadFromTheDeclaration) {
    // Three runs of 3300 blanks and 36 other characters make a declaration of 9936 characters, the
    // "ten thousand" of the last row.
    const std::string blanks(3300, ' ');
    // UTF-8 is the answer whenever no encoding can be read: without a declaration, without an
    // encoding in it, and when the closing quote is missing. Otherwise the name comes back in the
    // spelling of the declaration.
    const struct {
        const char* name;
        std::string declaration;
        const char16_t* encoding;
    } cases[] = {
        {"no declaration", "", u"UTF-8"},
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", u"UTF-8"},
        {"windows-1250 in apostrophes", "<?xml version='1.0' encoding='windows-1250'?>",
         u"windows-1250"},
        {"windows-1250 in quotes", "<?xml version=\"1.0\" encoding=\"windows-1250\"?>",
         u"windows-1250"},
        {"blanks around the equals sign", "<?xml version=\"1.0\" encoding = 'ISO-8859-2' ?>",
         u"ISO-8859-2"},
        {"no encoding named", "<?xml version=\"1.0\" standalone=\"yes\"?>", u"UTF-8"},
        {"no closing quote", "<?xml version=\"1.0\" encoding=\"windows-1250?>", u"UTF-8"},
        // The XML layer keeps only a declaration near the start of a file; one this long is
        // put in through the DOM, as a program may write it.
        {"ten thousand characters",
         "version='1.0'" + blanks + "encoding" + blanks + "=" + blanks + "'windows-1250'",
         u"windows-1250"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the last row is longer than 1000 characters. Its file is written without a
        // declaration, and the long one is put into the open tree instead.
        const bool long_ = c.declaration.size() > 1000;
        const fs::path file =
            Write("declared.xml", (long_ ? "" : c.declaration) + "\n<form>text</form>\n");
        _XMLVrnDocumentPtr document = OpenPath(file);
        ASSERT_TRUE(document);
        if (long_) {
            IXMLDOMDocument2Ptr dom = DocOf(document)->dom;
            IXMLDOMProcessingInstructionPtr declaration;
            ASSERT_EQ(dom->createProcessingInstruction(
                          _bstr_t(u"xml"), _bstr_t(Wide(c.declaration).c_str()), &declaration),
                      S_OK);
            // The declaration has to be the first node of the document, so it goes in front of the
            // present first child. insertBefore takes that child as a VARIANT holding an IDispatch
            // pointer.
            IXMLDOMNodePtr first, inserted;
            dom->get_firstChild(&first);
            ASSERT_EQ(dom->insertBefore(
                          declaration, _variant_t(static_cast<IDispatch*>(first.GetInterfacePtr())),
                          &inserted),
                      S_OK);
        }
        EXPECT_EQ(GetText(document, GetParam(), u"Encoding", &_XMLVrnDocument::get_Encoding),
                  c.encoding);
    }
}

TEST_P(DocumentDataTest, StylesheetInstructionIsReplacedAddedAndRemoved) {
    const std::string css = "<?xml-stylesheet type='text/css' href='look.css'?>\n";
    const std::string xsl = "<?xml-stylesheet type='text/xsl' href='old.xsl'?>\n";
    // The last column records that naming a sheet counts as a change of the document, while an
    // empty address leaves the saved state as it was, whether or not there was an instruction to
    // remove.
    const struct {
        const char* name;
        std::string head;
        const char16_t* href;
        const char* instruction; // the XSLT instruction's data after, empty: none
        bool saved;
    } cases[] = {
        {"replacing", css + xsl, u"a.xsl", "type='text/xsl' href='a.xsl'", false},
        {"adding", css, u"forms/b.xsl", "type='text/xsl' href='forms/b.xsl'", false},
        {"removing", css + xsl, u"", "", true},
        {"removing none", css, u"", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _XMLVrnDocumentPtr document = Open(_variant_t(Wide(c.head + "<form>text</form>").c_str()));
        ASSERT_TRUE(document);
        if (GetParam() == Binding::kLate)
            ASSERT_EQ(
                CallByName(document, u"StylesheetHref", DISPATCH_PROPERTYPUT, {_variant_t(c.href)}),
                S_OK);
        else
            ASSERT_EQ(document->put_StylesheetHref(_bstr_t(c.href)), S_OK);
        EXPECT_EQ(
            GetText(document, GetParam(), u"StylesheetHref", &_XMLVrnDocument::get_StylesheetHref),
            c.href);
        EXPECT_EQ(Saved(document), c.saved);
        // Exactly one XSLT instruction, right in front of the document element; the CSS
        // instruction stays.
        std::vector<std::string> instructions;
        DOC* doc = DocOf(document);
        // The instructions are gathered in document order and compared as a whole list, so a
        // leftover "old.xsl", a second XSLT instruction or a lost CSS instruction would each make
        // the lists differ.
        for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, u"/processing-instruction()"))
            if (NodeName(node) == u"xml-stylesheet") instructions.push_back(Narrow(NodeText(node)));
        std::vector<std::string> expected = {"type='text/css' href='look.css'"};
        if (*c.instruction) expected.push_back(c.instruction);
        EXPECT_EQ(instructions, expected);
        if (*c.instruction) {
            IXMLDOMNodePtr before;
            // The list alone would not show an instruction placed after the root. The node just in
            // front of the document element must be the new one.
            DocumentElement(doc->dom)->get_previousSibling(&before);
            EXPECT_EQ(Narrow(NodeText(before)), c.instruction);
        }
    }
}

TEST_P(DocumentDataTest, RootNamespaceUriFromTheElementOrItsDeclaration) {
    // The namespace is found for a prefixed root as well as for a default declaration, and a root
    // in no namespace gives an empty text instead of an error.
    const struct {
        const char16_t* xml;
        const char16_t* uri;
    } cases[] = {
        {u"<fo:root xmlns:fo='http://www.w3.org/1999/XSL/Format'/>",
         u"http://www.w3.org/1999/XSL/Format"},
        {u"<form xmlns='urn:forms'><a/></form>", u"urn:forms"},
        {u"<form><a/></form>", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.xml));
        _XMLVrnDocumentPtr document = Open(_variant_t(c.xml));
        ASSERT_TRUE(document);
        EXPECT_EQ(GetText(document, GetParam(), u"RootNamespaceUri",
                          &_XMLVrnDocument::get_RootNamespaceUri),
                  c.uri);
    }
}

// ----- the XSL-FO text and transformations

TEST_P(DocumentDataTest, XslFoXmlLeavesOutWorkingAttributesAndTheLiveFormAlone) {
    _XMLVrnDocumentPtr document = OpenSample("address-notice.fo");
    ASSERT_TRUE(document);
    MarkWorkingAttributes(document);
    // Taken after the marks were put on, so the later comparison shows that they are still on the
    // live form and were left out of the returned text only.
    const std::string before = LiveXml(document);
    const std::string xml =
        Narrow(GetText(document, GetParam(), u"XslFoXml", &_XMLVrnDocument::get_XslFoXml));
    // The leading blank and the equals sign make the search match whole attribute names, so " di="
    // is not found inside a longer name that ends in "di".
    for (const char* attribute : {" sel=", " smaz=", " reffl=", " activated=", " di="})
        EXPECT_EQ(xml.find(attribute), std::string::npos) << attribute;
    EXPECT_NE(xml.find("fo:root"), std::string::npos);
    EXPECT_EQ(LiveXml(document), before);
    EXPECT_NE(before.find(" sel="), std::string::npos) << "the form keeps its own";
}

TEST_P(DocumentDataTest, TransformPassesEveryParameterOverAStrippedCopy) {
    _XMLVrnDocumentPtr document = OpenSample("address-notice.fo");
    ASSERT_TRUE(document);
    MarkWorkingAttributes(document);
    const std::string before = LiveXml(document);
    const fs::path sheetFile = Write("parameters.xsl", kParameterSheet);
    // The rows keep three states of a parameter apart: passed with a value, passed as empty and
    // not passed. In the first row y='' must arrive as an empty value, while in the third row y
    // stays "unset".
    const struct {
        const char* name;
        _variant_t sheet;
        const char16_t* parameters;
        const char* x;
        const char* y;
    } cases[] = {
        {"both passed, one empty", _variant_t(Wide(sheetFile.string()).c_str()), u"<p x='1' y=''/>",
         "1", ""},
        {"none for an empty text", _variant_t(Wide(sheetFile.string()).c_str()), u"", "unset",
         "unset"},
        {"one passed", _variant_t(Wide(sheetFile.string()).c_str()), u"<p x='2'/>", "2", "unset"},
        {"the sheet as text", _variant_t(Wide(kParameterSheet).c_str()), u"<p y='z'/>", "unset",
         "z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        ASSERT_EQ(Transform(document, GetParam(), c.sheet, c.parameters, &text), S_OK)
            << Narrow(ErrorInfoText());
        const std::string result = Narrow(text);
        EXPECT_NE(result.find(std::string("x=\"") + c.x + "\""), std::string::npos) << result;
        EXPECT_NE(result.find(std::string("y=\"") + c.y + "\""), std::string::npos) << result;
        // The live form carries the marks, yet the sheet counts none. The next check makes sure
        // that this is not because the sheet was given an empty form: it must have seen blocks.
        EXPECT_NE(result.find("working=\"0\""), std::string::npos) << result;
        EXPECT_EQ(result.find("blocks=\"0\""), std::string::npos) << result;
        EXPECT_EQ(LiveXml(document), before);
    }
    EXPECT_TRUE(ShownTexts().empty());
}

// A form that carries no working attribute is read as it is, and left as it is.
TEST_P(DocumentDataTest, TransformOfAFormWithoutWorkingAttributesLeavesItAlone) {
    _XMLVrnDocumentPtr document =
        Open(_variant_t(u"<form><fo:block xmlns:fo='http://www.w3.org/1999/XSL/Format'>a"
                        u"</fo:block><fo:block xmlns:fo='http://www.w3.org/1999/XSL/Format'>b"
                        u"</fo:block></form>"));
    ASSERT_TRUE(document);
    // As a form is before any layout wrote its identities, with its root as it was read.
    IXMLDOMDocument2Ptr dom = DocOf(document)->dom;
    // Opening has already written to the tree, so the di attributes and the root's xml:space are
    // removed to get a form without any working attribute. The text to compare with is taken only
    // after that.
    RemoveXmlAttributes(dom, {u"di"});
    DocumentElement(dom)->removeAttribute(_bstr_t(u"xml:space"));
    const std::string before = LiveXml(document);
    ASSERT_EQ(before.find(" di="), std::string::npos);
    std::u16string text;
    ASSERT_EQ(Transform(document, GetParam(), _variant_t(Wide(kParameterSheet).c_str()),
                        u"<p x='1' y=''/>", &text),
              S_OK);
    // Both blocks are counted and no working attribute is found, and the parameters arrive as they
    // do for a marked form.
    EXPECT_NE(Narrow(text).find("x=\"1\" y=\"\" working=\"0\" blocks=\"2\""), std::string::npos)
        << Narrow(text);
    EXPECT_EQ(LiveXml(document), before);
}

TEST_P(DocumentDataTest, TransformToTextLeavesTheLiveFormAlone) {
    _XMLVrnDocumentPtr document = OpenSample("address-notice.fo");
    ASSERT_TRUE(document);
    MarkWorkingAttributes(document);
    const std::string before = LiveXml(document);
    const fs::path sheetFile = Write("text.xsl", kTextSheet);
    // The same sheet is given once as text and once as a file path, and both must lead to the same
    // result. The form is compared after each run, so a change cannot hide behind the second one.
    for (const _variant_t& sheet :
         {_variant_t(Wide(kTextSheet).c_str()), _variant_t(Wide(sheetFile.string()).c_str())}) {
        _variant_t value;
        if (GetParam() == Binding::kLate) {
            ASSERT_EQ(CallByName(document, u"TransformToText", DISPATCH_METHOD, {sheet}, &value),
                      S_OK);
        } else {
            BSTR text = nullptr;
            ASSERT_EQ(document->TransformToText(sheet, &text), S_OK);
            value = _variant_t(Take(text).c_str());
        }
        EXPECT_EQ(ResultText(value), u"root=root");
        EXPECT_EQ(LiveXml(document), before);
    }
    EXPECT_TRUE(ShownTexts().empty());
}

// A style sheet that stops the run, one that does not parse and one that names no file:
// one message each, E_FAIL with its reason, and the form as it was.
TEST_P(DocumentDataTest, AFailingTransformationIsToldOnceAndAnsweredAsAFailure) {
    _XMLVrnDocumentPtr document = OpenSample("address-notice.fo");
    ASSERT_TRUE(document);
    const std::string before = LiveXml(document);
    // The entity row grows tenfold with each step: a is 10 characters, b is 100, and g is
    // 10,000,000. The ten references in the element would make 100,000,000 characters, so the
    // sheet has to be refused before that.
    const struct {
        const char* name;
        _variant_t sheet;
        const char* told; // the message begins with it; empty: any text
    } cases[] = {
        {"stopped by the sheet", _variant_t(Wide(kStoppingSheet).c_str()), "transformation failed"},
        {"not well-formed", _variant_t(u"<xsl:stylesheet version='1.0'"), ""},
        {"no such file", _variant_t(Wide((folder_ / "missing.xsl").string()).c_str()), ""},
        {"an entity expanding without end",
         _variant_t(u"<!DOCTYPE s [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;"
                    u"&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d "
                    u"'&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'><!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"
                    u"'><!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'><!ENTITY g '&f;&f;&f;&f;&f;"
                    u"&f;&f;&f;&f;&f;'>]><s>&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;</s>"),
         ""},
    };
    // The messages are owned by the document's window.
    static std::vector<HWND> owners;
    // The vector is static so that the hook's lambda can use it without a capture, and therefore
    // it also survives from one binding's run to the next and has to be emptied.
    owners.clear();
    // The hook notes the owner window and passes the box on to RecordBox, which supplies the
    // answer. The previous hook is kept so that it can be put back at the end.
    const PLATFORM_MESSAGEBOX_HOOK previous =
        PlatformSetMessageBoxHook([](HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
            owners.push_back(owner);
            return documenttests::RecordBox(owner, text, caption, type);
        });
    // A real window handle is needed for the comparison of owners, but nothing is to be seen: the
    // window has no size and is not shown.
    HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    DocOf(document)->window = window;
    for (const auto& c : cases) {
        // Each bad sheet is run through both methods. TransformToText is called through the vtable
        // under either binding, while Transform follows the parameter.
        for (bool toText : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (toText ? ", to text" : ""));
            ShownTexts().clear();
            owners.clear();
            SetErrorInfo(0, nullptr);
            HRESULT hr;
            if (toText) {
                BSTR text = nullptr;
                hr = document->TransformToText(c.sheet, &text);
                SysFreeString(text);
            } else {
                std::u16string text;
                hr = Transform(document, GetParam(), c.sheet, u"<p x='1'/>", &text);
            }
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_FALSE(ErrorInfoText().empty());
            ASSERT_EQ(ShownTexts().size(), 1u);
            // Searching backwards from position 0 succeeds only if the message begins with the
            // expected text. An empty expectation matches every message.
            EXPECT_EQ(Narrow(ShownTexts()[0]).rfind(c.told, 0), 0u) << Narrow(ShownTexts()[0]);
            EXPECT_EQ(owners, std::vector<HWND>{window});
            EXPECT_EQ(LiveXml(document), before);
        }
    }
    // The document lets go of the window before it is destroyed, so it does not keep a handle to a
    // window that is gone.
    DocOf(document)->window = nullptr;
    DestroyWindow(window);
    PlatformSetMessageBoxHook(previous);
}

TEST_P(DocumentDataTest, ParameterTextsThatDoNotParseAreRefusedBeforeAnyRun) {
    _XMLVrnDocumentPtr document = OpenSample("address-notice.fo");
    ASSERT_TRUE(document);
    const fs::path secret = Write("secret.txt", kSecret);
    // All rows fail as parameters, not as sheets, and so give E_INVALIDARG instead of the E_FAIL
    // of a failing transformation. In the entity row g stands for 10,000,000 characters and is
    // used five times, which would make 50,000,000.
    const struct {
        const char* name;
        std::u16string parameters;
    } cases[] = {
        {"not well-formed", u"<p x='1'"},
        {"plain text", u"x=1"},
        {"an entity expanding without end",
         u"<!DOCTYPE p [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
         u"<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;"
         u"&c;'><!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'><!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;"
         u"&e;&e;'><!ENTITY g '&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'>]><p x='&g;&g;&g;&g;&g;'/>"},
        {"an external entity naming a local file",
         u"<!DOCTYPE p [<!ENTITY s SYSTEM 'file://" + Wide(secret.string()) + u"'>]><p x='&s;'/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        const HRESULT hr =
            Transform(document, GetParam(), _variant_t(Wide(kParameterSheet).c_str()),
                      c.parameters.c_str(), &text);
        EXPECT_EQ(hr, E_INVALIDARG);
        // The sheet writes x into its result, so a file read through the entity would come out
        // here.
        EXPECT_EQ(Narrow(text).find(kSecret), std::string::npos);
    }
}

// ----- loading data into the form

TEST_P(DocumentDataTest, LoadFormDataIntoAModelFormIsOneUndoStep) {
    _XMLVrnDocumentPtr document = OpenSample("stall-fees-model.fo");
    ASSERT_TRUE(document);
    DOC* doc = DocOf(document);
    ASSERT_TRUE(doc->HasDataModel());
    const std::string before = Canonical(document);
    // Whether an Undo was possible before is remembered, because a refused load must leave that
    // answer as it was and not add an empty step.
    const bool couldUndo = doc->CanUndo();

    // Nothing for an empty source.
    for (const _variant_t& empty : {_variant_t(), _variant_t(u"")}) {
        EXPECT_EQ(LoadFormData(document, GetParam(), empty), S_OK);
        EXPECT_EQ(Canonical(document), before);
        EXPECT_TRUE(Saved(document));
    }
    // Another form's data, and data that does not parse: refused with the reason, and the
    // undo history holds nothing of them.
    const struct {
        const char* name;
        _variant_t source;
        std::u16string reason; // empty: any
    } refused[] = {
        {"another form's data", _variant_t(u"<notice><name>Eva</name></notice>"),
         GetUIString("DataDocumentDoesNotMatchToForm")},
        {"not well-formed", _variant_t(u"<fees><holder>Eva</fees>"), u""},
        {"no such file", _variant_t(Wide((folder_ / "missing.xml").string()).c_str()), u""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(LoadFormData(document, GetParam(), c.source), E_FAIL);
        const std::u16string reason = ErrorInfoText();
        {
            EXPECT_FALSE(reason.empty());
            if (!c.reason.empty()) {
                EXPECT_EQ(reason, c.reason);
            }
        }
        EXPECT_EQ(Canonical(document), before);
        EXPECT_EQ(doc->CanUndo(), couldUndo);
    }

    // The sample data: loaded, no field marked as erroneous, an empty selection, and one
    // Undo gives the form back.
    ASSERT_EQ(LoadFormData(document, GetParam(),
                           _variant_t(Wide(SampleData("stall-fees-data.xml").string()).c_str())),
              S_OK)
        << Narrow(ErrorInfoText());
    // The live XML is searched here, not the canonical one, because the absence of error marks has
    // to hold for the tree as it really stands.
    const std::string loaded = LiveXml(document);
    EXPECT_NE(loaded.find("MKT-042"), std::string::npos);
    EXPECT_EQ(loaded.find("formVrnerror"), std::string::npos);
    EXPECT_FALSE(doc->HasTextSelection());
    EXPECT_FALSE(Saved(document));
    ASSERT_TRUE(doc->CanUndo());
    // A single Undo has to bring back the whole form. If the load were recorded in several steps,
    // part of the data would remain after it.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Canonical(document), before);

    // Data the model's checks find fault with: the marks they leave are taken off too, and
    // the one Undo still gives the form back.
    std::string invalid = documenttests::FileBytes(SampleData("stall-fees-data.xml"));
    // The numbers 22 and 7 are the lengths of the texts searched for, so each value is replaced as
    // a whole. If the sample data change, the texts and the lengths must change with them.
    invalid.replace(invalid.find("jan.dvorak@example.org"), 22, "not an address");
    invalid.replace(invalid.find("MKT-042"), 7, "stall 42");
    // The text is handed over from its root element on, without what stands before it in the file.
    // Faulty values do not make the load fail: it answers S_OK and leaves no error mark.
    ASSERT_EQ(LoadFormData(document, GetParam(),
                           _variant_t(Wide(invalid.substr(invalid.find("<fees"))).c_str())),
              S_OK);
    EXPECT_EQ(LiveXml(document).find("formVrnerror"), std::string::npos);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Canonical(document), before);
    EXPECT_TRUE(ShownTexts().empty());
}

TEST_P(DocumentDataTest, LoadFormDataWaitsForTheLayoutPass) {
    _XMLVrnDocumentPtr document = OpenSample("stall-fees-model.fo");
    ASSERT_TRUE(document);
    DOC* doc = DocOf(document);
    const std::string before = Canonical(document);
    const _variant_t data(Wide(SampleData("stall-fees-data.xml").string()).c_str());
    bool duringLayout = false;
    // The starting value shows whether the callback ran at all, since neither a success nor
    // S_FALSE could then be mistaken for it.
    HRESULT hr = E_UNEXPECTED;
    RunLayoutWith(doc, [&] {
        duringLayout = doc->HasFormatState();
        hr = LoadFormData(document, GetParam(), data);
    });
    ASSERT_TRUE(duringLayout);
    // S_FALSE is a success code, so a host that only tests for failure does not notice that
    // nothing was loaded. The form is the same as before once the pass has ended.
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(Canonical(document), before);
}

TEST_P(DocumentDataTest, LoadFormDataWithoutAModelGoesThroughTheDataTransformation) {
    // Static, because the service is a lambda without a capture. It is emptied first, as the run
    // for the other binding uses the same vector.
    static std::vector<std::u16string> handed;
    handed.clear();
    LATERSERVICES services;
    services.loadFormDataTransform = [](DOC*, IXMLDOMDocument2* data) {
        handed.push_back(NodeName(DocumentElement(data)));
    };
    // SetLaterServices replaces the whole set, so every other service has its default value until
    // the previous set is put back. This happens before the form is opened.
    const LATERSERVICES previous = SetLaterServices(services);
    _XMLVrnDocumentPtr document = OpenSample("address-notice.fo");
    ASSERT_TRUE(document);
    ASSERT_FALSE(DocOf(document)->HasDataModel());
    EXPECT_EQ(
        LoadFormData(document, GetParam(),
                     _variant_t(Wide(SampleData("address-notice-data.xml").string()).c_str())),
        S_OK);
    EXPECT_EQ(LoadFormData(document, GetParam(), _variant_t(u"")), S_OK);
    EXPECT_EQ(LoadFormData(document, GetParam(), _variant_t(u"<notice")), E_FAIL);
    SetLaterServices(previous);
    // Three loads were asked for, but only the first reached the service: the empty source ended
    // with S_OK before it, and the text that does not parse ended with E_FAIL.
    EXPECT_EQ(handed, std::vector<std::u16string>{u"notice"});
}

TEST_P(DocumentDataTest, HostileDataFilesAreRefusedWithoutHarm) {
    const fs::path secret = Write("secret.txt", kSecret);
    _XMLVrnDocumentPtr document = OpenSample("stall-fees-model.fo");
    ASSERT_TRUE(document);
    const std::string before = Canonical(document);
    std::vector<HostileFile> files = HostileDataFiles(secret);
    // Empty bytes mark the row that is about the name alone: no file is written, and the path ends
    // in a name of 10,240 letters and ".xml".
    files.push_back({"a name of 10 KB", ""});
    for (const HostileFile& hostile : files) {
        SCOPED_TRACE(hostile.name);
        const fs::path file = hostile.bytes.empty()
                                  ? folder_ / (std::string(10 * 1024, 'x') + ".xml")
                                  : Write("hostile.xml", hostile.bytes);
        const std::u16string where = Wide(file.string());
        // Each file goes through both entrances, loading and attaching. The form and its saved
        // state are checked after the two calls, so neither may leave a trace.
        EXPECT_EQ(LoadFormData(document, GetParam(), _variant_t(where.c_str())), E_FAIL);
        EXPECT_EQ(AttachDataFile(document, GetParam(), where), E_FAIL);
        EXPECT_EQ(LiveXml(document).find(kSecret), std::string::npos);
        EXPECT_EQ(Canonical(document), before);
        EXPECT_TRUE(Saved(document));
    }
}

// ----- attaching a data file

TEST_P(DocumentDataTest, AttachDataFileRecordsTheFileOnlyWhenItLoads) {
    // A plain document beside the sample data: attaching a data file makes it a form.
    fs::copy(SAMPLE_FORMS_DIR, folder_,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The document is opened from the same folder as the copied samples, so that the relative name
    // "data/address-notice-data.xml" can be resolved against it.
    _XMLVrnDocumentPtr document =
        OpenPath(Write("plain.fo", roundtrip::FoForm("<fo:block>text</fo:block>")));
    ASSERT_TRUE(document);
    DOC* doc = DocOf(document);
    const auto rootAttribute = [&] {
        return Narrow(AttributeText(DocumentElement(doc->dom), u"root"));
    };
    const auto kind = [&] {
        LONG value = -1;
        EXPECT_EQ(document->get_DataAttachmentKind(&value), S_OK);
        return value;
    };
    const auto fileName = [&] {
        return GetText(document, GetParam(), u"DataFileName", &_XMLVrnDocument::get_DataFileName);
    };
    // The starting point: a plain form has the kind 0. It becomes 1 with the first file that loads
    // and does not go back when the file is taken away.
    ASSERT_EQ(kind(), 0);

    // A missing file: refused with the reason, and nothing changes.
    SetErrorInfo(0, nullptr);
    // The location is tried before anything is recorded. The root attribute, the file name, the
    // kind and the saved state must therefore all be as they were.
    EXPECT_EQ(AttachDataFile(document, GetParam(), u"data/no-such-file.xml"), E_FAIL);
    EXPECT_FALSE(ErrorInfoText().empty());
    EXPECT_TRUE(Saved(document));
    EXPECT_EQ(rootAttribute(), "");
    EXPECT_EQ(fileName(), u"");
    EXPECT_EQ(kind(), 0);

    // A good file, named relative to the form: kept as given, its root recorded.
    EXPECT_EQ(AttachDataFile(document, GetParam(), u"data/address-notice-data.xml"), S_OK)
        << Narrow(ErrorInfoText());
    EXPECT_FALSE(Saved(document));
    EXPECT_EQ(rootAttribute(), "notice");
    EXPECT_EQ(fileName(), u"data/address-notice-data.xml");
    EXPECT_EQ(kind(), 1);

    // An empty location: the name goes, the root becomes "root", the kind stays.
    ASSERT_EQ(document->put_Saved(VARIANT_TRUE), S_OK);
    EXPECT_EQ(AttachDataFile(document, GetParam(), u""), S_OK);
    EXPECT_FALSE(Saved(document));
    EXPECT_EQ(rootAttribute(), "root");
    EXPECT_EQ(fileName(), u"");
    EXPECT_EQ(kind(), 1);
}

// ----- the data save target

TEST_P(DocumentDataTest, DataSaveTargetFromTheAttributeElseTheFormInstruction) {
    // The root's own attribute wins over the instruction, as the row with both shows: "own.xml"
    // and not "pi.xml". In the instruction the position and the kind of quotes do not matter.
    const struct {
        const char* name;
        std::string xml;
        const char16_t* target;
    } cases[] = {
        {"attribute only", "<form savedatato='out.xml'/>", u"out.xml"},
        {"instruction in apostrophes", "<?formVrn version='1' savedatato='a.xml'?><form/>",
         u"a.xml"},
        {"instruction in quotes", "<?formVrn savedatato=\"a.xml\" version=\"1\"?><form/>",
         u"a.xml"},
        {"both", "<?formVrn savedatato='pi.xml'?><form savedatato='own.xml'/>", u"own.xml"},
        {"neither", "<form/>", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _XMLVrnDocumentPtr document = Open(_variant_t(Wide(c.xml).c_str()));
        ASSERT_TRUE(document);
        EXPECT_EQ(
            GetText(document, GetParam(), u"DataSaveTarget", &_XMLVrnDocument::get_DataSaveTarget),
            c.target);
    }
    // Writing counts one change; an empty target removes the attribute, and the
    // instruction's target shows again.
    _XMLVrnDocumentPtr document =
        Open(_variant_t(u"<?formVrn savedatato='pi.xml'?><form savedatato='own.xml'/>"));
    ASSERT_TRUE(document);
    // First "new.xml" is written and read back. Then the empty text removes the attribute, and
    // what is read is not empty but "pi.xml", the instruction's target that the attribute had
    // covered.
    for (const auto& [written, read] :
         {std::pair{u"new.xml", u"new.xml"}, std::pair{u"", u"pi.xml"}}) {
        ASSERT_EQ(document->put_Saved(VARIANT_TRUE), S_OK);
        if (GetParam() == Binding::kLate)
            ASSERT_EQ(CallByName(document, u"DataSaveTarget", DISPATCH_PROPERTYPUT,
                                 {_variant_t(written)}),
                      S_OK);
        else
            ASSERT_EQ(document->put_DataSaveTarget(_bstr_t(written)), S_OK);
        EXPECT_FALSE(Saved(document));
        EXPECT_EQ(
            GetText(document, GetParam(), u"DataSaveTarget", &_XMLVrnDocument::get_DataSaveTarget),
            read);
    }
}

// ----- clearing and recalculating

TEST_P(DocumentDataTest, CleanFormIsOneUndoStepAndRecalculatingAFilledFormChangesNothing) {
    _XMLVrnDocumentPtr document = OpenSample("stall-fees-model.fo");
    ASSERT_TRUE(document);
    DOC* doc = DocOf(document);
    // The data are loaded through the vtable under both bindings, because loading is only the
    // preparation here and the binding matters for the calls that follow.
    ASSERT_EQ(document->LoadFormData(
                  _variant_t(Wide(SampleData("stall-fees-data.xml").string()).c_str())),
              S_OK);
    const std::string loaded = Canonical(document);
    if (GetParam() == Binding::kLate)
        ASSERT_EQ(CallByName(document, u"CleanForm", DISPATCH_METHOD, {}), S_OK);
    else
        ASSERT_EQ(document->CleanForm(), S_OK);
    EXPECT_EQ(LiveXml(document).find("MKT-042"), std::string::npos);
    // Clearing must be one step in the history: a single Undo brings all the loaded data back, and
    // the recalculation below starts from that filled form.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Canonical(document), loaded);

    // The model's values already follow their bindings: recalculating on request finds
    // nothing to change.
    if (GetParam() == Binding::kLate)
        EXPECT_EQ(CallByName(document, u"RecalcExternal", DISPATCH_METHOD, {}), S_OK);
    else
        EXPECT_EQ(document->RecalcExternal(), S_OK);
    EXPECT_EQ(Canonical(document), loaded);
}

// ----- locations

TEST_P(DocumentDataTest, ResolveUrlAgainstTheDocumentOfAnyLength) {
    const fs::path form = Write("form.fo", roundtrip::FoForm("<fo:block>text</fo:block>"));
    _XMLVrnDocumentPtr document = OpenPath(form);
    ASSERT_TRUE(document);
    const auto resolve = [&](const std::u16string& url) {
        if (GetParam() == Binding::kLate) {
            _variant_t value;
            EXPECT_EQ(CallByName(document, u"ResolveUrl", DISPATCH_METHOD,
                                 {_variant_t(url.c_str())}, &value),
                      S_OK);
            return Narrow(ResultText(value));
        }
        BSTR text = nullptr;
        EXPECT_EQ(document->ResolveUrl(_bstr_t(url.c_str()), &text), S_OK);
        return Narrow(Take(text));
    };
    const std::string folder = folder_.string();
    // Only the end of the result is given, so it is searched for and not compared as a whole; what
    // the resolved location has in front of the folder is left open.
    EXPECT_NE(resolve(u"data/a.xml").find(folder + "/data/a.xml"), std::string::npos);
    // A location that is already absolute comes back unchanged, and an empty one stays empty
    // instead of turning into the document's folder.
    EXPECT_EQ(resolve(u"https://example.org/x.xml"), "https://example.org/x.xml");
    EXPECT_EQ(resolve(u""), "");
    // A name of 10,240 letters must come through whole, so the result may not be cut to a buffer
    // of fixed size.
    const std::string longName(10 * 1024, 'n');
    const std::string resolved = resolve(Wide(longName + ".xml"));
    EXPECT_NE(resolved.find(folder + "/" + longName + ".xml"), std::string::npos);

    // A document without a path resolves nothing; one whose path is 10 KB long answers
    // without harm.
    ASSERT_EQ(document->put_FullName(_bstr_t(u"")), S_OK);
    _XMLVrnDocumentPtr text = Open(_variant_t(u"<form/>"));
    BSTR out = nullptr;
    // With no path there is nothing to resolve against. The call still succeeds and answers an
    // empty text.
    ASSERT_EQ(text->ResolveUrl(_bstr_t(u"a.xml"), &out), S_OK);
    EXPECT_EQ(Take(out), u"");
    ASSERT_EQ(text->put_FullName(_bstr_t(Wide("/" + longName + "/form.fo").c_str())), S_OK);
    // Only the success is checked for the very long path, not the text, which is freed whatever it
    // holds.
    ASSERT_EQ(text->ResolveUrl(_bstr_t(u"a.xml"), &out), S_OK);
    SysFreeString(out);
    EXPECT_EQ(text->ResolveUrl(_bstr_t(u"a.xml"), nullptr), E_POINTER);
}

// ----- the save question

namespace {

// The dialog hook is given nothing but the dialog's window, so the button to press and the
// question that was read pass through function statics. The test sets them before each question.
WORD& ButtonToPress() {
    static WORD button = 0;
    return button;
}

std::u16string& QuestionShown() {
    static std::u16string text;
    return text;
}

// Reads the question, tries a command that must not end it, then presses the button.
void AnswerSaveQuestion(HWND dialog) {
    // GetDlgItemTextW cuts the text to 511 characters and a final zero, so a form path that is too
    // long would not be found whole in the question.
    WCHAR text[512] = {};
    GetDlgItemTextW(dialog, 0xFFFF, text, 512);
    QuestionShown() = text;
    // Cancelling is tried before the real button. If it ended the dialog, the answer would no
    // longer be that of the button. SendMessageW returns only after the dialog has handled the
    // command, which keeps the two in order.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    const WORD button = ButtonToPress();
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 LPARAM(GetDlgItem(dialog, button)));
}

} // namespace

TEST_F(DocumentTest, SaveQuestionAnswersByItsFourButtons) {
    const fs::path form = Write("asked.fo", roundtrip::FoForm("<fo:block>text</fo:block>"));
    _XMLVrnDocumentPtr document = OpenPath(form);
    ASSERT_TRUE(document);
    const PLATFORM_DIALOG_HOOK previous = PlatformSetDialogHook(AnswerSaveQuestion);
    const struct {
        const char* name;
        WORD button;
        int answer;
    } cases[] = {
        {"save", 1000, 1},
        {"save all", 3, 2},
        {"discard all", 4, 3},
        {"do not save", 1001, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonToPress() = c.button;
        QuestionShown().clear();
        // The call returns only when the dialog has ended, so the hook has to press a button from
        // inside it. The question must name the form by its full path.
        EXPECT_EQ(static_cast<_DocumentI*>(document.GetInterfacePtr())->AskSaveChanges(), c.answer);
        EXPECT_NE(Narrow(QuestionShown()).find(form.string()), std::string::npos)
            << Narrow(QuestionShown());
    }
    PlatformSetDialogHook(previous);
}
