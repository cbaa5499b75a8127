/*
 * Writes the signing, PKCS#7 and namespace options into the panel's document for one send or save
 * and clears them afterwards. SubmitOptionsScope ties both to a block: its constructor applies,
 * its destructor resets. Each step asks the panel for its document anew, so the panel must outlive
 * the scope; without a document nothing is written.
 */
#include "submitoptions.h"

#include "corecall.h"
#include "formsubmit.h"
#include "xmlpanel.h"

namespace {

void PutOption(_XMLVrnDocument* document, LONG id, const VARIANT& value) {
    CheckCoreCall(document->put_Option(id, value));
}

VARIANT BoolVariant(bool on) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return value;
}

} // namespace

void ApplySubmitOptions(TXMLPanel* panel, const TFormSubmit& submit, bool signOnSave) {
    _com_ptr_t<_XMLVrnDocument> document = panel != nullptr ? panel->GetDocument() : nullptr;
    if (!document) return;
    PutOption(document, kOptionSignData, BoolVariant(submit.SignData(signOnSave)));
    PutOption(document, kOptionPkcs7, IntVariant(submit.UsesPkcs7() ? 1 : 0));
    PutOption(document, kOptionCutNamespaces, IntVariant(submit.CutNamespaces() ? 1 : 0));
}

void ResetSubmitOptions(TXMLPanel* panel) {
    _com_ptr_t<_XMLVrnDocument> document = panel != nullptr ? panel->GetDocument() : nullptr;
    if (!document) return;
    VARIANT empty;
    VariantInit(&empty);
    // Also clears the signing certificate, which ApplySubmitOptions does not write itself.
    for (LONG id : {kOptionSignData, kOptionSignCertificate, kOptionPkcs7, kOptionCutNamespaces})
        PutOption(document, id, empty);
}

namespace {

// The reset where nothing may raise: a core that fails it has failed the send already,
// and the next submission writes every option again.
void ResetQuietly(TXMLPanel* panel) noexcept {
    try {
        ResetSubmitOptions(panel);
    } catch (const _com_error&) {
    }
}

} // namespace

// C++ runs no destructor for an object whose constructor threw, so a failure halfway must be
// undone here before it is passed on.
SubmitOptionsScope::SubmitOptionsScope(TXMLPanel* panel, const TFormSubmit& submit, bool signOnSave)
    : panel_(panel) {
    try {
        ApplySubmitOptions(panel, submit, signOnSave);
    } catch (const _com_error&) {
        ResetQuietly(panel); // what was written before the failure goes again
        throw;
    }
}

SubmitOptionsScope::~SubmitOptionsScope() {
    ResetQuietly(panel_);
}
