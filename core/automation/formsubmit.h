// FormSubmitI, the settings of one fm:submit element of a form's data model (interface
// XMLVrnFormSubmit): where and how the data is sent. It keeps no copy: every read goes to
// the element, and every write is one undo step of the document.
#pragma once

#include "core/automation/formobject.h"

#include <string>

class FormSubmitI final : public FormObject<XMLVrnFormSubmit> {
public:
    // A new object (one reference, the caller's) for the element; null without memory.
    static FormSubmitI* Create(_DocumentI* document, IXMLDOMElement* element);

private:
    FormSubmitI(_DocumentI* document, IXMLDOMElement* element)
        : FormObject(document, 1), element_(element) {}
    ~FormSubmitI() override = default;
    void DocumentGone() override { element_ = nullptr; }

    // Yes/no: only the text "false" reads as no (an absent attribute reads as yes); only
    // VARIANT_TRUE writes "true".
    HRESULT GetYesNo(const WCHAR* attribute, VARIANT_BOOL* out) const;
    HRESULT PutYesNo(const WCHAR* attribute, VARIANT_BOOL on);

    IXMLDOMElementPtr element_;

public:
    // The slots, declared from the interface's list.
#define FORM_SUBMIT_SLOT(kind, dispid, name, flags, params)                                        \
    HRESULT STDMETHODCALLTYPE COM_SLOT_CXXNAME_##kind(name) params override;
    XMLVrnFormSubmit_SLOTS(FORM_SUBMIT_SLOT)
#undef FORM_SUBMIT_SLOT
};
