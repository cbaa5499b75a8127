/*
 * Checks the tables that translate between two document vocabularies, XSL-FO and a second one with
 * names such as ulink and tgroup. A role number is the common key: LinkRoleOf finds it from a name
 * of the second vocabulary, and RoleElementName turns it into an element name of either, chosen by
 * its first argument. LinkTargetAttr does the same for link target attributes. The last test
 * covers the namespace check on real DOM nodes and the prefix declarations used for selections.
 */
#include "core/foundation/dockinds.h"
#include "core/foundation/namespaces.h"
#include "platform/msxml.h"

#include <gtest/gtest.h>

#include <string>

TEST(DocKinds, RolesOfTheOtherVocabulary) {
    // The position in this array is the role number, so the order is part of what is tested.
    const char16_t* names[] = {u"ulink", u"xref",         u"mediaobject", u"tgroup",
                               u"thead", u"tfoot",        u"tbody",       u"row",
                               u"entry", u"itemizedlist", u"orderedlist", u"listitem"};
    for (int role = 0; role < kStructuralRoleCount; ++role) {
        // Both directions must agree for each role.
        EXPECT_EQ(LinkRoleOf(names[role]), role);
        EXPECT_EQ(std::u16string(RoleElementName(false, role)), names[role]);
    }
    EXPECT_EQ(LinkRoleOf(u"entry"), 8);
    EXPECT_EQ(LinkRoleOf(u"fo:table-cell"), -1);
    EXPECT_EQ(LinkRoleOf(u""), -1);
    // Numbers outside 0 to 11 give an empty name here, while the FO side falls back to fo:inline
    // for the same numbers.
    EXPECT_EQ(std::u16string(RoleElementName(false, 12)), u"");
    EXPECT_EQ(std::u16string(RoleElementName(false, -1)), u"");
}

TEST(DocKinds, ElementsAndLinkTargetsByDocumentKind) {
    struct Case {
        int role;
        const char16_t* fo;
    } cases[] = {
        {0, u"fo:basic-link"}, {1, u"fo:basic-link"},   {2, u"fo:external-graphic"},
        {3, u"fo:table"},      {4, u"fo:table-header"}, {5, u"fo:table-footer"},
        {6, u"fo:table-body"}, {7, u"fo:table-row"},    {8, u"fo:table-cell"},
        {9, u"fo:list-block"}, {10, u"fo:list-block"},  {11, u"fo:list-item"},
        {12, u"fo:inline"},    {-1, u"fo:inline"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(RoleElementName(true, c.role)), c.fo) << c.role;

    // Kind 2 has an attribute in the second vocabulary alone, so callers must expect an empty name
    // on the FO side.
    struct Target {
        int kind;
        const char16_t* fo;
        const char16_t* other;
    } targets[] = {
        {0, u"@internal-destination", u"@linkend"},
        {1, u"@external-destination", u"@url"},
        {2, u"", u"@endterm"},
        {3, u"", u""},
        {-1, u"", u""},
    };
    for (const Target& t : targets) {
        EXPECT_EQ(std::u16string(LinkTargetAttr(true, t.kind)), t.fo) << t.kind;
        EXPECT_EQ(std::u16string(LinkTargetAttr(false, t.kind)), t.other) << t.kind;
    }
}

TEST(DocKinds, FoOrFormNamespaceIsAnExactMatch) {
    IXMLDOMDocument2Ptr dom;
    ASSERT_EQ(CreateDOMDocument40(false, IXMLDOMDocument2::iid, reinterpret_cast<void**>(&dom)),
              S_OK);
    // The prefix s is bound to the FO namespace with one slash added, which a comparison of the
    // beginning would accept. The element d has no namespace at all.
    std::u16string xml = std::u16string(u"<r xmlns:fo='") + kFoNamespace + u"' xmlns:fm='" +
                         kFormNamespace + u"' xmlns:s='" + kFoNamespace +
                         u"/'><fo:a/><fm:b/><s:c/><d/></r>";
    VARIANT_BOOL loaded = VARIANT_FALSE;
    dom->loadXML(_bstr_t(xml.c_str()), &loaded);
    ASSERT_EQ(loaded, VARIANT_TRUE);
    struct Case {
        const char16_t* path;
        bool expected;
    } cases[] = {{u"/r/*[1]", true}, {u"/r/*[2]", true}, {u"/r/*[3]", false}, {u"/r/*[4]", false}};
    for (const Case& c : cases) {
        IXMLDOMNodePtr node;
        dom->selectSingleNode(_bstr_t(c.path), &node);
        ASSERT_TRUE(node);
        EXPECT_EQ(IsFoOrFormNamespace(node), c.expected);
    }
    EXPECT_FALSE(IsFoOrFormNamespace(nullptr));
    // Compared as a whole string, so order and spacing count too. The prefixes xsd and xs both
    // stand for the XML Schema namespace.
    EXPECT_EQ(std::u16string(StandardSelectionNamespaces()),
              std::u16string(u"xmlns:fo='") + kFoNamespace + u"' xmlns:fm='" + kFormNamespace +
                  u"' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
                  u"xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                  u"xmlns:xsd='http://www.w3.org/2001/XMLSchema' "
                  u"xmlns:xs='http://www.w3.org/2001/XMLSchema'");
}
