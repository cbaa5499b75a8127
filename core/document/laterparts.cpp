/*
 * Routes layout, CSS, data-model and schema calls through one replaceable table of function
 * pointers. The DOC methods and free functions at the end look up the current table on each call,
 * so a replacement takes effect at once for later calls. The table starts with the plain
 * functions, which mostly pass the call on to the part that does the work.
 */
#include "core/document/laterparts.h"

#include "core/data/datamodel.h"
#include "core/data/schemasources.h"
#include "core/data/formdata.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/layout/cssimport.h"
#include "core/layout/pagination.h"

namespace {

bool PlainStartFormat(DOC* doc) {
    return LayoutStartFormat(doc);
}

bool PlainReattach(DOC* doc) {
    // The flags are cleared before formatting starts and are not set again here if it fails.
    // StartFormat is called through the document, so a replaced startFormat service is used even
    // with this plain reattach.
    doc->ClearFlags(kDocLayoutDetached | 0x100);
    return doc->StartFormat();
}

bool PlainFormat(DOC* doc, POOLITEM* start, int mode, int caretRequest, int noPump) {
    return LayoutFormat(doc, start, mode, caretRequest, noPump);
}

int PlainImportCss(DOC* doc) {
    return ImportCssStyleSheet(doc);
}

bool PlainSaveStyleSheet(DOC* doc) {
    return SaveCssStyleSheet(doc);
}

bool PlainHasDataModel(DOC* doc) {
    // Two status bits hold three states: present, absent, and not yet looked up when neither is
    // set. Once either is set the tree is not searched again, so code that adds or removes
    // fm:model has to keep the bits in step. A document without a form-parameters node is recorded
    // as absent.
    if (doc->Status() & kStatusModelPresent) return true;
    if (doc->Status() & kStatusModelAbsent) return false;
    const bool present =
        doc->formParamsNode && SelectSingle(doc->formParamsNode, u"fm:model") != nullptr;
    doc->SetStatusBits(present ? kStatusModelPresent : kStatusModelAbsent, true);
    return present;
}

bool PlainLoadDataModel(DOC* doc) {
    return BuildDataModel(doc);
}

void PlainApplySchemaLocations(DOC* doc, const WCHAR* text, int flags) {
    ApplySchemaLocation(doc, text, flags != 0);
}
void PlainLoadFormDataTransform(DOC* doc, IXMLDOMDocument2* data) {
    LoadFormDataByTransform(doc, data);
}

// The order must match the members of LATERSERVICES. Several members have the same signature, so
// two swapped entries would still compile.
const LATERSERVICES kPlain{
    PlainStartFormat,           PlainReattach,      PlainFormat,        PlainImportCss,
    PlainSaveStyleSheet,        PlainHasDataModel,  PlainLoadDataModel, PlainApplySchemaLocations,
    PlainLoadFormDataTransform};

LATERSERVICES& Services() {
    static LATERSERVICES services = kPlain;
    return services;
}

// A null entry selects the plain function, not the one currently installed. Setting a table with
// only importCss therefore returns the other services to plain.
template <class F> void Take(F& current, F given, F plain) {
    current = given != nullptr ? given : plain;
}

} // namespace

LATERSERVICES SetLaterServices(const LATERSERVICES& given) {
    // Copied before the table is overwritten. The copy has no null entries, so passing it back
    // restores exactly the earlier set.
    LATERSERVICES previous = Services();
    LATERSERVICES& s = Services();
    Take(s.startFormat, given.startFormat, kPlain.startFormat);
    Take(s.reattachLayout, given.reattachLayout, kPlain.reattachLayout);
    Take(s.format, given.format, kPlain.format);
    Take(s.importCss, given.importCss, kPlain.importCss);
    Take(s.saveStyleSheet, given.saveStyleSheet, kPlain.saveStyleSheet);
    Take(s.hasDataModel, given.hasDataModel, kPlain.hasDataModel);
    Take(s.loadDataModel, given.loadDataModel, kPlain.loadDataModel);
    Take(s.applySchemaLocations, given.applySchemaLocations, kPlain.applySchemaLocations);
    Take(s.loadFormDataTransform, given.loadFormDataTransform, kPlain.loadFormDataTransform);
    return previous;
}

bool DOC::StartFormat() {
    return Services().startFormat(this);
}

bool DOC::ReattachLayout() {
    // Only tests the flag: a replacement service has to clear it itself, as PlainReattach does, or
    // the next call reattaches again.
    if (TestFlags(kDocLayoutDetached) == 0) return false;
    return Services().reattachLayout(this);
}

bool DOC::Format(POOLITEM* start, int mode, int caretRequest, int noPump) {
    return Services().format(this, start, mode, caretRequest, noPump);
}

int ImportCss(DOC* doc) {
    return Services().importCss(doc);
}

bool DOC::SaveStyleSheet() {
    return Services().saveStyleSheet(this);
}

bool DOC::HasDataModel() {
    return Services().hasDataModel(this);
}

bool DOC::LoadDataModel() {
    return Services().loadDataModel(this);
}

void ApplySchemaLocations(DOC* doc, const WCHAR* text, int flags) {
    Services().applySchemaLocations(doc, text, flags);
}

void LoadFormDataTransform(DOC* doc, IXMLDOMDocument2* data) {
    Services().loadFormDataTransform(doc, data);
}
