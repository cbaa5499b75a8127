// Finding the fm:bind of a control's data name in the form parameters' data model and the
// absolute data path its nodesets make.
#include "core/forms/binds.h"

#include "core/data/datamodel.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/forms/formelement.h"
#include "core/foundation/namespaces.h"

#include <unordered_map>

namespace {

IXMLDOMNodePtr NextSibling(IXMLDOMNode* node) {
    IXMLDOMNodePtr next;
    node->get_nextSibling(&next);
    return next;
}

} // namespace

// The fm:bind elements of one document's form parameters by Id.
struct BindElementIndex {
    IXMLDOMNodePtr params;
    std::unordered_map<std::u16string, IXMLDOMElementPtr> byId;

    void Build(IXMLDOMNode* formParams) {
        params = formParams;
        byId.clear();
        IXMLDOMNodePtr child;
        formParams->get_firstChild(&child);
        for (; child; child = NextSibling(child)) {
            if (!IsFormVocabularyElement(child, u"model")) continue;
            // The Id is compared in code: whatever quotes it holds, it never becomes a query.
            VisitDescendantElements(child, [&](IXMLDOMNode* node) {
                bool present = false;
                if (!IsFormVocabularyElement(node, u"bind")) return true;
                const std::u16string id = AttributeText(node, u"Id", &present);
                if (present) byId.emplace(id, IXMLDOMElementPtr(node));
                return true;
            });
        }
    }
    bool StillNames(IXMLDOMElement* bind, const std::u16string& id) const {
        bool present = false;
        return IsFormVocabularyElement(bind, u"bind") &&
               AttributeText(bind, u"Id", &present) == id && present && IsInSubtree(bind, params);
    }
};

IXMLDOMElementPtr DOC::GetBindNode(const std::u16string& id) {
    if (!formParamsNode) return nullptr;
    // Every control's data path asks for its binds: a form of thousands of binds must not
    // walk them all for each. The model keeps an index of the first bind of each Id in
    // document order; a hit is checked against the tree (still that Id, still under these
    // parameters), a miss walks the binds again.
    BindElementIndex scratch;
    if (dataModel != nullptr && !dataModel->bindElementIndex)
        dataModel->bindElementIndex = std::make_shared<BindElementIndex>();
    BindElementIndex& index = dataModel != nullptr ? *dataModel->bindElementIndex : scratch;
    if (index.params != formParamsNode) index.Build(formParamsNode);
    auto found = index.byId.find(id);
    if (found != index.byId.end() && index.StillNames(found->second, id)) return found->second;
    if (&index == &scratch) return nullptr;
    index.Build(formParamsNode);
    found = index.byId.find(id);
    return found != index.byId.end() ? found->second : nullptr;
}

std::u16string DOC::GetBindName(const std::u16string& id) {
    IXMLDOMElementPtr bind = GetBindNode(id);
    return bind ? AttributeText(bind, u"nodeset") : std::u16string();
}

std::u16string DOC::GetBindXPath(const std::u16string& id) {
    IXMLDOMElementPtr bind = GetBindNode(id);
    if (!bind) return {};
    // Joined through the enclosing binds themselves (not found again by their Ids, which
    // a form may repeat).
    std::u16string path = AttributeText(bind, u"nodeset");
    for (IXMLDOMNodePtr at = ParentNode(bind); IsFormVocabularyElement(at, u"bind");
         at = ParentNode(at))
        path = AttributeText(at, u"nodeset") + u"/" + path;
    return path;
}

IXMLDOMNodePtr FindControlList(IXMLDOMNode* enumeration, const std::u16string& caseText) {
    if (enumeration == nullptr) return nullptr;
    IXMLDOMNodePtr child;
    enumeration->get_firstChild(&child);
    IXMLDOMNodePtr firstCase;
    for (IXMLDOMNodePtr at = child; at; at = NextSibling(at))
        if (IsFormVocabularyElement(at, u"list")) return at;
    for (IXMLDOMNodePtr at = child; at; at = NextSibling(at)) {
        if (!IsFormVocabularyElement(at, u"condlist")) continue;
        IXMLDOMNodePtr list;
        at->get_firstChild(&list);
        for (; list; list = NextSibling(list)) {
            if (!IsFormVocabularyElement(list, u"list")) continue;
            if (!firstCase) firstCase = list;
            if (!caseText.empty() && AttributeText(list, u"case") == caseText) return list;
        }
    }
    return caseText.empty() ? firstCase : nullptr;
}
