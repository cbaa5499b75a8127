// The binding states of the data instance's nodes and their table of live ids.
#include "core/data/bindstates.h"

#include "core/data/datamodel.h"
#include "core/document/doc.h"

void BINDSTATE::InitFromBind(const FMBIND*) {}
void BINDSTATE::ForEachChildState(const std::function<void(BINDSTATE*, BINDSTATE*)>&) {}
void BINDSTATE::SetReadOnlyDeep(bool) {}
void BINDSTATE::DeleteDeep() {}
void BINDSTATE::DeleteByValue(IXMLDOMNode*) {}

namespace BindStateTable {
BINDSTATE* Create(IXMLDOMNode*) {
    return nullptr;
}
BINDSTATE* Find(uint32_t) {
    return nullptr;
}
void Delete(uint32_t) {}
size_t LiveCount() {
    return 0;
}
} // namespace BindStateTable

BINDSTATE* GetBindState(IXMLDOMNode*) {
    return nullptr;
}
BINDSTATE* SetBindState(IXMLDOMNode*, bool) {
    return nullptr;
}
BINDSTATE* GetControlBindState(FORMELEMENT*, bool) {
    return nullptr;
}
IXMLDOMNodePtr FormControlDataNode(FORMELEMENT*) {
    return nullptr;
}
void ReleaseSubtreeStates(IXMLDOMNode*) {}

namespace FieldEditorState {
bool IsValueValid(FORMELEMENT*) {
    return true;
}
bool BindStateFlag(DOC*, FORMELEMENT*) {
    return false;
}
void NotifyBindingChanged(DOC*, FORMELEMENT*) {}
void SetEditState(DOC*, IXMLDOMElement*, bool) {}
} // namespace FieldEditorState

BINDSTATE* DOC::FindBindState(const std::u16string&) {
    return nullptr;
}
BINDSTATE* DOC::FindOrCreateBindState(const std::u16string&, const std::u16string&) {
    return nullptr;
}
bool DOC::RefreshFieldState(FORMELEMENT*) {
    return false;
}
