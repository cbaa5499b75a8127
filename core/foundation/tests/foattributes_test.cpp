/*
 * Covers two ways of reading attributes from a DOM element: GetFoAttribute takes a vocabulary
 * code, obtained from FoCodeOfExact, and gives the text, while ReadLengthAttr takes a name and
 * gives twips. ElementOf parses the sample elements. The fixture fixes the screen resolution,
 * since lengths without a unit depend on it.
 */
#include "core/foundation/foattributes.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/screendpi.h"
#include "platform/msxml.h"

#include <gtest/gtest.h>

namespace {

using Doc = _com_ptr_t<IXMLDOMDocument2>;
using Element = _com_ptr_t<IXMLDOMElement>;

// The document element of a parsed text.
Element ElementOf(const char* xml) {
    Doc doc;
    EXPECT_EQ(CreateDOMDocument40(false, IXMLDOMDocument2::iid, reinterpret_cast<void**>(&doc)),
              S_OK);
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->loadXML(_bstr_t(xml), &ok);
    EXPECT_EQ(ok, VARIANT_TRUE);
    Element element;
    doc->get_documentElement(&element);
    // The local document pointer ends here; the tests go on with the element alone.
    return element;
}

class FoAttributes : public ::testing::Test {
protected:
    // At 96 dpi a pixel is 1440 / 96 = 15 twips. Setting 0 afterwards returns to the desktop's own
    // resolution.
    void SetUp() override { SetScreenDpi(96); }
    void TearDown() override { SetScreenDpi(0); }
};

TEST_F(FoAttributes, ReadsAttributesByVocabularyCode) {
    Element block = ElementOf("<block xmlns:xml='http://www.w3.org/XML/1998/namespace' "
                              "font-size='12pt' xml:lang='cs' Id='x' space-before='3pt'/>");
    ASSERT_TRUE(block);
    EXPECT_EQ(GetFoAttribute(block, FoCodeOfExact(u"font-size")), u"12pt");
    EXPECT_EQ(GetFoAttribute(block, FoCodeOfExact(u"xml:lang")), u"cs");
    EXPECT_EQ(GetFoAttribute(block, FoCodeOfExact(u"Id")), u"x");
    EXPECT_EQ(GetFoAttribute(block, FoCodeOfExact(u"color")), u""); // absent
    // A code without a name reads like a missing attribute: empty text, no failure.
    EXPECT_EQ(GetFoAttribute(block, -1), u"");
    EXPECT_EQ(GetFoAttribute(block, 355), u""); // an unnamed form parameter
    EXPECT_EQ(GetFoAttribute(nullptr, FoCodeOfExact(u"font-size")), u"");
}

TEST_F(FoAttributes, ReadsLengths) {
    Element page = ElementOf("<page width='1in' height='' margin='10' bad='abc'/>");
    ASSERT_TRUE(page);
    // The odd start value shows whether a call wrote to the output.
    int32_t twips = -7;
    EXPECT_TRUE(ReadLengthAttr(page, u"width", twips));
    EXPECT_EQ(twips, 1440);
    EXPECT_TRUE(ReadLengthAttr(page, u"margin", twips));
    // 10 pixels of 15 twips each.
    EXPECT_EQ(twips, 150); // a bare number is a pixel count
    // Text that is no length still counts as present: the call succeeds and stores 0. Only an
    // empty or missing attribute gives false.
    EXPECT_TRUE(ReadLengthAttr(page, u"bad", twips));
    EXPECT_EQ(twips, 0);
    twips = -7;
    EXPECT_FALSE(ReadLengthAttr(page, u"height", twips)); // empty
    EXPECT_FALSE(ReadLengthAttr(page, u"depth", twips));  // missing
    EXPECT_FALSE(ReadLengthAttr(nullptr, u"width", twips));
    EXPECT_FALSE(ReadLengthAttr(page, nullptr, twips));
    // None of the four failed calls may have written to the output.
    EXPECT_EQ(twips, -7);
}

} // namespace
