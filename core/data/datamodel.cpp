// Building the data model of a form and looking up its bindings.
#include "core/data/datamodel.h"

#include "core/data/bindstates.h"
#include "core/document/doc.h"

int ConstExprKind(const std::u16string& text) {
    if (text.empty()) return kExprEmpty;
    if (text == u"true()") return kExprTrue;
    if (text == u"false()") return kExprFalse;
    return kExprOther;
}

FMBIND::~FMBIND() {
    while (FMBIND* child = firstChild) {
        firstChild = child->nextSibling;
        delete child;
    }
}

FMBIND* FMBIND::AppendChild() {
    auto* child = new FMBIND;
    child->parent = this;
    FMBIND** slot = &firstChild;
    while (*slot != nullptr)
        slot = &(*slot)->nextSibling;
    *slot = child;
    return child;
}

std::u16string FMBIND::AbsolutePath() const {
    const std::u16string above = parent != nullptr ? parent->AbsolutePath() : std::u16string();
    return above.empty() ? nodeset : above + u"/" + nodeset;
}

void FMBIND::Parse(const std::vector<IXMLDOMNodePtr>&, IXMLDOMNode*, FMBIND*, FMMODEL*) {}
void FMBIND::ResolveDepends(FMMODEL*) {}
void FMBIND::RaiseLevel(int32_t) {}
void FMBIND::AttachStates(DOC*) {}
void FMBIND::ReleaseStates(FMMODEL*) {}
std::u16string FMBIND::Dump() const {
    return {};
}

FMMODEL::FMMODEL(DOC* owner) : document(owner), rootBind(std::make_unique<FMBIND>()) {}
FMMODEL::~FMMODEL() = default;

IXMLDOMElementPtr FMMODEL::InstanceRoot() {
    return nullptr;
}
IXMLDOMElementPtr FMMODEL::ModelRoot() {
    return nullptr;
}
IXMLDOMElementPtr FMMODEL::StateRoot() {
    return nullptr;
}
void FMMODEL::BuildStateInstance() {}
void FMMODEL::SetSelectionNamespaces(IXMLDOMDocument2*) {}
void FMMODEL::RefreshSelectionNamespaces() {}
FMBIND* FMMODEL::ForEachBind(const std::function<bool(FMBIND*)>&) {
    return nullptr;
}
FMBIND* FMMODEL::FindBindFrom(FMBIND*, const std::function<bool(FMBIND*)>&) {
    return nullptr;
}
FMBIND* FMMODEL::FindBindById(const std::u16string&) {
    return nullptr;
}
void FMMODEL::VisitBinds() {}
void FMMODEL::OrderBinds() {}
void FMMODEL::ResetBinds() {}
bool FMMODEL::AddFormSchemas() {
    return true;
}
bool FMMODEL::PlaceSignedData(bool) {
    return false;
}

bool BuildDataModel(DOC*) {
    return false;
}
void RebuildDataModel(DOC*) {}
IXMLDOMNodePtr ModelInstanceRoot(DOC*) {
    return nullptr;
}
IXMLDOMNodePtr ModelInstance(DOC*, bool, bool) {
    return nullptr;
}

void DOC::ReloadDataModel() {
    RebuildDataModel(this);
}
void DOC::FreeDataModel() {
    delete dataModel;
    dataModel = nullptr;
}
void DOC::OrderModelBinds() {
    if (dataModel != nullptr) dataModel->OrderBinds();
}
bool DOC::LoadModelSchemas(const std::u16string&) {
    return false;
}
std::u16string DOC::GetModelSchemaXml() {
    return {};
}
void DOC::SetModelSelection(const VARIANT&) {}
