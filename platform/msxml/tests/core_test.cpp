// The libxml2 core under the document objects: parsing and parse errors, node lifetime,
// namespaces of detached and moved subtrees, serialisation and XPath selection.
#include "platform/msxml/xmlcore.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace msxml_core;

namespace {

// Parses a text and wraps the tree in a new DocCore, which the test must release. EXPECT is used
// because ASSERT cannot return from a function with a result, so a failed parse is reported and
// the helper goes on. White space between elements is dropped unless preserve is set.
DocCore* Load(const std::string& text, bool preserve = false) {
    ParseOptions options;
    options.preserveWhiteSpace = preserve;
    options.textInput = true;
    ParseError error;
    xmlDocPtr doc = ParseBytes(text, options, &error);
    EXPECT_TRUE(doc) << error.reason;
    auto* core = new DocCore();
    core->ReplaceTree(doc);
    return core;
}

// The two serialisers differ in one point: SerializeNode leaves the encoding out of the
// declaration and SerializeForSave writes it. Both end lines with CR LF and use double quotes, and
// the indentation is gone because Load drops it by default.
TEST(XmlCore, ParseKeepsDeclarationAsInstruction) {
    DocCore* core =
        Load("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a xmlns:p='u'>\n  <p:b>x</p:b>\n</a>");
    EXPECT_EQ(SerializeNode(reinterpret_cast<xmlNodePtr>(core->doc)),
              "<?xml version=\"1.0\"?>\r\n<a xmlns:p=\"u\"><p:b>x</p:b></a>\r\n");
    EXPECT_EQ(
        SerializeForSave(core->doc),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a xmlns:p=\"u\"><p:b>x</p:b></a>\r\n");
    core->Release();
}

// Each text must give no tree, the expected code and some reason. An empty input and one holding
// just a comment fail because a document needs a root element; the external entity is refused with
// a code of its own.
TEST(XmlCore, ParseErrors) {
    struct Case {
        const char* text;
        int32_t code;
        int line;
    } cases[] = {
        {"<a><b></a>", kErrMalformed, 1},
        {"<a>\n<b>\n</c></a>", kErrMalformed, 3},
        {"", kErrMalformed, 1},
        {"<?xml version='1.0'?><!-- only -->", kErrMalformed, 1},
        {"<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>", kErrForbidden, 0},
    };
    for (const Case& c : cases) {
        ParseOptions options;
        options.textInput = true;
        ParseError error;
        xmlDocPtr doc = ParseBytes(c.text, options, &error);
        EXPECT_EQ(doc, nullptr) << c.text;
        EXPECT_EQ(error.errorCode, c.code) << c.text << " " << error.reason;
        EXPECT_FALSE(error.reason.empty());
        if (c.line) {
            EXPECT_EQ(error.line, c.line) << c.text;
        }
    }
}

// Both inputs must be refused with some error; which code they give is left open.
TEST(XmlCore, RefusesDeepNestingAndEntityBombs) {
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    std::string bomb = "<!DOCTYPE a [<!ENTITY a '0123456789012345678901234567890123456789'>";
    std::string prev = "a";
    // Each level names the one before it ten times. Entity a has 40 characters, e0 stands for 400,
    // and e9, the one the document uses, for 40 times 10 to the 10th, or 400 billion.
    for (int i = 0; i < 10; ++i) {
        std::string name = "e" + std::to_string(i);
        bomb += "<!ENTITY " + name + " '";
        for (int k = 0; k < 10; ++k)
            bomb += "&" + prev + ";";
        bomb += "'>";
        prev = name;
    }
    bomb += "]><a>&" + prev + ";</a>";
    for (const std::string& text : {deep, bomb}) {
        ParseOptions options;
        ParseError error;
        EXPECT_EQ(ParseBytes(text, options, &error), nullptr);
        EXPECT_NE(error.errorCode, 0);
    }
}

// The subtree uses p on its own element and the default namespace on c, both declared on the
// parent. Detached, it must carry both declarations itself to keep its meaning.
TEST(XmlCore, DetachedSubtreeKeepsItsNamespaces) {
    DocCore* core = Load("<a xmlns:p='u' xmlns='d'><p:b><c/></p:b></a>");
    // The first child is the element itself, as the source has no white space before it.
    xmlNodePtr b = xmlDocGetRootElement(core->doc)->children;
    DetachNode(core, b);
    EXPECT_EQ(SerializeNode(b), "<p:b xmlns:p=\"u\" xmlns=\"d\"><c/></p:b>");
    // Put back: the declarations the layer added are dropped again.
    InsertChild(core, xmlDocGetRootElement(core->doc), b, nullptr);
    EXPECT_EQ(SerializeNode(xmlDocGetRootElement(core->doc)),
              "<a xmlns:p=\"u\" xmlns=\"d\"><p:b><c/></p:b></a>");
    core->Release();
}

// Prefix x is declared on the old parent and y on the moved element. After the move the element
// must declare both, while the old document keeps its own x.
TEST(XmlCore, MoveBetweenDocuments) {
    DocCore* from = Load("<x:a xmlns:x='u1'><x:b y:at='1' xmlns:y='u2'/></x:a>");
    DocCore* to = Load("<r xmlns='d'/>");
    xmlNodePtr b = xmlDocGetRootElement(from->doc)->children;
    // The node changes owner first and is linked into the new tree second; InsertChild is given
    // the core that owns it by then.
    AdoptIntoCore(to, from, b);
    InsertChild(to, xmlDocGetRootElement(to->doc), b, nullptr);
    EXPECT_EQ(SerializeNode(xmlDocGetRootElement(to->doc)),
              "<r xmlns=\"d\"><x:b xmlns:y=\"u2\" xmlns:x=\"u1\" y:at=\"1\"/></r>");
    EXPECT_EQ(SerializeNode(xmlDocGetRootElement(from->doc)), "<x:a xmlns:x=\"u1\"/>");
    from->Release();
    to->Release();
}

// Loads with white space preserved, since the exact text is the point. With true the pieces are
// joined as they stand; with false the ends are trimmed and each run, line break included, becomes
// one space.
TEST(XmlCore, TextNormalisation) {
    DocCore* core = Load("<a>  x <b> y </b>\n z </a>", true);
    xmlNodePtr a = xmlDocGetRootElement(core->doc);
    EXPECT_EQ(NodeText(a, true), "  x  y \n z ");
    EXPECT_EQ(NodeText(a, false), "x y z");
    core->Release();
}

// ASCII text as UTF-16 (little-endian, with its byte order mark).
std::string Utf16Bytes(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    // The braces build a string of two characters, the letter and a zero high byte, so 'a' becomes
    // 61 00. This holds for ASCII alone.
    for (char c : ascii)
        bytes += std::string{c, '\0'};
    return bytes;
}

// White space between elements goes, except inside the element marked xml:space='preserve'. The
// mark has to work even when it arrives through an entity or in UTF-16 bytes.
TEST(XmlCore, WhiteSpaceStrippedUnlessPreserved) {
    struct Case {
        const char* name;
        std::string bytes;
        bool textInput;
        const char* xml;
    } cases[] = {
        {"attribute", "<a> <b> </b> <c xml:space='preserve'> </c></a>", true,
         "<a><b/><c xml:space=\"preserve\"> </c></a>"},
        {"from an entity",
         "<!DOCTYPE a [<!ENTITY e '<c xml:space=\"preserve\"> </c>'>]><a> <b> </b>&e;</a>", true,
         "<a><b/><c xml:space=\"preserve\"> </c></a>"},
        // UTF-16 hides the attribute's name from a search of the bytes.
        {"UTF-16", Utf16Bytes("<a> <c xml:space='preserve'> </c></a>"), false,
         "<a><c xml:space=\"preserve\"> </c></a>"},
    };
    for (const Case& c : cases) {
        ParseOptions options;
        options.textInput = c.textInput;
        ParseError error;
        xmlDocPtr doc = ParseBytes(c.bytes, options, &error);
        ASSERT_TRUE(doc) << c.name << ": " << error.reason;
        EXPECT_EQ(SerializeNode(xmlDocGetRootElement(doc)), c.xml) << c.name;
        xmlFreeDoc(doc);
    }
}

// A file is read by the parser piece by piece; it must give what its bytes give.
TEST(XmlCore, FileParsesAsItsBytes) {
    // Builds a document whose padding ends at offset at. The fixed start is 44 characters long, so
    // at must not be smaller: the unsigned subtraction would wrap. For example, 3988 puts the nine
    // letters of xml:space at offsets 3995 to 4003, on both sides of 4000, and 3993 starts them
    // exactly at 4000.
    auto padded = [](size_t at) {
        // The name xml:space starts at at + 7; libxml2 asks for pieces of 4,000 bytes, the file
        // is read 64 KB at a time.
        std::string text = "<?xml version='1.0' encoding='UTF-8'?><a><p>";
        text += std::string(at - text.size(), 'x');
        return text + "</p><c xml:space='preserve'> </c> <d> </d></a>";
    };
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"declaration kept", "<?xml version='1.0' encoding='ISO-8859-2'?>\n<a>\xE8</a>"},
        {"space name across the first seam", padded(3988)},
        {"space name after the first seam", padded(3993)},
        {"space name across the second seam", padded(7990)},
        {"space name across a read-ahead piece of 64 KB", padded(65530)},
        {"UTF-16", Utf16Bytes("<a> <c xml:space='preserve'> </c></a>")},
        {"error on line 3", "<a>\n<b>\n</c></a>"},
        {"no document element", "<?xml version='1.0'?>"},
    };
    std::string path = ::testing::TempDir() + "/file-as-bytes.xml";
    for (const Case& c : cases) {
        // Binary mode keeps the line breaks as given. The temporary stream is destroyed at the end
        // of the statement, so the file is written out and closed before ParseFile opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        ParseOptions options;
        // Both parses get the same options, url included, so a difference in the results can come
        // only from the way the input is read.
        options.url = path;
        ParseError fromBytes, fromFile;
        xmlDocPtr a = ParseBytes(c.bytes, options, &fromBytes);
        xmlDocPtr b = ParseFile(path, options, &fromFile);
        // Either both fail or both succeed. The error fields below are compared in both cases, and
        // the trees just when there are some.
        ASSERT_EQ(a == nullptr, b == nullptr) << c.name;
        EXPECT_EQ(fromFile.errorCode, fromBytes.errorCode) << c.name;
        EXPECT_EQ(fromFile.reason, fromBytes.reason) << c.name;
        EXPECT_EQ(fromFile.line, fromBytes.line) << c.name;
        EXPECT_EQ(fromFile.srcText, fromBytes.srcText) << c.name;
        EXPECT_EQ(fromFile.filepos, fromBytes.filepos) << c.name;
        if (a) {
            EXPECT_EQ(SerializeNode(reinterpret_cast<xmlNodePtr>(b)),
                      SerializeNode(reinterpret_cast<xmlNodePtr>(a)))
                << c.name;
            // Guards against two results that are equal but both wrong: an input that starts with
            // a declaration must still show one, and the others must show the root element.
            EXPECT_NE(SerializeNode(reinterpret_cast<xmlNodePtr>(b))
                          .find(c.bytes.compare(0, 5, "<?xml") == 0 ? "<?xml" : "<a"),
                      std::string::npos);
        }
        // xmlFreeDoc accepts null, so the failing cases need no branch.
        xmlFreeDoc(a);
        xmlFreeDoc(b);
    }
}

// A broken sequence becomes one U+FFFD and the reading goes on at the next byte that is not part
// of it: after C3 the "(" is kept, and E2 82 at the end gives one mark, not two.
TEST(XmlCore, Utf8ToUtf16) {
    // Some literals are split because a hex escape takes every hex digit that follows: \xFF
    // directly before "cd" would be read as one longer escape.
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"ASCII runs", "0123456789abcdefg", u"0123456789abcdefg"},
        {"multi-byte inside a run",
         "0123\xC3\xA9"
         "56789\xE2\x82\xAC"
         "abcdefgh\xF0\x9D\x84\x9E",
         u"0123\u00e956789\u20acabcdefgh\U0001D11E"},
        {"bad lead byte",
         "ab\xFF"
         "cd",
         u"ab\uFFFDcd"},
        {"bad continuation", "ab\xC3(cd", u"ab\uFFFD(cd"},
        {"truncated at the end", "abcdefghij\xE2\x82", u"abcdefghij\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.name;
        // The length counts UTF-16 units, so U+1D11E counts as two, and it must agree with what
        // ToUtf16 produces.
        EXPECT_EQ(Utf16Length(c.utf8), c.utf16.size()) << c.name;
    }
}

TEST(XmlCore, SelectionNamespaces) {
    std::vector<std::pair<std::string, std::string>> prefixes;
    // The declaration with an empty prefix is passed over without failing the whole list, and
    // either kind of quote is accepted. That leaves fo and a.
    ASSERT_TRUE(ParseSelectionNamespaces("xmlns:fo='f' xmlns:='x'  xmlns:a=\"b\"", &prefixes));
    ASSERT_EQ(prefixes.size(), 2u);
    EXPECT_EQ(prefixes[0], (std::pair<std::string, std::string>("fo", "f")));
    EXPECT_EQ(prefixes[1], (std::pair<std::string, std::string>("a", "b")));
    // A value without quotes is an error, as is text that is no declaration at all.
    EXPECT_FALSE(ParseSelectionNamespaces("xmlns:a=b", &prefixes));
    EXPECT_FALSE(ParseSelectionNamespaces("junk", &prefixes));
}

// Selection goes by namespace and not by the document's prefixes: q is bound to F in the settings,
// while the document writes f.
TEST(XmlCore, SelectInDocumentOrder) {
    DocCore* core = Load("<f:r xmlns:f='F'><f:b n='1'/><x/><f:b n='2'/></f:r>");
    core->settings.prefixes = {{"q", "F"}};
    std::vector<Selected> out;
    std::string error;
    xmlNodePtr root = xmlDocGetRootElement(core->doc);
    // The context is the second f:b. The first part finds its earlier sibling, the second finds
    // nothing after it, and the dot is the node itself, so two nodes come back in document order.
    ASSERT_TRUE(
        SelectNodes(core, root->last, "preceding-sibling::q:b|following::q:b|.", &out, &error))
        << error;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].node, root->children);
    EXPECT_EQ(out[1].node, root->last);
    // A valid expression whose result is a number is refused as well, because a selection must
    // give nodes.
    EXPECT_FALSE(SelectNodes(core, root, "count(*)", &out, &error));
    EXPECT_FALSE(SelectNodes(core, root, "q:", &out, &error));
    // The f declaration is in scope on each element, yet it is reported once, with the element
    // that declares it as owner.
    ASSERT_TRUE(SelectNodes(core, root, "//namespace::*", &out, &error));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].nsOwner, root);
    core->Release();
}

} // namespace

#include "platform/msxml/xsltcore.h"

namespace {

class Doubler : public ExtensionObject {
public:
    // Knows a single method with a single argument and joins the argument's text to itself, so
    // 'ab' gives abab. Anything else fails with a message.
    bool Call(const std::string& method, const std::vector<XValue>& args, XValue* result,
              std::string* error) override {
        if (method != "twice" || args.size() != 1) {
            *error = "no such method " + method;
            return false;
        }
        result->kind = XValue::String;
        result->text = args[0].text + args[0].text;
        return true;
    }
};

// Passes a parameter of each kind, an extension object and a start mode through one transform. The
// bars in the output separate the results, so a wrong field shows by its position.
TEST(XsltCore, ParametersModeObjectsAndNodeSet) {
    DocCore* input = Load("<d><i>a</i><i>b</i></d>");
    // The raw string needs the delimiter X, because the select attribute ends in a parenthesis and
    // a quote, which would close a plain one.
    DocCore* sheet = Load(R"X(<xsl:stylesheet version='1.0'
        xmlns:xsl='http://www.w3.org/1999/XSL/Transform' xmlns:o='urn:obj'
        xmlns:msxsl='urn:schemas-microsoft-com:xslt' xmlns:q='urn:q'>
      <xsl:output method='text'/>
      <xsl:param name='s'/><xsl:param name='n'/><xsl:param name='nodes'/><xsl:param name='q:k'/>
      <xsl:template match='/'>plain</xsl:template>
      <xsl:template match='/' mode='m'>
        <xsl:variable name='t'><x>1</x><x>2</x></xsl:variable>
        <xsl:value-of select="concat($s, '|', $n + 1, '|', count($nodes), '|', $nodes[2], '|',
            o:twice('ab'), '|', count(msxsl:node-set($t)/x), '|', $q:k)"/>
      </xsl:template>
    </xsl:stylesheet>)X");
    std::string error;
    auto compiled = CompiledStylesheet::Compile(reinterpret_cast<xmlNodePtr>(sheet->doc), &error);
    ASSERT_TRUE(compiled) << error;
    Doubler doubler;
    XsltRequest request;
    // Gives a stylesheet that starts in mode m. The one it is made from must not change, which the
    // second run at the end checks.
    request.stylesheet = compiled->WithStartMode("m", "", &error);
    ASSERT_TRUE(request.stylesheet) << error;
    request.input = reinterpret_cast<xmlNodePtr>(input->doc);
    XValue s, n, nodes, k;
    s.kind = XValue::String;
    // Holds both kinds of quote, so the value could not be passed as an XPath string literal; it
    // has to arrive unchanged.
    s.text = "it's \"q\"";
    n.kind = XValue::Number;
    n.number = 41.5;
    nodes.kind = XValue::Nodes;
    k.kind = XValue::String;
    k.text = "K";
    xmlNodePtr root = xmlDocGetRootElement(input->doc);
    // These nodes belong to the input document, which must live until the transform is done. They
    // are the elements a and b, hence the count 2 and the second value b.
    nodes.nodes = {root->children, root->last};
    // The last parameter is matched to q:k by its namespace urn:q, not by the prefix.
    request.parameters = {{"s", "", s}, {"n", "", n}, {"nodes", "", nodes}, {"k", "urn:q", k}};
    request.objects = {{"urn:obj", &doubler}};
    XsltResult result = RunTransform(request, false);
    EXPECT_EQ(result.error, "");
    // In order: the quoted text, 41.5 + 1, the node count, the second node, the doubled 'ab', the
    // two x elements of the node-set, and K.
    EXPECT_EQ(result.text, "it's \"q\"|42.5|2|b|abab|2|K");

    request.stylesheet = compiled;
    EXPECT_EQ(RunTransform(request, false).text, "plain");
    input->Release();
    sheet->Release();
}

// The first two sheets, one with a script and one with an xsl:value-of that lacks its select, must
// fail to compile. The third compiles, and its attempt to write a file must fail when it runs.
TEST(XsltCore, RefusedStylesheetsAndFailures) {
    const char* scriptSheet = R"(<xsl:stylesheet version='1.0'
        xmlns:xsl='http://www.w3.org/1999/XSL/Transform' xmlns:msxsl='urn:schemas-microsoft-com:xslt'>
        <msxsl:script language='JScript'>function f(){}</msxsl:script></xsl:stylesheet>)";
    const char* badSheet = "<xsl:stylesheet version='1.0' "
                           "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:template "
                           "match='/'><xsl:value-of/></xsl:template></xsl:stylesheet>";
    for (const char* text : {scriptSheet, badSheet}) {
        DocCore* sheet = Load(text);
        std::string error;
        EXPECT_FALSE(CompiledStylesheet::Compile(reinterpret_cast<xmlNodePtr>(sheet->doc), &error));
        EXPECT_FALSE(error.empty());
        sheet->Release();
    }
    std::string path = ::testing::TempDir() + "/xslt-written.txt";
    std::string writer =
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
        "xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'><xsl:template "
        "match='/'><exsl:document href='" +
        path + "' method='text'>x</exsl:document></xsl:template></xsl:stylesheet>";
    DocCore* sheet = Load(writer);
    DocCore* input = Load("<a/>");
    std::string error;
    XsltRequest request;
    request.stylesheet =
        CompiledStylesheet::Compile(reinterpret_cast<xmlNodePtr>(sheet->doc), &error);
    ASSERT_TRUE(request.stylesheet) << error;
    request.input = reinterpret_cast<xmlNodePtr>(input->doc);
    XsltResult result = RunTransform(request, false);
    EXPECT_FALSE(result.error.empty());
    // The error alone is not enough: the file must not exist either. A file of this name left in
    // the test directory from before would fail this check.
    EXPECT_FALSE(std::ifstream(path).good());
    sheet->Release();
    input->Release();
}

} // namespace
