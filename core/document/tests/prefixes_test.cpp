/*
 * Checks that the prefixes added to a document reach two places: the lookup from prefix to URI,
 * and the SelectionNamespaces property that XPath queries on its DOM depend on. The tests add
 * prefixes by hand, from a node or as the standard set, then read both places back or run queries.
 * Each test builds its own document, so no mapping carries over.
 */
#include "core/automation/tests/documenthost.h"
#include "core/document/tests/xmlfixture.h"

#include <gtest/gtest.h>

namespace {

std::string Property(DOC& doc) {
    _variant_t value;
    doc.Dom()->getProperty(_bstr_t(u"SelectionNamespaces"), &value);
    // A property that is not a string reads as empty, so a comparison with the expected
    // declarations fails instead of reading a wrong variant member.
    return value.vt == VT_BSTR ? Narrow(BstrText(value.bstrVal)) : std::string();
}

void Load(DOC& doc, const std::string& xml) {
    VARIANT_BOOL loaded = VARIANT_FALSE;
    doc.Dom()->loadXML(_bstr_t(Expand(xml).c_str()), &loaded);
    // A fatal assertion needs a void function and leaves only this helper, not the calling test.
    ASSERT_EQ(loaded, VARIANT_TRUE);
}

bool Finds(DOC& doc, const char16_t* path) {
    return bool(Select(doc.Dom(), path));
}

} // namespace

TEST(Prefixes, AddingAPrefixMapsAndDeclaresIt) {
    DOC doc(nullptr);
    EXPECT_EQ(Narrow(BstrText(doc.LookupPrefixUri(u"x"))), "");
    doc.AddSelectionNamespace(u"x", u"urn:x");
    EXPECT_EQ(Narrow(BstrText(doc.LookupPrefixUri(u"x"))), "urn:x");
    // Compared as exact text, so the quotes, spacing and order of the declarations count.
    EXPECT_EQ(Property(doc), "xmlns:x='urn:x'");
    doc.AddSelectionNamespace(u"y", u"urn:y");
    EXPECT_EQ(Property(doc), "xmlns:x='urn:x' xmlns:y='urn:y'");

    // Mapped already, even to another URI, or empty: nothing changes.
    doc.AddSelectionNamespace(u"x", u"urn:other");
    doc.AddSelectionNamespace(u"", u"urn:empty");
    doc.AddSelectionNamespace(nullptr, u"urn:empty");
    EXPECT_EQ(Narrow(BstrText(doc.LookupPrefixUri(u"x"))), "urn:x");
    EXPECT_EQ(Property(doc), "xmlns:x='urn:x' xmlns:y='urn:y'");

    // The node's own prefix and URI; other declarations on it are not looked at.
    Load(doc, "<z:root xmlns:z='urn:z' xmlns:w='urn:w'/>");
    IXMLDOMElementPtr root;
    doc.Dom()->get_documentElement(&root);
    doc.AddNamespacesOfNode(root);
    EXPECT_EQ(Narrow(BstrText(doc.LookupPrefixUri(u"z"))), "urn:z");
    EXPECT_EQ(Narrow(BstrText(doc.LookupPrefixUri(u"w"))), "");
}

TEST(Prefixes, StandardPrefixesStayAfterANewPrefix) {
    // The second pass gives y the URI urn:it's, which cannot stand between apostrophes and needs
    // double quotes in the property.
    for (bool apostrophe : {false, true}) {
        DOC doc(nullptr);
        Load(doc, "<x:form xmlns:x='urn:x' xmlns:fo='{fo}' xmlns:fm='{fm}' "
                  "xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
                  "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                  "xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                  "<fo:block/><fm:field/><xsl:template/><xs:element xsi:type='t'/>"
                  "<y:data xmlns:y=\"" +
                      std::string(apostrophe ? "urn:it's" : "urn:y") + "\"/></x:form>");
        IXMLDOMElementPtr root;
        doc.Dom()->get_documentElement(&root);
        doc.AddNamespacesOfNode(root); // the load declares the root's prefix
        EXPECT_TRUE(doc.SetStandardNamespaces());
        EXPECT_TRUE(Finds(doc, u"/x:form/fo:block"));
        // Added after the standard prefixes on purpose: the queries below fail if declaring y
        // drops them.
        doc.AddSelectionNamespace(u"y", apostrophe ? u"urn:it's" : u"urn:y");

        // The form declares only xs, yet xsd:element must find the same xs:element, so both
        // prefixes have to map to the one schema URI.
        const char16_t* queries[] = {
            u"/x:form/fo:block",     u"/x:form/fm:field",
            u"/x:form/xsl:template", u"/x:form/xs:element[@xsi:type='t']",
            u"/x:form/xsd:element",  u"/x:form/y:data",
        };
        for (const char16_t* query : queries)
            EXPECT_TRUE(Finds(doc, query)) << Narrow(query) << " with " << Property(doc);
    }
}

TEST(Prefixes, AUriNoQuoteCanHoldIsLeftOutAlone) {
    DOC doc(nullptr);
    doc.AddSelectionNamespace(u"a", u"urn:a");
    doc.AddSelectionNamespace(u"b", u"urn:'both\"");
    doc.AddSelectionNamespace(u"c", u"urn:c");
    EXPECT_EQ(Property(doc), "xmlns:a='urn:a' xmlns:c='urn:c'");
    // The lookup still knows b although the property omits it.
    EXPECT_EQ(Narrow(BstrText(doc.LookupPrefixUri(u"b"))), "urn:'both\"");
}
