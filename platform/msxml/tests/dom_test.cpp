// The document objects driven as the system drives them: loading and saving, subtree
// XML, node identity and lifetime, cross-document inserts, namespaces, selections,
// typed values and parse errors.
#include "platform/msxml.h"
#include "platform/msxml/tests/test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Takes the interface itself as its argument. Conversions between these pointers go through
// QueryInterface, so building Ptr<IXMLDOMSelection> from a list pointer also asks whether the
// object offers that interface and leaves a null pointer if it does not.
template <class I> using Ptr = _com_ptr_t<I>;
using Doc = Ptr<IXMLDOMDocument2>;
using Node = Ptr<IXMLDOMNode>;

constexpr const char* kFo = "http://www.w3.org/1999/XSL/Format";
// Written in the form the SelectionNamespaces property takes: xmlns declarations separated by
// spaces, each value in quotes. The prefixes xsd and xs are bound to the same URI.
constexpr const char* kStandardNamespaces =
    "xmlns:fo='http://www.w3.org/1999/XSL/Format' xmlns:fm='http://www.example.org/form' "
    "xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
    "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
    "xmlns:xsd='http://www.w3.org/2001/XMLSchema' xmlns:xs='http://www.w3.org/2001/XMLSchema'";

// Takes ownership of b. The false argument attaches the string without copying, so the temporary
// _bstr_t frees it at the end of the statement, after the characters have been copied into s. The
// caller must not use or free b afterwards. A null BSTR gives "", so the tests cannot tell null
// from empty.
std::string S(BSTR b) {
    std::string s = b ? static_cast<const char*>(_bstr_t(b, false)) : "";
    return s;
}

// Creates a document with the settings the tests depend on. It checks with EXPECT_EQ because the
// ASSERT macros return without a value and so cannot be used in a function that returns one.
Doc NewDoc(bool freeThreaded = false) {
    Doc doc;
    EXPECT_EQ(
        CreateDOMDocument40(freeThreaded, IXMLDOMDocument2::iid, reinterpret_cast<void**>(&doc)),
        S_OK);
    // With async off, load and loadXML finish before they return, so the tests can look at the
    // tree on the next line.
    doc->put_async(VARIANT_FALSE);
    doc->setProperty(_bstr_t("SelectionLanguage"), _variant_t("XPath"));
    return doc;
}

// Ignores the HRESULT and goes by the out flag alone. The flag starts as VARIANT_FALSE, so a call
// that fails without writing it also counts as not loaded.
bool LoadXml(const Doc& doc, const std::string& text) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->loadXML(_bstr_t(text.c_str()), &ok);
    return ok == VARIANT_TRUE;
}

std::string Xml(IXMLDOMNode* node) {
    BSTR b = nullptr;
    node->get_xml(&b);
    return S(b);
}

std::string Text(IXMLDOMNode* node) {
    BSTR b = nullptr;
    node->get_text(&b);
    return S(b);
}

// Returns a null pointer both when nothing matches and when the expression is refused. Tests that
// must tell the two apart use Count.
Node Select(IXMLDOMNode* context, const char* expr) {
    Node n;
    context->selectSingleNode(_bstr_t(expr), &n);
    return n;
}

// Returns -1 when the query fails or gives no list, which keeps a refused expression apart from a
// valid one with no matches, for which the result is 0.
long Count(IXMLDOMNode* context, const char* expr) {
    Ptr<IXMLDOMNodeList> list;
    if (FAILED(context->selectNodes(_bstr_t(expr), &list)) || !list) return -1;
    LONG n = 0;
    list->get_length(&n);
    return n;
}

TEST(DomDocument, LoadSaveRoundTripKeepsContentAndNamespaces) {
    Doc doc = NewDoc();
    const char* text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\" xmlns:x=\"urn:x\">"
        "<fo:block x:a=\"1 &amp; 2\">Příliš <x:b/>žluťoučký</fo:block><!--c--></fo:root>";
    ASSERT_TRUE(LoadXml(doc, text));
    std::string path = ::testing::TempDir() + "/roundtrip.xml";
    // The char pointer makes a string variant, which save takes as a file path. The same call with
    // an object variant, further down, writes into another document instead.
    ASSERT_EQ(doc->save(_variant_t(path.c_str())), S_OK);

    Doc again = NewDoc();
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(again->load(_variant_t(path.c_str()), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    // Comparing the two serialisations shows only that they agree. The literal below pins the form
    // itself: the encoding is gone from the declaration, the accented letters and the escaped
    // ampersand are kept, and a CRLF follows both the declaration and the root.
    EXPECT_EQ(Xml(again), Xml(doc));
    EXPECT_EQ(Xml(doc),
              "<?xml version=\"1.0\"?>\r\n<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\" "
              "xmlns:x=\"urn:x\"><fo:block x:a=\"1 &amp; 2\">Příliš <x:b/>žluťoučký</fo:block>"
              "<!--c--></fo:root>\r\n");
    BSTR url = nullptr;
    again->get_url(&url);
    EXPECT_EQ(S(url), path);

    // Saving into another document copies the tree.
    Doc copy = NewDoc();
    // The cast selects the IDispatch constructor of _variant_t, so save receives an object as its
    // destination.
    ASSERT_EQ(doc->save(_variant_t(static_cast<IDispatch*>(copy.GetInterfacePtr()))), S_OK);
    EXPECT_EQ(Xml(copy), Xml(doc));
    // Loading from bytes.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    memcpy(data, bytes.data(), bytes.size());
    // The access lock has to be given back before the array can be destroyed, because
    // SafeArrayDestroy refuses a locked array.
    SafeArrayUnaccessData(array);
    _variant_t source;
    // Setting the type and the pointer by hand gives the array to source, whose destructor clears
    // it. That is why there is no SafeArrayDestroy here, and why array must not be freed
    // separately.
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = array;
    Doc fromBytes = NewDoc();
    ASSERT_EQ(fromBytes->load(source, &ok), S_OK);
    EXPECT_EQ(Xml(fromBytes), Xml(doc));
}

TEST(DomDocument, NewDocumentAsTheEditorBuildsIt) {
    Doc doc = NewDoc();
    Ptr<IXMLDOMElement> root;
    ASSERT_EQ(doc->createElement(_bstr_t("Node1"), &root), S_OK);
    root->put_text(_bstr_t("test"));
    Ptr<IXMLDOMProcessingInstruction> pi;
    ASSERT_EQ(doc->createProcessingInstruction(_bstr_t("xml"), _bstr_t("version='1.0'"), &pi),
              S_OK);
    // Appended before the root exists, so the declaration comes out first. Its data is written as
    // it was given, with single quotes, unlike the double quotes seen after a parsed declaration.
    ASSERT_EQ(doc->appendChild(pi, nullptr), S_OK);
    ASSERT_EQ(doc->putref_documentElement(root), S_OK);
    EXPECT_EQ(Xml(doc), "<?xml version='1.0'?>\r\n<Node1>test</Node1>\r\n");
    // A second document element is refused.
    Ptr<IXMLDOMElement> second;
    doc->createElement(_bstr_t("Node2"), &second);
    // The document already has Node1 as its root, so this append has to fail.
    EXPECT_TRUE(FAILED(doc->appendChild(second, nullptr)));
}

TEST(DomDocument, AnswersForEveryInterfaceOfItsChain) {
    Doc doc = NewDoc();
    ASSERT_TRUE(LoadXml(doc, "<a/>"));
    Node node(doc);
    for (const IID* iid : {&IXMLDOMDocument::iid, &IXMLDOMDocument2::iid, &IXMLDOMNode::iid}) {
        IUnknown* answer = nullptr;
        EXPECT_EQ(node->QueryInterface(*iid, reinterpret_cast<void**>(&answer)), S_OK);
        // Each successful QueryInterface adds a reference to a raw pointer, which has to be
        // released by hand.
        if (answer) answer->Release();
    }
    // Goes from the node pointer back to a document pointer, which works only if the object behind
    // the node answers for the document interface too.
    Ptr<IXMLDOMDocument> plain(node);
    ASSERT_TRUE(plain);
}

TEST(DomDocument, ParseErrorsLeaveAnEmptyDocument) {
    // One malformed text with the position and source line the parse error should report. A
    // linepos of 0 means that the column is not checked for that case.
    struct Case {
        const char* text;
        long line;
        long linepos;
        const char* srcText;
    } cases[] = {
        {"<a>\n  <b></c>\n</a>", 2, 10, "  <b></c>"},
        {"<a x='1' x='2'/>", 1, 0, "<a x='1' x='2'/>"},
        {"just text", 1, 1, "just text"},
    };
    for (const Case& c : cases) {
        Doc doc = NewDoc();
        // A good tree is loaded first, so the checks below also show that a failed load discards
        // the earlier content instead of keeping it.
        ASSERT_TRUE(LoadXml(doc, "<ok/>"));
        EXPECT_FALSE(LoadXml(doc, c.text));
        Ptr<IXMLDOMParseError> error;
        ASSERT_EQ(doc->get_parseError(&error), S_OK);
        LONG code = 0, line = 0, pos = 0;
        error->get_errorCode(&code);
        error->get_line(&line);
        error->get_linepos(&pos);
        BSTR reason = nullptr, src = nullptr;
        error->get_reason(&reason);
        error->get_srcText(&src);
        EXPECT_NE(code, 0) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        if (c.linepos) {
            EXPECT_EQ(pos, c.linepos) << c.text;
        }
        EXPECT_EQ(S(src), c.srcText);
        std::string r = S(reason);
        // The reason text must end in CRLF. The size test comes first so that substr is not given
        // a start below zero, and it also demands some text before the line end.
        EXPECT_TRUE(r.size() > 2 && r.substr(r.size() - 2) == "\r\n") << r;
        Ptr<IXMLDOMElement> root;
        // A missing root is reported as S_FALSE. That is a success code, so a FAILED test would
        // not notice it.
        EXPECT_EQ(doc->get_documentElement(&root), S_FALSE);
        EXPECT_EQ(Xml(doc), "");
    }
    Doc missing = NewDoc();
    // Starts as true so that the check below passes only if load itself writes VARIANT_FALSE.
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(missing->load(_variant_t("/nonexistent/form.fo"), &ok), S_FALSE);
    EXPECT_EQ(ok, VARIANT_FALSE);
    Ptr<IXMLDOMParseError> error;
    missing->get_parseError(&error);
    LONG code = 0;
    error->get_errorCode(&code);
    // LONG is signed and the constant is unsigned with its top bit set, so the cast compares the
    // same 32 bits without a signedness mismatch.
    EXPECT_EQ(static_cast<uint32_t>(code), 0x800C0005u);
}

TEST(DomDocument, ExternalEntitiesAreRefusedUnlessResolved) {
    std::string target = ::testing::TempDir() + "/entity.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the parser opens it.
    std::ofstream(target) << "secret";
    std::string text = "<!DOCTYPE a [<!ENTITY e SYSTEM 'file://" + target + "'>]><a>&e;</a>";
    Doc doc = NewDoc();
    doc->put_resolveExternals(VARIANT_FALSE);
    EXPECT_FALSE(LoadXml(doc, text));
    // The same document and text are used again, so the setting alone makes the difference between
    // the refused load and the one that expands the entity.
    doc->put_resolveExternals(VARIANT_TRUE);
    ASSERT_TRUE(LoadXml(doc, text));
    Ptr<IXMLDOMElement> root;
    doc->get_documentElement(&root);
    EXPECT_EQ(Text(root), "secret");
}

TEST(DomNode, SubtreeXmlCarriesItsNamespacesAndReparses) {
    Doc doc = NewDoc();
    ASSERT_TRUE(LoadXml(doc, "<fo:root xmlns:fo='http://www.w3.org/1999/XSL/Format' "
                             "xmlns:fm='urn:form' xmlns='urn:default'><fo:flow>"
                             "<fo:block fm:x='1'><inner/></fo:block></fo:flow></fo:root>"));
    // XPath knows only the prefixes bound here, not those declared in the document. The default
    // namespace also needs a prefix, because an unprefixed name in XPath 1.0 means no namespace.
    doc->setProperty(
        _bstr_t("SelectionNamespaces"),
        _variant_t("xmlns:fo='http://www.w3.org/1999/XSL/Format' xmlns:d='urn:default'"));
    Node block = Select(doc, "//fo:block");
    ASSERT_TRUE(block);
    std::string xml = Xml(block);
    // All three declarations stand on the root, not on the block, and the subtree XML brings them
    // along in the root's order. Without them the text would not parse by itself, and inner would
    // lose its default namespace.
    EXPECT_EQ(xml, "<fo:block xmlns:fo=\"http://www.w3.org/1999/XSL/Format\" xmlns:fm=\"urn:form\" "
                   "xmlns=\"urn:default\" fm:x=\"1\"><inner/></fo:block>");
    Doc copy = NewDoc();
    ASSERT_TRUE(LoadXml(copy, xml));
    copy->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("xmlns:d='urn:default'"));
    // Finds inner by its namespace in the reparsed copy, which shows that the default declaration
    // survived and not just the spelling of the tag.
    EXPECT_TRUE(Select(copy, "/*/d:inner"));
}

TEST(DomNode, OneIdentityPerNode) {
    Doc doc = NewDoc();
    ASSERT_TRUE(LoadXml(doc, "<a><b/><c/></a>"));
    Node viaSelect = Select(doc, "/a/b");
    Ptr<IXMLDOMElement> root;
    doc->get_documentElement(&root);
    Node viaChild;
    root->get_firstChild(&viaChild);
    // Compares raw interface pointers: a node reached by a query and the same node reached by
    // navigation must be the very same object.
    EXPECT_EQ(viaSelect.GetInterfacePtr(), viaChild.GetInterfacePtr());
    Node parent;
    viaChild->get_parentNode(&parent);
    // The two sides have different interface types. The smart pointer's comparison settles this by
    // asking both for IUnknown, which is COM's rule for identity.
    EXPECT_TRUE(parent == root);
    Ptr<IXMLDOMDocument> owner;
    viaChild->get_ownerDocument(&owner);
    EXPECT_TRUE(owner == doc);
}

TEST(DomNode, RemovedNodeLivesWhileReferenced) {
    // Declared outside the block so that it is the one reference left when the document pointer
    // and the other node pointers go out of scope.
    Node kept;
    {
        Doc doc = NewDoc();
        ASSERT_TRUE(LoadXml(doc, "<a xmlns:p='urn:p'><p:b at='v'><c>text</c></p:b></a>"));
        Node b = Select(doc, "/a/*");
        Ptr<IXMLDOMElement> root;
        doc->get_documentElement(&root);
        ASSERT_EQ(root->removeChild(b, &kept), S_OK);
        // The declaration of p stays on the root although nothing below it uses the prefix any
        // more.
        EXPECT_EQ(Xml(root), "<a xmlns:p=\"urn:p\"/>");
        // The whole document goes away; the removed node does not.
    }
    // The declaration of p stood on the former parent, yet the removed node still serialises with
    // it and its child can still be queried.
    EXPECT_EQ(Xml(kept), "<p:b xmlns:p=\"urn:p\" at=\"v\"><c>text</c></p:b>");
    Node parent;
    EXPECT_EQ(kept->get_parentNode(&parent), S_FALSE);
    Node c = Select(kept, "c");
    ASSERT_TRUE(c);
    EXPECT_EQ(Text(c), "text");
    // A reloaded document keeps its old nodes alive and separate.
    Doc doc = NewDoc();
    ASSERT_TRUE(LoadXml(doc, "<x><y/></x>"));
    Node y = Select(doc, "/x/y");
    // Replaces the whole tree while y still points into the old one.
    ASSERT_TRUE(LoadXml(doc, "<z/>"));
    EXPECT_EQ(Xml(y), "<y/>");
    Ptr<IXMLDOMDocument> owner;
    y->get_ownerDocument(&owner);
    // After the reload, the owner that y reports is no longer doc, so code holding old nodes must
    // not expect them to belong to the current tree.
    EXPECT_FALSE(owner == doc);
}

TEST(DomNode, InsertFromAnotherDocumentMovesAndReconcilesNamespaces) {
    Doc from = NewDoc();
    Doc to = NewDoc();
    ASSERT_TRUE(LoadXml(from, "<f:data xmlns:f='urn:f'><f:item f:k='1'>v</f:item></f:data>"));
    ASSERT_TRUE(LoadXml(to, "<form xmlns='urn:form'><slot/></form>"));
    to->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("xmlns:t='urn:form'"));
    // The wildcard path avoids having to bind a prefix for urn:f in the source document.
    Node item = Select(from, "/*/*");
    Node slot = Select(to, "/t:form/t:slot");
    ASSERT_TRUE(item && slot);
    // A node of another document is accepted directly, with no import step first. It is moved and
    // not copied: it takes its declaration of f along, and the source keeps only its root with its
    // own declaration.
    ASSERT_EQ(slot->appendChild(item, nullptr), S_OK);
    EXPECT_EQ(Xml(to), "<form xmlns=\"urn:form\"><slot><f:item xmlns:f=\"urn:f\" "
                       "f:k=\"1\">v</f:item></slot></form>\r\n");
    EXPECT_EQ(Xml(from), "<f:data xmlns:f=\"urn:f\"/>\r\n");
    Ptr<IXMLDOMDocument> owner;
    item->get_ownerDocument(&owner);
    EXPECT_TRUE(owner == to);
    // An element in no namespace moved under a default namespace keeps no namespace.
    Ptr<IXMLDOMElement> plain;
    from->createElement(_bstr_t("plain"), &plain);
    ASSERT_EQ(slot->appendChild(plain, nullptr), S_OK);
    // The slot is in urn:form by default, so without xmlns="" the plain element would be read back
    // as belonging to that namespace.
    EXPECT_NE(Xml(slot).find("<plain xmlns=\"\"/>"), std::string::npos) << Xml(slot);
    // A fragment inserts its children.
    Ptr<IXMLDOMDocumentFragment> fragment;
    to->createDocumentFragment(&fragment);
    Ptr<IXMLDOMText> t1, t2;
    to->createTextNode(_bstr_t("a"), &t1);
    to->createTextNode(_bstr_t("b"), &t2);
    fragment->appendChild(t1, nullptr);
    fragment->appendChild(t2, nullptr);
    Node root = Select(to, "/*");
    ASSERT_EQ(root->appendChild(fragment, nullptr), S_OK);
    // The two adjacent text nodes stay separate. If they were merged into "ab", the count would be
    // 1.
    EXPECT_EQ(Count(root, "text()"), 2);
}

TEST(DomNode, CreateNodeWithNamespace) {
    Doc doc = NewDoc();
    ASSERT_TRUE(LoadXml(doc, "<fo:root xmlns:fo='http://www.w3.org/1999/XSL/Format'/>"));
    Node block;
    ASSERT_EQ(doc->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), _bstr_t("fo:block"),
                              _bstr_t(kFo), &block),
              S_OK);
    // The new element has no parent, so the declaration of its prefix has to come from the element
    // itself.
    EXPECT_EQ(Xml(block), "<fo:block xmlns:fo=\"http://www.w3.org/1999/XSL/Format\"/>");
    Node root = Select(doc, "/*");
    root->appendChild(block, nullptr);
    // Once the block is under the root, the root's declaration covers it and is not repeated in
    // the root's XML.
    EXPECT_EQ(Xml(root),
              "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\"><fo:block/></fo:root>");
    Node attr;
    ASSERT_EQ(doc->createNode(_variant_t(static_cast<LONG>(NODE_ATTRIBUTE)), _bstr_t("x:at"),
                              _bstr_t("urn:x"), &attr),
              S_OK);
    Ptr<IXMLDOMElement> element(block);
    ASSERT_EQ(element->setAttributeNode(Ptr<IXMLDOMAttribute>(attr), nullptr), S_OK);
    // Serialised as a subtree of its own, the block shows the inherited fo declaration again, and
    // with it the declaration that the new attribute's prefix needs. An attribute without a value
    // is written as "".
    EXPECT_EQ(Xml(block), "<fo:block xmlns:fo=\"http://www.w3.org/1999/XSL/Format\" "
                          "xmlns:x=\"urn:x\" x:at=\"\"/>");
}

TEST(DomNode, NamespaceDeclarationsAreAttributes) {
    Doc doc = NewDoc();
    ASSERT_TRUE(LoadXml(doc, "<r xmlns:a='urn:a' b='1'/>"));
    Ptr<IXMLDOMElement> root;
    doc->get_documentElement(&root);
    Ptr<IXMLDOMNamedNodeMap> attributes;
    root->get_attributes(&attributes);
    LONG n = 0;
    attributes->get_length(&n);
    // The two attributes are xmlns:a and b, so a declaration counts towards the length of the map.
    EXPECT_EQ(n, 2);
    _variant_t value;
    root->getAttribute(_bstr_t("xmlns:a"), &value);
    EXPECT_EQ(std::string(static_cast<const char*>(_bstr_t(value))), "urn:a");
    root->setAttribute(_bstr_t("xmlns:xsi"),
                       _variant_t("http://www.w3.org/2001/XMLSchema-instance"));
    root->setAttribute(_bstr_t("xsi:noNamespaceSchemaLocation"), _variant_t("s.xsd"));
    root->removeAttribute(_bstr_t("xmlns:a"));
    // The declaration of xsi was added after b but is written before it, and the prefixed
    // attribute set later makes use of it without a second declaration.
    EXPECT_EQ(Xml(root), "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" b=\"1\" "
                         "xsi:noNamespaceSchemaLocation=\"s.xsd\"/>");
    Node ns = Select(doc, "/r/@xsi:noNamespaceSchemaLocation");
    EXPECT_FALSE(ns); // xsi is not a selection prefix yet
    doc->setProperty(_bstr_t("SelectionNamespaces"),
                     _variant_t("xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'"));
    EXPECT_TRUE(Select(doc, "/r/@xsi:noNamespaceSchemaLocation"));
}

TEST(DomSelection, StandardPrefixesAndDefaultNamespace) {
    Doc doc = NewDoc();
    ASSERT_TRUE(LoadXml(
        doc,
        "<form xmlns='urn:form-default'><fo:block xmlns:fo='http://www.w3.org/1999/XSL/Format'/>"
        "<x/></form>"));
    ASSERT_EQ(doc->setProperty(_bstr_t("SelectionNamespaces"), _variant_t(kStandardNamespaces)),
              S_OK);
    EXPECT_EQ(Count(doc, "//fo:block"), 1);
    // A declaration without a prefix binds nothing and is no error.
    std::string withDefault = std::string(kStandardNamespaces) + " xmlns:='urn:form-default'";
    ASSERT_EQ(doc->setProperty(_bstr_t("SelectionNamespaces"), _variant_t(withDefault.c_str())),
              S_OK);
    // The root is in urn:form-default, while an unprefixed name in XPath means no namespace, so
    // this matches nothing even though a default declaration was passed in.
    EXPECT_EQ(Count(doc, "/form"), 0);
    // Wildcards ignore namespaces, so this finds both children of the root: the fo:block and x.
    EXPECT_EQ(Count(doc, "/*[1]/*"), 2);
    _variant_t value;
    doc->getProperty(_bstr_t("SelectionNamespaces"), &value);
    // The property is returned as it was set, including the part that binds nothing.
    EXPECT_EQ(std::string(static_cast<const char*>(_bstr_t(value))), withDefault);
    // A value without quotes is malformed, and the setter refuses it.
    EXPECT_TRUE(FAILED(doc->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("xmlns:a=b"))));
    EXPECT_TRUE(FAILED(doc->setProperty(_bstr_t("NoSuchProperty"), _variant_t("1"))));
    Ptr<IXMLDOMNodeList> list;
    // The expression is valid XPath but yields a number, and selectNodes accepts only a node set.
    EXPECT_TRUE(FAILED(doc->selectNodes(_bstr_t("count(/*)"), &list)));
    EXPECT_TRUE(FAILED(doc->selectNodes(_bstr_t("//undeclared:x"), &list)));
}

// One evaluation context serves all queries of a document: a changed or dropped prefix,
// a reloaded tree and queries from a node of a detached subtree are each seen by the
// next query.
TEST(DomSelection, QueriesSeeChangedSelectionNamespacesAndANewTree) {
    Doc doc = NewDoc();
    ASSERT_TRUE(LoadXml(doc, "<r xmlns:a='urn:a' xmlns:b='urn:b'><a:x/><a:x/><b:x/></r>"));
    ASSERT_EQ(doc->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("xmlns:p='urn:a'")),
              S_OK);
    EXPECT_EQ(Count(doc, "/r/p:x"), 2);
    ASSERT_EQ(doc->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("xmlns:p='urn:b'")),
              S_OK);
    // The expression is the same as before but p now means urn:b, so it finds the single b:x
    // instead of the two a:x elements. A result kept by expression text would give 2 here.
    EXPECT_EQ(Count(doc, "/r/p:x"), 1);
    // The last binding of a prefix counts; another prefix for the same namespace works.
    ASSERT_EQ(doc->setProperty(_bstr_t("SelectionNamespaces"),
                               _variant_t("xmlns:p='urn:b' xmlns:p='urn:a' xmlns:q='urn:b'")),
              S_OK);
    // Of the two bindings for p the later one, urn:a, wins and gives 2. The q binding reaches
    // urn:b and gives 1.
    EXPECT_EQ(Count(doc, "/r/p:x"), 2);
    EXPECT_EQ(Count(doc, "/r/q:x"), 1);
    ASSERT_EQ(doc->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("")), S_OK);
    EXPECT_EQ(Count(doc, "/r/p:x"), -1); // p is bound no more
    EXPECT_EQ(Count(doc, "/r/*"), 3);

    ASSERT_EQ(doc->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("xmlns:p='urn:a'")),
              S_OK);
    // The second a:x is kept because it has exactly one sibling before it, which the query on the
    // old tree below relies on.
    Node kept = Select(doc, "/r/p:x[2]");
    ASSERT_TRUE(kept);
    ASSERT_TRUE(LoadXml(doc, "<s xmlns:c='urn:a'><c:y/></s>"));
    EXPECT_EQ(Count(doc, "/s/p:y"), 1);
    EXPECT_EQ(Count(doc, "/r"), 0);
    // A node of the old tree still answers queries in its own tree.
    EXPECT_EQ(Count(kept, "preceding-sibling::*"), 1);
    // Repeats the earlier query after one that ran in the old tree, so an evaluation context left
    // pointing at the old tree would show up here.
    EXPECT_EQ(Count(doc, "/s/p:y"), 1);

    Node y = Select(doc, "/s/p:y"), parent = Select(doc, "/s"), removed;
    ASSERT_TRUE(y && parent);
    ASSERT_EQ(parent->removeChild(y, &removed), S_OK);
    // The detached node is outside the document's tree, yet the document's binding of p still
    // applies to a query that starts from it.
    EXPECT_EQ(Count(y, "self::p:y"), 1);
    EXPECT_EQ(Count(doc, "/s/*"), 0);
}

TEST(DomSelection, ReEvaluationAndRemoval) {
    Doc doc = NewDoc();
    ASSERT_TRUE(LoadXml(doc, "<r><a di='1'/><b di='2' sel='x'/><c/></r>"));
    Ptr<IXMLDOMNodeList> list;
    ASSERT_EQ(doc->selectNodes(_bstr_t("//@di|//@sel"), &list), S_OK);
    // The list that selectNodes returns also offers the selection interface, which adds a
    // replaceable expression, a cursor and removal.
    Ptr<IXMLDOMSelection> selection(list);
    ASSERT_TRUE(selection);
    LONG n = 0;
    selection->get_length(&n);
    // The matches are di on a, and di and sel on b.
    EXPECT_EQ(n, 3);
    ASSERT_EQ(selection->put_expr(_bstr_t("/r/*")), S_OK);
    selection->get_length(&n);
    EXPECT_EQ(n, 3);
    Node first;
    selection->nextNode(&first);
    // The new expression also has 3 matches, so the length alone does not prove a new evaluation.
    // The first node being an element and not an attribute does.
    EXPECT_EQ(Xml(first), "<a di=\"1\"/>");
    selection->reset();
    ASSERT_EQ(selection->put_expr(_bstr_t("//@di|//@sel")), S_OK);
    // Removes the selected nodes from the document itself and not just from the selection, as the
    // bare elements in the XML below show.
    ASSERT_EQ(selection->removeAll(), S_OK);
    EXPECT_EQ(Xml(Select(doc, "/r")), "<r><a/><b/><c/></r>");
    // Namespace nodes selected through the namespace axis are removable declarations.
    ASSERT_TRUE(LoadXml(doc,
                        "<fo:root xmlns:fo='http://www.w3.org/1999/XSL/Format'><fo:page-sequence>"
                        "<fo:flow xmlns:fo='http://www.w3.org/1999/XSL/Format' xmlns:x='urn:x'/>"
                        "</fo:page-sequence></fo:root>"));
    doc->setProperty(_bstr_t("SelectionNamespaces"), _variant_t(kStandardNamespaces));
    ASSERT_EQ(doc->selectNodes(_bstr_t("//fo:page-sequence//namespace::*"), &list), S_OK);
    list->get_length(&n);
    // The two are the fo and x declarations written on fo:flow. The fo declaration on the root is
    // not among them, although it is in scope for both elements.
    EXPECT_EQ(n, 2);
    Ptr<IXMLDOMSelection>(list)->removeAll();
    // With its own fo declaration removed, fo:flow still resolves its prefix through the identical
    // one on the root.
    EXPECT_EQ(Xml(Select(doc, "/*")), "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\">"
                                      "<fo:page-sequence><fo:flow/></fo:page-sequence></fo:root>");
}

TEST(DomNode, TextNormalisationFollowsPreserveWhiteSpace) {
    Doc doc = NewDoc();
    ASSERT_TRUE(LoadXml(doc, "<a>\n  <b> x </b>\n  <c>y</c>\n</a>"));
    Node a = Select(doc, "/a");
    // The text nodes holding only white space between the elements are dropped, while the spaces
    // inside b are kept because that text has other content.
    EXPECT_EQ(Xml(a), "<a><b> x </b><c>y</c></a>");
    // The text of the whole subtree is trimmed and its parts are joined by a space, so " x " and
    // "y" give "x y".
    EXPECT_EQ(Text(a), "x y");
    doc->put_preserveWhiteSpace(VARIANT_TRUE);
    // Loaded again because the white space was already gone from the first tree. The text is now
    // the newline and two spaces, then " x ", then a newline: three spaces stand before the x.
    ASSERT_TRUE(LoadXml(doc, "<a>\n  <b> x </b>\n</a>"));
    EXPECT_EQ(Text(Select(doc, "/a")), "\n   x \n");
}

TEST(DomNode, Base64TypedValue) {
    Doc doc = NewDoc();
    ASSERT_TRUE(LoadXml(doc, "<r><bin/></r>"));
    Node bin = Select(doc, "/r/bin");
    // The type is set before the value, so that the byte array is stored as base64 text and can be
    // read back as bytes.
    ASSERT_EQ(bin->put_dataType(_bstr_t("bin.base64")), S_OK);
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // The hex escape ends before z because z is not a hex digit. A letter from a to f in its place
    // would be read as part of the escape.
    memcpy(data, "\x01\x02\xFFz", 4);
    SafeArrayUnaccessData(array);
    _variant_t bytes;
    bytes.vt = VT_ARRAY | VT_UI1;
    bytes.parray = array;
    ASSERT_EQ(bin->put_nodeTypedValue(bytes), S_OK);
    // The first three bytes, 01 02 FF, fill four characters, AQL/. The one left over, z or 7A,
    // gives "eg" and two padding signs.
    EXPECT_EQ(Text(bin), "AQL/eg==");
    _variant_t back;
    ASSERT_EQ(bin->get_nodeTypedValue(&back), S_OK);
    // The array type is asserted before parray is used, since that member means something only for
    // an array variant.
    ASSERT_EQ(back.vt, VT_ARRAY | VT_UI1);
    void* out = nullptr;
    SafeArrayAccessData(back.parray, &out);
    EXPECT_EQ(memcmp(out, "\x01\x02\xFFz", 4), 0);
    SafeArrayUnaccessData(back.parray);
    _variant_t type;
    bin->get_dataType(&type);
    EXPECT_EQ(std::string(static_cast<const char*>(_bstr_t(type))), "bin.base64");
}

TEST(DomDocument, FreeThreadedDocumentSerialisesAccess) {
    Doc doc = NewDoc(true);
    ASSERT_TRUE(LoadXml(doc, "<r/>"));
    Node root = Select(doc, "/r");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // document and root are shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                Ptr<IXMLDOMElement> e;
                doc->createElement(_bstr_t(("e" + std::to_string(t)).c_str()), &e);
                root->appendChild(e, nullptr);
                // The result is not used. The query runs over the child list while other threads
                // are adding to it, so that reading and changing overlap.
                Count(root, "*");
            }
        });
    }
    // All threads have to finish before the count is taken and before doc and root, which they use
    // by reference, go out of scope.
    for (auto& th : threads)
        th.join();
    // Four threads add 200 elements each. The results of the single calls are not checked, so a
    // lost insert would show only in this total.
    EXPECT_EQ(Count(root, "*"), 800);
}

} // namespace

namespace {

TEST(Registration, ProgIdsCreateTheClasses) {
    EXPECT_EQ(RegisterXmlDocumentClasses(), S_FALSE);
    struct Case {
        const char16_t* progId;
        IID iid;
    } cases[] = {
        {u"Msxml2.DOMDocument.4.0", IXMLDOMDocument2::iid},
        {u"Msxml2.FreeThreadedDOMDocument.4.0", IXMLDOMDocument2::iid},
        {u"Msxml2.XSLTemplate.4.0", IXSLTemplate::iid},
        {u"Msxml2.XMLSchemaCache.4.0", IXMLDOMSchemaCollection::iid},
    };
    for (const Case& c : cases) {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(c.progId, &clsid), S_OK);
        IUnknown* object = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, c.iid,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        // CoCreateInstance hands over a reference in a raw pointer, so it is released by hand.
        object->Release();
    }
    // Through the smart pointers, as the system writes it.
    IXMLDOMDocument2Ptr doc(u"Msxml2.DOMDocument.4.0");
    ASSERT_TRUE(doc);
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->loadXML(_bstr_t("<a/>"), &ok);
    EXPECT_EQ(ok, VARIANT_TRUE);
    IXSLTemplatePtr tmpl(CLSID_XSLTemplate40);
    EXPECT_TRUE(tmpl);
}

} // namespace

namespace {

// A host reaches documents and nodes through IDispatch only.
_variant_t Call(IDispatch* object, const char16_t* name, WORD flags,
                std::vector<_variant_t> args = {}) {
    // A modifiable copy is needed because GetIDsOfNames takes its names as non-const strings.
    std::u16string text = name;
    LPOLESTR names[] = {text.data()};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(object->GetIDsOfNames(IID{}, names, 1, 0, &id), S_OK)
        << std::string(text.begin(), text.end());
    std::vector<VARIANT> reversed;
    // DISPPARAMS expects the last argument first. These are plain VARIANT copies that share their
    // strings and objects with args, so they must not be cleared, and args has to live until
    // Invoke returns.
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        reversed.push_back(*it);
    DISPID named = DISPID_PROPERTYPUT;
    // A property put has to pass its new value as a named argument with DISPID_PROPERTYPUT.
    // Methods and property gets have no named arguments.
    DISPPARAMS params{reversed.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr,
                      static_cast<UINT>(reversed.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    _variant_t result;
    EXCEPINFO info{};
    EXPECT_EQ(object->Invoke(id, IID{}, 0, flags, &params, &result, &info, nullptr), S_OK);
    return result;
}

TEST(Dispatch, DocumentsAndNodesAnswerLateBoundCalls) {
    IXMLDOMDocument2Ptr doc(u"Msxml2.DOMDocument.4.0");
    // Takes no reference of its own, so doc must stay alive while d is in use.
    IDispatch* d = doc;
    Call(d, u"async", DISPATCH_PROPERTYPUT, {_variant_t(false)});
    _variant_t ok = Call(d, u"loadXML", DISPATCH_METHOD, {_variant_t("<a><b>x</b></a>")});
    // In a late-bound call the success flag of loadXML comes back as the result of the call and
    // not through an out parameter.
    EXPECT_EQ(ok.vt, VT_BOOL);
    EXPECT_EQ(ok.boolVal, VARIANT_TRUE);
    _variant_t node = Call(d, u"selectSingleNode", DISPATCH_METHOD, {_variant_t("/a/b")});
    // The type must be certain here, because the next calls go straight through pdispVal.
    ASSERT_EQ(node.vt, VT_DISPATCH);
    _variant_t text = Call(node.pdispVal, u"text", DISPATCH_PROPERTYGET);
    EXPECT_EQ(std::string(static_cast<const char*>(_bstr_t(text))), "x");
    Call(node.pdispVal, u"text", DISPATCH_PROPERTYPUT, {_variant_t("y")});
    _variant_t xml = Call(d, u"xml", DISPATCH_PROPERTYGET);
    // The put was made through the node's own dispatch pointer, and the document's XML shows the
    // change, so both work on the same tree.
    EXPECT_EQ(std::string(static_cast<const char*>(_bstr_t(xml))), "<a><b>y</b></a>\r\n");
    _variant_t list = Call(d, u"selectNodes", DISPATCH_METHOD, {_variant_t("//*")});
    _variant_t length = Call(list.pdispVal, u"length", DISPATCH_PROPERTYGET);
    EXPECT_EQ(static_cast<LONG>(length), 2);
}

} // namespace

namespace {

TEST(DomNode, RemovedDeclarationOutlivesItsElement) {
    Doc doc = NewDoc();
    ASSERT_TRUE(LoadXml(doc, "<r><e xmlns:a='urn:a'/></r>"));
    Node declaration;
    {
        Ptr<IXMLDOMElement> e(Select(doc, "/r/e"));
        Ptr<IXMLDOMNamedNodeMap> attributes;
        e->get_attributes(&attributes);
        attributes->getNamedItem(_bstr_t("xmlns:a"), &declaration);
        ASSERT_TRUE(declaration);
        // Takes the declaration off while the test still holds it. The element is then removed as
        // well, and the block's end drops the pointers to it and to the map, leaving declaration
        // as the only one of these still held.
        e->removeAttribute(_bstr_t("xmlns:a"));
        Node root = Select(doc, "/r");
        root->removeChild(e, nullptr);
    }
    EXPECT_EQ(Xml(declaration), "xmlns:a=\"urn:a\"");
    // The declaration can still be read, but writing to it and selecting from it must fail with an
    // error, now that it belongs to no element.
    EXPECT_TRUE(FAILED(declaration->put_text(_bstr_t("urn:b"))));
    Ptr<IXMLDOMNodeList> list;
    EXPECT_TRUE(FAILED(declaration->selectNodes(_bstr_t("."), &list)));
}

} // namespace

// A fragment of another document, filled from a parsed tree (namespaced element with an
// attribute, text, comment), goes in by each of the three insert calls: its children move
// in order, take the target's namespaces, and the fragment is left empty and reusable.
TEST(DomNode, FragmentFromAnotherDocumentMovesItsChildren) {
    // One way of inserting the fragment, with the XML it should produce. The lambdas capture
    // nothing, so they convert to the plain function pointer.
    struct Case {
        const char* name;
        HRESULT (*insert)(IXMLDOMNode* parent, IXMLDOMNode* fragment);
        const char* expected;
    };
    const Case cases[] = {
        {"appendChild",
         [](IXMLDOMNode* p, IXMLDOMNode* f) { return p->appendChild(f, nullptr); },
         "<form xmlns=\"urn:form\"><slot/><f:item xmlns:f=\"urn:f\" f:k=\"1\">v</f:item>tail"
         "<!--c--></form>"},
        {"insertBefore",
         [](IXMLDOMNode* p, IXMLDOMNode* f) {
             Node slot = Select(p, "*");
             // insertBefore takes its reference child as a variant, and the cast makes that an
             // object variant. replaceChild takes the node pointer directly.
             return p->insertBefore(f, _variant_t(static_cast<IUnknown*>(slot)), nullptr);
         },
         "<form xmlns=\"urn:form\"><f:item xmlns:f=\"urn:f\" f:k=\"1\">v</f:item>tail"
         "<!--c--><slot/></form>"},
        {"replaceChild",
         [](IXMLDOMNode* p, IXMLDOMNode* f) {
             Node slot = Select(p, "*");
             Node old;
             HRESULT hr = p->replaceChild(f, slot, &old);
             // The slot has no declaration of its own. Once replaced, it shows the default
             // namespace it had inherited from the form.
             EXPECT_EQ(Xml(old), "<slot xmlns=\"urn:form\"/>");
             return hr;
         },
         "<form xmlns=\"urn:form\"><f:item xmlns:f=\"urn:f\" f:k=\"1\">v</f:item>tail"
         "<!--c--></form>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc to = NewDoc();
        ASSERT_TRUE(LoadXml(to, "<form xmlns='urn:form'><slot/></form>"));
        Node root = Select(to, "/*");
        // Declared outside the inner block so that it can be examined after the source document
        // and the fragment have been released.
        Node item;
        {
            Doc from = NewDoc();
            ASSERT_TRUE(LoadXml(from, "<f:data xmlns:f='urn:f'><f:item f:k='1'>v</f:item>tail"
                                      "<!--c--></f:data>"));
            Ptr<IXMLDOMDocumentFragment> fragment;
            ASSERT_EQ(from->createDocumentFragment(&fragment), S_OK);
            Node data = Select(from, "/*");
            Node child;
            // Appending to the fragment moves the child out of data, so the next pass finds a new
            // first child. The loop passes over the element, the text and the comment, then ends
            // when get_firstChild no longer returns S_OK.
            while (data->get_firstChild(&child) == S_OK) {
                ASSERT_EQ(fragment->appendChild(child, nullptr), S_OK);
                child = nullptr;
            }
            // Taken before the insert, so the checks on its owner and parent show that the same
            // node object moved and that no copy took its place.
            item = Select(fragment, "*");
            ASSERT_TRUE(item);
            ASSERT_EQ(c.insert(root, fragment), S_OK);
            EXPECT_EQ(Xml(root), c.expected);
            VARIANT_BOOL has = VARIANT_TRUE;
            fragment->hasChildNodes(&has);
            EXPECT_EQ(has, VARIANT_FALSE);
            Ptr<IXMLDOMDocument> owner;
            item->get_ownerDocument(&owner);
            EXPECT_TRUE(owner == to);
            // The emptied fragment still takes and gives nodes.
            Ptr<IXMLDOMComment> note;
            // Made by the source document after the move, so the second insert again crosses
            // documents, this time with a fragment that has been emptied once.
            from->createComment(_bstr_t("again"), &note);
            ASSERT_EQ(fragment->appendChild(note, nullptr), S_OK);
            ASSERT_EQ(root->appendChild(fragment, nullptr), S_OK);
            // The source document, its fragment and its other nodes go away first.
        }
        EXPECT_NE(Xml(to).find("<!--again--></form>"), std::string::npos) << Xml(to);
        Node parent;
        ASSERT_EQ(item->get_parentNode(&parent), S_OK);
        EXPECT_TRUE(parent == root);
        // A moved node removed again lives on in its new document.
        Node removed;
        ASSERT_EQ(root->removeChild(item, &removed), S_OK);
        to = nullptr;
        root = nullptr;
        EXPECT_EQ(Xml(removed), "<f:item xmlns:f=\"urn:f\" f:k=\"1\">v</f:item>");
    }
}

// The root element of a document can be replaced, by an element of the same or of another
// document; the old root is handed back and outlives the document.
TEST(DomDocument, ReplacingTheDocumentElement) {
    for (bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "from another document" : "from the same document");
        Node old;
        Ptr<IXMLDOMElement> fresh;
        {
            Doc doc = NewDoc();
            // The instruction and the comment on either side of the root show whether the
            // replacement lands in the same place. The prefix p means urn:p here and urn:q in the
            // other document, so a mix-up of the two would be visible.
            ASSERT_TRUE(LoadXml(doc, "<?pi x?><old xmlns:p='urn:p'><p:a/></old><!--after-->"));
            Doc other = NewDoc();
            ASSERT_TRUE(LoadXml(other, "<p:new xmlns:p='urn:q'><p:b/></p:new>"));
            Doc source = foreign ? other : doc;
            if (foreign) {
                source->get_documentElement(&fresh);
            } else {
                source->createElement(_bstr_t("new"), &fresh);
                Ptr<IXMLDOMElement> kid;
                source->createElement(_bstr_t("b"), &kid);
                fresh->appendChild(kid, nullptr);
            }
            Ptr<IXMLDOMElement> root;
            doc->get_documentElement(&root);
            ASSERT_EQ(doc->replaceChild(fresh, root, &old), S_OK) << msxml_test::ErrorDescription();
            // The node handed back must be the same object as the former root, not a copy of it.
            EXPECT_TRUE(old == Node(root));
            Ptr<IXMLDOMElement> now;
            doc->get_documentElement(&now);
            EXPECT_TRUE(now == fresh);
            const std::string expected =
                foreign ? "<p:new xmlns:p=\"urn:q\"><p:b/></p:new>" : "<new><b/></new>";
            // At the top level each node is followed by a CRLF. The new root stands between the
            // instruction and the comment, exactly where the old one was.
            EXPECT_EQ(Xml(doc), "<?pi x?>\r\n" + expected + "\r\n<!--after-->\r\n");
            if (foreign) {
                Ptr<IXMLDOMElement> gone;
                // The foreign root was moved, so the document it came from is left with no root.
                EXPECT_EQ(other->get_documentElement(&gone), S_FALSE);
            }
            // Two roots stay refused: a second element beside the new one, a fragment that
            // would bring two in place of one.
            Ptr<IXMLDOMElement> second;
            doc->createElement(_bstr_t("second"), &second);
            EXPECT_TRUE(FAILED(doc->appendChild(second, nullptr)));
            Ptr<IXMLDOMDocumentFragment> two;
            doc->createDocumentFragment(&two);
            Ptr<IXMLDOMElement> x, y;
            doc->createElement(_bstr_t("x"), &x);
            doc->createElement(_bstr_t("y"), &y);
            two->appendChild(x, nullptr);
            two->appendChild(y, nullptr);
            Node refused;
            // Replacing the root with this fragment would put both x and y at the top level. The
            // XML compared next must be unchanged, so a refusal may not leave half of the work
            // done.
            EXPECT_TRUE(FAILED(doc->replaceChild(two, now, &refused)));
            EXPECT_EQ(Xml(doc), "<?pi x?>\r\n" + expected + "\r\n<!--after-->\r\n");
            // putref_documentElement takes the same path.
            ASSERT_EQ(doc->putref_documentElement(second), S_OK);
            doc->get_documentElement(&now);
            EXPECT_TRUE(now == second);
        }
        // Checked after both documents have gone out of scope: the old root still has its child
        // and its declaration of p.
        EXPECT_EQ(Xml(old), "<old xmlns:p=\"urn:p\"><p:a/></old>");
        Node parent;
        EXPECT_EQ(old->get_parentNode(&parent), S_FALSE);
    }
}

namespace msxml_test {

// Releasing the references to the nodes of a large detached fragment, while the
// fragment itself is still held, costs each release a constant: the fragment's own
// reference is found at once. The nodes stay with the fragment and go with it.
TEST(DomNode, ReleasingNodesOfAHeldFragmentIsQuick) {
    constexpr int kNodes = 20000;
    Doc doc = NewDoc();
    ASSERT_TRUE(LoadXml(doc, "<r/>"));
    Ptr<IXMLDOMDocumentFragment> fragment;
    ASSERT_EQ(doc->createDocumentFragment(&fragment), S_OK);
    std::vector<Ptr<IXMLDOMElement>> held;
    for (int i = 0; i < kNodes; ++i) {
        Ptr<IXMLDOMElement> element;
        doc->createElement(_bstr_t("e"), &element);
        fragment->appendChild(element, nullptr);
        // From here the vector holds the reference that will be timed, besides whatever the
        // fragment keeps for its child.
        held.push_back(element);
    }
    const auto start = std::chrono::steady_clock::now();
    // Only the releases are timed, not the building of the tree. If each release had to search the
    // fragment's children, 20000 releases could take up to 20000 steps each, or 400 million in
    // all.
    held.clear();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    // Dropping the outside references must not take the nodes out of the fragment.
    EXPECT_EQ(Count(fragment, "*"), kNodes);
}

} // namespace msxml_test
