/*
 * Answers which form elements name a given Id in a field attribute, using a map filled by one walk
 * over the form's DOM. Controls compares the DOM's identity and element revision with those of the
 * last walk and calls Build when either differs. What the map holds is then filtered against the
 * current attributes, because a changed attribute value need not change the revision.
 */
#include "core/data/boundcontrols.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/forms/formelement.h"
#include "platform/msxml/fastread.h"

namespace {

// The element carries a field attribute whose value is the Id.
bool NamesId(IXMLDOMNode* element, const std::u16string& id) {
    // Returning false stops the walk at the first match, so a later attribute cannot reset found.
    bool found = false;
    ForEachAttribute(element, [&](std::u16string_view name, std::u16string_view value) {
        found = IsFieldAttributeName(name) && value == id;
        return !found;
    });
    return found;
}

} // namespace

void BoundControlIndex::Build(DOC* doc) {
    byId_.clear();
    dom_ = IUnknownPtr(doc->dom);
    revision_ = XmlElementRevision(doc->dom);
    VisitDescendantElements(doc->dom, [&](IXMLDOMNode* node) {
        std::vector<std::u16string> names;
        ForEachAttribute(node, [&](std::u16string_view name, std::u16string_view value) {
            if (IsFieldAttributeName(name)) names.emplace_back(value);
            return true;
        });
        for (size_t i = 0; i < names.size(); ++i) {
            bool repeated = false;
            // An element that names the same Id in two field attributes is entered once, so no
            // control is answered twice.
            for (size_t k = 0; k < i; ++k)
                repeated = repeated || names[k] == names[i];
            if (!repeated) byId_[names[i]].emplace_back(node);
        }
        return true;
    });
}

std::vector<IXMLDOMElementPtr> BoundControlIndex::Controls(DOC* doc, const std::u16string& id) {
    if (doc == nullptr || !doc->dom || id.empty()) return {};
    // A DOM of another implementation has no revision: it is walked every time.
    const std::int64_t revision = XmlElementRevision(doc->dom);
    if (!dom_ || dom_ != IUnknownPtr(doc->dom) || revision != revision_ || revision < 0) Build(doc);
    const auto found = byId_.find(id);
    if (found == byId_.end()) return {};
    std::vector<IXMLDOMElementPtr> controls;
    controls.reserve(found->second.size());
    for (const IXMLDOMElementPtr& element : found->second)
        if (NamesId(element, id)) controls.push_back(element);
    return controls;
}
