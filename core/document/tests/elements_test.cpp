/*
 * Checks the small building blocks a document relies on: creating elements by qualified name,
 * converting text, handing out fixed-size records and parsing kept content into a fragment. The
 * DOM tests fill a document through Prepare, which loads markup straight into the DOM and sets the
 * prefix map by hand, so a prefix can be declared in one and absent from the other.
 */
#include "core/document/elements.h"
#include "core/automation/tests/documenthost.h"
#include "core/document/tests/xmlfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// A document whose DOM holds the fixture and whose prefix map has the given prefixes.
void Prepare(DOC& doc, const std::string& xml,
             std::initializer_list<std::pair<const WCHAR*, const WCHAR*>> prefixes) {
    VARIANT_BOOL loaded = VARIANT_FALSE;
    doc.Dom()->loadXML(_bstr_t(Expand(xml).c_str()), &loaded);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(loaded, VARIANT_TRUE) << xml;
    for (auto [prefix, uri] : prefixes)
        doc.AddSelectionNamespace(prefix, uri);
}

} // namespace

TEST(Elements, CreateElementNSResolvesThroughThePrefixMap) {
    struct Case {
        const char* name;
        const char* xml;
        bool formPrefixes; // fo and fm are in the prefix map
        const WCHAR* qualifiedName;
        // Empty means no namespace. In the second case the root declares fo, yet the result is
        // empty: the map decides, not the declarations in the markup.
        std::u16string uri;
    } cases[] = {
        {"form prefix after a load", "<fo:root xmlns:fo='{fo}'/>", true, u"fm:field",
         kFormNamespace},
        {"prefix the map does not have", "<fo:root xmlns:fo='{fo}'/>", false, u"fo:block", u""},
        {"unprefixed in an XSL-FO root", "<root xmlns='{fo}'/>", false, u"block", kFoNamespace},
        {"unprefixed in a root without namespace", "<root/>", true, u"block", u""},
    };
    for (const Case& c : cases) {
        DOC doc(nullptr);
        if (c.formPrefixes)
            Prepare(doc, c.xml, {{u"fo", kFoNamespace}, {u"fm", kFormNamespace}});
        else
            Prepare(doc, c.xml, {});
        IXMLDOMElementPtr element = doc.CreateElementNS(c.qualifiedName);
        ASSERT_TRUE(element) << c.name;
        EXPECT_EQ(NodeName(element), c.qualifiedName) << c.name;
        EXPECT_EQ(NodeNamespaceUri(element), c.uri) << c.name;
        EXPECT_FALSE(ParentNode(element)) << "not inserted anywhere";
    }
}

TEST(Elements, SmallHelpers) {
    EXPECT_EQ(Narrow(BstrText(VariantToText(_variant_t(u"text")))), "text");
    // A number is not turned into text: 7 gives an empty string, just as an empty VARIANT does.
    EXPECT_EQ(VariantToText(_variant_t(LONG(7))).length(), 0u);
    EXPECT_EQ(VariantToText(_variant_t()).length(), 0u);

    // The bytes C5 99 and C3 AD are UTF-8 for U+0159 and U+00ED. The caller owns the returned
    // array, hence the unique_ptr; null input gives null, not an empty string.
    std::unique_ptr<WCHAR[]> wide(AnsiToWideNew("P\xC5\x99\xC3\xADklad"));
    EXPECT_EQ(std::u16string(wide.get()), u"P\u0159\u00EDklad");
    std::unique_ptr<WCHAR[]> empty(AnsiToWideNew(""));
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(AnsiToWideNew(nullptr), nullptr);

    // Records come back for reuse; distinct live records never overlap.
    std::set<void*> live;
    for (int i = 0; i < 1000; ++i) {
        void* record = Pool12::Alloc();
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(live.insert(record).second);
        // Overwriting the whole record would destroy any bookkeeping kept inside a live one and
        // upset later allocations.
        std::memset(record, 0xCD, Pool12::kRecordSize);
    }
    void* first = *live.begin();
    Pool12::Free(first);
    // The record freed last is handed out next. The set still lists it, so the loop below frees
    // each of the 1000 records once.
    EXPECT_EQ(Pool12::Alloc(), first);
    for (void* record : live)
        Pool12::Free(record);
}

TEST(Elements, KeptContentParsesIntoAFragment) {
    DOC doc(nullptr);
    // The cases below share this map, so bad, whose text is no URI, is present even where the
    // content uses other prefixes.
    Prepare(doc, "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'/>",
            {{u"fo", kFoNamespace},
             {u"fm", kFormNamespace},
             {u"q", u"urn:it's&more"},
             {u"bad", u"urn:no \"URI\""}});

    struct Case {
        const char* name;
        const WCHAR* text;
        int nodes;
        const char* xml;
    } cases[] = {
        {"text, element, text", u"a<b/>c", 3, "a<b/>c"},
        {"white space kept", u" <b> </b> ", 3, " <b> </b> "},
        {"prefixes declared outside the content", u"<fo:block fm:x='1'>t</fo:block>", 1, nullptr},
        {"a URI with an apostrophe and an ampersand", u"<q:x/>", 1, nullptr},
        {"a mapped text that is no URI", u"<fo:block/>", 1, nullptr},
    };
    for (const Case& c : cases) {
        bool failed = false;
        IXMLDOMDocumentFragmentPtr fragment = ParseKeptContent(&doc, c.text, &failed);
        ASSERT_TRUE(fragment) << c.name;
        EXPECT_FALSE(failed) << c.name;
        IXMLDOMNodeListPtr children;
        LONG count = -1;
        fragment->get_childNodes(&children);
        children->get_length(&count);
        EXPECT_EQ(count, c.nodes) << c.name;
        if (c.xml) {
            EXPECT_EQ(XmlOf(fragment), c.xml) << c.name;
        }
    }
    IXMLDOMNodePtr block;
    bool failed = false;
    ParseKeptContent(&doc, u"<fo:block/>", &failed)->get_firstChild(&block);
    EXPECT_EQ(NodeNamespaceUri(block), kFoNamespace);

    // Content that does not parse still gives a fragment, but an empty one; the failure shows in
    // the flag, not in a null pointer.
    IXMLDOMDocumentFragmentPtr broken = ParseKeptContent(&doc, u"<a>", &failed);
    EXPECT_TRUE(failed);
    ASSERT_TRUE(broken);
    EXPECT_EQ(XmlOf(broken), "");
}
