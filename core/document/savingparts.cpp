/*
 * Keeps one shared table of service functions, filled with the plain ones at first use; callers
 * reach whatever was installed last through SavingServices().
 */
#include "core/document/savingparts.h"

#include "core/data/certdialogs.h"
#include "core/data/datachanges.h"
#include "core/data/datamodel.h"
#include "core/document/doc.h"
#include "core/forms/templates.h"

namespace {

_bstr_t PlainFindTemplate(DOC* doc, const _bstr_t& name) {
    return FindFormTemplate(doc, name);
}

const SAVINGSERVICES kPlain{ExtractModelData, ModelInstance, ChooseSigningCertificates,
                            PlainFindTemplate};

SAVINGSERVICES& Services() {
    static SAVINGSERVICES services = kPlain;
    return services;
}

// A null member goes back to the plain function rather than keeping an earlier replacement, so
// passing an empty set undoes them all.
template <class F> void Take(F& current, F given, F plain) {
    current = given != nullptr ? given : plain;
}

} // namespace

SAVINGSERVICES SetSavingServices(const SAVINGSERVICES& given) {
    // Copied before the members change, so handing the returned set back restores the earlier
    // services.
    SAVINGSERVICES previous = Services();
    SAVINGSERVICES& s = Services();
    Take(s.extractData, given.extractData, kPlain.extractData);
    Take(s.getModelInstance, given.getModelInstance, kPlain.getModelInstance);
    Take(s.certificateDialog, given.certificateDialog, kPlain.certificateDialog);
    Take(s.findTemplate, given.findTemplate, kPlain.findTemplate);
    return previous;
}

const SAVINGSERVICES& SavingServices() {
    return Services();
}
