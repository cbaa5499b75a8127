/*
 * Finds the list item that belongs to a stored value or a shown text and returns what a result
 * path selects from it. FindListItem and FindControlListItem each settle on a list, narrow it
 * through CaseList when there is a case, and then share LookUp, which passes the item it finds to
 * ResultOf. FindControlList only picks a list and takes no part in that path. The walks look at
 * direct children only. A step that finds nothing hands on a null node or an empty text, so a
 * failed look-up ends as an empty string.
 */
#include "core/forms/listitems.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/forms/formcontrols.h"

namespace {

IXMLDOMNodePtr FirstChild(IXMLDOMNode* node) {
    IXMLDOMNodePtr child;
    if (node != nullptr) node->get_firstChild(&child);
    return child;
}

// The node must not be null; the loops call this only with a node they have just tested.
IXMLDOMNodePtr NextSibling(IXMLDOMNode* node) {
    IXMLDOMNodePtr next;
    node->get_nextSibling(&next);
    return next;
}

// The child fm:list of the content whose `case` is the case; null when none.
IXMLDOMNodePtr CaseList(IXMLDOMNode* content, const std::u16string& caseText) {
    // FirstChild accepts null, so an enumeration that was not found can be passed straight in and
    // gives null.
    for (IXMLDOMNodePtr at = FirstChild(content); at; at = NextSibling(at))
        if (IsFormVocabularyElement(at, u"list") && AttributeText(at, u"case") == caseText)
            return at;
    return nullptr;
}

// The first child fm:listitem of the list whose attribute is present with the value.
IXMLDOMNodePtr ItemWith(IXMLDOMNode* list, const WCHAR* attribute, const std::u16string& value) {
    for (IXMLDOMNodePtr at = FirstChild(list); at; at = NextSibling(at)) {
        if (!IsFormVocabularyElement(at, u"listitem")) continue;
        // Without this flag an item lacking the attribute could pass for one whose attribute is
        // empty.
        bool present = false;
        if (AttributeText(at, attribute, &present) == value && present) return at;
    }
    return nullptr;
}

std::u16string ResultOf(IXMLDOMNode* item, const std::u16string& resultPath) {
    if (item == nullptr || resultPath.empty()) return {};
    IXMLDOMNodePtr result = SelectSingle(item, resultPath.c_str());
    return result ? NodeText(result) : std::u16string();
}

std::u16string LookUp(IXMLDOMNode* list, const std::u16string& value, bool byValue,
                      const std::u16string& resultPath) {
    if (list == nullptr || value.empty()) return {};
    // The value pass covers the whole list before item texts are tried. With the items (value 1,
    // itemtext 2) and (value 2, itemtext 1), the text 2 finds the second item by value, but the
    // first one when byValue is false.
    IXMLDOMNodePtr item = byValue ? ItemWith(list, u"value", value) : nullptr;
    if (!item) item = ItemWith(list, u"itemtext", value);
    return ResultOf(item, resultPath);
}

// The text a list field shows: its own text without that of its list.
std::u16string ShownText(IXMLDOMNode* control) {
    std::u16string text;
    for (IXMLDOMNodePtr at = FirstChild(control); at; at = NextSibling(at))
        if (!IsFormVocabularyElement(at, u"list")) text += NodeText(at);
    return text;
}

} // namespace

IXMLDOMNodePtr FindControlList(IXMLDOMNode* enumeration, const std::u16string& caseText) {
    if (enumeration == nullptr) return nullptr;
    IXMLDOMNodePtr firstCase;
    // A direct fm:list wins whatever the case is, even when it stands after a fm:condlist.
    for (IXMLDOMNodePtr at = FirstChild(enumeration); at; at = NextSibling(at))
        if (IsFormVocabularyElement(at, u"list")) return at;
    for (IXMLDOMNodePtr at = FirstChild(enumeration); at; at = NextSibling(at)) {
        if (!IsFormVocabularyElement(at, u"condlist")) continue;
        for (IXMLDOMNodePtr list = FirstChild(at); list; list = NextSibling(list)) {
            if (!IsFormVocabularyElement(list, u"list")) continue;
            if (!firstCase) firstCase = list;
            if (!caseText.empty() && AttributeText(list, u"case") == caseText) return list;
        }
    }
    // firstCase is the first list across all the condlists. A case that matches none gives null
    // and does not fall back to it.
    return caseText.empty() ? firstCase : nullptr;
}

std::u16string FindListItem(DOC* doc, IXMLDOMNode* node, const std::u16string& listName,
                            const std::u16string& valuePath, const std::u16string& resultPath,
                            const std::u16string& caseText) {
    if (doc == nullptr || node == nullptr || valuePath.empty()) return {};
    IXMLDOMNodePtr valueNode = SelectSingle(node, valuePath.c_str());
    if (!valueNode) return {};
    IXMLDOMNodePtr list = doc->GetEnumNode(_bstr_t(listName.c_str()));
    // Without a case the content itself is searched for direct fm:listitem children, so the lists
    // inside a fm:condlist are reached only with a case.
    if (!caseText.empty()) list = CaseList(list, caseText);
    return LookUp(list, NodeText(valueNode), true, resultPath);
}

std::u16string FindControlListItem(DOC* doc, IXMLDOMNode* control,
                                   const std::u16string& resultPath) {
    if (doc == nullptr || control == nullptr) return {};
    const bool indexed = HasFormAttribute(control, u"formVrnindexlist");
    if (!indexed && !HasFormAttribute(control, u"formVrnlist")) return {};
    const _bstr_t listName(AttributeText(control, u"formVrnlistname").c_str());
    FORMLIST field(doc, control);
    IXMLDOMNodePtr list = FORMLIST::GetListNode(&field);
    if (!list) list = doc->GetEnumNode(listName);
    const std::u16string condition = AttributeText(control, u"formVrncondition");
    if (!condition.empty()) {
        IXMLDOMNodePtr selected = SelectSingle(control, condition.c_str());
        const std::u16string caseText = selected ? NodeText(selected) : std::u16string();
        // A case that is not empty replaces the list found so far, the field's own included. If no
        // list has that case, the list becomes null and LookUp answers empty.
        if (!caseText.empty()) list = CaseList(doc->GetEnumNode(listName), caseText);
    }
    const std::u16string value =
        indexed ? AttributeText(control, u"formVrnstate") : ShownText(control);
    return LookUp(list, value, indexed, resultPath);
}
