// Saving a form, reopening the saved file and saving it again gives the same form: found
// by the save-and-reopen fuzz target (each save of a form laid out from a root outside the
// XSL-FO namespace added another fm:formparams with a new form id).
#include "core/document/tests/savefixture.h"

namespace {

// A form whose default namespace is not the XSL-FO one (a damaged URI) and whose root
// carries a `root` attribute.
const char kOtherNamespaceForm[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<root root=\"reference\" xmlns=\"http://www.w3.r/go1999/XSL/Format\" "
    "xmlns:fm=\"http://www.velmaris.org/2004/forms\">\n"
    "  <layout-master-set>\n"
    "    <simple-page-master master-name=\"letter\" page-width=\"8.5in\" page-height=\"11in\" "
    "margin=\"1in\">\n"
    "      <region-body column-count=\"2\" column-gap=\"0.25in\"/>\n"
    "    </simple-page-master>\n"
    "  </layout-master-set>\n"
    "  <page-sequence master-reference=\"letter\">\n"
    "    <flow flow-name=\"xsl-region-body\">\n"
    "      <block font-family=\"Times New Roman\" font-size=\"12pt\" space-after=\"6pt\">A form "
    "written without prefixes: its elements are in the XSL-FO namespace by default.</block>\n"
    "      <block font-family=\"Times New Roman\" font-size=\"11pt\">Reference number: <inline "
    "formVrn=\"referenAce\"/></block>\n"
    "    </flow>\n"
    "  </page-sequence>\n"
    "</root>\n";

} // namespace

TEST_F(SaveTest, ASecondSaveOfASavedFormChangesNothing) {
    LoadFormText(kOtherNamespaceForm, "first.fo");
    Change();
    ASSERT_EQ(doc_->SaveDocument(false, false), S_OK);
    const std::string first = CanonicalFile(folder_ / "first.fo");
    Renew();
    ASSERT_TRUE(Load(_variant_t(Wide(Sample("first.fo")).c_str())));
    doc_->filePath = _variant_t(Wide((folder_ / "second.fo").string()).c_str());
    Change();
    ASSERT_EQ(doc_->SaveDocument(false, false), S_OK);
    EXPECT_EQ(CanonicalFile(folder_ / "second.fo"), first);
}
