/*
 * Reads and extends the form parameters tree held by the document: its settings sections, its
 * submissions, its schema's type names and its lock mark. It also resolves paths of field names
 * against the main document. New elements are made detached by the document's DOM and belong to
 * the tree only once appended. Except for creating settings, the functions need the form
 * parameters to exist already and otherwise answer empty, zero or null, or in the lock's case skip
 * the mark.
 */
#include "core/automation/pendingservices.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/elements.h"
#include "core/document/nodeaddress.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/namespaces.h"

#include <string>

namespace pending {

namespace {

// The node is created with its namespace, because queries with the fm prefix match on the
// namespace and would miss a plain element. Null without a DOM.
IXMLDOMElementPtr NewFormElement(DOC* doc, const std::u16string& name) {
    IXMLDOMNodePtr node;
    if (!doc->dom) return nullptr;
    XmlCall(doc->dom,
            doc->dom->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t((u"fm:" + name).c_str()),
                                 _bstr_t(kFormNamespace), &node));
    return IXMLDOMElementPtr(node);
}

// Null on either side gives null, so calls can be nested and a failed creation simply passes
// through.
IXMLDOMNodePtr Append(IXMLDOMNode* parent, IXMLDOMNode* child) {
    IXMLDOMNodePtr added;
    if (parent != nullptr && child != nullptr) XmlCall(parent, parent->appendChild(child, &added));
    return added;
}

// Queried afresh at each call, so counts and positions follow changes to the tree; an index is
// good only until submissions are added or removed.
std::vector<IXMLDOMNodePtr> Submissions(DOC* doc) {
    if (doc == nullptr || !doc->formParamsNode) return {};
    return SelectAll(doc->formParamsNode, u"fm:model/fm:submit");
}

} // namespace

IXMLDOMElementPtr ReadFormSettings(DOC* doc, const std::u16string& section, bool create) {
    if (doc == nullptr) return nullptr;
    if (!doc->formParamsNode) {
        if (!create) return nullptr;
        // The new root is kept by the document object alone; it is not appended to the main
        // document here.
        doc->formParamsNode = NewFormElement(doc, u"formparams");
        if (!doc->formParamsNode) return nullptr;
    }
    IXMLDOMNodePtr settings = SelectSingle(doc->formParamsNode, u"fm:formsettings");
    if (section.empty()) {
        if (!settings && create) settings = NewFormElement(doc, u"formsettings");
        return IXMLDOMElementPtr(settings);
    }
    // The name is compared in code, never built into a query.
    if (settings)
        for (const IXMLDOMNodePtr& child : SelectAll(settings, u"*"))
            if (NodeName(child) == u"fm:" + section) return IXMLDOMElementPtr(child);
    if (!create) return nullptr;
    // The parent must exist before the section can be appended; if it could not be made, the
    // result is null.
    if (!settings) settings = Append(doc->formParamsNode, NewFormElement(doc, u"formsettings"));
    return IXMLDOMElementPtr(Append(settings, NewFormElement(doc, section)));
}

bool LockForm(DOC* doc, bool validate) {
    if (doc == nullptr) return false;
    if (doc->formParamsNode) {
        IXMLDOMElementPtr params(doc->formParamsNode);
        if (params)
            XmlCall(params, params->setAttribute(_bstr_t(u"lockstate"), _variant_t(u"locked")));
    }
    doc->SetStatusBit3();
    // The lock marks are already set by now, so false reports the validation state and does not
    // mean the form stayed unlocked.
    return !validate || doc->GetValidationState() != 4;
}

// Splits the path at slashes and brackets and narrows the search name by name. For "a/b[2]/c" the
// tokens are a, b, 2, an empty one and c: a stands for the root whatever its name, b is sought
// below the root, 2 and the empty token are dropped, and c is sought below b.
std::u16string FieldPathToXPath(DOC* doc, const std::u16string& path) {
    IXMLDOMElementPtr root = doc != nullptr ? DocumentElement(doc->dom) : nullptr;
    if (!root) return u"";
    IXMLDOMNodePtr current = root, last;
    bool first = true, skip = false;
    size_t at = 0;
    // The bound includes the size so that a trailing separator still ends cleanly with an empty
    // token; the last token moves past it and stops the loop.
    while (at <= path.size()) {
        const size_t end = path.find_first_of(u"/[]", at);
        const std::u16string token =
            path.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
        at = end == std::u16string::npos ? path.size() + 1 : end + 1;
        // Positions are recognised by their first digit, so a name starting with a digit is passed
        // over too.
        if (token.empty() || (token[0] >= u'0' && token[0] <= u'9')) continue;
        if (first) {
            first = false;
            current = last = root;
            continue;
        }
        if (skip) {
            skip = false;
            continue;
        }
        IXMLDOMNodePtr found;
        // The first descendant with any attribute equal to the name wins, whatever the attribute
        // is called; case counts.
        for (const IXMLDOMNodePtr& candidate : SelectAll(current, u"descendant::*")) {
            for (const IXMLDOMNodePtr& attribute : SelectAll(candidate, u"@*"))
                if (NodeText(attribute) == token) {
                    found = candidate;
                    break;
                }
            if (found) break;
        }
        if (found) {
            current = last = found;
        } else {
            // After a miss the next name is skipped and the search restarts at the root. If x is
            // not found in "a/x/b/c", b is ignored and c is sought in the whole document. The last
            // element found stays the answer meanwhile.
            current = root;
            skip = true;
        }
    }
    // Null only when the path held no usable name, as with "" or "[1]".
    if (!last) return u"";
    const STRHANDLE xpath = GetNodeXPath(last);
    return xpath.Text() != nullptr ? xpath.Text() : u"";
}

std::u16string SchemaSimpleTypes(DOC* doc) {
    if (doc == nullptr || !doc->formParamsNode) return u"";
    IXMLDOMNodePtr schema = SelectSingle(doc->formParamsNode, u"fm:model/xs:schema");
    if (!schema) return u"";
    std::u16string names;
    // Anonymous simple types are left out. Types named Zip and Amount give "Zip|Amount", with no
    // separator at either end.
    for (const IXMLDOMNodePtr& type : SelectAll(schema, u"descendant::xs:simpleType[@name]")) {
        if (!names.empty()) names += u'|';
        names += AttributeText(type, u"name");
    }
    return names;
}

LONG HasSubmission(DOC* doc) {
    return LONG(Submissions(doc).size());
}

IXMLDOMElementPtr FindSubmissionById(DOC* doc, const std::u16string& id) {
    // With duplicate ids the first one wins.
    for (const IXMLDOMNodePtr& candidate : Submissions(doc))
        if (AttributeText(candidate, u"id") == id) return IXMLDOMElementPtr(candidate);
    return nullptr;
}

IXMLDOMElementPtr FindSubmissionByIndex(DOC* doc, LONG index) {
    const std::vector<IXMLDOMNodePtr> submissions = Submissions(doc);
    // Positions start at 0, so with two submissions 2 is already out of range.
    if (index < 0 || size_t(index) >= submissions.size()) return nullptr;
    return IXMLDOMElementPtr(submissions[size_t(index)]);
}

// The id is not checked against existing ones; a caller that needs it unique must look it up
// first.
IXMLDOMElementPtr AddSubmission(DOC* doc, const std::u16string& id) {
    if (doc == nullptr || !doc->formParamsNode) return nullptr;
    IXMLDOMNodePtr model = SelectSingle(doc->formParamsNode, u"descendant::fm:model");
    if (!model) return nullptr;
    IXMLDOMElementPtr submission = NewFormElement(doc, u"submit");
    if (!submission) return nullptr;
    // Set before appending, so the model never holds the new submission without its id.
    XmlCall(submission, submission->setAttribute(_bstr_t(u"id"), _variant_t(id.c_str())));
    return IXMLDOMElementPtr(Append(model, submission));
}

} // namespace pending
