// Attributes and border, margin and padding properties on the text and element modes'
// selections.
#include "core/interaction/attributes.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/selections.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"

#include <array>
#include <utility>
#include <vector>

namespace {

// Rows: sides 0 left, 1 top, 2 right, 3 bottom, 4 all; columns: the property kinds.
constexpr std::array<std::array<const WCHAR*, 5>, 5> kPropertyNames{{
    {u"border-left-style", u"border-left-width", u"border-left-color", u"margin-left",
     u"padding-left"},
    {u"border-top-style", u"border-top-width", u"border-top-color", u"margin-top", u"padding-top"},
    {u"border-right-style", u"border-right-width", u"border-right-color", u"margin-right",
     u"padding-right"},
    {u"border-bottom-style", u"border-bottom-width", u"border-bottom-color", u"margin-bottom",
     u"padding-bottom"},
    {u"border-style", u"border-width", u"border-color", u"margin", u"padding"},
}};

// One change of a sequence: the side, and whether it gets the empty text (else the value).
using SideChange = std::pair<int, bool>;

// Lists the changes in the order they are applied. Side 4 never expands, while side 5 does when
// the value is empty; an unknown code gives an empty list, which ApplySideSequence turns into
// false.
std::vector<SideChange> SideSequence(int side, bool emptyValue) {
    switch (side) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        return {{side, false}};
    case 5:
        // The flags can stay false because the value itself is empty here.
        if (emptyValue) return {{0, false}, {1, false}, {2, false}, {3, false}, {5, false}};
        return {{5, false}};
    case 9:
        return {{5, true}, {0, false}, {2, false}};
    case 10:
        return {{5, true}, {1, false}, {3, false}};
    case 11:
        return {{5, true}, {0, false}, {2, false}, {1, false}};
    case 12:
        return {{5, true}, {0, false}, {2, false}, {3, false}};
    default:
        return {};
    }
}

} // namespace

// The length comes from SysStringLen, so zeros inside the text survive. The copy is made before
// the free, and the caller's pointer is dead afterwards; null gives the empty text.
std::u16string TakeBstrText(BSTR text) {
    std::u16string taken = text != nullptr ? std::u16string(text, SysStringLen(text)) : u"";
    SysFreeString(text);
    return taken;
}

std::u16string BorderPropertyName(int kind, int side) {
    if (kind < 0 || kind > 4 || side < 0 || side > 5) return u"";
    // Sides 4 and 5 share the last row: kind 3 with side 5 gives min(5, 4) = 4, the name margin.
    return kPropertyNames[size_t(std::min(side, 4))][size_t(kind)];
}

bool ApplySideSequence(DOC* doc, IXMLDOMElement* element, int kind, int side,
                       const std::u16string& value) {
    // Side 0 has a name for every known kind, so this probe tests the kind alone.
    if (doc == nullptr || element == nullptr || BorderPropertyName(kind, 0).empty()) return false;
    const std::vector<SideChange> changes = SideSequence(side, value.empty());
    // With kind 1, side 9 and the value 1pt this empties border-width, then sets border-left-width
    // and border-right-width to 1pt.
    for (const auto& [at, empty] : changes) {
        const std::u16string name = BorderPropertyName(kind, at);
        doc->SetAttribute(element, name.c_str(), _variant_t(empty ? u"" : value.c_str()));
    }
    return !changes.empty();
}

bool EachSelectedWithProgress(SELELEMENTS* mode,
                              const std::function<void(IXMLDOMElement*)>& change) {
    DOC* doc = mode->Document();
    const LONG count = mode->Count();
    if (doc == nullptr || count == 0) return false;
    // The nodes first: the changes must not shift a selection evaluated again.
    std::vector<IXMLDOMNodePtr> elements;
    for (LONG i = 0; i < count; ++i)
        elements.push_back(mode->Item(i));
    for (LONG i = 0; i < count; ++i) {
        // The conversion asks the node for its element interface; a node without one is skipped
        // but still counts in the progress.
        IXMLDOMElementPtr element(elements[size_t(i)]);
        if (element) change(element);
        // A no from the host only ends the loop: changes already made stay, the done call still
        // follows and the result is still true.
        if (!doc->FireProgress(DWORD(i + 1), DWORD(count))) break;
    }
    doc->FireProgressDone();
    return true;
}
