#include "core/forms/formlock.h"

#include "core/data/schemasources.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/saving.h"
#include "core/document/textvalidation.h"
#include "core/document/xmlerrors.h"
#include "core/forms/formelement.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/uitext.h"
#include "core/view/windowclasses.h"
#include "platform/win32.h"

#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::u16string_view kKeptParameters[] = {u"lockstate",    u"producer",       u"form-id",
                                                   u"creationdate", u"Tarvex-version", u"form-no"};

// The behaviour attributes a locked form loses. The time field's marker (formVrntime)
// stays, as every other field marker does.
const std::unordered_set<std::u16string_view>& BehaviourAttributes() {
    static const std::unordered_set<std::u16string_view> names = {
        u"display",          u"formVrntext",      u"formVrnxsloutput", u"formVrnxslmode",
        u"formVrnxslname",   u"formVrntooltip",   u"formVrnextern",    u"formVrntype",
        u"formVrnpriority",  u"formVrngroup",     u"formVrnmin",       u"formVrnmax",
        u"formVrnminval",    u"formVrnmaxval",    u"formVrnreference", u"formVrnonmousedown",
        u"formVrnonmouseup", u"formVrnondblclk",  u"formVrnonclick",   u"formVrnonenter",
        u"formVrnonleave",   u"formVrnbtnclick",  u"formVrnexpresion", u"formVrndefault",
        u"formVrnlistname",  u"formVrncondition", u"formVrnfilter",    u"formVrnerror",
        u"formVrnminoccurs", u"formVrnmaxoccurs", u"formVrninclude",   u"formVrnbutton",
        u"formVrnhelp"};
    return names;
}

std::u16string& LockSchemaPath() {
    static std::u16string path;
    return path;
}

void RemoveNode(IXMLDOMNode* node) {
    IXMLDOMNodePtr parent = ParentNode(node);
    IXMLDOMNodePtr removed;
    if (parent) XmlCall(parent, parent->removeChild(node, &removed));
}

void LockParameters(IXMLDOMElement* params) {
    for (const auto& [name, value] : NodeAttributes(params)) {
        bool kept = false;
        for (std::u16string_view keep : kKeptParameters)
            kept = kept || name == keep;
        if (!kept) XmlCall(params, params->removeAttribute(_bstr_t(name.c_str())));
    }
    XmlCall(params, params->setAttribute(_bstr_t(u"lockstate"), _variant_t(u"locked")));
    std::vector<IXMLDOMNodePtr> children;
    IXMLDOMNodePtr child;
    XmlCall(params, params->get_firstChild(&child));
    while (child) {
        if (NodeType(child) == NODE_ELEMENT) children.push_back(child);
        IXMLDOMNodePtr next;
        if (FAILED(child->get_nextSibling(&next))) break;
        child = next;
    }
    for (const IXMLDOMNodePtr& element : children)
        RemoveNode(element);
}

// One walk over the whole document: behaviour attributes off every element; switches and
// comments gathered and removed after the walk.
void StripBehaviour(IXMLDOMDocument* dom) {
    std::vector<IXMLDOMNodePtr> removed;
    std::vector<IXMLDOMNodePtr> pending{IXMLDOMNodePtr(dom)};
    const auto& names = BehaviourAttributes();
    while (!pending.empty()) {
        IXMLDOMNodePtr node = std::move(pending.back());
        pending.pop_back();
        const DOMNodeType type = NodeType(node);
        if (type == NODE_COMMENT) {
            removed.push_back(node);
            continue;
        }
        if (type == NODE_ELEMENT) {
            if (NodeBaseName(node) == u"multi-switch" && NodeNamespaceUri(node) == kFoNamespace) {
                removed.push_back(node);
                continue;
            }
            IXMLDOMElementPtr element(node);
            for (const auto& [name, value] : NodeAttributes(node))
                if (names.count(name) != 0)
                    XmlCall(element, element->removeAttribute(_bstr_t(name.c_str())));
        }
        IXMLDOMNodePtr child;
        if (FAILED(node->get_lastChild(&child))) continue;
        while (child) {
            pending.push_back(child);
            IXMLDOMNodePtr previous;
            if (FAILED(child->get_previousSibling(&previous))) break;
            child = previous;
        }
    }
    for (const IXMLDOMNodePtr& node : removed)
        RemoveNode(node);
}

// The locked form against fo.xsd; false when the schema is not there or the form fails it.
bool ValidateLockedForm(DOC* doc) {
    if (doc->StreamRoot() != nullptr) doc->SyncTextToDom();
    IXMLDOMSchemaCollectionPtr schemas;
    const std::u16string schemaPath =
        LockSchemaPath().empty() ? CoreModuleFolder() + u"fo.xsd" : LockSchemaPath();
    std::u16string message;
    const std::u16string uri =
        AddSchemaToCollection(schemas, _variant_t(schemaPath.c_str()), &message);
    bool valid = false;
    if (!uri.empty() && schemas) {
        IXMLDOMDocument2Ptr copy = StrippedCopy(doc->dom, FormRootSpace(doc));
        if (copy) {
            const ValidationOutcome outcome = ValidateText(NodeXml(copy), schemas);
            valid = outcome.valid;
            doc->SetValidationState(valid ? 1 : 2);
            if (!outcome.parsed && outcome.error) ReportParseError(outcome.error, doc->window);
        }
    }
    doc->ClearFlags(kDocValidating);
    if (doc->window != nullptr) PostMessageW(doc->window, WM_FRAME_DOCEVENT, 0, 1);
    return valid;
}

} // namespace

void SetLockSchemaPath(const std::u16string& path) {
    LockSchemaPath() = path;
}

bool LockForm(DOC* doc, bool validate) {
    if (doc == nullptr || !doc->dom) return false;
    if (IXMLDOMElementPtr params = doc->formParamsNode) LockParameters(params);
    StripBehaviour(doc->dom);
    doc->SetStatusBits(kStatusNotEditable, true);
    return validate ? ValidateLockedForm(doc) : true;
}

std::u16string FieldPathToXPath(DOC* doc, const std::u16string& path) {
    if (doc == nullptr || !doc->dom) return std::u16string();
    IXMLDOMElementPtr root = DocumentElement(doc->dom);
    IXMLDOMNodePtr current, found;
    bool first = true;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find_first_of(u"/[]", start);
        const std::u16string token =
            path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        start = end == std::u16string::npos ? path.size() + 1 : end + 1;
        if (token.empty() || (token[0] >= u'0' && token[0] <= u'9')) continue;
        if (first || !current) {
            // The first name, and the name after one that found nothing, start at the root.
            current = root;
            if (first) found = root;
            first = false;
            if (!current) break;
            continue;
        }
        IXMLDOMNodePtr match;
        VisitDescendantElements(current, [&](IXMLDOMNode* element) {
            for (const auto& [name, value] : NodeAttributes(element))
                if (value == token) {
                    match = element;
                    return false;
                }
            return true;
        });
        current = match;
        if (match) found = match;
    }
    if (!found) return std::u16string();
    return std::u16string(GetNodeXPath(found).Text());
}
