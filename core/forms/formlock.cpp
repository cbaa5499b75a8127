/*
 * Locks a form by stripping its document in memory, and separately turns a field path into an
 * XPath. LockForm first reduces the form parameters, then removes the behaviour attributes,
 * switches and comments, then sets the not-editable status, and validates last if asked. The check
 * therefore judges the stripped form, and a failed check undoes nothing. The schema path is shared
 * by the whole process and has to be set before a validating lock to take effect.
 */
#include "core/forms/formlock.h"

#include "core/data/schemasources.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/xmlerrors.h"
#include "core/forms/formelement.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/uitext.h"
#include "core/view/windowclasses.h"
#include "platform/msxml/fastread.h"
#include "platform/win32.h"

#include <string_view>
#include <vector>

namespace {

// Attributes of the parameters element that are not listed here are removed on locking; lockstate
// is overwritten in any case.
constexpr std::u16string_view kKeptParameters[] = {u"lockstate",    u"producer",       u"form-id",
                                                   u"creationdate", u"Tarvex-version", u"form-no"};

std::u16string& LockSchemaPath() {
    // Empty means fo.xsd in the core module's folder. The reference returned lets
    // SetLockSchemaPath write to the same string.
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
    // The children are gathered before any is removed, because a removed node has no next sibling
    // and the walk would end at the first one.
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

// The behaviour attributes off every element, in one walk of the XML layer (the time
// field's marker formVrntime stays, as every other field marker does), then the switches
// and comments.
void StripBehaviour(IXMLDOMDocument* dom) {
    RemoveXmlAttributes(
        dom, {u"display",          u"formVrntext",      u"formVrnxsloutput", u"formVrnxslmode",
              u"formVrnxslname",   u"formVrntooltip",   u"formVrnextern",    u"formVrntype",
              u"formVrnpriority",  u"formVrngroup",     u"formVrnmin",       u"formVrnmax",
              u"formVrnminval",    u"formVrnmaxval",    u"formVrnreference", u"formVrnonmousedown",
              u"formVrnonmouseup", u"formVrnondblclk",  u"formVrnonclick",   u"formVrnonenter",
              u"formVrnonleave",   u"formVrnbtnclick",  u"formVrnexpresion", u"formVrndefault",
              u"formVrnlistname",  u"formVrncondition", u"formVrnfilter",    u"formVrnerror",
              u"formVrnminoccurs", u"formVrnmaxoccurs", u"formVrninclude",   u"formVrnbutton",
              u"formVrnhelp"});
    // A match inside a switch already taken out still has its parent in the detached part, so
    // removing it works as well.
    for (const IXMLDOMNodePtr& node : SelectAll(dom, u"//fo:multi-switch|//comment()"))
        RemoveNode(node);
}

struct ValidationResult {
    // Only 0 means valid, so starting at -1 makes a check without an error object count as failed.
    LONG code = -1;
    IXMLDOMParseErrorPtr error;
};

ValidationResult Validate(IXMLDOMDocument2* dom) {
    ValidationResult result;
    // An invalid document is reported through the error object, not through a failing HRESULT, so
    // the code has to be read from there.
    XmlCall(dom, dom->validate(&result.error));
    if (result.error) XmlCall(result.error, result.error->get_errorCode(&result.code));
    return result;
}

// The form validated in memory, with the schemas given for the check and its own given
// back afterwards. The working attributes the editor keeps need no stripping first: the
// schema lets every element carry any attribute, so they cannot change the verdict.
ValidationResult ValidateDocument(DOC* doc, IXMLDOMSchemaCollection* schemas) {
    _variant_t own;
    XmlCall(doc->dom, doc->dom->get_schemas(&own));
    XmlCall(doc->dom, doc->dom->putref_schemas(_variant_t(static_cast<IUnknown*>(schemas))));
    ValidationResult result = Validate(doc->dom);
    XmlCall(doc->dom, doc->dom->putref_schemas(own));
    return result;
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
    // If the schema cannot be added, the result is false and the validation state stays as it was;
    // otherwise the state becomes 1 for valid or 2 for failed.
    if (!uri.empty() && schemas) {
        const ValidationResult result = ValidateDocument(doc, schemas);
        valid = result.code == 0;
        doc->SetValidationState(valid ? 1 : 2);
        if (!valid && result.error) ReportParseError(result.error, doc->window);
    }
    doc->ClearFlags(kDocValidating);
    // Posted, not sent: the window handles it from its message loop after this work is done.
    if (doc->window != nullptr) PostMessageW(doc->window, WM_FRAME_DOCEVENT, 0, 1);
    return valid;
}

} // namespace

void SetLockSchemaPath(const std::u16string& path) {
    LockSchemaPath() = path;
}

bool LockForm(DOC* doc, bool validate) {
    if (doc == nullptr || !doc->dom) return false;
    // A form without a parameters element is still stripped and locked.
    if (IXMLDOMElementPtr params = doc->formParamsNode) LockParameters(params);
    StripBehaviour(doc->dom);
    doc->SetStatusBits(kStatusNotEditable, true);
    return validate ? ValidateLockedForm(doc) : true;
}

std::u16string FieldPathToXPath(DOC* doc, const std::u16string& path) {
    if (doc == nullptr || !doc->dom) return std::u16string();
    IXMLDOMElementPtr root = DocumentElement(doc->dom);
    // current is where the next name is searched, found the last element matched; a name without a
    // match clears current but keeps found.
    IXMLDOMNodePtr current, found;
    bool first = true;
    size_t start = 0;
    // For "a/b[2]/c", a stands for the root without being compared, b is sought below the root, 2
    // is skipped as a position, and c is sought below b.
    while (start <= path.size()) {
        const size_t end = path.find_first_of(u"/[]", start);
        const std::u16string token =
            path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        start = end == std::u16string::npos ? path.size() + 1 : end + 1;
        if (token.empty() || (token[0] >= u'0' && token[0] <= u'9')) continue;
        // After a miss the next name is used up by the return to the root: in "a/x/y/z" with x not
        // found, y is not looked up and z is sought from the root.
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
            // A name matches the value of any attribute, whatever that attribute is called.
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
    // Nothing is found only if the document has no root or the path holds no name, as in "" or
    // "[1]".
    if (!found) return std::u16string();
    return std::u16string(GetNodeXPath(found).Text());
}
