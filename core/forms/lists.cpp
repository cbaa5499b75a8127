/*
 * Collects a field's list items from three sources in turn: the enumeration the field names, the
 * fm:list inside the field, and a named fm:list anywhere in the document. GetListItems drives the
 * search, EnumerationList picks the list for the case, and ListItems gathers the items. Only items
 * of an enumeration are filtered.
 */
#include "core/forms/lists.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/foundation/namespaces.h"

namespace {

bool IsFormElement(IXMLDOMNode* node, const WCHAR* localName) {
    return node && NodeType(node) == NODE_ELEMENT && NodeBaseName(node) == localName &&
           NodeNamespaceUri(node) == kFormNamespace;
}

// The text a field's expression selects relative to the field: an element's or text
// node's text, an attribute's value; present tells whether a node was selected.
std::u16string SelectedText(IXMLDOMNode* field, const std::u16string& path, bool* present) {
    // An empty path runs no query and counts as nothing selected.
    IXMLDOMNodePtr node = path.empty() ? nullptr : SelectSingle(field, path.c_str());
    *present = node != nullptr;
    return node ? NodeText(node) : std::u16string();
}

std::vector<IXMLDOMNodePtr> ListItems(IXMLDOMNode* list, const std::u16string* filter) {
    std::vector<IXMLDOMNodePtr> items;
    for (const IXMLDOMNodePtr& item : SelectAll(list, u"fm:listitem")) {
        // A null filter keeps every item; otherwise the texts must be equal, so the filter "a"
        // drops an item marked "A".
        if (!filter || AttributeText(item, u"filter") == *filter) items.push_back(item);
    }
    return items;
}

// The items of the form's fm:list of that name (a list kept in the form's body, which
// earlier forms name by their list attribute).
std::vector<IXMLDOMNodePtr> NamedBodyListItems(DOC* doc, IXMLDOMNode* field) {
    std::u16string name = AttributeText(field, u"formVrnlist");
    if (name.empty()) name = AttributeText(field, u"formVrnindexlist");
    if (name.empty() || !doc->dom) return {};
    for (const IXMLDOMNodePtr& list : SelectAll(doc->dom, u"//fm:list")) {
        // The first list of that name settles the search, even when it has no items.
        if (AttributeText(list, u"name") == name) return ListItems(list, nullptr);
    }
    return {};
}

} // namespace

IXMLDOMNodePtr EnumerationList(IXMLDOMNode* content, const std::u16string& caseText) {
    if (IsFormElement(content, u"list")) return content;
    if (!IsFormElement(content, u"condlist")) return nullptr;
    for (const IXMLDOMNodePtr& list : SelectAll(content, u"fm:list")) {
        if (caseText.empty() || AttributeText(list, u"case") == caseText) return list;
    }
    return nullptr;
}

std::vector<IXMLDOMNodePtr> DOC::GetListItems(IXMLDOMNode* field) {
    if (!field) return {};
    const std::u16string listName = AttributeText(field, u"formVrnlistname");
    IXMLDOMNodePtr content = listName.empty() ? nullptr : GetEnumNode(_bstr_t(listName.c_str()));
    if (content) {
        bool present = false;
        const std::u16string caseText =
            SelectedText(field, AttributeText(field, u"formVrncondition"), &present);
        // This call overwrites present, so the test below tells about the filter's node, not the
        // condition's.
        const std::u16string filter =
            SelectedText(field, AttributeText(field, u"formVrnfilter"), &present);
        // Once a list serves the case its items are the answer, even if the filter leaves none.
        // Case B in a fm:condlist that holds only A gives null, and the search goes on to the
        // field's own list. A filter node with empty text filters nothing.
        if (IXMLDOMNodePtr list = EnumerationList(content, caseText))
            return ListItems(list, present && !filter.empty() ? &filter : nullptr);
    }
    std::vector<IXMLDOMNodePtr> own = SelectAll(field, u"fm:list/fm:listitem");
    return own.empty() ? NamedBodyListItems(this, field) : own;
}
