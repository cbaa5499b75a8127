// The form controls bound to each binding, found by the binding's Id without searching the
// form. One walk over the form's elements makes the index; it holds while the form keeps
// the same elements (the element revision of the form's DOM, which every insert, removal
// or replacement of elements changes: a section copy, an undo or redo, a load), and a full
// binding of the form makes it again. Each answer is checked against the attributes of its
// elements, so a control that no longer carries the name is never answered.
#pragma once

#include "platform/msxml.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class DOC;

class BoundControlIndex {
public:
    // The field controls (elements carrying a field attribute, any of the nine kinds) whose
    // attribute names the Id, in document order.
    std::vector<IXMLDOMElementPtr> Controls(DOC* doc, const std::u16string& id);
    // The next answer walks the form again (the form was bound anew as a whole).
    void Invalidate() { dom_ = nullptr; }

private:
    void Build(DOC* doc);

    IUnknownPtr dom_; // the form's DOM the index was made for
    std::int64_t revision_ = -1;
    std::unordered_map<std::u16string, std::vector<IXMLDOMElementPtr>> byId_;
};
