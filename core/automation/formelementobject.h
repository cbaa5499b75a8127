// The automation faces of a form's fields: FormElementI (XMLVrnFormElement) for any form
// control and FormListI (XMLVrnFormList) for list and indexed-list fields, which adds the
// items of the field's own fm:list. Both are thin faces over a form control
// (core/forms/formelement.h) that the object owns; every read and write goes to the
// control's element at once. Each change a host makes through them is one undo step.
// A form element object of a list field gives its list object through QueryInterface.
#pragma once

#include "core/automation/formobject.h"
#include "core/forms/formelement.h"

// The operations both faces share (slots 7 to 27), over the owned control.
template <class I> class FormFieldFace : public FormObject<I> {
public:
    HRESULT STDMETHODCALLTYPE get_Type(LONG* kind) override;
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_Value(BSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
    HRESULT STDMETHODCALLTYPE get_ToolTip(BSTR* text) override;
    HRESULT STDMETHODCALLTYPE put_ToolTip(BSTR text) override;
    HRESULT STDMETHODCALLTYPE get_Format(BSTR* format) override;
    HRESULT STDMETHODCALLTYPE put_Format(BSTR format) override;
    HRESULT STDMETHODCALLTYPE get_Priority(BSTR* priority) override;
    HRESULT STDMETHODCALLTYPE put_Priority(BSTR priority) override;
    HRESULT STDMETHODCALLTYPE get_Group(BSTR* group) override;
    HRESULT STDMETHODCALLTYPE put_Group(BSTR group) override;
    HRESULT STDMETHODCALLTYPE get_NextField(XMLVrnFormElement** field) override;
    HRESULT STDMETHODCALLTYPE get_PreviousField(XMLVrnFormElement** field) override;
    HRESULT STDMETHODCALLTYPE get_Parent(XMLVrnFormElement** field) override;
    HRESULT STDMETHODCALLTYPE get_FirstChild(XMLVrnFormElement** field) override;
    HRESULT STDMETHODCALLTYPE FindField(BSTR value, XMLVrnFormElement** field) override;
    HRESULT STDMETHODCALLTYPE get_XPath(BSTR* xpath) override;
    HRESULT STDMETHODCALLTYPE get_DataValue(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_DataValue(BSTR value) override;

    FORMELEMENT* Control() const { return control_.get(); }

protected:
    FormFieldFace(_DocumentI* document, FORMELEMENT* control)
        : FormObject<I>(document, 0), control_(control) {}
    void DocumentGone() override { control_.reset(); }

    // A getter of a text of the control: nothing for a null out pointer, the empty text
    // without a control.
    HRESULT ReadText(BSTR* out, std::u16string (FORMELEMENT::*read)());
    // A setter: refused for a document that takes no edits, one undo step otherwise.
    template <class Change> HRESULT Write(Change change);
    // A navigation: a new form element object for the control the walk gives, or null.
    HRESULT Hand(XMLVrnFormElement** out, FORMELEMENT* (FORMELEMENT::*walk)());
    HRESULT HandControl(XMLVrnFormElement** out, FORMELEMENT* found);

    FormElementPtr control_;
};

class FormElementI final : public FormFieldFace<XMLVrnFormElement> {
public:
    // A new object (count 0) owning the control (which may be null: the object then
    // stands for no field); null when memory runs out (the control is deleted then).
    static FormElementI* Create(_DocumentI* document, FORMELEMENT* control);

    // XMLVrnFormList gives a new list object for a list or indexed-list field.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

private:
    FormElementI(_DocumentI* document, FORMELEMENT* control) : FormFieldFace(document, control) {}
};

class FormListI final : public FormFieldFace<XMLVrnFormList> {
public:
    // A new object (count 0) over a control of its own made for the element.
    static FormListI* Create(_DocumentI* document, IXMLDOMNode* element);

    // XMLVrnFormElement answers the object itself.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE get_IsIndexed(VARIANT_BOOL* indexed) override;
    HRESULT STDMETHODCALLTYPE get_ItemText(LONG index, BSTR* text) override;
    HRESULT STDMETHODCALLTYPE put_ItemText(LONG index, BSTR text) override;
    HRESULT STDMETHODCALLTYPE get_ItemValue(LONG index, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE put_ItemValue(LONG index, VARIANT value) override;
    HRESULT STDMETHODCALLTYPE get_ItemCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE AddItem(BSTR text, VARIANT value) override;
    HRESULT STDMETHODCALLTYPE get_ListNode(IDispatch** node) override;
    HRESULT STDMETHODCALLTYPE ClearItems() override;
    HRESULT STDMETHODCALLTYPE AppendItemsXml(BSTR xml) override;
    HRESULT STDMETHODCALLTYPE get_ListAttribute(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE put_ListAttribute(BSTR name) override;
    HRESULT STDMETHODCALLTYPE get_Condition(BSTR* condition) override;
    HRESULT STDMETHODCALLTYPE put_Condition(BSTR condition) override;
    HRESULT STDMETHODCALLTYPE get_Filter(BSTR* filter) override;
    HRESULT STDMETHODCALLTYPE put_Filter(BSTR filter) override;

private:
    FormListI(_DocumentI* document, FORMELEMENT* control) : FormFieldFace(document, control) {}
    IXMLDOMNodePtr List() const;
    HRESULT ReadAttribute(const WCHAR* name, BSTR* out);
    HRESULT WriteAttribute(const WCHAR* name, BSTR value);
    HRESULT ItemAttribute(LONG index, const WCHAR* name, std::u16string* text, bool* found);
    HRESULT PutItemAttribute(LONG index, const WCHAR* name, const std::u16string& value);
};
