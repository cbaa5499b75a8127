// The current field's mark: the element the document marked last is found while it still
// bears the mark and stands in the document; otherwise the form is searched.
#include "core/document/activatedfield.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/tests/xmlfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct MarkCase {
    const char* name;
    // What happens to the remembered element "b" after it was marked.
    std::function<void(IXMLDOMNode* marked)> change;
    // The element id expected back ("" for none).
    const char* found;
};

void PrintTo(const MarkCase& c, std::ostream* out) {
    *out << c.name;
}

class ActivatedMarkTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(ActivatedMarkTest, FindsTheRememberedElementOrSearches) {
    std::unique_ptr<DOC> doc(new DOC(nullptr));
    doc->dom = LoadDoc("<r><f id='a'/><g><f id='b'/></g><f id='c'/></r>");
    ASSERT_TRUE(doc->dom);
    IXMLDOMNodePtr b = Select(doc->dom, u"//f[@id='b']");
    SetActivatedMark(doc.get(), b);
    // A later mark the document did not make (an editor's) stands after it.
    IXMLDOMElementPtr(Select(doc->dom, u"//f[@id='c']"))
        ->setAttribute(_bstr_t(u"activated"), _variant_t(u"true"));
    GetParam().change(b);
    IXMLDOMNodePtr found = ActivatedElement(doc.get());
    EXPECT_EQ(Narrow(found ? AttributeText(found, u"id") : u""), GetParam().found);
    ForgetActivatedElement(doc.get());
    doc->dom = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActivatedMarkTest,
    ::testing::Values(MarkCase{"StillMarked", [](IXMLDOMNode*) {}, "b"},
                      MarkCase{"MarkRemoved",
                               [](IXMLDOMNode* b) {
                                   IXMLDOMElementPtr(b)->removeAttribute(_bstr_t(u"activated"));
                               },
                               "c"},
                      MarkCase{"RemovedFromTheTree",
                               [](IXMLDOMNode* b) {
                                   IXMLDOMNodePtr parent = ParentNode(b), old;
                                   parent->removeChild(b, &old);
                               },
                               "c"},
                      MarkCase{"NoMarkLeft",
                               [](IXMLDOMNode* b) {
                                   IXMLDOMElementPtr(b)->removeAttribute(_bstr_t(u"activated"));
                                   IXMLDOMNodePtr c = ParentNode(ParentNode(b));
                                   IXMLDOMElementPtr(Select(c, u"f[@id='c']"))
                                       ->removeAttribute(_bstr_t(u"activated"));
                               },
                               ""}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

} // namespace
