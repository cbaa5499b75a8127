/*
 * Tests RemoveDomNode and a HistoryStack that holds DOM nodes, both on small documents parsed from
 * text. Load builds the document, Select picks nodes by XPath and Xml turns a node back into text
 * for comparison.
 */
#include "core/foundation/domnode.h"
#include "core/foundation/historystack.h"

#include <gtest/gtest.h>

namespace {

using Doc = _com_ptr_t<IXMLDOMDocument2>;
using Node = _com_ptr_t<IXMLDOMNode>;

Doc Load(const char* xml) {
    Doc doc;
    EXPECT_EQ(CreateDOMDocument40(false, IXMLDOMDocument2::iid, reinterpret_cast<void**>(&doc)),
              S_OK);
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->loadXML(_bstr_t(xml), &ok);
    EXPECT_EQ(ok, VARIANT_TRUE);
    return doc;
}

Node Select(IXMLDOMNode* context, const char* path) {
    Node node;
    // Without a match the returned pointer stays empty, so callers check it before use.
    context->selectSingleNode(_bstr_t(path), &node);
    return node;
}

std::string Xml(IXMLDOMNode* node) {
    BSTR b = nullptr;
    node->get_xml(&b);
    // The false argument makes _bstr_t take over the string without copying it, so it is freed
    // here. The returned std::string is built before that.
    return static_cast<const char*>(_bstr_t(b, false));
}

} // namespace

TEST(DomNode, RemoveDomNodeTakesTheNodeFromItsParent) {
    Doc doc = Load("<a><b/><c/></a>");
    Node b = Select(doc, "/a/b");
    ASSERT_TRUE(b);
    EXPECT_TRUE(RemoveDomNode(b));
    EXPECT_EQ(Xml(Select(doc, "/a")), "<a><c/></a>");
    // The smart pointer keeps the removed node alive, so a second removal is a valid call that
    // finds no parent.
    EXPECT_FALSE(RemoveDomNode(b)); // no parent any more
    EXPECT_FALSE(RemoveDomNode(nullptr));
}

TEST(DomNode, HistoryStackOfDomNodesFindsByValue) {
    Doc doc = Load("<a href='one.fo'><b href='two.fo'/></a>");
    Node one = Select(doc, "/a/@href");
    Node two = Select(doc, "/a/b/@href");
    Node element = Select(doc, "/a/b");
    HistoryStack<IXMLDOMNode> history;
    history.PushNamed(one, u"first");
    history.PushNamed(two, u"second");
    history.PushNamed(element, u"third");
    IXMLDOMNode* found = nullptr;
    ASSERT_TRUE(history.FindByValue(u"two.fo", &found));
    EXPECT_EQ(found, two.GetInterfacePtr());
    // FindByValue hands out a reference in a raw pointer, which has to be released by hand.
    found->Release();
    // The node value comes first, then '#' and the name given to PushNamed.
    EXPECT_EQ(history.ValueWithName(0), u"one.fo#first");
    EXPECT_EQ(history.ValueWithName(2), u"#third"); // an element has no node value
}
