// The cheap whole-document reads and removals answer what the object model answers.
#include "platform/msxml/tests/test_util.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using namespace msxml_test;
using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// Goes through _bstr_t, whose char conversion uses the ANSI code page, so characters outside that
// page may not survive and the result is for messages and plain comparisons. The temporary _bstr_t
// lives until the returned string has been built from it. Because of c_str(), text after an
// embedded null would be cut off.
std::string Narrow(std::u16string_view text) {
    return static_cast<const char*>(_bstr_t(std::u16string(text).c_str()));
}

// The whitespace setting has to come before loadXML, since the parser decides while loading
// whether blank text becomes nodes. A function that returns a value can't use ASSERT macros, so a
// failed load marks the test as failed and still returns the document.
Doc Loaded(const char16_t* xml, bool preserve = false) {
    Doc doc = NewDoc();
    doc->put_preserveWhiteSpace(preserve ? VARIANT_TRUE : VARIANT_FALSE);
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(doc->loadXML(_bstr_t(xml), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    return doc;
}

// The HRESULT is dropped, so no match and a failed query both come back as a null pointer. Callers
// assert on the pointer where a node has to exist, and rely on null where it must not.
Ptr<IXMLDOMNode> Select(const Doc& doc, const char16_t* path) {
    Ptr<IXMLDOMNode> node;
    doc->selectSingleNode(_bstr_t(path), &node);
    return node;
}

// The attributes as the attribute map gives them.
Pairs ThroughTheMap(IXMLDOMNode* node) {
    Pairs pairs;
    Ptr<IXMLDOMNamedNodeMap> map;
    node->get_attributes(&map);
    LONG count = 0;
    map->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
        Ptr<IXMLDOMNode> attribute;
        map->get_item(i, &attribute);
        BSTR name = nullptr, value = nullptr;
        attribute->get_nodeName(&name);
        attribute->get_text(&value);
        // Passing false makes each _bstr_t take over the BSTR without copying it. Both are freed
        // at the end of this statement, after emplace_back has copied their text into the pair.
        pairs.emplace_back(_bstr_t(name, false).operator const WCHAR*(),
                           _bstr_t(value, false).operator const WCHAR*());
    }
    return pairs;
}

TEST(FastRead, AttributesAreVisitedAsTheAttributeMapShowsThem) {
    for (bool preserve : {false, true}) {
        // The attributes cover what a raw reader could get wrong: spaces at the ends, character
        // and entity references, an empty value and namespace declarations. The line feed is
        // written as &#10; because a literal one would be normalized to a space by the parser.
        Doc doc = Loaded(u"<r xmlns='urn:d' xmlns:p='urn:p'><e p:a=' x  y ' b='&#xE9;&lt;\u4e2d'"
                         u" xmlns:q='urn:q' q:c='' d='1&#10;2'/></r>",
                         preserve);
        // Wildcard steps are used because both elements are in the default namespace urn:d, where
        // an unprefixed name such as /r would match nothing.
        for (const char16_t* path : {u"/*", u"/*/*"}) {
            Ptr<IXMLDOMNode> node = Select(doc, path);
            ASSERT_TRUE(node);
            Pairs visited;
            EXPECT_TRUE(VisitXmlAttributes(node, [&](std::u16string_view n, std::u16string_view v) {
                // The views don't own their text, so the callback copies both into strings that
                // can be compared after the visit.
                visited.emplace_back(n, v);
                return true;
            }));
            EXPECT_EQ(visited, ThroughTheMap(node)) << preserve;
            // Two empty lists would compare equal, so this makes sure the comparison above had
            // something to compare.
            EXPECT_FALSE(visited.empty());
        }
    }
    // Stopping early, and nodes that are no elements.
    Doc doc = Loaded(u"<r a='1' b='2'>text<!--c--></r>");
    int calls = 0;
    // The first call raises calls to 1, and 1 < 1 is false, so the visit ends before the second
    // attribute. A visit that the callback stops still counts as a success and returns true.
    EXPECT_TRUE(VisitXmlAttributes(Select(doc, u"/r"), [&](auto, auto) { return ++calls < 1; }));
    EXPECT_EQ(calls, 1);
    // These nodes must be refused without calling the visitor. The visitor counts its calls, so
    // the final check that calls is still 1 covers every refusal here.
    for (const char16_t* path : {u"/r/text()", u"/r/comment()", u"/r/@a"})
        EXPECT_FALSE(VisitXmlAttributes(Select(doc, path), [&](auto, auto) { return ++calls; }));
    EXPECT_FALSE(VisitXmlAttributes(doc, [&](auto, auto) { return ++calls; }));
    EXPECT_FALSE(VisitXmlAttributes(nullptr, [&](auto, auto) { return ++calls; }));
    EXPECT_EQ(calls, 1);
}

TEST(FastRead, OneAttributeIsReadAsGetAttributeAnswersIt) {
    Doc doc = Loaded(u"<r xmlns='urn:d' xmlns:p='urn:p'><e p:a=' x ' b='&#xE9;' c=''/></r>");
    Ptr<IXMLDOMNode> e = Select(doc, u"/*/*");
    Ptr<IXMLDOMElement> element(e);
    // The names mix attributes that exist, a right local name with a missing or wrong prefix,
    // declared and undeclared namespace prefixes, an empty name and a prefix with nothing after
    // it. No answer is written down for them; getAttribute supplies each one in the loop.
    for (const char16_t* name :
         {u"p:a", u"b", u"c", u"a", u"p:b", u"xmlns", u"xmlns:p", u"xmlns:q", u"", u"p:"}) {
        _variant_t expected;
        element->getAttribute(_bstr_t(name), &expected);
        // The marker text shows whether the reader wrote to its out parameter. A name that isn't
        // found must leave it as it was.
        std::u16string value = u"untouched";
        int found = ReadXmlAttribute(e, name, &value);
        // getAttribute gives a VT_BSTR for an attribute that exists, even with an empty value as
        // for c, and another variant type otherwise. That is how found and empty (1) is told from
        // absent (0).
        if (expected.vt == VT_BSTR) {
            EXPECT_EQ(found, 1) << Narrow(name);
            // A null BSTR is a valid empty string, so it is replaced before the comparison, which
            // could not take a null pointer.
            EXPECT_EQ(value, expected.bstrVal ? expected.bstrVal : u"") << Narrow(name);
        } else {
            EXPECT_EQ(found, 0) << Narrow(name);
            EXPECT_EQ(value, u"untouched");
        }
    }
    Ptr<IXMLDOMNode> r = Select(doc, u"/*");
    std::u16string value;
    EXPECT_EQ(ReadXmlAttribute(r, u"xmlns:p", &value), 1);
    EXPECT_EQ(value, u"urn:p");
    // The value -1 stands for a node that can't carry attributes at all: a document, an attribute
    // or null. It is kept apart from 0, an element without that attribute.
    EXPECT_EQ(ReadXmlAttribute(doc, u"b", &value), -1);
    EXPECT_EQ(ReadXmlAttribute(Select(doc, u"//@b"), u"b", &value), -1);
    EXPECT_EQ(ReadXmlAttribute(nullptr, u"b", &value), -1);
}

TEST(FastRead, NamesAreReadAsTheNameCallsAnswerThem) {
    Doc doc = Loaded(u"<r xmlns='urn:d' xmlns:p='urn:p' p:a='1'><p:e/>t<!--c--><?pi x?>"
                     u"<![CDATA[d]]></r>");
    std::vector<Ptr<IXMLDOMNode>> nodes;
    for (const char16_t* path :
         {u"/*", u"/*/*[1]", u"/*/text()", u"//comment()", u"//processing-instruction()", u"/*/@*"})
        nodes.push_back(Select(doc, path));
    Ptr<IXMLDOMNamedNodeMap> map;
    nodes[0]->get_attributes(&map);
    Ptr<IXMLDOMNode> declaration, defaultDeclaration;
    // Namespace declarations are not attributes in the XPath data model, so the @* path above
    // can't be relied on to reach them. The attribute map does hold them under their qualified
    // names.
    map->getNamedItem(_bstr_t(u"xmlns:p"), &declaration);
    map->getNamedItem(_bstr_t(u"xmlns"), &defaultDeclaration);
    Ptr<IXMLDOMNode> cdata;
    // The CDATA section is taken as the last child of the root, because text() in XPath matches
    // CDATA as well and Select would return the earlier "t".
    nodes[0]->get_lastChild(&cdata);
    for (auto& extra : {declaration, defaultDeclaration, cdata, Ptr<IXMLDOMNode>(doc)})
        nodes.push_back(extra);
    using Getter = HRESULT (IXMLDOMNode::*)(BSTR*);
    // Each part is paired with the COM getter that defines its right answer, so the loop below
    // checks all nodes against all parts without a list of expected names.
    const std::pair<XmlNamePart, Getter> parts[] = {
        {XmlNamePart::Name, &IXMLDOMNode::get_nodeName},
        {XmlNamePart::NamespaceUri, &IXMLDOMNode::get_namespaceURI},
        {XmlNamePart::Prefix, &IXMLDOMNode::get_prefix},
        {XmlNamePart::BaseName, &IXMLDOMNode::get_baseName}};
    for (size_t i = 0; i < nodes.size(); ++i) {
        ASSERT_TRUE(nodes[i]) << i;
        for (const auto& [part, getter] : parts) {
            BSTR expected = nullptr;
            ((*nodes[i]).*getter)(&expected);
            std::u16string name;
            // The read has to succeed even where the node lacks the part, such as the prefix of a
            // comment. Only the null node at the end of the test gives false.
            EXPECT_TRUE(ReadXmlName(nodes[i], part, &name));
            EXPECT_EQ(Narrow(name), S(expected)) << i << " part " << int(part);
        }
    }
    std::u16string name = u"untouched";
    EXPECT_FALSE(ReadXmlName(nullptr, XmlNamePart::Name, &name));
    EXPECT_EQ(name, u"untouched");
}

TEST(FastRead, AttributesAreRemovedFromTheWholeSubtreeKeepingLiveNodes) {
    // The name di occurs as an attribute of r, b and e, with a prefix on b, as instruction text
    // and as an element name. Only the unprefixed attributes may go when di is asked for.
    Doc doc = Loaded(u"<r di='1' keep='k' xmlns:p='urn:p'><a><b di='2' p:di='3' sel='4'/>t</a>"
                     u"<?pi di='5'?><c><d><e di='6'/></d></c><p:di/></r>");
    Ptr<IXMLDOMNode> held = Select(doc, u"//b/@di"); // a live attribute object
    ASSERT_TRUE(held);
    // Of the three di attributes, only the one on e lies below c, hence 1. The one on r is checked
    // two lines down to show that the removal stayed inside the subtree.
    EXPECT_EQ(RemoveXmlAttributes(Select(doc, u"//c"), {u"di"}), 1);
    EXPECT_FALSE(Select(doc, u"//e/@di"));
    EXPECT_TRUE(Select(doc, u"/r/@di")); // outside the subtree

    // The count is of attributes removed, not names matched: di on r, di and sel on b make 3. The
    // one on e went in the call before, and "none" adds nothing.
    EXPECT_EQ(RemoveXmlAttributes(doc, {u"di", u"sel", u"none"}), 3);
    BSTR xml = nullptr;
    doc->get_xml(&xml);
    // The prefixed attribute, the instruction and the p:di element all remain. The serializer
    // writes the namespace declaration ahead of keep and ends the document with a line break, so
    // both are part of the expected text.
    EXPECT_EQ(S(xml), "<r xmlns:p=\"urn:p\" keep=\"k\"><a><b p:di=\"3\"/>t</a><?pi di='5'?>"
                      "<c><d><e/></d></c><p:di/></r>\r\n");
    // The removed attribute's object lives on, detached.
    BSTR value = nullptr;
    held->get_text(&value);
    EXPECT_EQ(S(value), "2");
    Ptr<IXMLDOMNode> parent;
    held->get_parentNode(&parent);
    EXPECT_FALSE(parent);

    // Names are matched as written, prefix included, so p:di has to be asked for by its full name.
    // It was the last attribute on b, which the next line confirms.
    EXPECT_EQ(RemoveXmlAttributes(doc, {u"p:di"}), 1);
    EXPECT_FALSE(Select(doc, u"//b/@*"));
    EXPECT_EQ(RemoveXmlAttributes(doc, {u"di"}), 0);
    EXPECT_EQ(RemoveXmlAttributes(nullptr, {u"di"}), -1);
    EXPECT_EQ(RemoveXmlAttributes(held, {u"di"}), 0); // an attribute holds no elements
}

TEST(FastRead, AttributesAreFoundAnywhereInTheSubtree) {
    Doc doc = Loaded(u"<r keep='k' xmlns:p='urn:p'><a><b p:di='3'/>t</a><?pi sel='5'?>"
                     u"<c><d><e sel='6'/></d></c></r>");
    // Each row is one query: the context node to search from, the names to look for, and 1 or 0
    // for whether any of them occurs on the context or below it.
    const struct {
        const char* name;
        const char16_t* context;
        std::initializer_list<std::u16string_view> names;
        int found;
    } cases[] = {
        {"deep below", u"/r", {u"di", u"sel"}, 1},
        {"by its prefix", u"/r", {u"p:di"}, 1},
        {"not without its prefix", u"//a", {u"di"}, 0},
        {"not in an instruction", u"//a", {u"sel"}, 0},
        {"on the context itself", u"//e", {u"sel"}, 1},
        {"none of them", u"/r", {u"di", u"smaz"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasXmlAttributes(Select(doc, c.context), c.names), c.found);
    }
    EXPECT_EQ(HasXmlAttributes(doc, {u"keep"}), 1);
    EXPECT_EQ(HasXmlAttributes(nullptr, {u"di"}), -1);
}

// The position of each child among its siblings is what XPath counts for the step's test.
TEST(FastRead, SiblingPositionsAreWhatTheStepsPredicateCounts) {
    // The prefixes a and b are bound to the same URI, so a:x, b:x and the x with its own
    // xmlns='urn:a' share one name, while c:x and the plain x don't. The last a:x is therefore at
    // position 4 among its same-named siblings.
    Doc doc = Loaded(u"<r xmlns:a='urn:a' xmlns:b='urn:a' xmlns:c='urn:c'>t1<a:x/><!--c1--><b:x/>"
                     u"<c:x/><x/><?p 1?><a:y/><![CDATA[d]]>t2<x xmlns='urn:a'/><!--c2--><a:x/>"
                     u"<?q 2?><x/>t3</r>",
                     true);
    struct Kind {
        XmlSiblingTest test;
        const char16_t* xpath; // the same test as an XPath node test (name tests built below)
    };
    Ptr<IXMLDOMNodeList> children;
    ASSERT_EQ(Select(doc, u"/r")->get_childNodes(&children), S_OK);
    LONG count = 0;
    children->get_length(&count);
    // Guards the fixture itself: if the parser merged or dropped a node, the loop would still pass
    // but would test fewer cases than the document was written for.
    ASSERT_EQ(count, 16);
    for (LONG i = 0; i < count; ++i) {
        Ptr<IXMLDOMNode> child;
        children->get_item(i, &child);
        DOMNodeType type = NODE_INVALID;
        child->get_nodeType(&type);
        std::vector<Kind> kinds;
        // Declared outside the branch because kinds keeps a pointer into this string until the end
        // of the iteration.
        std::u16string sameName;
        if (type == NODE_ELEMENT) {
            BSTR local = nullptr, uri = nullptr;
            child->get_baseName(&local);
            child->get_namespaceURI(&uri);
            // Comparing local name and namespace URI separately selects by expanded name, whatever
            // prefix the node uses, and needs no SelectionNamespaces setting. An element in no
            // namespace has a null uri, which becomes an empty string here and matches
            // namespace-uri()=''.
            sameName = u"*[local-name()='" + std::u16string(_bstr_t(local, false)) +
                       u"' and namespace-uri()='" +
                       std::u16string(uri ? static_cast<const WCHAR*>(_bstr_t(uri, false)) : u"") +
                       u"']";
            kinds = {{XmlSiblingTest::SameName, sameName.c_str()}, {XmlSiblingTest::Element, u"*"}};
        } else if (type == NODE_TEXT || type == NODE_CDATA_SECTION) {
            // Text nodes and CDATA sections share one test, as text() in XPath matches both.
            kinds = {{XmlSiblingTest::Text, u"text()"}};
        } else if (type == NODE_COMMENT) {
            kinds = {{XmlSiblingTest::Comment, u"comment()"}};
        } else {
            kinds = {{XmlSiblingTest::Instruction, u"processing-instruction()"}};
        }
        for (const Kind& kind : kinds) {
            Ptr<IXMLDOMNodeList> preceding;
            // The expected position is the number of matching siblings before the child plus one,
            // since XPath positions start at 1.
            ASSERT_EQ(child->selectNodes(
                          _bstr_t((u"preceding-sibling::" + std::u16string(kind.xpath)).c_str()),
                          &preceding),
                      S_OK);
            LONG before = 0;
            preceding->get_length(&before);
            EXPECT_EQ(XmlSiblingPosition(child, kind.test), before + 1)
                << "child " << i << " " << Narrow(kind.xpath);
        }
    }
    EXPECT_EQ(XmlSiblingPosition(Select(doc, u"/r/@xmlns:a"), XmlSiblingTest::Element), -1);
    EXPECT_EQ(XmlSiblingPosition(nullptr, XmlSiblingTest::Element), -1);
    EXPECT_EQ(XmlSiblingPosition(Select(doc, u"/r"), XmlSiblingTest::SameName), 1);
}

// The places among an element's children, as undo records keep them, are those that a
// walk through the object model counts: non-text children before the place, then the
// UTF-16 length of the text right before it (two text nodes in a row add up).
TEST(FastRead, ChildPlacesAreCountedAsTheObjectModelCountsThem) {
    // The second text is one accented letter and one character outside the basic plane. The latter
    // takes a surrogate pair, so the length to expect is 3 UTF-16 units, not 2 characters.
    Doc doc =
        Loaded(u"<r>ab<e/>\u00e9\U0001F600<![CDATA[cd]]><!--c--><?p x?>tail<f>in</f>end</r>", true);
    Ptr<IXMLDOMNode> root = Select(doc, u"/r");
    ASSERT_TRUE(root);
    // "tail" becomes two text nodes in a row.
    Ptr<IXMLDOMNode> tail = Select(doc, u"/r/text()[3]");
    Ptr<IXMLDOMText> second;
    // The parser would give one text node here, so the split is needed to get neighbours whose
    // lengths have to be added: after "ta" the count is 2, and after "il" it is 4.
    ASSERT_EQ(Ptr<IXMLDOMText>(tail)->splitText(2, &second), S_OK);
    std::vector<Ptr<IXMLDOMNode>> children;
    Ptr<IXMLDOMNode> child;
    root->get_firstChild(&child);
    // Each step reads the next sibling into a new pointer, so the out parameter is never the
    // pointer the call is made through.
    for (; child; child = [&] {
             Ptr<IXMLDOMNode> next;
             child->get_nextSibling(&next);
             return next;
         }())
        children.push_back(child);
    children.push_back(nullptr); // the place after the last child
    long others = 0, chars = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        // Both start at -1, which no place can have, so a value left over from the last round
        // can't pass as an answer.
        long foundOthers = -1, foundChars = -1;
        ASSERT_TRUE(XmlChildPlace(root, children[i], &foundOthers, &foundChars)) << "child " << i;
        EXPECT_EQ(foundOthers, others) << "child " << i;
        EXPECT_EQ(foundChars, chars) << "child " << i;
        // The final entry is the null that stands for the end of the list. It has a place to check
        // but is no node to ask for a type.
        if (i + 1 == children.size()) break;
        DOMNodeType type = NODE_INVALID;
        children[i]->get_nodeType(&type);
        // Only NODE_TEXT adds to the length. A CDATA section counts as a non-text child like an
        // element does: it raises others and sets chars back to 0. For "ab" followed by e, the
        // place before e is (0, 2) and the one after it (1, 0).
        if (type == NODE_TEXT) {
            LONG length = 0;
            Ptr<IXMLDOMCharacterData>(children[i])->get_length(&length);
            chars += length;
        } else {
            ++others;
            chars = 0;
            // The child after these non-text children is the next one.
            Ptr<IXMLDOMNode> after;
            bool found = false;
            ASSERT_TRUE(XmlChildAfterOthers(root, others, &after, &found));
            EXPECT_TRUE(found);
            // COM promises a stable identity only for IUnknown; two pointers to other interfaces
            // of one object may differ. Hence both sides are queried for IUnknown before they are
            // compared.
            EXPECT_EQ(Ptr<IUnknown>(after), Ptr<IUnknown>(children[i + 1])) << "child " << i;
        }
    }
    Ptr<IXMLDOMNode> first;
    bool found = false;
    ASSERT_TRUE(XmlChildAfterOthers(root, 0, &first, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(Ptr<IUnknown>(first), Ptr<IUnknown>(children.front()));
    // After the loop, others holds the number of all non-text children, so one more than that
    // can't be reached. The call itself still succeeds and reports the miss through found and a
    // null node.
    ASSERT_TRUE(XmlChildAfterOthers(root, others + 1, &first, &found));
    EXPECT_FALSE(found);
    EXPECT_FALSE(first);
    // A node of another parent, an attribute and a null parent have no place here.
    EXPECT_FALSE(XmlChildPlace(root, Select(doc, u"/r/f/text()"), &others, &chars));
    EXPECT_FALSE(XmlChildPlace(Select(doc, u"/r/e"), Select(doc, u"/r/f"), &others, &chars));
    EXPECT_FALSE(XmlChildPlace(nullptr, nullptr, &others, &chars));
    EXPECT_FALSE(XmlChildAfterOthers(nullptr, 0, &first, &found));
}

// Elements carrying an attribute value are numbered in document order, nested ones too,
// under keys that every object of a node shares; other values and other names do not
// count.
TEST(FastRead, ElementsWithAnAttributeValueAreNumberedInDocumentOrder) {
    // Four elements match n='a': the first s, the s nested in it, the one in t and the last s. The
    // s with p:n has the right value under another name, yet it still counts as a sibling, which
    // is why the last one is s[3].
    Doc doc = Loaded(u"<r><s n='a'><s n='a'/><s n='b'/></s><t><s n='a' m='x'/></t>"
                     u"<s p:n='a' xmlns:p='urn:p'/><s n='a'/></r>");
    std::unordered_map<std::uintptr_t, long> numbers;
    ASSERT_TRUE(NumberXmlElementsWithAttribute(Select(doc, u"/r"), u"n", u"a", &numbers));
    ASSERT_EQ(numbers.size(), 4u);
    const char16_t* inOrder[] = {u"/r/s[1]", u"/r/s[1]/s[1]", u"/r/t/s", u"/r/s[3]"};
    for (long i = 0; i < 4; ++i) {
        // Key 0 means that a node has no key, as for attributes and null below, so it has to be
        // ruled out before the key is looked up.
        const std::uintptr_t key = XmlNodeKey(Select(doc, inOrder[i]));
        ASSERT_NE(key, 0u);
        EXPECT_EQ(XmlNodeKey(Select(doc, inOrder[i])), key) << "another object of the node";
        // Checked before the subscript on the next line, because operator[] would insert a missing
        // key with the number 0.
        ASSERT_EQ(numbers.count(key), 1u) << Narrow(inOrder[i]);
        EXPECT_EQ(numbers[key], i + 1) << Narrow(inOrder[i]);
    }
    EXPECT_EQ(numbers.count(XmlNodeKey(Select(doc, u"/r/s[1]/s[2]"))), 0u);
    EXPECT_EQ(XmlNodeKey(Select(doc, u"/r/s[1]/@n")), 0u);
    EXPECT_EQ(XmlNodeKey(nullptr), 0u);
    EXPECT_FALSE(NumberXmlElementsWithAttribute(nullptr, u"n", u"a", &numbers));
}

// The blank text nodes of a subtree, outside xml:space="preserve", are the text nodes that
// hold only spaces, tabs and line ends; CDATA sections and text in attributes are no text
// nodes of the tree.
TEST(FastRead, BlankTextIsFoundOutsidePreservedSpace) {
    // Blank text has to be kept on loading or there would be nothing to find. In order, the hits
    // are the start of r, the start of a, the start of d where default ends the preserved space,
    // both sides of the comment in f, and the end of r. The blanks directly in b and in c are
    // preserved, and "x y" is not blank.
    Doc doc = Loaded(u"<r> <a>\t\r\n<b xml:space='preserve'> <c> </c><d xml:space='default'> "
                     u"<e/></d></b>x y</a><![CDATA[ ]]><f k=' '> <!-- --> </f> </r>",
                     true);
    std::vector<std::string> found;
    EXPECT_TRUE(VisitXmlBlankText(Select(doc, u"/r"), [&](IXMLDOMNode* text) {
        Ptr<IXMLDOMNode> parent;
        text->get_parentNode(&parent);
        BSTR name = nullptr;
        parent->get_nodeName(&name);
        found.push_back(S(name));
    }));
    EXPECT_EQ(found, (std::vector<std::string>{"r", "a", "d", "f", "f", "r"}));
    found.clear();
    EXPECT_TRUE(VisitXmlBlankText(Select(doc, u"/r/a/b/c"), [&](IXMLDOMNode*) {
        found.push_back("c");
    })); // the subtree alone decides: no xml:space in it
    EXPECT_EQ(found.size(), 1u);
    EXPECT_FALSE(VisitXmlBlankText(nullptr, [](IXMLDOMNode*) {}));
    EXPECT_FALSE(VisitXmlBlankText(Select(doc, u"/r/f/@k"), [](IXMLDOMNode*) {}));
}

// A kept node is known to stand where it stood only while it is a child of the same
// parent in the document's present tree.
TEST(FastRead, AChildInTheTreeIsToldFromRemovedMovedAndReplacedNodes) {
    Doc doc = Loaded(u"<r><s><a/><b/></s><t/></r>");
    Ptr<IXMLDOMNode> r = Select(doc, u"/r"), s = Select(doc, u"/r/s"), t = Select(doc, u"/r/t"),
                     a = Select(doc, u"/r/s/a"), b = Select(doc, u"/r/s/b"), out;
    // The arguments are the node, the parent it is supposed to have, and the document whose
    // present tree must hold them both.
    EXPECT_TRUE(XmlIsChildInTree(a, s, doc));
    EXPECT_TRUE(XmlIsChildInTree(r, doc, doc));
    EXPECT_FALSE(XmlIsChildInTree(a, r, doc)); // a grandchild
    EXPECT_FALSE(XmlIsChildInTree(a, s, a));   // not the document
    EXPECT_FALSE(XmlIsChildInTree(nullptr, s, doc));

    ASSERT_EQ(s->removeChild(a, &out), S_OK); // removed: it lives on, detached
    EXPECT_FALSE(XmlIsChildInTree(a, s, doc));
    ASSERT_EQ(t->appendChild(a, &out), S_OK); // moved under another parent
    EXPECT_FALSE(XmlIsChildInTree(a, s, doc));
    EXPECT_TRUE(XmlIsChildInTree(a, t, doc));
    // The reference child is passed as a VARIANT, so b is wrapped from its raw interface pointer.
    // This puts a back exactly where it first stood.
    ASSERT_EQ(s->insertBefore(a, _variant_t(b.GetInterfacePtr()), &out), S_OK); // back again
    EXPECT_TRUE(XmlIsChildInTree(a, s, doc));

    // Here a is still a child of s, but s no longer hangs in the document. Checking the parent
    // alone would not be enough; the chain up to the document counts.
    ASSERT_EQ(r->removeChild(s, &out), S_OK); // its parent left the tree
    EXPECT_FALSE(XmlIsChildInTree(a, s, doc));
    ASSERT_EQ(r->appendChild(s, &out), S_OK);
    EXPECT_TRUE(XmlIsChildInTree(a, s, doc));

    Doc other = Loaded(u"<r><s><a/></s></r>");
    EXPECT_FALSE(XmlIsChildInTree(Select(other, u"/r/s/a"), Select(other, u"/r/s"), doc));
    VARIANT_BOOL ok = VARIANT_FALSE;
    // Reloading reuses the same document object. The nodes held in a and s live on as parent and
    // child of the old tree, so neither their own link nor an equal-looking new tree may make them
    // count as present.
    ASSERT_EQ(doc->loadXML(_bstr_t(u"<r><s><a/><b/></s><t/></r>"), &ok), S_OK);
    EXPECT_FALSE(XmlIsChildInTree(a, s, doc)); // the old tree was replaced
    EXPECT_TRUE(XmlIsChildInTree(Select(doc, u"/r/s/a"), Select(doc, u"/r/s"), doc));
}

// A path found at one tree revision names the same node while the revision stays: every
// change that inserts, removes, moves or replaces nodes, or renames the prefixes paths
// use, gives the tree another revision; changes of values leave it.
struct RevisionCase {
    // Used as the suffix of the generated test name, so it must be unique and hold only letters
    // and digits. The element revision test also looks cases up by it.
    const char* name;
    // Whether the tree revision is expected to change. The element revision has its own list,
    // since some structural edits leave the elements alone.
    bool changesStructure;
    // A plain function pointer, so the lambdas in the table can't capture anything and have to
    // find their nodes through the document they are given.
    void (*change)(const Doc& doc);
};

// GoogleTest finds this overload by the type's namespace and uses it in messages; without it a
// case would be printed as raw bytes.
void PrintTo(const RevisionCase& c, std::ostream* out) {
    *out << c.name;
}

// The element belongs to the document but has no parent until a caller inserts it, so making one
// is no change to the tree.
Ptr<IXMLDOMNode> Made(const Doc& doc, const char16_t* name) {
    Ptr<IXMLDOMElement> element;
    doc->createElement(_bstr_t(name), &element);
    return Ptr<IXMLDOMNode>(element.GetInterfacePtr());
}

// Loads into an existing document, where Loaded makes a new one. As it returns nothing it may use
// ASSERT, which leaves only this function and not the calling test.
void Load(const Doc& doc, const char16_t* xml) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(doc->loadXML(_bstr_t(xml), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
}

// The cases below find their nodes by fixed paths into this text: /r/s/a, the text "one" between a
// and b, and the text in t. Changing it means checking each of those paths.
constexpr const char16_t* kRevisionForm = u"<r><s><a/>one<b/></s><t>two</t></r>";

// Every case runs through all the TreeRevision tests, each time on a newly loaded document. A new
// case needs a right changesStructure flag and, if it leaves the elements in place, an entry in
// kElementsStay.
const RevisionCase kRevisionCases[] = {
    {"AppendedChild", true,
     [](const Doc& d) {
         Ptr<IXMLDOMNode> out;
         Select(d, u"/r/s")->appendChild(Made(d, u"c"), &out);
     }},
    {"InsertedBefore", true,
     [](const Doc& d) {
         Ptr<IXMLDOMNode> out;
         Select(d, u"/r/s")
             ->insertBefore(Made(d, u"c"), _variant_t(Select(d, u"/r/s/a").GetInterfacePtr()),
                            &out);
     }},
    {"RemovedChild", true,
     [](const Doc& d) {
         Ptr<IXMLDOMNode> out;
         Select(d, u"/r/s")->removeChild(Select(d, u"/r/s/a"), &out);
     }},
    {"ReplacedChild", true,
     [](const Doc& d) {
         Ptr<IXMLDOMNode> out;
         Select(d, u"/r/s")->replaceChild(Made(d, u"c"), Select(d, u"/r/s/a"), &out);
     }},
    {"MovedToAnotherParent", true,
     [](const Doc& d) {
         Ptr<IXMLDOMNode> out;
         // Appending a node that already has a parent takes it out of the old place first, so this
         // single call both removes and inserts.
         Select(d, u"/r/t")->appendChild(Select(d, u"/r/s/a"), &out);
     }},
    {"InsertedFragment", true,
     [](const Doc& d) {
         Ptr<IXMLDOMDocumentFragment> fragment;
         d->createDocumentFragment(&fragment);
         Ptr<IXMLDOMNode> out;
         fragment->appendChild(Made(d, u"c"), &out);
         // Appending a fragment inserts its children and not the fragment itself, so r gains the
         // element c.
         Select(d, u"/r")->appendChild(Ptr<IXMLDOMNode>(fragment.GetInterfacePtr()), &out);
     }},
    {"MovedInFromAnotherDocument", true,
     [](const Doc& d) {
         Doc other = Loaded(u"<x><y/></x>");
         Ptr<IXMLDOMNode> out;
         Select(d, u"/r")->appendChild(Select(other, u"/x/y"), &out);
     }},
    {"ElementTextSet", true, [](const Doc& d) { Select(d, u"/r/s")->put_text(_bstr_t(u"new")); }},
    {"TextSplit", true,
     [](const Doc& d) {
         // Splits "one" into "o" and "ne". That adds a node and shifts text positions, but no
         // element moves.
         Ptr<IXMLDOMText> text(Select(d, u"/r/s/text()").GetInterfacePtr());
         Ptr<IXMLDOMText> rest;
         text->splitText(1, &rest);
     }},
    {"Normalized", true,
     [](const Doc& d) {
         Ptr<IXMLDOMText> made;
         d->createTextNode(_bstr_t(u"more"), &made);
         Ptr<IXMLDOMNode> out;
         Select(d, u"/r/t")->appendChild(Ptr<IXMLDOMNode>(made.GetInterfacePtr()), &out);
         Ptr<IXMLDOMElement> t(Select(d, u"/r/t").GetInterfacePtr());
         // The append above has already changed the revision, so the test's own comparison could
         // not show whether normalize does. This second reading, taken between the two steps, lets
         // the check below look at the merge of "two" and "more" alone.
         const std::int64_t before = XmlTreeRevision(d);
         t->normalize();
         EXPECT_NE(XmlTreeRevision(d), before) << "normalize merged two text nodes";
     }},
    {"LoadedAnew", true, [](const Doc& d) { Load(d, kRevisionForm); }},
    {"TransformedIntoTheDocument", true,
     [](const Doc& d) {
         Doc sheet = Loaded(u"<xsl:stylesheet version='1.0' "
                            u"xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                            u"<xsl:template match='/'><r><s/></r></xsl:template></xsl:stylesheet>");
         Doc source = Loaded(u"<q/>");
         // The output replaces the contents of the document passed as the target, so the change
         // reaches the tree without any node call on it.
         EXPECT_EQ(source->transformNodeToObject(Ptr<IXMLDOMNode>(sheet.GetInterfacePtr()),
                                                 _variant_t(d.GetInterfacePtr())),
                   S_OK);
     }},
    {"SelectionNamespacesSet", true,
     [](const Doc& d) {
         // No node changes here, but a prefixed path may now name other nodes, so anything kept by
         // path has to be dropped. The tree revision therefore changes while the element revision
         // stays.
         d->setProperty(_bstr_t(u"SelectionNamespaces"), _variant_t(u"xmlns:p='urn:p'"));
     }},
    {"AttributeSet", false,
     [](const Doc& d) {
         Ptr<IXMLDOMElement> s(Select(d, u"/r/s").GetInterfacePtr());
         s->setAttribute(_bstr_t(u"k"), _variant_t(u"v"));
     }},
    {"TextDataSet", false,
     [](const Doc& d) { Select(d, u"/r/t/text()")->put_text(_bstr_t(u"three")); }},
    {"NodeCreatedAndCopied", false,
     [](const Doc& d) {
         Ptr<IXMLDOMNode> copy;
         // Both the deep copy and the made element stay without a parent, so the tree under the
         // document is what it was.
         Select(d, u"/r/s")->cloneNode(VARIANT_TRUE, &copy);
         Made(d, u"c");
     }},
};

class TreeRevision : public ::testing::TestWithParam<RevisionCase> {};

TEST_P(TreeRevision, ChangesWithTheStructureOnly) {
    Doc doc = Loaded(kRevisionForm);
    const std::int64_t before = XmlTreeRevision(doc);
    // A revision of -1 means unknown. Two unknown answers would compare equal and let the cases
    // that expect no change pass for nothing.
    ASSERT_GE(before, 0);
    GetParam().change(doc);
    if (GetParam().changesStructure)
        EXPECT_NE(XmlTreeRevision(doc), before);
    else
        EXPECT_EQ(XmlTreeRevision(doc), before);
}

// Positions counted before a change are counted again after it where it moved siblings:
// each child of the tree's elements stands where the step's predicate finds it.
TEST_P(TreeRevision, SiblingPositionsFollowTheChange) {
    Doc doc = Loaded(kRevisionForm);
    const auto expectPositionsAsXPathCounts = [&](const char* when) {
        Ptr<IXMLDOMNodeList> nodes;
        // Selects the children of all elements, which leaves out the root element and the
        // attributes. The form and the cases put only elements and text there, so two node tests
        // are enough below.
        ASSERT_EQ(doc->selectNodes(_bstr_t(u"//*/node()"), &nodes), S_OK);
        LONG count = 0;
        nodes->get_length(&count);
        for (LONG i = 0; i < count; ++i) {
            Ptr<IXMLDOMNode> node;
            nodes->get_item(i, &node);
            DOMNodeType type = NODE_INVALID;
            node->get_nodeType(&type);
            const bool text = type == NODE_TEXT;
            Ptr<IXMLDOMNodeList> preceding;
            ASSERT_EQ(node->selectNodes(
                          _bstr_t(text ? u"preceding-sibling::text()" : u"preceding-sibling::*"),
                          &preceding),
                      S_OK);
            LONG before = 0;
            preceding->get_length(&before);
            EXPECT_EQ(
                XmlSiblingPosition(node, text ? XmlSiblingTest::Text : XmlSiblingTest::Element),
                before + 1)
                << when << ", node " << i;
        }
    };
    // The count before the change is part of the test: it gives positions a chance to be kept, so
    // that the second round would show stale ones.
    expectPositionsAsXPathCounts("before");
    GetParam().change(doc);
    expectPositionsAsXPathCounts("after");
}

// The element revision follows the same edits, except those that touch only text,
// attributes or nodes outside the tree: those leave every element where it was.
TEST_P(TreeRevision, ElementRevisionChangesWithTheElementsOnly) {
    // Differs from changesStructure for TextSplit, Normalized and SelectionNamespacesSet, which
    // change the tree revision only. The entries are compared with the case names, so a misspelt
    // one would make its case expect a change.
    static const std::set<std::string> kElementsStay{
        "TextSplit",    "Normalized",  "SelectionNamespacesSet",
        "AttributeSet", "TextDataSet", "NodeCreatedAndCopied"};
    Doc doc = Loaded(kRevisionForm);
    const std::int64_t before = XmlElementRevision(doc);
    ASSERT_GE(before, 0);
    GetParam().change(doc);
    if (kElementsStay.count(GetParam().name) != 0)
        EXPECT_EQ(XmlElementRevision(doc), before);
    else
        EXPECT_NE(XmlElementRevision(doc), before);
}

// A query answers after each edit what it answers on a fresh load of the tree as it now
// is, also when it ran before the edit (paths of the structure alone are answered again
// from what they found while the tree keeps its revision).
TEST_P(TreeRevision, QueriesAnswerWhatTheTreeHoldsNow) {
    // No path uses a prefix, because the fresh document doesn't get the SelectionNamespaces
    // property. None selects text either, since two text nodes in a row become one when the tree
    // is written out and loaded again.
    static const char16_t* const kPaths[] = {u"/r/s/*",    u"/r/*",    u"//*",
                                             u"/r/s[1]/a", u"/r/s/@k", u"/r/t/.."};
    auto answers = [](const Doc& d) {
        std::string out;
        for (const char16_t* path : kPaths) {
            Ptr<IXMLDOMNodeList> list;
            EXPECT_EQ(d->selectNodes(_bstr_t(path), &list), S_OK);
            LONG length = 0;
            list->get_length(&length);
            // The length goes in front of each list, so that a list with a missing node can't read
            // the same as another.
            out += "\n" + std::to_string(length) + ":";
            for (LONG i = 0; i < length; ++i) {
                Ptr<IXMLDOMNode> node;
                list->get_item(i, &node);
                BSTR xml = nullptr;
                node->get_xml(&xml);
                out += " " + S(xml);
            }
        }
        return out;
    };
    Doc doc = Loaded(kRevisionForm);
    // The answers are dropped on purpose. Running the queries once before the edit is what could
    // leave old results behind for the last line to catch.
    answers(doc);
    GetParam().change(doc);
    _bstr_t xml;
    // GetAddress hands the string's own storage to the getter, so xml owns the returned BSTR and
    // frees it.
    doc->get_xml(xml.GetAddress());
    Doc fresh = Loaded(static_cast<const char16_t*>(xml));
    EXPECT_EQ(answers(doc), answers(fresh));
}

// The case name replaces the running index in the test names, giving for example
// FastRead/TreeRevision.ChangesWithTheStructureOnly/AppendedChild.
INSTANTIATE_TEST_SUITE_P(FastRead, TreeRevision, ::testing::ValuesIn(kRevisionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FastRead, TreeRevisionOfSomethingElseIsUnknown) {
    EXPECT_EQ(XmlTreeRevision(nullptr), -1);
    EXPECT_EQ(XmlElementRevision(nullptr), -1);
}

} // namespace

TEST(FastRead, ElementsWithAnAttributeValueAreFoundInDocumentOrderUpToAStop) {
    // Here a, b and f carry k='v', with b nested in a. The others differ in one respect each: c in
    // the value, d in the prefix, and e in a value that has both kinds of quotes.
    Doc doc = Loaded(u"<r xmlns:p='urn:p'><a k='v'><b k='v'/><c k='w'/></a><d p:k='v'/>"
                     u"<e k=\"it's &quot;q&quot;\"/><f k='v'/></r>");
    auto names = [&](const char16_t* name, const char16_t* value, IXMLDOMNode* until) {
        std::string out;
        EXPECT_TRUE(
            VisitXmlElementsWithAttribute(doc, name, value, until, [&](IXMLDOMNode* element) {
                BSTR text = nullptr;
                element->get_nodeName(&text);
                out += Narrow(text);
                // The getter hands over ownership of the BSTR, so it is freed here, after Narrow
                // has made its copy.
                SysFreeString(text);
            }));
        return out;
    };
    EXPECT_EQ(names(u"k", u"v", nullptr), "abf");
    EXPECT_EQ(names(u"p:k", u"v", nullptr), "d");
    // A value with both quote marks can't be written as one XPath 1.0 string literal, so this must
    // work by comparing values and not by pasting them into a query.
    EXPECT_EQ(names(u"k", u"it's \"q\"", nullptr), "e");
    // The stop need not match itself: c has the value w, yet it ends the visit before f. The next
    // line stops at b, which does match and is still visited.
    EXPECT_EQ(names(u"k", u"v", Select(doc, u"//c")), "ab") << "stops after the given element";
    EXPECT_EQ(names(u"k", u"v", Select(doc, u"//b")), "ab");
    std::string below;
    VisitXmlElementsWithAttribute(Select(doc, u"//a"), u"k", u"v", nullptr,
                                  [&](IXMLDOMNode*) { below += '+'; });
    EXPECT_EQ(below, "+") << "the root itself is not visited";
    bool matched = false;
    // The count includes the stop if it matches, so with matched set it is also the stop's own
    // number. Up to c there are a and b, giving 2 without a match; up to f it is 3 with one.
    EXPECT_EQ(CountXmlElementsWithAttribute(doc, u"k", u"v", Select(doc, u"//c"), &matched), 2);
    EXPECT_FALSE(matched);
    EXPECT_EQ(CountXmlElementsWithAttribute(doc, u"k", u"v", Select(doc, u"//f"), &matched), 3);
    EXPECT_TRUE(matched);
}

// Without going into carriers, the elements below one that carries the attribute (any
// value) are neither counted nor numbered; a stop inside a carrier is never reached.
TEST(FastRead, ElementsWithAnAttributeValueCanStayOutOfCarriers) {
    Doc doc = Loaded(u"<r><a k='v'><b k='v'/></a><c k='w'><d k='v'/></c><e><f k='v'/></e></r>");
    // Starts as true so that the first check shows the call writing false when there is no stop
    // element.
    bool matched = true;
    // The last argument keeps the walk out of carriers. Counted are a and f; b is skipped below a,
    // and d below c, which carries the attribute even though its value is w.
    EXPECT_EQ(CountXmlElementsWithAttribute(doc, u"k", u"v", nullptr, &matched, false), 2);
    EXPECT_FALSE(matched);
    EXPECT_EQ(CountXmlElementsWithAttribute(doc, u"k", u"v", Select(doc, u"//f"), &matched, false),
              2);
    EXPECT_TRUE(matched);
    // Since d lies inside the carrier c, the walk never meets its stop and runs to the end of the
    // document. The count is again 2, and matched tells that it isn't the number of d.
    EXPECT_EQ(CountXmlElementsWithAttribute(doc, u"k", u"v", Select(doc, u"//d"), &matched, false),
              2);
    EXPECT_FALSE(matched);
    std::unordered_map<std::uintptr_t, long> numbers;
    ASSERT_TRUE(NumberXmlElementsWithAttribute(doc, u"k", u"v", &numbers, false));
    EXPECT_EQ(numbers.size(), 2u);
    // The numbering skips the same elements as the count, so f comes second, right after a.
    EXPECT_EQ(numbers[XmlNodeKey(Select(doc, u"//f"))], 2);
    EXPECT_EQ(numbers.count(XmlNodeKey(Select(doc, u"//b"))), 0u);
}

namespace {

// What identifies a node across its objects: its key in the tree, for an attribute its
// element's key and its name.
std::string Identity(IXMLDOMNode* node) {
    if (node == nullptr) return "none";
    DOMNodeType type = NODE_INVALID;
    node->get_nodeType(&type);
    if (type != NODE_ATTRIBUTE) return std::to_string(XmlNodeKey(node));
    Ptr<IXMLDOMNode> owner;
    // An attribute has no parent node in the DOM, so get_parentNode would give null; the XPath
    // parent step does lead to its element.
    node->selectSingleNode(_bstr_t(u".."), &owner);
    BSTR name = nullptr;
    node->get_nodeName(&name);
    return std::to_string(XmlNodeKey(owner)) + "@" + S(name);
}

} // namespace

// A simple path answers the node the query answers, from the document, an element and an
// attribute, found or not; anything else is left to the query.
TEST(FastRead, SimplePathsSelectWhatTheQuerySelects) {
    Doc doc = Loaded(u"<d xmlns:p='urn:p'><rows><row><i>1</i></row><row a='x'><i>2</i><i>3</i>"
                     u"</row>t<p:row><i>p</i></p:row><row><j/></row></rows><rows><row><j k='y'/>"
                     u"</row></rows><e xmlns='urn:e'><row/></e></d>");
    // Each path is tried from every context, so most are both found and missed. In
    // rows/row[1]/j/@k the first rows has no j in its first row, so the walk has to go back and
    // try the second rows. In rows/row[3] the p:row is not counted, and e/row finds nothing as e
    // is in another namespace.
    const char16_t* simple[] = {u"/d",
                                u"/d/rows",
                                u"/d/rows/row[2]/i[2]",
                                u"rows/row[3]",
                                u"rows/row/j",
                                u"rows/row[1]/j/@k",
                                u"rows/row/@a",
                                u"/d/rows[2]/row",
                                u"rows/row[4]",
                                u"e/row",
                                u"i",
                                u"@a",
                                u"/d/rows/row[123456789]",
                                u"/x",
                                u"rows/row[2]/i/@a"};
    // The document, two elements and an attribute. Absolute paths must give the same node from all
    // of them, while relative ones find nothing from the attribute.
    const char16_t* contexts[] = {u"/", u"/d", u"/d/rows/row[2]", u"/d/rows/row[2]/@a"};
    for (const char16_t* from : contexts) {
        Ptr<IXMLDOMNode> context = Select(doc, from);
        ASSERT_TRUE(context) << Narrow(from);
        for (const char16_t* path : simple) {
            // Walked, then kept, then what the query kept.
            std::vector<std::string> answers;
            const auto simplePath = [&] {
                IXMLDOMNode* found = nullptr;
                // The result 1 means that the path was understood, not that a node was found; a
                // miss is 1 with a null pointer, which Identity turns into "none".
                EXPECT_EQ(XmlSelectSimplePath(context, path, &found), 1) << Narrow(path);
                // The found node comes with a reference that the caller owns. Passing false takes
                // it over without adding another, so it is released once.
                Ptr<IXMLDOMNode> kept(found, false);
                answers.push_back(Identity(kept));
            };
            simplePath();
            simplePath();
            Ptr<IXMLDOMNode> queried;
            context->selectSingleNode(_bstr_t(path), &queried);
            simplePath();
            EXPECT_EQ(answers, std::vector<std::string>(3, Identity(queried)))
                << Narrow(from) << " " << Narrow(path);
        }
    }
    // Many of these are valid XPath, but they go past plain child steps with an index or a final
    // attribute. The answer 0 tells the caller to run the real query, which is not the same as
    // finding nothing.
    for (const char16_t* path :
         {u"", u"/", u"//row", u"rows//row", u"p:row", u"rows/row[0]", u"rows/row[01]",
          u"rows/row[last()]", u"rows/row[ 1]", u"./rows", u"../d", u"rows/*", u"@a/x", u"rows/",
          u"row[1][1]", u"child::rows", u"\u00e9", u"text()", u"rows | e"}) {
        // The pointer starts as an invalid non-null value, which is never followed, so the check
        // below proves that a refusal sets it to null.
        IXMLDOMNode* found = reinterpret_cast<IXMLDOMNode*>(1);
        EXPECT_EQ(XmlSelectSimplePath(doc, path, &found), 0) << Narrow(path);
        EXPECT_EQ(found, nullptr);
    }
    IXMLDOMNode* found = nullptr;
    EXPECT_EQ(XmlSelectSimplePath(nullptr, u"d", &found), -1);
}
