// The data instance of a model form as a data document of its own, as saving, sending and
// the host take it: the form's "dataextract" template applied when it has one, and the
// placeholders of empty fields taken out.
#include "core/data/datachanges.h"

#include "core/data/datamodel.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/domnode.h"

#include <set>
#include <string>
#include <utility>

namespace {

// The text of an empty number field.
constexpr WCHAR kPlaceholderTexts[] = u"//*[text()='00.0']/text()";
// With option 32 = 1 ("notEmpty" data): empty or placeholder attributes, then elements
// without text, attributes and children.
constexpr WCHAR kEmptyAttributes[] = u"//@*[.='' or .='00.0']";
// An element holding just a comment or processing instruction matches too, since neither counts as
// text() or *. In <a><b/></a> only b matches: a still has a child when the selection is made, so
// it stays.
constexpr WCHAR kEmptyElements[] = u"//*[not(text()or @* or *)]";
constexpr int kOptionDataRelevant = 32;

// Deletes from the document whatever the XPath selects, be it texts, attributes or elements; a
// selection without matches changes nothing.
void RemoveSelected(IXMLDOMDocument2* data, const WCHAR* selection) {
    IXMLDOMElementPtr root = DocumentElement(data);
    for (const IXMLDOMNodePtr& node : SelectAll(data, selection)) {
        // The data document keeps its root, empty or not.
        if (root && node.GetInterfacePtr() == static_cast<IXMLDOMNode*>(root.GetInterfacePtr()))
            continue;
        if (NodeType(node) == NODE_ATTRIBUTE) {
            IXMLDOMAttributePtr attribute(node);
            // The DOM gives an attribute no parent node, so its element is found through the XPath
            // step ".." and asked to drop it.
            IXMLDOMElementPtr owner(SelectSingle(node, u".."));
            IXMLDOMAttributePtr removed;
            if (owner && attribute) XmlCall(owner, owner->removeAttributeNode(attribute, &removed));
        } else {
            RemoveDomNode(node);
        }
    }
}

// The declaration <?xml version='1.0'?> first, unless the document begins with one.
void PutXmlDeclaration(IXMLDOMDocument2* data) {
    IXMLDOMNodePtr first;
    XmlCall(data, data->get_firstChild(&first));
    if (first && NodeType(first) == NODE_PROCESSING_INSTRUCTION && NodeName(first) == u"xml")
        return;
    IXMLDOMProcessingInstructionPtr declaration;
    XmlCall(data, data->createProcessingInstruction(_bstr_t(u"xml"), _bstr_t(u"version='1.0'"),
                                                    &declaration));
    if (!declaration) return;
    IXMLDOMNodePtr inserted;
    // An empty reference makes insertBefore append, which covers a document without nodes.
    XmlCall(data,
            data->insertBefore(declaration,
                               first ? _variant_t(static_cast<IUnknown*>(first.GetInterfacePtr()))
                                     : _variant_t(),
                               &inserted));
}

// Every (prefix, namespace) that an element or attribute of the subtree uses.
void CollectNamespaces(IXMLDOMNode* node,
                       std::set<std::pair<std::u16string, std::u16string>>& used) {
    const DOMNodeType type = NodeType(node);
    if (type == NODE_ELEMENT || type == NODE_ATTRIBUTE) {
        const std::u16string uri = NodeNamespaceUri(node);
        const std::u16string prefix = NodePrefix(node);
        // The prefixes xml and xmlns are reserved by the namespaces standard and need no
        // declaration of their own.
        if (!uri.empty() && prefix != u"xmlns" && prefix != u"xml") used.emplace(prefix, uri);
    }
    // Attributes end here: their own pair is recorded above, and they have nothing further to
    // walk.
    if (type != NODE_ELEMENT) return;
    IXMLDOMNamedNodeMapPtr attributes;
    XmlCall(node, node->get_attributes(&attributes));
    LONG count = 0;
    if (attributes) XmlCall(attributes, attributes->get_length(&count));
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr attribute;
        XmlCall(attributes, attributes->get_item(i, &attribute));
        if (attribute) CollectNamespaces(attribute, used);
    }
    IXMLDOMNodePtr child;
    XmlCall(node, node->get_firstChild(&child));
    while (child) {
        CollectNamespaces(child, used);
        IXMLDOMNodePtr next;
        XmlCall(child, child->get_nextSibling(&next));
        child = next;
    }
}

} // namespace

// Copies the element into a new document and declares on its root the namespaces used anywhere
// below. Declarations on ancestors of the element are not part of the clone, so the pairs are
// gathered from the nodes themselves. Null when the element is null or a copying step fails.
IXMLDOMDocument2Ptr CopyNamespaceDeclarations(IXMLDOMNode* element) {
    if (element == nullptr) return nullptr;
    std::set<std::pair<std::u16string, std::u16string>> used;
    CollectNamespaces(element, used);
    IXMLDOMDocument2Ptr copy = NewSeparateDom();
    IXMLDOMNodePtr cloned, appended;
    if (!copy || !XmlCall(element, element->cloneNode(VARIANT_TRUE, &cloned)) || !cloned ||
        !XmlCall(copy, copy->appendChild(cloned, &appended)))
        return nullptr;
    IXMLDOMElementPtr root = DocumentElement(copy);
    if (!root) return nullptr;
    // The pair (p, urn:x) becomes xmlns:p="urn:x". When one prefix has two namespaces, the first
    // in the set's order takes the root, and the second finds the name present and is skipped.
    for (const auto& [prefix, uri] : used) {
        const std::u16string name = prefix.empty() ? u"xmlns" : u"xmlns:" + prefix;
        bool present = false;
        AttributeText(root, name.c_str(), &present);
        if (!present)
            XmlCall(root, root->setAttribute(_bstr_t(name.c_str()), _variant_t(uri.c_str())));
    }
    return copy;
}

// Works on a copy throughout, so neither the template nor the removals touch the model's instance.
// Null without a model, an instance root or a template result.
IXMLDOMDocument2Ptr ExtractModelData(DOC* doc, bool keepNamespaces) {
    if (doc == nullptr || !doc->HasDataModel() || doc->dataModel == nullptr) return nullptr;
    const EDITSERVICES& services = EditServices();
    // The open field editor is committed before the instance is read, so that its pending input
    // can reach the copy.
    if (services.hasFieldEditor(doc)) services.commitFieldEditor(doc, 1);
    IXMLDOMElementPtr instance = doc->dataModel->InstanceRoot();
    if (!instance) return nullptr;
    IXMLDOMDocument2Ptr data;
    if (keepNamespaces) {
        data = CopyNamespaceDeclarations(instance);
    } else {
        data = NewSeparateDom();
        IXMLDOMNodePtr copy, appended;
        XmlCall(instance, instance->cloneNode(VARIANT_TRUE, &copy));
        if (data && copy) XmlCall(data, data->appendChild(copy, &appended));
    }
    if (!data) return nullptr;
    const _bstr_t kTemplate(u"dataextract");
    if (doc->TemplateExists(kTemplate)) {
        // The template's output replaces the copy, so the declaration and the removals have to
        // come after it.
        data = doc->TransformWithTemplate(kTemplate, data);
        if (!data) return nullptr;
    }
    PutXmlDeclaration(data);
    RemoveSelected(data, kPlaceholderTexts);
    if (doc->GetEffectiveOptions().Get(kOptionDataRelevant) == 1) {
        // Attributes go before elements: <a x=""/> first loses x and only then matches as an empty
        // element. Likewise <n>00.0</n> has already lost its text above, so here n itself goes,
        // unless it is the root.
        RemoveSelected(data, kEmptyAttributes);
        RemoveSelected(data, kEmptyElements);
    }
    return data;
}
