// XSLT templates and processors, transformations of nodes, schema validation and the
// schema object model, driven as the system drives them.
#include "platform/msxml.h"
#include "platform/msxml/tests/test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using namespace msxml_test;

using Node = Ptr<IXMLDOMNode>;

// A parse failure is reported as a test failure together with the text, but the document is still
// returned, so the caller carries on with whatever it holds.
Doc Parse(const std::string& text, bool freeThreaded = false) {
    Doc doc = NewDoc(freeThreaded);
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->loadXML(_bstr_t(text.c_str()), &ok);
    EXPECT_EQ(ok, VARIANT_TRUE) << text;
    return doc;
}

std::string Xml(IXMLDOMNode* node) {
    BSTR b = nullptr;
    node->get_xml(&b);
    return S(b);
}

// An automation object with one method: Join(a, b) -> a + "-" + b.
class Joiner : public IDispatch {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        // Both interfaces get the same pointer, since IDispatch derives from IUnknown. The AddRef
        // below belongs to the caller, who must release it.
        if (riid == IUnknown::iid || riid == IDispatch::iid) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, because the object is a local of the test. The count exists
    // so that the test can check that references were given back.
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        // Looks at the first name and ignores the rest, which would be argument names. The id 7 is
        // free to choose but must be the one that Invoke tests for.
        if (std::u16string(names[0]) == u"Join") {
            ids[0] = 7;
            return S_OK;
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        if (id != 7 || params->cArgs != 2) return DISP_E_MEMBERNOTFOUND;
        // Arguments arrive last first.
        _bstr_t a(params->rgvarg[1]), b(params->rgvarg[0]);
        // Detach moves the string out to the caller's variant. Without it the destructor of joined
        // would free the text that result points at.
        _variant_t joined(a + _bstr_t("-") + b);
        *result = joined.Detach();
        return S_OK;
    }
    // Starts at 1 for the test's own hold, which is never released, so a value of 1 at the end
    // means that nobody else holds the object.
    std::atomic<ULONG> refs{1};
};

// Two templates match the root and differ in mode, so the output shows which one was started. The
// one with the mode uses a string, a number and a node parameter as well as a method of the object
// bound to urn:joiner, and puts colons between the results.
constexpr const char* kSheet = R"X(<xsl:stylesheet version='1.0'
    xmlns:xsl='http://www.w3.org/1999/XSL/Transform' xmlns:obj='urn:joiner'>
  <xsl:output method='text'/>
  <xsl:param name='title'/><xsl:param name='count'/><xsl:param name='currentNode'/>
  <xsl:template match='/'>default</xsl:template>
  <xsl:template match='/' mode='m'>
    <xsl:value-of select="concat($title, ':', $count * 2, ':', name($currentNode), ':',
                                 $currentNode/@id, ':', obj:Join('a', string(count(//item))))"/>
  </xsl:template>
</xsl:stylesheet>)X";

TEST(Xslt, TemplateProcessorWithParametersModeAndObject) {
    // The sheet is made free-threaded because an MSXML template takes its style sheet in that
    // form.
    Doc sheet = Parse(kSheet, true);
    Doc input = Parse("<list><item id='i1'/><item id='i2'/></list>");
    Ptr<IXSLTemplate> tmpl;
    ASSERT_EQ(CreateXSLTemplate40(IXSLTemplate::iid, reinterpret_cast<void**>(&tmpl)), S_OK);
    ASSERT_EQ(tmpl->putref_stylesheet(sheet), S_OK);
    Ptr<IXSLProcessor> processor;
    ASSERT_EQ(tmpl->createProcessor(&processor), S_OK);
    ASSERT_EQ(processor->put_input(_variant_t(static_cast<IDispatch*>(input.GetInterfacePtr()))),
              S_OK);
    // The node passed as a parameter comes from the input document itself, so the sheet can read
    // its name and its id attribute.
    Node item;
    input->selectSingleNode(_bstr_t("//item[2]"), &item);
    Joiner joiner;
    ASSERT_EQ(processor->addParameter(_bstr_t("title"), _variant_t("T"), _bstr_t("")), S_OK);
    ASSERT_EQ(processor->addParameter(_bstr_t("count"), _variant_t(2.5), _bstr_t("")), S_OK);
    ASSERT_EQ(processor->addParameter(_bstr_t("currentNode"),
                                      _variant_t(static_cast<IDispatch*>(item.GetInterfacePtr())),
                                      _bstr_t("")),
              S_OK);
    ASSERT_EQ(processor->addObject(&joiner, _bstr_t("urn:joiner")), S_OK);
    ASSERT_EQ(processor->setStartMode(_bstr_t("m"), _bstr_t("")), S_OK);
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_EQ(processor->transform(&done), S_OK) << ErrorDescription();
    EXPECT_EQ(done, VARIANT_TRUE);
    _variant_t output;
    processor->get_output(&output);
    // The parts are the title T, 2.5 * 2 = 5, the name and id of the second item, and Join('a',
    // '2') = a-2, where 2 is the number of items.
    EXPECT_EQ(std::string(static_cast<const char*>(_bstr_t(output))), "T:5:item:i2:a-2");
    LONG state = 0;
    processor->get_readyState(&state);
    EXPECT_EQ(state, 4);

    // Without the mode: the default template; into a document the output is a tree.
    Ptr<IXSLProcessor> plain;
    // A second processor from the same template starts without the first one's parameters, object
    // and mode, so the plain template for the root runs.
    tmpl->createProcessor(&plain);
    plain->put_input(_variant_t(static_cast<IDispatch*>(input.GetInterfacePtr())));
    ASSERT_EQ(plain->transform(&done), S_OK);
    // get_output writes over the variant without freeing what is in it, so the first result has to
    // be cleared here.
    output.Clear();
    plain->get_output(&output);
    EXPECT_EQ(std::string(static_cast<const char*>(_bstr_t(output))), "default");
    // The joiner is declared after these pointers and so is destroyed before them. They are
    // released by hand first, which also lets the count below show whether their references to it
    // were returned.
    processor.Release();
    plain.Release();
    tmpl.Release();
    EXPECT_EQ(joiner.refs, 1u);
}

TEST(Xslt, TransformNodeToObjectAndErrors) {
    // The pattern /d/v has default priority 0.5 and * has -0.5, so v elements get the result
    // template while d only passes on to its children. For the text x the number is NaN, which the
    // decimal-format shows as 0.
    Doc sheet =
        Parse("<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
              "<xsl:decimal-format NaN='0'/>"
              "<xsl:template match='/'><results><xsl:apply-templates "
              "select='*|@*'/></results></xsl:template>"
              "<xsl:template match='*'><xsl:apply-templates select='*|@*'/></xsl:template>"
              "<xsl:template match='@*'/>"
              "<xsl:template match='/d/v'><result><xsl:value-of select=\"format-number(., "
              "'0.0')\"/></result></xsl:template>"
              "</xsl:stylesheet>");
    Doc data = Parse("<d><v>1.5</v><v>x</v></d>");
    Doc result = NewDoc();
    ASSERT_EQ(data->transformNodeToObject(
                  sheet, _variant_t(static_cast<IDispatch*>(result.GetInterfacePtr()))),
              S_OK)
        << ErrorDescription();
    // The line break at the end comes from the serialisation of a document, which writes one after
    // each top-level node.
    EXPECT_EQ(Xml(result), "<results><result>1.5</result><result>0</result></results>\r\n");

    BSTR text = nullptr;
    Doc script =
        Parse("<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
              "xmlns:msxsl='urn:schemas-microsoft-com:xslt'><msxsl:script>x</msxsl:script>"
              "</xsl:stylesheet>");
    EXPECT_EQ(data->transformNode(script, &text), E_FAIL);
    // GetErrorInfo also clears the thread's error object, so the description can be fetched once
    // per failure.
    EXPECT_NE(ErrorDescription().find("msxsl:script"), std::string::npos);
    // The style sheet may be an element (the root of a style-sheet document).
    Ptr<IXMLDOMElement> root;
    sheet->get_documentElement(&root);
    ASSERT_EQ(data->transformNode(root, &text), S_OK);
    EXPECT_NE(S(text).find("<results>"), std::string::npos);
}

// The default namespace equals the target namespace, so the unprefixed ref='c' and type='short5'
// find the declarations further down. The particles cover an unbounded reference, a repeated
// optional choice and an element with its own range, and the object model test below expects them
// in this order.
constexpr const char* kSchema = R"X(<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'
    targetNamespace='urn:t' xmlns='urn:t' elementFormDefault='qualified'>
  <xs:element name='a'>
    <xs:complexType>
      <xs:sequence>
        <xs:element name='b' type='xs:decimal'/>
        <xs:element ref='c' maxOccurs='unbounded'/>
        <xs:choice minOccurs='0' maxOccurs='3'>
          <xs:element name='d' type='short5'/>
          <xs:element name='e' type='xs:string' minOccurs='2' maxOccurs='4'/>
        </xs:choice>
      </xs:sequence>
      <xs:attribute name='id' type='xs:string'/>
      <xs:attribute name='kind' type='xs:string' use='required'/>
    </xs:complexType>
  </xs:element>
  <xs:element name='c' type='xs:string'/>
  <xs:simpleType name='short5'><xs:restriction base='xs:string'><xs:maxLength value='5'/></xs:restriction></xs:simpleType>
  <xs:complexType name='textOnly'><xs:simpleContent><xs:extension base='xs:string'/></xs:simpleContent></xs:complexType>
</xs:schema>)X";

Ptr<IXMLDOMSchemaCollection2> NewCache() {
    Ptr<IXMLDOMSchemaCollection2> cache;
    EXPECT_EQ(
        CreateXMLSchemaCache40(IXMLDOMSchemaCollection2::iid, reinterpret_cast<void**>(&cache)),
        S_OK);
    return cache;
}

// With "LocalReadFolder" a style sheet reads local files in that folder or below and
// nothing else: no other path (also through a link), no network, no import from outside.
// A transformation orders the input's elements for itself; afterwards document order is
// the tree's again, also for elements that were moved.
TEST(Xslt, DocumentOrderFollowsEditsAfterATransformation) {
    // The sheet counts the elements: r, s, a, t and b make 5. The moves change the order and not
    // the number, so both rounds expect the same output.
    Doc sheet = Parse("<xsl:stylesheet version='1.0' "
                      "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:template "
                      "match='/'><n><xsl:value-of select='count(//*)'/></n></xsl:template>"
                      "</xsl:stylesheet>");
    Doc data = Parse("<r><s><a/></s><t><b/></t></r>");
    // The first round moves t in front of s, the second moves s back in front of t. Each round
    // transforms first, so the edit meets an order that has just been established.
    for (int round = 0; round < 2; ++round) {
        BSTR text = nullptr;
        ASSERT_EQ(data->transformNode(sheet, &text), S_OK) << ErrorDescription();
        EXPECT_NE(S(text).find("<n>5</n>"), std::string::npos);
        // Move t (with b) before s: b now comes before a.
        Node r, s, t, moved;
        data->selectSingleNode(_bstr_t(u"/r"), &r);
        // Here s stands for the element that is currently first and t for the one to be moved, so
        // in the second round the two variables hold the opposite elements.
        data->selectSingleNode(_bstr_t(round == 0 ? u"/r/s" : u"/r/t"), &s);
        data->selectSingleNode(_bstr_t(round == 0 ? u"/r/t" : u"/r/s"), &t);
        ASSERT_EQ(
            r->insertBefore(t, _variant_t(static_cast<IDispatch*>(s.GetInterfacePtr())), &moved),
            S_OK);
        Ptr<IXMLDOMNodeList> found;
        // A union comes back in document order, whichever operand is written first. After the
        // first move b must therefore lead although //a stands first in the expression.
        ASSERT_EQ(data->selectNodes(_bstr_t(u"//a | //b"), &found), S_OK);
        Node first;
        found->get_item(0, &first);
        EXPECT_EQ(Xml(first), round == 0 ? "<b/>" : "<a/>");
    }
}

TEST(Xslt, ALocalReadFolderConfinesEveryRead) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "readfolder-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of the string,
    // and root can be built only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern, folder = root / "form";
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "in.xml") << "<v>inside</v>";
    std::ofstream(root / "out.xml") << "<v>outside</v>";
    std::ofstream(root / "out.xsl")
        << "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'/>";
    // The link itself lies inside the folder and its target outside, so a check of the path's text
    // alone would let it through.
    fs::create_symlink(root / "out.xml", folder / "link.xml");
    std::ofstream(folder / "part.xsl")
        << "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
           "<xsl:template name='part'>part</xsl:template></xsl:stylesheet>";
    // Builds a sheet from top-level content and a template body and runs it. False means that
    // either the template refused the sheet or the transformation failed; output is written only
    // on success.
    auto run = [&](const std::string& top, const std::string& body, const char* readFolder,
                   std::string* output) {
        Doc sheet = Parse("<xsl:stylesheet version='1.0' "
                          "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>" +
                              top + "<xsl:output method='text'/><xsl:template match='/'>" + body +
                              "</xsl:template></xsl:stylesheet>",
                          true);
        if (readFolder) {
            // The property is set before the template receives the sheet, so that it can govern
            // includes and imports as well as document() calls.
            EXPECT_EQ(sheet->setProperty(_bstr_t("LocalReadFolder"), _variant_t(readFolder)), S_OK);
        }
        Ptr<IXSLTemplate> xslt;
        EXPECT_EQ(CreateXSLTemplate40(IXSLTemplate::iid, reinterpret_cast<void**>(&xslt)), S_OK);
        if (FAILED(xslt->putref_stylesheet(sheet))) return false;
        Ptr<IXSLProcessor> processor;
        xslt->createProcessor(&processor);
        Doc input = Parse("<a/>");
        processor->put_input(_variant_t(static_cast<IDispatch*>(input.GetInterfacePtr())));
        VARIANT_BOOL done = VARIANT_FALSE;
        if (FAILED(processor->transform(&done)) || done == VARIANT_FALSE) return false;
        _variant_t out;
        processor->get_output(&out);
        *output = static_cast<const char*>(_bstr_t(out));
        return true;
    };
    const std::string form = folder.string();
    std::string out;
    // The sheet is parsed from a string, yet the relative path is expected to be found below the
    // given folder.
    EXPECT_TRUE(run("", "<xsl:value-of select=\"document('sub/in.xml')\"/>", form.c_str(), &out));
    EXPECT_EQ(out, "inside");
    EXPECT_TRUE(run("<xsl:include href='part.xsl'/>", "<xsl:call-template name='part'/>",
                    form.c_str(), &out));
    EXPECT_EQ(out, "part");
    // One location for each way out: an absolute path, a step to the parent, the link, the network
    // and a file URL.
    for (const std::string& location :
         {(root / "out.xml").string(), std::string("../out.xml"), std::string("link.xml"),
          std::string("http://127.0.0.1:9/x.xml"),
          std::string("file://") + (root / "out.xml").string()})
        EXPECT_FALSE(
            run("", "<xsl:value-of select=\"document('" + location + "')\"/>", form.c_str(), &out))
            << location;
    // The imported sheet exists and is well formed, so the failure can be put down to its place
    // outside the folder.
    EXPECT_FALSE(
        run("<xsl:import href='" + (root / "out.xsl").string() + "'/>", "x", form.c_str(), &out));
    // Set to no folder, nothing at all is read.
    EXPECT_FALSE(run(
        "", "<xsl:value-of select=\"document('" + (folder / "sub" / "in.xml").string() + "')\"/>",
        "", &out));
    fs::remove_all(root);
}

TEST(Xslt, FormatNumberRejectsMalformedPatterns) {
    Doc data = Parse("<v>1234.5</v>");
    // The pattern lands inside a single-quoted XPath string in a double-quoted attribute, so it
    // must not contain quotes, ampersands or less-than signs.
    auto format = [&](const std::string& pattern, BSTR* text) {
        Doc sheet = Parse("<xsl:stylesheet version='1.0' "
                          "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                          "<xsl:output method='text'/><xsl:template match='/'>"
                          "<xsl:value-of select=\"format-number(v, '" +
                          pattern + "')\"/></xsl:template></xsl:stylesheet>");
        return data->transformNode(sheet, text);
    };
    // In '#;(#)' the part after the semicolon is for negative numbers, so 1234.5 uses the first
    // part and is rounded to 1235. The percent sign multiplies by 100, giving 123450.
    for (auto [pattern, shown] :
         {std::pair{"#,##0.00", "1,234.50"}, std::pair{"0.0", "1234.5"}, std::pair{"#;(#)", "1235"},
          std::pair{"0.00 USD", "1234.50 USD"}, std::pair{"0%", "123450%"}}) {
        BSTR text = nullptr;
        ASSERT_EQ(format(pattern, &text), S_OK) << pattern << ": " << ErrorDescription();
        EXPECT_EQ(S(text), shown) << pattern; // S frees the text
    }
    // In turn: two decimal points, # after 0 in the whole part, 0 after # in the fraction, a
    // grouping sign in the fraction, two percent signs, three subpatterns, and a letter between
    // digits.
    for (const char* pattern : {"0.0.0", "#0#", "0.0#0", "0,0.0,0", "0%%", "0;0;0", "0a0"}) {
        BSTR text = nullptr;
        EXPECT_EQ(format(pattern, &text), E_FAIL) << pattern;
        EXPECT_NE(ErrorDescription().find("pattern"), std::string::npos) << pattern;
        SysFreeString(text);
    }
}

TEST(Schema, ValidationPassesAndFailsWithTheExpectedErrors) {
    Ptr<IXMLDOMSchemaCollection2> cache = NewCache();
    ASSERT_EQ(cache->add(_bstr_t("urn:t"), _variant_t(kSchema)), S_OK) << ErrorDescription();
    LONG length = 0;
    cache->get_length(&length);
    EXPECT_EQ(length, 1);
    // A code of 0 stands for a valid document. The reason is compared only at its start, so an
    // empty reasonStart accepts whatever text is given.
    struct Case {
        const char* body;
        uint32_t code;
        const char* reasonStart;
    } cases[] = {
        {"<b>1.5</b><c/>", 0, ""},
        {"<b>abc</b><c/>", 0xC00CE184, "Error parsing 'abc' as decimal datatype.\r\n"},
        {"<b>1</b><c/><d>toolong</d>", 0xC00CE184, "maxLength constraint failed.\r\n"},
        {"<c/>", 0xC00CE00D, "Element '{urn:t}c'"},
    };
    for (const Case& c : cases) {
        // The wrapper supplies the required kind attribute, so an error can come only from the
        // body.
        Doc doc = Parse(std::string("<a xmlns='urn:t' kind='k'>") + c.body + "</a>");
        ASSERT_EQ(doc->putref_schemas(_variant_t(static_cast<IDispatch*>(cache.GetInterfacePtr()))),
                  S_OK);
        Ptr<IXMLDOMParseError> error;
        doc->validate(&error);
        // The start value matches none of the expected codes, so a getter that wrote nothing would
        // be noticed.
        LONG code = -1;
        error->get_errorCode(&code);
        // LONG is signed and codes from 0x80000000 up are negative in it; the cast makes them
        // comparable with the table.
        EXPECT_EQ(static_cast<uint32_t>(code), c.code) << c.body;
        BSTR reason = nullptr;
        error->get_reason(&reason);
        std::string text = S(reason);
        // rfind with position 0 tries a match at the start alone, which makes this a test for a
        // prefix.
        EXPECT_EQ(text.rfind(c.reasonStart, 0), 0u) << text;
    }
    // Without a schema for the root's namespace.
    Doc other = Parse("<x xmlns='urn:other'/>");
    other->putref_schemas(_variant_t(static_cast<IDispatch*>(cache.GetInterfacePtr())));
    Ptr<IXMLDOMParseError> error;
    other->validate(&error);
    LONG code = 0;
    error->get_errorCode(&code);
    EXPECT_EQ(static_cast<uint32_t>(code), 0xC00CE224u);

    // Validation on load refuses an invalid document.
    Doc onLoad = NewDoc();
    // The flag and the schemas are set before loadXML, because the check belongs to the load.
    onLoad->put_validateOnParse(VARIANT_TRUE);
    onLoad->putref_schemas(_variant_t(static_cast<IDispatch*>(cache.GetInterfacePtr())));
    VARIANT_BOOL ok = VARIANT_TRUE;
    onLoad->loadXML(_bstr_t("<a xmlns='urn:t' kind='k'><b>x</b><c/></a>"), &ok);
    EXPECT_EQ(ok, VARIANT_FALSE);
    // A schema whose target namespace differs from the one named is refused; an empty
    // entry removes the namespace.
    EXPECT_EQ(cache->add(_bstr_t("urn:wrong"), _variant_t(kSchema)), E_FAIL);
    EXPECT_NE(ErrorDescription().find("does not match"), std::string::npos);
    ASSERT_EQ(cache->add(_bstr_t("urn:t"), _variant_t("")), S_OK);
    cache->get_length(&length);
    EXPECT_EQ(length, 0);
    // A schema given as bytes.
    std::string text = kSchema;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(text.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    memcpy(data, text.data(), text.size());
    SafeArrayUnaccessData(array);
    // The variant takes ownership of the array through the two assignments and destroys it at the
    // end of the test.
    _variant_t bytes;
    bytes.vt = VT_ARRAY | VT_UI1;
    bytes.parray = array;
    ASSERT_EQ(cache->add(_bstr_t("urn:t"), bytes), S_OK) << ErrorDescription();
    cache->get_length(&length);
    EXPECT_EQ(length, 1);
}

TEST(Schema, TypeCheckSchemaRewrittenAndAddedAgain) {
    // The way bound values are checked: one schema document whose type is rewritten and
    // added again under "internal" before each check.
    Doc schema = Parse(
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='internal' "
        "xmlns='internal'><xs:import/><xs:element name='pole' type='xs:string'/></xs:schema>");
    schema->setProperty(_bstr_t("SelectionNamespaces"),
                        _variant_t("xmlns:xs='http://www.w3.org/2001/XMLSchema'"));
    Ptr<IXMLDOMSchemaCollection2> cache = NewCache();
    struct Case {
        const char* type;
        const char* value;
        uint32_t code;
    } cases[] = {{"xs:decimal", "12.5", 0},
                 {"xs:decimal", "", 0xC00CE184},
                 {"xs:date", "2024-02-30", 0xC00CE184},
                 {"xs:string", "", 0}};
    for (const Case& c : cases) {
        Node type;
        // The schema has a single type attribute, the one on the element pole, so the first match
        // is the one to rewrite.
        schema->selectSingleNode(_bstr_t("//@type"), &type);
        type->put_text(_bstr_t(c.type));
        // The namespace is already in the cache from the second round on, so this add has to
        // replace the earlier entry.
        ASSERT_EQ(cache->add(_bstr_t("internal"),
                             _variant_t(static_cast<IDispatch*>(schema.GetInterfacePtr()))),
                  S_OK)
            << ErrorDescription();
        Doc test = Parse("<pole xmlns='internal'/>");
        Ptr<IXMLDOMElement> root;
        test->get_documentElement(&root);
        // The empty value is the telling one: it is no decimal but a valid string. The date case
        // has the right form and fails because February has no 30th day.
        root->put_text(_bstr_t(c.value));
        test->putref_schemas(_variant_t(static_cast<IDispatch*>(cache.GetInterfacePtr())));
        Ptr<IXMLDOMParseError> error;
        test->validate(&error);
        LONG code = -1;
        error->get_errorCode(&code);
        EXPECT_EQ(static_cast<uint32_t>(code), c.code) << c.type << " " << c.value;
    }
}

// Walks a schema as the schema trees are built: the children of each element with their
// occurrences and group kinds, and the attributes.
struct Walk {
    std::string out;
    void Element(ISchemaElement* element, int depth) {
        BSTR name = nullptr;
        element->get_name(&name);
        VARIANT_BOOL reference = VARIANT_FALSE;
        element->get_isReference(&reference);
        _variant_t lo, hi;
        element->get_minOccurs(&lo);
        element->get_maxOccurs(&hi);
        out += std::string(depth * 2, ' ') + S(name) + (reference ? " ref" : "") + " " +
               std::to_string(static_cast<LONG>(lo)) + ".." +
               std::to_string(static_cast<LONG>(hi)) + "\n";
        // A reference ends the walk here. Following it would describe the target again at each
        // use, and would not end for an element that refers to one of its ancestors.
        if (reference) return;
        Ptr<ISchemaType> type;
        element->get_type(&type);
        SOMITEMTYPE kind{};
        type->get_itemType(&kind);
        // Content kind, attributes and a content model are asked of complex types; for a simple
        // type the line already written is the whole result.
        if (kind != SOMITEM_COMPLEXTYPE) return;
        Ptr<ISchemaComplexType> complex(type);
        SCHEMACONTENTTYPE content{};
        complex->get_contentType(&content);
        out += std::string(depth * 2 + 2, ' ') + "content " + std::to_string(content) + "\n";
        Ptr<ISchemaItemCollection> attributes;
        complex->get_attributes(&attributes);
        LONG n = 0;
        attributes->get_length(&n);
        for (LONG i = 0; i < n; ++i) {
            Ptr<ISchemaItem> a;
            attributes->get_item(i, &a);
            BSTR an = nullptr;
            a->get_name(&an);
            out += std::string(depth * 2 + 2, ' ') + "@" + S(an) + "\n";
        }
        Ptr<ISchemaModelGroup> model;
        complex->get_contentModel(&model);
        Group(model, depth + 1);
    }
    // Writes the group's kind in hexadecimal with its range and then its particles one level
    // deeper. Element and Group call each other, so the indentation follows the nesting.
    void Group(ISchemaModelGroup* group, int depth) {
        SOMITEMTYPE kind{};
        group->get_itemType(&kind);
        _variant_t lo, hi;
        group->get_minOccurs(&lo);
        group->get_maxOccurs(&hi);
        char buffer[64];
        snprintf(buffer, sizeof buffer, "group %x %d..%d\n", kind, static_cast<LONG>(lo),
                 static_cast<LONG>(hi));
        out += std::string(depth * 2, ' ') + buffer;
        Ptr<ISchemaItemCollection> particles;
        group->get_particles(&particles);
        LONG n = 0;
        particles->get_length(&n);
        for (LONG i = 0; i < n; ++i) {
            Ptr<ISchemaItem> p;
            particles->get_item(i, &p);
            SOMITEMTYPE pk{};
            p->get_itemType(&pk);
            // Particles of other kinds are passed over without a line. The temporary pointer made
            // in the call lives until the recursion returns.
            if (pk == SOMITEM_ELEMENT)
                Element(Ptr<ISchemaElement>(p), depth + 1);
            else if (pk == SOMITEM_CHOICE || pk == SOMITEM_SEQUENCE || pk == SOMITEM_ALL)
                Group(Ptr<ISchemaModelGroup>(p), depth + 1);
        }
    }
};

TEST(Schema, ObjectModelAnswersForSequencesChoicesReferencesAndAttributes) {
    Ptr<IXMLDOMSchemaCollection2> cache = NewCache();
    ASSERT_EQ(cache->add(_bstr_t("urn:t"), _variant_t(kSchema)), S_OK) << ErrorDescription();
    Ptr<ISchema> schema;
    ASSERT_EQ(cache->getSchema(_bstr_t("urn:t"), &schema), S_OK);
    BSTR tns = nullptr;
    schema->get_targetNamespace(&tns);
    EXPECT_EQ(S(tns), "urn:t");
    Ptr<ISchemaItemCollection> elements;
    schema->get_elements(&elements);
    LONG n = 0;
    elements->get_length(&n);
    // The top-level elements are a and c; b, d and e are declared inside a and do not count.
    ASSERT_EQ(n, 2);
    Ptr<ISchemaItem> a;
    ASSERT_EQ(elements->itemByName(_bstr_t("a"), &a), S_OK);
    Walk walk;
    walk.Element(Ptr<ISchemaElement>(a), 0);
    // The unbounded maxOccurs of c appears as -1, and since c is a reference nothing follows below
    // it. The choice keeps its own range 0..3, separate from the 2..4 of e inside it.
    EXPECT_EQ(walk.out, "a 1..1\n"
                        "  content 2\n"
                        "  @id\n"
                        "  @kind\n"
                        "  group 4103 1..1\n"
                        "    b 1..1\n"
                        "    c ref 1..-1\n"
                        "    group 4102 0..3\n"
                        "      d 1..1\n"
                        "      e 2..4\n");
    Ptr<ISchemaItemCollection> types;
    schema->get_types(&types);
    types->get_length(&n);
    // The two named types are short5 and textOnly; the unnamed type of element a is not listed.
    EXPECT_EQ(n, 2);
    Ptr<ISchemaItem> textOnly;
    ASSERT_EQ(types->itemByName(_bstr_t("textOnly"), &textOnly), S_OK);
    SCHEMACONTENTTYPE content{};
    Ptr<ISchemaComplexType>(textOnly)->get_contentType(&content);
    EXPECT_EQ(content, SCHEMACONTENTTYPE_TEXTONLY);
    Ptr<ISchema> none;
    // An unknown namespace is answered with S_FALSE, which SUCCEEDED accepts, so callers have to
    // compare with S_OK.
    EXPECT_EQ(cache->getSchema(_bstr_t("urn:none"), &none), S_FALSE);
}

} // namespace
