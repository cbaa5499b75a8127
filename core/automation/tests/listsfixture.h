// A form with enumerations (a plain list, a case list set, one with an update location)
// and list fields, opened through the documents collection, for the enumeration and form
// list objects' tests: its canonical XML, its change state and one Undo.
#pragma once

#include "core/automation/enumeration.h"
#include "core/automation/formelementobject.h"
#include "core/automation/tests/documentfixture.h"
#include "core/document/tests/canonicalxml.h"

#include <string>

namespace liststests {

// The value Red in colours is also the text of the item with value R, so a lookup for "Red" finds
// the first item by text but the third by value. The size field takes its list from sizes through
// its condition: the garment field before it reads Shirt, which selects the case with S and M, and
// its state M shows as Medium. The colour field carries its own list instead, with B where colours
// has G.
inline constexpr char kFormWithLists[] =
    "<?xml version='1.0' encoding='UTF-8'?>"
    "<fo:root xmlns:fo='http://www.w3.org/1999/XSL/Format' "
    "xmlns:fm='http://www.velmaris.org/2004/forms' root='order'>"
    "<fm:formparams>"
    "<fm:enum name='colours'><fm:list>"
    "<fm:listitem value='R' itemtext='Red'/>"
    "<fm:listitem value='G' itemtext='Green' filter='warm' formVrndefault='false'/>"
    "<fm:listitem value='Red' itemtext='Blue'/>"
    "</fm:list></fm:enum>"
    "<fm:enum name='sizes'><fm:condlist>"
    "<fm:list case='Shirt'><fm:listitem value='S' itemtext='Small'/>"
    "<fm:listitem value='M' itemtext='Medium'/></fm:list>"
    "<fm:list case='Shoe'><fm:listitem value='40' itemtext='Forty'/></fm:list>"
    "</fm:condlist></fm:enum>"
    "<fm:enum name='remote' updateurl='' up-dated='2026-03-09'><fm:list>"
    "<fm:listitem value='1' itemtext='Old'/></fm:list></fm:enum>"
    "</fm:formparams>"
    "<fo:layout-master-set><fo:simple-page-master master-name='p' page-width='210mm' "
    "page-height='297mm' margin='20mm'><fo:region-body/></fo:simple-page-master>"
    "</fo:layout-master-set><fo:page-sequence master-reference='p'>"
    "<fo:flow flow-name='xsl-region-body'>"
    "<fo:block>Garment: <fo:inline formVrn='garment'>Shirt</fo:inline></fo:block>"
    "<fo:block>Colour: <fo:inline formVrnlist='colour'>Red<fm:list>"
    "<fm:listitem value='R' itemtext='Red'/><fm:listitem value='B' itemtext='Blue'/>"
    "</fm:list></fo:inline></fo:block>"
    "<fo:block>Size: <fo:inline formVrnindexlist='size' formVrnlistname='sizes' "
    "formVrncondition=\"preceding::fo:inline[@formVrn='garment'][1]\" "
    "formVrnstate='M'>Medium</fo:inline></fo:block>"
    "<fo:block><fo:character formVrnchkbx='gift' formVrnon='1' formVrnoff='0' "
    "formVrnstate='0' character='9744'/> gift</fo:block>"
    "</fo:flow></fo:page-sequence></fo:root>";

} // namespace liststests

class ListsTest : public DocumentTest {
public:
    // A failed ASSERT only leaves this function; gtest then skips the test body, so tests can use
    // document_ and doc_ without checking them again.
    void SetUp() override {
        DocumentTest::SetUp();
        document_ = OpenPath(Write("lists.fo", liststests::kFormWithLists));
        ASSERT_TRUE(document_);
        doc_ = documenttests::DocOf(document_);
        ASSERT_NE(doc_, nullptr);
        ASSERT_TRUE(doc_->formParamsNode);
        // Starting from the saved state lets a later false from IsSaved() be put down to what the
        // test itself did.
        ASSERT_EQ(document_->put_Saved(VARIANT_TRUE), S_OK);
    }
    void TearDown() override {
        // The member would otherwise keep its reference until the fixture is destroyed, which is
        // after the base class's TearDown.
        document_ = nullptr;
        DocumentTest::TearDown();
    }

    // The cast is unchecked and adds no reference, so the caller must not release the result.
    _DocumentI* Owner() const { return static_cast<_DocumentI*>(document_.GetInterfacePtr()); }
    // The form's tree and its parameters (kept outside the tree while the form is open).
    std::string Canonical() const {
        // Comparing both parts catches a change to an enumeration as well as one to a field.
        return CanonicalFormXml(doc_->dom) + "\n" + CanonicalFormXml(doc_->formParamsNode);
    }
    bool IsSaved() { return Saved(document_); }
    // The enumeration object of that name with the caller's reference (null when none).
    XMLVrnEnumeration* Enumeration(const char16_t* name) {
        XMLVrnEnumeration* found = nullptr;
        // An unknown name must still give S_OK, so callers have to test the pointer itself.
        EXPECT_EQ(document_->GetEnumeration(_bstr_t(name), &found), S_OK);
        return found;
    }
    IXMLDOMElementPtr EnumElement(const char16_t* name) {
        for (const IXMLDOMNodePtr& node : SelectAll(doc_->formParamsNode, u"fm:enum"))
            if (AttributeText(node, u"name") == name) return node;
        return nullptr;
    }
    // Searches the form's tree only; the enumerations' elements are reached through EnumElement.
    IXMLDOMNodePtr Field(const char16_t* xpath) { return SelectSingle(doc_->dom, xpath); }
    // Takes over the string: it is copied, then freed, so the caller must own it and not use it
    // afterwards.
    static std::u16string Take(BSTR text) {
        std::u16string out = BstrText(text);
        SysFreeString(text);
        return out;
    }

    _XMLVrnDocumentPtr document_;
    // Plain pointer without a reference of its own; it relies on document_ being held.
    DOC* doc_ = nullptr;
};
