// EnumerationI, the automation face (XMLVrnEnumeration) of one enumeration of a form's
// parameters: an fm:enum holding one fm:list, or an fm:condlist of lists that each serve a
// case. The object keeps a current case of its own; every item operation finds the list
// of that case anew. Each change is one undo step of the document.
//
// An enumeration with an update location is refreshed when the document hands it out and
// it is due (a new day, or every time with option 26): under the rule of template
// refreshes (a secure location, plain HTTP only where the machine allows it, within the
// XML layer's limits). Only a refresh that changes the lists counts as a change; one that
// fails changes nothing, its date included.
#pragma once

#include "core/automation/formobject.h"
#include "platform/msxml.h"

#include <string>

class EnumerationI final : public FormObject<XMLVrnEnumeration> {
public:
    // The enumeration of that name (refreshed first when due), or an object without one
    // when the form has none; null when memory runs out.
    static EnumerationI* Open(_DocumentI* document, const std::u16string& name);
    // The same without the refresh (an enumeration about to be deleted downloads nothing).
    static EnumerationI* OpenUnrefreshed(_DocumentI* document, const std::u16string& name);
    // The enumeration of that name emptied and rebuilt (made when missing) with one list,
    // or a case list set when conditional: one undo step.
    static EnumerationI* Create(_DocumentI* document, const std::u16string& name, bool conditional);

    bool Exists();
    // Removes the enumeration from the form: one undo step; false when it has none.
    bool DeleteEnum(DOC* doc);

    HRESULT STDMETHODCALLTYPE get_IsConditional(VARIANT_BOOL* conditional) override;
    HRESULT STDMETHODCALLTYPE get_ItemText(LONG index, BSTR* text) override;
    HRESULT STDMETHODCALLTYPE put_ItemText(LONG index, BSTR text) override;
    HRESULT STDMETHODCALLTYPE get_ItemValue(LONG index, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE put_ItemValue(LONG index, VARIANT value) override;
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
    HRESULT STDMETHODCALLTYPE AddItem(BSTR text, VARIANT value) override;
    HRESULT STDMETHODCALLTYPE get_ListNode(IDispatch** node) override;
    HRESULT STDMETHODCALLTYPE Clear() override;
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
    HRESULT STDMETHODCALLTYPE get_Case(BSTR* text) override;
    HRESULT STDMETHODCALLTYPE put_Case(BSTR text) override;
    HRESULT STDMETHODCALLTYPE FirstCase() override;
    HRESULT STDMETHODCALLTYPE NextCase(VARIANT_BOOL* more) override;
    HRESULT STDMETHODCALLTYPE AddCase(BSTR text) override;
    HRESULT STDMETHODCALLTYPE RemoveCase() override;
    HRESULT STDMETHODCALLTYPE get_ItemFilter(LONG index, BSTR* filter) override;
    HRESULT STDMETHODCALLTYPE put_ItemFilter(LONG index, BSTR filter) override;
    HRESULT STDMETHODCALLTYPE RemoveItem(LONG index) override;
    HRESULT STDMETHODCALLTYPE get_ItemDefault(LONG index, VARIANT_BOOL* isDefault) override;
    HRESULT STDMETHODCALLTYPE put_ItemDefault(LONG index, VARIANT_BOOL isDefault) override;
    HRESULT STDMETHODCALLTYPE get_UpdateUrl(BSTR* url) override;
    HRESULT STDMETHODCALLTYPE put_UpdateUrl(BSTR url) override;
    HRESULT STDMETHODCALLTYPE get_NotEmbedded(VARIANT_BOOL* notEmbedded) override;
    HRESULT STDMETHODCALLTYPE put_NotEmbedded(VARIANT_BOOL notEmbedded) override;
    HRESULT STDMETHODCALLTYPE get_UpdateXsl(BSTR* xsl) override;
    HRESULT STDMETHODCALLTYPE put_UpdateXsl(BSTR xsl) override;
    HRESULT STDMETHODCALLTYPE get_HasExtraItemData(VARIANT_BOOL* has) override;

private:
    explicit EnumerationI(_DocumentI* document) : FormObject(document, 0) {}
    static EnumerationI* Make(_DocumentI* document, const std::u16string& name, bool refresh);
    void DocumentGone() override { element_ = nullptr; }

    // The fm:enum while it stands in the document: when an undo put a copy in its place,
    // the copy of the same name; null when there is none.
    IXMLDOMElementPtr Element(DOC* doc);
    // The list of the current case; null when none.
    IXMLDOMNodePtr CurrentList(DOC* doc);
    // The child node at the index of the current list; null for any index outside it.
    IXMLDOMNodePtr Item(DOC* doc, LONG index);
    HRESULT ItemAttribute(LONG index, const WCHAR* name, BSTR* text);
    HRESULT PutItemAttribute(LONG index, const WCHAR* name, const std::u16string& value);
    HRESULT EnumAttribute(const WCHAR* name, BSTR* text);
    HRESULT PutEnumAttribute(const WCHAR* name, const std::u16string& value);

    IXMLDOMElementPtr element_;
    std::u16string case_;
    bool conditional_ = false;
};

// Refreshes the enumeration element from its update location when it is due (see above);
// true when its lists changed.
bool RefreshEnumeration(DOC* doc, IXMLDOMElement* enumeration);
