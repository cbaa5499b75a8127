// Finding the fm:bind of a control's data name in the form parameters' data model and the
// absolute data path its nodesets make.
#include "core/forms/binds.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/forms/formelement.h"
#include "core/foundation/namespaces.h"

#include <unordered_map>
#include <vector>

namespace {

IXMLDOMNodePtr NextSibling(IXMLDOMNode* node) {
    IXMLDOMNodePtr next;
    node->get_nextSibling(&next);
    return next;
}

} // namespace

// The fm:bind elements of the form parameters' models by Id (the first of an Id in
// document order), as one walk over the tree of bindings finds them: fm:bind children of
// fm:model and of fm:bind. The instance and the schemas beside them, however large, are
// never walked.
struct BindIdIndex {
    IXMLDOMNodePtr params;
    std::unordered_map<std::u16string, IXMLDOMElementPtr> byId;

    explicit BindIdIndex(IXMLDOMNode* formParams) : params(formParams) {
        // One entry a level: the next sibling to look at there.
        std::vector<IXMLDOMNodePtr> pending;
        IXMLDOMNodePtr first;
        formParams->get_firstChild(&first);
        if (first) pending.push_back(first);
        while (!pending.empty()) {
            IXMLDOMNodePtr at = pending.back();
            if (!at) {
                pending.pop_back();
                continue;
            }
            const bool inModel = pending.size() > 1;
            pending.back() = NextSibling(at);
            if (!IsFormVocabularyElement(at, inModel ? u"bind" : u"model")) continue;
            bool present = false;
            const std::u16string id = AttributeText(at, u"Id", &present);
            if (inModel && present) byId.emplace(id, IXMLDOMElementPtr(at));
            IXMLDOMNodePtr child;
            at->get_firstChild(&child);
            if (child) pending.push_back(child);
        }
    }
};

namespace {

// The element is still the fm:bind of that Id in the tree of bindings of the parameters.
bool StillBindOf(IXMLDOMNode* bind, const std::u16string& id, IXMLDOMNode* params) {
    bool present = false;
    if (AttributeText(bind, u"Id", &present) != id || !present) return false;
    IXMLDOMNodePtr at = bind;
    while (IsFormVocabularyElement(at, u"bind"))
        at = ParentNode(at);
    return IsFormVocabularyElement(at, u"model") && SameNode(ParentNode(at), params);
}

} // namespace

IXMLDOMElementPtr DOC::GetBindNode(const std::u16string& id) {
    if (!formParamsNode) return nullptr;
    // The Id is compared in code: whatever quotes it holds, it never becomes a query. The
    // index is made again when the parameters changed under it.
    bool fresh = false;
    if (!bindIdIndex || !SameNode(bindIdIndex->params, formParamsNode)) {
        bindIdIndex = std::make_shared<BindIdIndex>(formParamsNode);
        fresh = true;
    }
    for (;;) {
        auto found = bindIdIndex->byId.find(id);
        if (found != bindIdIndex->byId.end() && StillBindOf(found->second, id, formParamsNode))
            return found->second;
        if (fresh) return nullptr;
        bindIdIndex = std::make_shared<BindIdIndex>(formParamsNode);
        fresh = true;
    }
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
