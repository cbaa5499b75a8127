/*
 * Reads and extends the parts of a form that hang below the document's `formParamsNode`:
 * attributes, schema type names, submissions and settings sections. Lookups walk the DOM again on
 * each call and cache nothing, so an index is good only until the submissions change. Without that
 * node they answer empty, null or 0; only ReadFormSettings with `create` makes one. New elements
 * start detached from NewFormElement and join the tree through Append.
 */
#include "core/data/modelparts.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/xmlerrors.h"
#include "core/forms/formelement.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/utilities.h"

#include <functional>
#include <vector>

namespace {

// Compares the namespace URI and local name, so the prefix a form happens to use does not matter.
bool IsElementOf(IXMLDOMNode* node, const WCHAR* uri, std::u16string_view localName) {
    return node != nullptr && NodeType(node) == NODE_ELEMENT && NodeBaseName(node) == localName &&
           NodeNamespaceUri(node) == uri;
}

// The child elements of the namespace and local name, in document order.
std::vector<IXMLDOMElementPtr> Children(IXMLDOMNode* parent, const WCHAR* uri,
                                        std::u16string_view localName) {
    std::vector<IXMLDOMElementPtr> found;
    IXMLDOMNodePtr child;
    if (parent == nullptr || FAILED(parent->get_firstChild(&child))) return found;
    while (child) {
        if (IsElementOf(child, uri, localName)) found.emplace_back(child);
        IXMLDOMNodePtr next;
        // A failed step ends the walk and keeps what was found so far; after the last sibling
        // `next` is null and the loop ends.
        if (FAILED(child->get_nextSibling(&next))) break;
        child = next;
    }
    return found;
}

// Looks at direct children on both levels, while FindModelElement searches at any depth. Several
// models form one running list: with two submits in the first model and one in the second, the
// latter is number 3.
std::vector<IXMLDOMElementPtr> Submissions(DOC* doc) {
    std::vector<IXMLDOMElementPtr> submissions;
    if (doc == nullptr) return submissions;
    for (const IXMLDOMElementPtr& model : Children(doc->formParamsNode, kFormNamespace, u"model"))
        for (IXMLDOMElementPtr& submit : Children(model, kFormNamespace, u"submit"))
            submissions.push_back(std::move(submit));
    return submissions;
}

// A new element of the form namespace with the document's prefix for it.
IXMLDOMElementPtr NewFormElement(DOC* doc, const std::u16string& localName) {
    if (!IsXmlName(localName.c_str())) return nullptr;
    return doc->CreateElementNS((u"fm:" + localName).c_str());
}

// Accepts a null child, so a failed NewFormElement can be passed straight in and comes out as
// null.
IXMLDOMElementPtr Append(IXMLDOMNode* parent, IXMLDOMElementPtr child) {
    IXMLDOMNodePtr added;
    if (!child || parent == nullptr || !XmlCall(parent, parent->appendChild(child, &added)))
        return nullptr;
    return child;
}

} // namespace

std::u16string FormParameter(DOC* doc, const std::u16string& name) {
    if (doc == nullptr || !doc->formParamsNode) return std::u16string();
    return AttributeText(doc->formParamsNode, name.c_str());
}

bool SetFormParameter(DOC* doc, const std::u16string& name, const std::u16string& value) {
    IXMLDOMElementPtr params = doc != nullptr ? IXMLDOMElementPtr(doc->formParamsNode) : nullptr;
    if (!params || !IsXmlQName(name.c_str())) return false;
    // An empty value is stored as no attribute at all, which FormParameter also reads as empty.
    const bool written = value.empty()
                             ? XmlCall(params, params->removeAttribute(_bstr_t(name.c_str())))
                             : XmlCall(params, params->setAttribute(_bstr_t(name.c_str()),
                                                                    _variant_t(value.c_str())));
    if (written) doc->BumpChangeCount(false);
    return written;
}

std::u16string SchemaSimpleTypes(DOC* doc) {
    std::u16string names;
    if (doc == nullptr) return names;
    for (const IXMLDOMElementPtr& model : Children(doc->formParamsNode, kFormNamespace, u"model"))
        for (const IXMLDOMElementPtr& schema : Children(model, kXsdNamespace, u"schema"))
            VisitDescendantElements(schema, [&](IXMLDOMNode* node) {
                bool named = false;
                // `named` tells a missing name from an empty one, so anonymous types are left out.
                // Types A and B give "A|B"; a repeated name is listed again.
                const std::u16string name = AttributeText(node, u"name", &named);
                if (named && IsElementOf(node, kXsdNamespace, u"simpleType")) {
                    if (!names.empty()) names += u'|';
                    names += name;
                }
                return true;
            });
    return names;
}

IXMLDOMElementPtr FindModelElement(DOC* doc) {
    IXMLDOMElementPtr model;
    if (doc == nullptr || !doc->formParamsNode) return model;
    VisitDescendantElements(doc->formParamsNode, [&](IXMLDOMNode* node) {
        if (IsElementOf(node, kFormNamespace, u"model")) model = IXMLDOMNodePtr(node);
        // Answering false once a model is held stops the walk, which keeps the first match from
        // being overwritten.
        return !model;
    });
    return model;
}

IXMLDOMElementPtr FindSubmissionById(DOC* doc, const std::u16string& id) {
    for (const IXMLDOMElementPtr& submit : Submissions(doc)) {
        bool present = false;
        // AttributeText must run before `present` is read, since it sets the flag. The flag keeps
        // an empty id from matching a submit without an id.
        if (AttributeText(submit, u"id", &present) == id && present) return submit;
    }
    return nullptr;
}

IXMLDOMElementPtr FindSubmissionByIndex(DOC* doc, long n) {
    const std::vector<IXMLDOMElementPtr> submissions = Submissions(doc);
    // The lower bound is needed: 0 would pass the size test and then index with size_t(-1).
    if (n < 1 || static_cast<size_t>(n) > submissions.size()) return nullptr;
    return submissions[size_t(n - 1)];
}

long HasSubmission(DOC* doc) {
    return static_cast<long>(Submissions(doc).size());
}

IXMLDOMElementPtr AddSubmission(DOC* doc, const std::u16string& id) {
    IXMLDOMElementPtr model = FindModelElement(doc);
    if (!model) return nullptr;
    IXMLDOMElementPtr submit = NewFormElement(doc, u"submit");
    // The id is set while the element is still detached, so a failure here leaves the model
    // unchanged.
    if (!submit || !XmlCall(submit, submit->setAttribute(_bstr_t(u"id"), _variant_t(id.c_str()))))
        return nullptr;
    return Append(model, submit);
}

IXMLDOMElementPtr ReadFormSettings(DOC* doc, const std::u16string& section, bool create) {
    if (doc == nullptr) return nullptr;
    if (!doc->formParamsNode && create) doc->formParamsNode = NewFormElement(doc, u"formparams");
    IXMLDOMNodePtr params = doc->formParamsNode;
    if (!params) return nullptr;
    std::vector<IXMLDOMElementPtr> settings = Children(params, kFormNamespace, u"formsettings");
    IXMLDOMElementPtr settingsElement = settings.empty() ? nullptr : settings.front();
    if (section.empty()) {
        // A new settings element is attached, so that what is written into it is kept.
        if (!settingsElement && create)
            settingsElement = Append(params, NewFormElement(doc, u"formsettings"));
        return settingsElement;
    }
    // Every settings element is searched and the first match wins; a new section goes into the
    // first settings element.
    for (const IXMLDOMElementPtr& element : settings)
        for (IXMLDOMElementPtr& found : Children(element, kFormNamespace, section))
            return found;
    // The name is tested before anything is attached, so a bad one leaves no empty settings
    // element behind.
    if (!create || !IsXmlName(section.c_str())) return nullptr;
    if (!settingsElement) settingsElement = Append(params, NewFormElement(doc, u"formsettings"));
    return settingsElement ? Append(settingsElement, NewFormElement(doc, section)) : nullptr;
}
