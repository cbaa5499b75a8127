// Stand-ins for the mode object's editing commands until they are built: each answers
// E_NOTIMPL and changes nothing. (Replaced whole by the commands' own implementation.)
#include "core/automation/modecommands.h"

namespace modecommands {

// The parameters are unnamed because nothing reads them, so a null document or window gets the
// same answer as a live one. E_NOTIMPL is a failure code, whereas the S_FALSE that the header
// gives for a paste that inserted nothing passes SUCCEEDED.
HRESULT Paste(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT Cut(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT Delete(DOC*, HWND) {
    return E_NOTIMPL;
}
// The name is not looked at, so a null or empty one also gets E_NOTIMPL, not the header's
// E_INVALIDARG. The VARIANT is a shallow copy, and what it holds stays the caller's to clear.
HRESULT SetAttribute(DOC*, HWND, BSTR, VARIANT) {
    return E_NOTIMPL;
}
HRESULT StartCreateBarcode(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT InsertTable(DOC*, HWND, LONG, LONG) {
    return E_NOTIMPL;
}
HRESULT StartRulerMode(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT SetBlockAttribute(DOC*, HWND, LONG, LONG, LONG) {
    return E_NOTIMPL;
}
// modefind.cpp defines this function with the same signature, as it does the find and replace
// dialog commands, FindNext, get_HasSearchText and ReplaceAll, so one program can link only one of
// the two definitions.
HRESULT FindText(DOC*, HWND, BSTR, LONG, LONG) {
    return E_NOTIMPL;
}
HRESULT CheckSpelling(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT ShowFindDialog(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT ShowReplaceDialog(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT FindNext(DOC*, HWND) {
    return E_NOTIMPL;
}
// The output is not written, so the caller's variable keeps its earlier value and means something
// only after a success code.
HRESULT get_HasSearchText(DOC*, HWND, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
HRESULT CloseFindDialog(DOC*, HWND) {
    return E_NOTIMPL;
}
// The count is left as it was, not set to zero.
HRESULT ReplaceAll(DOC*, HWND, BSTR, BSTR, LONG, LONG*) {
    return E_NOTIMPL;
}
HRESULT ChooseLanguage(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT InsertBulletedList(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT InsertNumberedList(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT InsertListItem(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT InsertParagraph(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT InsertHeading(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT InsertSection(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT InsertBold(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT InsertItalic(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT InsertInternalLink(DOC*, HWND, BSTR, BSTR) {
    return E_NOTIMPL;
}
HRESULT InsertTitle(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT InsertCheckBox(DOC*, HWND, BSTR, BSTR, BSTR) {
    return E_NOTIMPL;
}
HRESULT InsertListField(DOC*, HWND, BSTR, VARIANT_BOOL) {
    return E_NOTIMPL;
}
HRESULT InsertDateField(DOC*, HWND, BSTR) {
    return E_NOTIMPL;
}
HRESULT InsertRadioButton(DOC*, HWND, BSTR, BSTR) {
    return E_NOTIMPL;
}
HRESULT InsertNumberField(DOC*, HWND, BSTR, BSTR) {
    return E_NOTIMPL;
}
HRESULT InsertBarcode(DOC*, HWND, BSTR) {
    return E_NOTIMPL;
}
HRESULT EditBarcode(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT InsertDocument(DOC*, HWND, VARIANT) {
    return E_NOTIMPL;
}
HRESULT SetElementId(DOC*, HWND, BSTR) {
    return E_NOTIMPL;
}
HRESULT JumpToTarget(DOC*, HWND, BSTR) {
    return E_NOTIMPL;
}
HRESULT ClearElementId(DOC*, HWND, BSTR) {
    return E_NOTIMPL;
}
HRESULT SetAsFormFieldEx(DOC*, HWND, LONG, BSTR, BSTR, BSTR, BSTR) {
    return E_NOTIMPL;
}
HRESULT SetAsFormField(DOC*, HWND, BSTR) {
    return E_NOTIMPL;
}
HRESULT SetAsFormFieldNamed(DOC*, HWND, BSTR, BSTR, BSTR) {
    return E_NOTIMPL;
}
HRESULT CloneSection(DOC*, HWND) {
    return E_NOTIMPL;
}
HRESULT DeleteSection(DOC*, HWND) {
    return E_NOTIMPL;
}
// The element is neither AddRef'ed nor released, so the caller's reference is unaffected.
HRESULT SelectFormElement(DOC*, HWND, XMLVrnFormElement*) {
    return E_NOTIMPL;
}

} // namespace modecommands
