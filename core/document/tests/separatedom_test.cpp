/*
 * Exercises the helpers that parse, copy and rewrite standalone XML documents. A test builds its
 * input in memory or in a temporary file, calls a helper, and compares the outcome as serialized
 * text or through XPath selections. The parsing helper ending in Checked answers bad text with an
 * empty document instead of null, so a later test can use emptiness to tell whether rewritten text
 * is still well-formed. The two prefix tests mirror each other: one takes elements out of a
 * namespace, the other moves them into it.
 */
#include "core/document/nodeaddress.h"
#include "core/document/tests/xmlfixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Serializes the root element alone, so a document compares equal to the node it was copied from;
// without a root the result is an empty string.
std::string DocXml(IXMLDOMDocument2* dom) {
    IXMLDOMElementPtr root;
    dom->get_documentElement(&root);
    return root ? XmlOf(root) : std::string();
}

// Stricter than a missing root element: a lone top-level comment or processing instruction already
// makes the document non-empty.
bool IsEmptyDocument(IXMLDOMDocument2* dom) {
    IXMLDOMNodePtr first;
    dom->get_firstChild(&first);
    return !first;
}

// The marker text in this file must not turn up in a parsed document. The process id in the name
// keeps test processes running side by side from sharing the file.
std::filesystem::path SecretFile() {
    auto path = std::filesystem::temp_directory_path() /
                ("separatedom-secret-" + std::to_string(::getpid()) + ".txt");
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before a parser is pointed at the path.
    std::ofstream(path) << "SECRET-CONTENT";
    return path;
}

} // namespace

TEST(SeparateDom, BadTextsGiveAnEmptyDocumentAndReadNoFile) {
    std::string secret = SecretFile().string();
    // The nested entities grow sixteenfold per level: x0 holds 16 characters, x1 256, and x7 would
    // reach 16^8 = 4,294,967,296. The parser therefore has to give up rather than expand them. The
    // last two cases point at the marker file, once through a general entity and once through a
    // parameter entity in the DTD.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"malformed", "<a><b></a>"},
        {"empty", ""},
        {"not XML", "just words"},
        {"entity expansion",
         "<!DOCTYPE a [<!ENTITY x0 'xxxxxxxxxxxxxxxx'>"
         "<!ENTITY x1 '&x0;&x0;&x0;&x0;&x0;&x0;&x0;&x0;&x0;&x0;&x0;&x0;&x0;&x0;&x0;&x0;'>"
         "<!ENTITY x2 '&x1;&x1;&x1;&x1;&x1;&x1;&x1;&x1;&x1;&x1;&x1;&x1;&x1;&x1;&x1;&x1;'>"
         "<!ENTITY x3 '&x2;&x2;&x2;&x2;&x2;&x2;&x2;&x2;&x2;&x2;&x2;&x2;&x2;&x2;&x2;&x2;'>"
         "<!ENTITY x4 '&x3;&x3;&x3;&x3;&x3;&x3;&x3;&x3;&x3;&x3;&x3;&x3;&x3;&x3;&x3;&x3;'>"
         "<!ENTITY x5 '&x4;&x4;&x4;&x4;&x4;&x4;&x4;&x4;&x4;&x4;&x4;&x4;&x4;&x4;&x4;&x4;'>"
         "<!ENTITY x6 '&x5;&x5;&x5;&x5;&x5;&x5;&x5;&x5;&x5;&x5;&x5;&x5;&x5;&x5;&x5;&x5;'>"
         "<!ENTITY x7 '&x6;&x6;&x6;&x6;&x6;&x6;&x6;&x6;&x6;&x6;&x6;&x6;&x6;&x6;&x6;&x6;'>"
         "]><a>&x7;</a>"},
        {"external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM 'file://" + secret + "'>]><a>&x;</a>"},
        {"external parameter entity",
         "<!DOCTYPE a [<!ENTITY % p SYSTEM 'file://" + secret + "'> %p;]><a/>"},
    };
    for (const Case& c : cases) {
        std::u16string text = Wide(c.text);
        IXMLDOMDocument2Ptr fromText = NewDomFromTextChecked(text.c_str());
        ASSERT_TRUE(fromText) << c.name;
        std::string xml = XmlOf(fromText);
        // The excerpt is cut to 200 characters to keep a failure message readable even if an
        // expansion went through.
        EXPECT_EQ(xml.find("SECRET"), std::string::npos) << c.name << ": " << xml.substr(0, 200);
        EXPECT_TRUE(IsEmptyDocument(fromText)) << c.name << ": " << xml.substr(0, 200);

        // The empty text and "just words" do not start with '<', so here they are taken as paths.
        // Only a non-null result without the marker is required, not an empty document.
        _variant_t source(text.c_str());
        IXMLDOMDocument2Ptr fromSource = NewDomFromSource(source);
        ASSERT_TRUE(fromSource) << c.name;
        EXPECT_EQ(XmlOf(fromSource).find("SECRET"), std::string::npos) << c.name;
    }
    std::filesystem::remove(secret);

    // The two copy helpers differ on a null node: the plain one answers null, the Checked one a
    // document without children.
    EXPECT_FALSE(NewDomFromNode(nullptr));
    IXMLDOMDocument2Ptr empty = NewDomFromNodeChecked(nullptr);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(IsEmptyDocument(empty));
}

TEST(SeparateDom, CopiesOfNodesAndTexts) {
    IXMLDOMDocument2Ptr dom = LoadDoc("<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:block fm:x='1'>"
                                      "a <fo:inline>b</fo:inline></fo:block></fo:root>",
                                      StandardSelectionNamespaces());
    IXMLDOMNodePtr block = Select(dom, u"//fo:block");
    IXMLDOMNodePtr copy = NewDomFromNode(block);
    ASSERT_TRUE(copy);
    EXPECT_EQ(XmlOf(copy), XmlOf(block));
    // Equal XML alone would also hold if the helper returned the node it was given.
    EXPECT_FALSE(SameNode(copy, block));
    IXMLDOMNodePtr parent = ParentNode(copy);
    EXPECT_EQ(NodeType(parent), NODE_DOCUMENT) << "a document of its own";

    IXMLDOMDocument2Ptr checked = NewDomFromNodeChecked(block);
    // This helper returns the document rather than the copied element, hence the comparison
    // through its root.
    EXPECT_EQ(DocXml(checked), XmlOf(block));
    // Starts as false so that the check fails if the getter leaves it unset.
    VARIANT_BOOL preserve = VARIANT_FALSE;
    checked->get_preserveWhiteSpace(&preserve);
    EXPECT_EQ(preserve, VARIANT_TRUE);

    IXMLDOMDocument2Ptr fromSource = NewDomFromSource(
        _variant_t(Expand("<fo:root xmlns:fo='{fo}'><fo:block>x</fo:block></fo:root>").c_str()));
    EXPECT_TRUE(Select(fromSource, u"/fo:root/fo:block")) << "selects with the standard prefixes";
    _variant_t namespaces;
    fromSource->getProperty(_bstr_t(u"SelectionNamespaces"), &namespaces);
    EXPECT_EQ(Narrow(BstrText(namespaces.bstrVal)), Narrow(StandardSelectionNamespaces()));

    // Anything but a text starting with '<' is loaded as a path.
    auto path = std::filesystem::temp_directory_path() /
                ("separatedom-" + std::to_string(::getpid()) + ".xml");
    std::ofstream(path) << "<fm:x xmlns:fm='" << Narrow(kFormNamespace) << "'/>";
    IXMLDOMDocument2Ptr fromFile = NewDomFromSource(_variant_t(Wide(path.string()).c_str()));
    EXPECT_TRUE(Select(fromFile, u"/fm:x"));
    std::filesystem::remove(path);
}

TEST(SeparateDom, StoredFragmentHoldsTheNodesUnderTheRoot) {
    // The r element is only a wrapper that makes several sibling nodes parseable as one document;
    // the fragment holds its children, including the space before "c".
    IXMLDOMDocumentFragmentPtr fragment = FragmentFromStoredText(u"<r>a<b/> c<!--d--></r>");
    ASSERT_TRUE(fragment);
    EXPECT_EQ(XmlOf(fragment), "a<b/> c<!--d-->");
    // Unparsable text still yields a fragment, just one with no nodes.
    IXMLDOMDocumentFragmentPtr broken = FragmentFromStoredText(u"<r>");
    ASSERT_TRUE(broken);
    EXPECT_EQ(XmlOf(broken), "");
}

TEST(SeparateDom, StripNodePrefixKeepsCommentsCdataAndAttributes) {
    // The input mixes what must change with what must not: elements in p lose their prefix, while
    // q:other, the attribute p:b and the "<p:" lookalikes inside the comment, CDATA section and
    // processing instruction stay. A plain text replacement would damage the latter.
    IXMLDOMDocument2Ptr dom = LoadDoc(
        "<fo:root xmlns:fo='{fo}'><p:data xmlns:p='urn:data' xmlns:q='urn:q' q:kind='k'>"
        "<!--a <p:comment> stays--><p:item a='1' p:b='2'><![CDATA[<p:x> & </p:x>]]></p:item>"
        "<?pi <p:y?><q:other><p:in/></q:other></p:data></fo:root>",
        u"xmlns:p='urn:data'");
    IXMLDOMNodePtr data = Select(dom, u"//p:data");
    ASSERT_TRUE(data);
    std::string before = XmlOf(dom);
    IXMLDOMDocument2Ptr stripped = StripNodePrefix(data);
    ASSERT_TRUE(stripped);
    std::string xml = DocXml(stripped);
    EXPECT_EQ(XmlOf(dom), before) << "the input is untouched";

    // Well-formed: it loads again, and holds what it held.
    IXMLDOMDocument2Ptr again = NewDomFromTextChecked(Wide(xml).c_str());
    EXPECT_FALSE(IsEmptyDocument(again)) << xml;
    again->setProperty(_bstr_t(u"SelectionNamespaces"),
                       _variant_t(u"xmlns:q='urn:q' xmlns:p='urn:data'"));
    // In XPath 1.0 an unprefixed name matches only elements in no namespace, so these selections
    // show that the elements left urn:data and did not merely drop the prefix.
    EXPECT_TRUE(Select(again, u"/data[@q:kind='k']")) << xml;
    // The attribute p:b is still found in urn:data, so its namespace declaration has to survive
    // although no element uses the prefix any more.
    EXPECT_TRUE(Select(again, u"/data/item[@a='1' and @p:b='2']")) << xml;
    EXPECT_TRUE(Select(again, u"/data/q:other/in")) << xml;
    EXPECT_EQ(Narrow(NodeXml(Select(again, u"/data/comment()"))), "<!--a <p:comment> stays-->");
    IXMLDOMNodePtr cdata = Select(again, u"/data/item/node()");
    ASSERT_TRUE(cdata);
    // Checked by type, since the same characters stored as an escaped text node would read alike.
    EXPECT_EQ(NodeType(cdata), NODE_CDATA_SECTION);
    EXPECT_EQ(XmlOf(cdata), "<![CDATA[<p:x> & </p:x>]]>");
    EXPECT_EQ(XmlOf(Select(again, u"/data/processing-instruction()")), "<?pi <p:y?>");

    IXMLDOMDocument2Ptr unparsable = StripNodePrefix(nullptr);
    ASSERT_TRUE(unparsable);
    EXPECT_TRUE(IsEmptyDocument(unparsable));
}

TEST(SeparateDom, AddPrefixToDocumentMovesElementsIntoTheNamespace) {
    IXMLDOMDocument2Ptr dom =
        LoadDoc("<?xml-stylesheet href='a.css'?><data xmlns:q='urn:q' q:kind='k'><!--<x>-->"
                "<item a='1'><![CDATA[<item>]]></item><?pi <z?><q:other><in/></q:other></data>");
    IXMLDOMDocument2Ptr result = AddPrefixToDocument(dom, u"p", u"urn:data");
    // The same pointer comes back: the document is changed in place, unlike StripNodePrefix, which
    // leaves its input alone.
    EXPECT_EQ(result.GetInterfacePtr(), dom.GetInterfacePtr());
    std::string xml = DocXml(dom);
    // Selections below need p mapped to the new namespace; the document was loaded without that
    // mapping.
    dom->setProperty(_bstr_t(u"SelectionNamespaces"),
                     _variant_t(u"xmlns:q='urn:q' xmlns:p='urn:data'"));
    EXPECT_TRUE(Select(dom, u"/p:data[@q:kind='k']")) << xml;
    // The attribute stays in no namespace; only elements move.
    EXPECT_TRUE(Select(dom, u"/p:data/p:item[@a='1']")) << xml;
    // The inner element moves even though its parent q:other, already in a namespace, does not.
    EXPECT_TRUE(Select(dom, u"/p:data/q:other/p:in")) << xml;
    EXPECT_EQ(XmlOf(Select(dom, u"/p:data/comment()")), "<!--<x>-->");
    EXPECT_EQ(XmlOf(Select(dom, u"/p:data/p:item/node()")), "<![CDATA[<item>]]>");
    EXPECT_EQ(XmlOf(Select(dom, u"/p:data/processing-instruction()")), "<?pi <z?>");
    EXPECT_TRUE(Select(dom, u"/processing-instruction('xml-stylesheet')")) << XmlOf(dom);
    // The selections match by namespace URI and would accept any prefix, so the declaration of p
    // itself is looked up in the text.
    EXPECT_NE(xml.find("xmlns:p=\"urn:data\""), std::string::npos) << xml;

    // An empty document stays as it was.
    IXMLDOMDocument2Ptr empty = NewSeparateDom();
    EXPECT_EQ(AddPrefixToDocument(empty, u"p", u"urn:data").GetInterfacePtr(),
              empty.GetInterfacePtr());
    EXPECT_TRUE(IsEmptyDocument(empty));
}
