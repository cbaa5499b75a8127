#include "core/document/savingparts.h"

#include "core/document/doc.h"
#include "core/document/domread.h"

namespace {

IXMLDOMDocument2Ptr PlainExtractData(DOC*, int) {
    return nullptr;
}

IXMLDOMNodePtr PlainGetModelInstance(DOC*, bool, bool) {
    return nullptr;
}

int PlainCertificateDialog(DOC*, int, SIGNDIALOGPARAMS*) {
    return 0;
}

_bstr_t PlainFindTemplate(DOC* doc, const _bstr_t& name) {
    if (!doc->formParamsNode) return _bstr_t(u"");
    const std::u16string wanted = BstrText(name);
    for (const IXMLDOMNodePtr& node : SelectAll(doc->formParamsNode, u"fm:template")) {
        bool present = false;
        if (AttributeText(node, u"name", &present) != wanted || !present) continue;
        // The style sheet it holds: its element, else its text (a style sheet written as
        // character data).
        IXMLDOMNodePtr sheet = SelectSingle(node, u"*");
        const std::u16string text = sheet ? NodeXml(sheet) : NodeText(node);
        return _bstr_t(text.c_str());
    }
    return _bstr_t(u"");
}

const SAVINGSERVICES kPlain{PlainExtractData, PlainGetModelInstance, PlainCertificateDialog,
                            PlainFindTemplate};

SAVINGSERVICES& Services() {
    static SAVINGSERVICES services = kPlain;
    return services;
}

template <class F> void Take(F& current, F given, F plain) {
    current = given != nullptr ? given : plain;
}

} // namespace

SAVINGSERVICES SetSavingServices(const SAVINGSERVICES& given) {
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
