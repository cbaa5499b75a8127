/*
 * Ties DOM nodes to layout items through a number kept in an attribute: one side writes an item's
 * identity on its element, the other parses that text and asks the document for the item. XPath
 * and position-record lookups first find a node, then go through the same attribute. Errors in
 * selecting a node reach the caller, while errors in reading its layout link become null. Removing
 * items works on the stream alone and leaves the attributes in the DOM as they are.
 */
#include "core/document/layoutlinks.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/position.h"
#include "core/document/xmlerrors.h"
#include "core/layout/chelement.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The identity a `di` text holds: decimal digits only, else 0.
DWORD IdentityOfText(const WCHAR* text, size_t length) {
    // Ten digits are enough for 2147483647, the largest identity accepted, and keep the sum far
    // below the 64-bit limit.
    if (length == 0 || length > 10) return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return 0;
        value = value * 10 + (text[i] - u'0');
    }
    // "2147483647" is returned as it is, while "2147483648" gives 0.
    return value > 0x7FFFFFFF ? 0 : DWORD(value);
}

// The attribute's name, made once: it is read and written for every element of the stream.
BSTR LayoutIdName() {
    static const _bstr_t name(kLayoutIdAttribute);
    // No copy is made: the static object keeps ownership, so callers must not free the string.
    return name.copy(false);
}

} // namespace

void WriteLayoutId(DOC* doc, IXMLDOMNode* node, CHAROVERIDE* item) {
    if (doc == nullptr || node == nullptr || item == nullptr) return;
    IXMLDOMElementPtr element(node);
    if (!element) return;
    DWORD identity = ItemIdentity(doc, item);
    // Without an identity the node keeps whatever attribute it already had.
    if (identity == 0) return;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = LONG(identity);
    XmlCall(element, element->setAttribute(LayoutIdName(), value));
}

CHAROVERIDE* NodeLayoutItem(DOC* doc, IXMLDOMNode* node) {
    if (doc == nullptr || node == nullptr) return nullptr;
    bool present = false;
    std::u16string text = AttributeText(node, kLayoutIdAttribute, &present);
    if (!present) return nullptr;
    return ItemFromIdentity(doc, IdentityOfText(text.data(), text.size()));
}

CHELEMENT* NodeLayoutElement(DOC* doc, IXMLDOMNode* node) {
    CHAROVERIDE* item = NodeLayoutItem(doc, node);
    return item != nullptr && item->IsElementStart() ? static_cast<CHELEMENT*>(item) : nullptr;
}

// At each level just the first child is tried. For <a><b/>x</a> the walk ends in the empty b, and
// the new text is appended to a, behind x.
void SetFirstTextValue(IXMLDOMNode* node, const WCHAR* value) {
    if (node == nullptr) return;
    _bstr_t text(value != nullptr ? value : u"");
    IXMLDOMNodePtr at(node);
    // Following first children down to a text node.
    for (IXMLDOMNodePtr child; at;) {
        if (NodeType(at) == NODE_TEXT) {
            XmlCall(at, at->put_text(text));
            return;
        }
        child = nullptr;
        if (!XmlCall(at, at->get_firstChild(&child)) || !child) break;
        at = child;
    }
    IXMLDOMDocumentPtr owner;
    if (!XmlCall(node, node->get_ownerDocument(&owner)) || !owner) return;
    IXMLDOMTextPtr created;
    if (!XmlCall(owner, owner->createTextNode(text, &created)) || !created) return;
    IXMLDOMNodePtr appended;
    XmlCall(node, node->appendChild(created, &appended));
}

namespace {

CHELEMENT* LayoutElementOfSelected(DOC* doc, IXMLDOMNode* node) {
    if (node == nullptr) return nullptr;
    try {
        return NodeLayoutElement(doc, node);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

CHELEMENT* LayoutElementByXPath(DOC* doc, const WCHAR* xpath) {
    if (doc == nullptr || doc->Dom() == nullptr || xpath == nullptr || *xpath == 0) return nullptr;
    IXMLDOMNodePtr node;
    // An error of the selection itself is the caller's to see: it is passed on.
    HRESULT hr = doc->Dom()->selectSingleNode(_bstr_t(xpath), &node);
    if (FAILED(hr)) _com_issue_error(hr);
    return LayoutElementOfSelected(doc, node);
}

void PositionRecord::Name(IXMLDOMNode* node) {
    xpath = GetNodeXPath(node);
    element.Keep(xpath, node);
}

// The lookup runs as an argument, outside the callee's try block, so a failed selection still
// throws.
CHELEMENT* LayoutElementOfRecord(DOC* doc, const PositionRecord& record) {
    if (doc == nullptr || doc->Dom() == nullptr || record.IsEmpty()) return nullptr;
    return LayoutElementOfSelected(doc,
                                   FindKeptNode(doc->Dom(), record.xpath, record.element, true));
}

CHELEMENT* LayoutElementByXPath(DOC* doc, STRHANDLE xpath) {
    // Holds the string until the inner lookup has returned, as that works on the bare pointer.
    STRHANDLE taken(std::move(xpath));
    return taken.IsEmpty() ? nullptr : LayoutElementByXPath(doc, taken.Text());
}

// The last item must be the first or come after it; a null last removes everything to the end of
// the stream.
void RemoveLayoutItems(DOC* doc, CHAROVERIDE* first, CHAROVERIDE* last) {
    if (doc == nullptr || first == nullptr) return;
    // Both neighbours are read now, because the links of freed items can no longer be followed.
    CHAROVERIDE* before = first->Prev();
    CHAROVERIDE* after = last != nullptr ? last->Next() : nullptr;
    // The runs of the items that go: empty items beside them that lead to those runs
    // forget them (the runs' own link back finds no item once these are gone).
    std::vector<const BLOCK*> runs;
    for (CHAROVERIDE* at = first; at != nullptr;) {
        CHAROVERIDE* following = at->Next();
        bool wasLast = at == last;
        if (at->Box() != nullptr) runs.push_back(at->Box());
        FreeItem(doc, at);
        if (wasLast) break;
        at = following;
    }
    // Compares run addresses without reading the runs.
    auto ledToGone = [&](const CHAROVERIDE* item) {
        return item != nullptr && item->Box() != nullptr &&
               std::find(runs.begin(), runs.end(), item->Box()) != runs.end();
    };
    // Stops at the first item with no run or a surviving one, so items further out keep theirs.
    for (CHAROVERIDE* at = before; ledToGone(at); at = at->Prev())
        at->ClearBox();
    for (CHAROVERIDE* at = after; ledToGone(at); at = at->Next())
        at->ClearBox();
    if (after != nullptr) {
        if (before != nullptr)
            before->Renumber();
        else {
            // With nothing before it, this item now starts the stream, so numbering restarts at 0
            // here.
            after->SetSequence(0);
            after->Renumber();
        }
    }
}

bool IsDataSourceElement(IXMLDOMNode* node) {
    if (node == nullptr) return false;
    std::u16string name = NodeName(node);
    static const char16_t kName[] = u"fm:ddsource";
    // The length check keeps the indexing below in range.
    if (name.size() != 11) return false;
    for (size_t i = 0; i < 11; ++i) {
        char16_t c = name[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != kName[i]) return false;
    }
    return true;
}
