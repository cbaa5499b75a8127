// What saving, signing and the XSLT actions need of the data model, the certificate
// dialogs and the form logic, which come with their own parts of the core. Each service
// has a plain behaviour here and can be replaced as a whole (by those parts, and by tests).
#pragma once

#include "platform/crypt.h"
#include "platform/msxml.h"

class DOC;

// The parameter block of the certificate dialogs 111 and 118: the certificate texts of the
// document's signatures (null when it is not signed), slots that the dialog fills with the
// chosen certificates, whether the document counts as signed already, and the caller's flag.
struct SIGNDIALOGPARAMS {
    static constexpr int kSlots = 11;
    const std::vector<_bstr_t>* certificateTexts = nullptr;
    PCCERT_CONTEXT chosen[kSlots] = {};
    BYTE alreadySigned = 0;
    BYTE flag = 0;
};
constexpr int kCertificateListDialog = 111;
constexpr int kAddSignatureDialog = 118;

struct SAVINGSERVICES {
    // DOC::ExtractData(keepNamespaces): the data instance cleaned of placeholders, as a
    // document. Plain behaviour: the data model's extraction (core/data/datachanges.h).
    IXMLDOMDocument2Ptr (*extractData)(DOC*, bool keepNamespaces) = nullptr;
    // DOC::GetModelInstance(fromModel, firstChild): the data model's instance root (or the
    // data as the form stores it). Plain behaviour: the data model's (core/data/datamodel.h).
    IXMLDOMNodePtr (*getModelInstance)(DOC*, bool fromModel, bool firstChild) = nullptr;
    // Dialog 111 or 118 with AddSignatureDialogProc, owned by the document's window: the
    // number of certificates put into the block's slots (0: none). Plain behaviour: the
    // certificate dialogs (core/data/certdialogs.h).
    int (*certificateDialog)(DOC*, int dialog, SIGNDIALOGPARAMS* params) = nullptr;
    // DOC::FindTemplate(name): the XSLT text of the form parameters' fm:template whose
    // `name` equals the name. Plain behaviour: the form logic's (core/forms/templates.h),
    // which refreshes a template from its update location when due.
    _bstr_t (*findTemplate)(DOC*, const _bstr_t& name) = nullptr;
};
// Replaces the services that are set (null members keep the plain behaviour); answers the
// previous set.
SAVINGSERVICES SetSavingServices(const SAVINGSERVICES& services);
const SAVINGSERVICES& SavingServices();
