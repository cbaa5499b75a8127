// The base of the form controls: the factory, attribute access, the shown value, the walks
// to neighbouring controls and the data paths.
#include "core/forms/formelement.h"

#include "core/data/domsteps.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/xmlerrors.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/forms/binds.h"
#include "core/forms/formcontrols.h"
#include "core/foundation/formats.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/propset.h"
#include "core/layout/chelement.h"
#include "core/layout/neighbours.h"
#include "platform/msxml/fastread.h"
#include "platform/win32.h"

#include <array>
#include <vector>

namespace {

constexpr int kCodeRelevant = 315;

// The ten attributes that make an element a form control, with the kind each selects.
struct ControlAttribute {
    std::u16string_view name;
    int kind;
};
// The order of the rows has no weight: CreateFormElement takes the first of the element's own
// attributes that is listed here. A new row needs a larger array size, and a case in that factory,
// or its elements give no control.
constexpr std::array<ControlAttribute, 10> kControlAttributes{{
    {u"formVrn", kControlText},
    {u"formVrnlist", kControlList},
    {u"formVrnchkbx", kControlCheckBox},
    {u"formVrnradio", kControlRadio},
    {u"formVrnindexlist", kControlIndexedList},
    {u"formVrndate", kControlDate},
    {u"formVrnnumber", kControlNumber},
    {u"formVrntime", kControlTime},
    {u"formVrnbinfile", kControlBinaryFile},
    {u"formVrnrepe", kControlSection},
}};

// Names are compared whole, so formVrnstate does not count as formVrn. Callers take any result of
// 0 or more as a match, so no kind may be negative.
int KindOfAttribute(std::u16string_view name) {
    for (const ControlAttribute& a : kControlAttributes)
        if (a.name == name) return a.kind;
    return -1;
}

// The document node counts as no parent, so a climb that starts at an element ends with null after
// the root element.
IXMLDOMNodePtr Parent(IXMLDOMNode* node) {
    IXMLDOMNodePtr parent;
    if (node != nullptr) node->get_parentNode(&parent);
    if (parent && NodeType(parent) != NODE_ELEMENT) return nullptr;
    return parent;
}

IXMLDOMNodePtr NextSibling(IXMLDOMNode* node) {
    IXMLDOMNodePtr next;
    node->get_nextSibling(&next);
    return next;
}

IXMLDOMNodePtr PreviousSibling(IXMLDOMNode* node) {
    IXMLDOMNodePtr previous;
    node->get_previousSibling(&previous);
    return previous;
}

// Pre-order over the subtree of node (node included); visit answers false to stop.
bool VisitForward(IXMLDOMNode* node, const std::function<bool(IXMLDOMNode*)>& visit) {
    // A text or comment node answers true, which means carry on, not found. A false from visit
    // passes up through every level of the recursion. The next sibling is read after the child was
    // visited, so a visitor must not detach the node it is given.
    if (NodeType(node) != NODE_ELEMENT) return true;
    if (!visit(node)) return false;
    IXMLDOMNodePtr child;
    node->get_firstChild(&child);
    for (; child; child = NextSibling(child))
        if (!VisitForward(child, visit)) return false;
    return true;
}

// Reverse document order over the subtree of node (node last).
IXMLDOMNodePtr FindBackward(IXMLDOMNode* node, bool (*test)(IXMLDOMNode*)) {
    // Children are tried last to first and the node after them: a section S holding A and B is
    // tested as B, A, S.
    if (NodeType(node) != NODE_ELEMENT) return nullptr;
    IXMLDOMNodePtr child;
    node->get_lastChild(&child);
    for (; child; child = PreviousSibling(child))
        if (IXMLDOMNodePtr found = FindBackward(child, test)) return found;
    return test(node) ? IXMLDOMNodePtr(node) : nullptr;
}

// A new control of the node (null for none).
FORMELEMENT* ControlOf(IXMLDOMNode* node, DOC* document) {
    // The control is newly allocated and belongs to the caller; the methods here that need one
    // briefly hold it in a FormElementPtr.
    return node != nullptr ? CreateFormElement(node, document) : nullptr;
}

bool IsDataRoot(FORMELEMENT* control) {
    return control != nullptr && control->GetKind() == kControlDataRoot;
}

bool HasModel(DOC* document) {
    return document != nullptr && document->HasDataModel();
}

} // namespace

// ----- walks

bool HasFormAttribute(IXMLDOMNode* node, std::u16string_view name) {
    // Presence decides, not the value, so an empty formVrnrepe still marks a section. The name is
    // copied into a string because a view need not end in the null that c_str supplies.
    bool present = false;
    AttributeText(node, std::u16string(name).c_str(), &present);
    return present;
}

// The root element counts only if it carries a control attribute, whereas CreateFormElement turns
// a document's root into a FORMDATAROOT with or without one.
bool IsFormControlElement(IXMLDOMNode* node) {
    if (node == nullptr || NodeType(node) != NODE_ELEMENT) return false;
    bool found = false;
    ForEachAttribute(node, [&](std::u16string_view name, std::u16string_view) {
        found = KindOfAttribute(name) >= 0;
        return !found;
    });
    return found;
}

// A repeating section is a control but not a field, hence the extra test.
bool IsFieldAttributeName(std::u16string_view name) {
    const int kind = KindOfAttribute(name);
    return kind >= 0 && kind != kControlSection;
}

// The search goes on past formVrnrepe, so an element that has both that and a field attribute is
// still a field.
bool IsFormFieldElement(IXMLDOMNode* node) {
    if (node == nullptr || NodeType(node) != NODE_ELEMENT) return false;
    bool found = false;
    ForEachAttribute(node, [&](std::u16string_view name, std::u16string_view) {
        found = IsFieldAttributeName(name);
        return !found;
    });
    return found;
}

IXMLDOMNodePtr FindRepeatSectionOrSelf(IXMLDOMNode* node) {
    for (IXMLDOMNodePtr at = node; at; at = Parent(at))
        if (HasFormAttribute(at, u"formVrnrepe")) return at;
    return nullptr;
}

// Starting at the parent keeps a section from being its own enclosing section. FORMREPE::CopyIndex
// needs this to count copies in the scope around them.
IXMLDOMNodePtr FindRepeatSection(IXMLDOMNode* node) {
    return node != nullptr ? FindRepeatSectionOrSelf(Parent(node)) : nullptr;
}

// The ancestor itself counts as inside.
bool IsInSubtree(IXMLDOMNode* node, IXMLDOMNode* ancestor) {
    for (IXMLDOMNodePtr at = node; at; at = Parent(at))
        if (SameNode(at, ancestor)) return true;
    return false;
}

// Looks through the later siblings with their subtrees, then those of each ancestor in turn. The
// node's own descendants are not searched: with S holding A and B, followed by C, the element
// after B is C, and so is the one after S.
IXMLDOMNodePtr FollowingElement(IXMLDOMNode* node, bool (*test)(IXMLDOMNode*)) {
    IXMLDOMNodePtr found;
    for (IXMLDOMNodePtr at = node; at && !found; at = Parent(at)) {
        for (IXMLDOMNodePtr next = NextSibling(at); next && !found; next = NextSibling(next))
            VisitForward(next, [&](IXMLDOMNode* candidate) {
                if (test(candidate)) found = candidate;
                return !found;
            });
    }
    return found;
}

// Mirror of FollowingElement. Ancestors are climbed but not tested: with X before a section S
// holding A and B, the search from A gives X, not S, while a search from behind S gives B.
IXMLDOMNodePtr PrecedingElement(IXMLDOMNode* node, bool (*test)(IXMLDOMNode*)) {
    for (IXMLDOMNodePtr at = node; at; at = Parent(at)) {
        for (IXMLDOMNodePtr previous = PreviousSibling(at); previous;
             previous = PreviousSibling(previous))
            if (IXMLDOMNodePtr found = FindBackward(previous, test)) return found;
    }
    return nullptr;
}

IXMLDOMNodePtr FollowingFormElement(IXMLDOMNode* node) {
    return FollowingElement(node, IsFormControlElement);
}

IXMLDOMNodePtr PrecedingFormElement(IXMLDOMNode* node) {
    return PrecedingElement(node, IsFormControlElement);
}

// The nearest section, the node itself included, bounds a radio group, so buttons of the same name
// in two copies of a section form two groups. Outside a section the whole form is the scope.
IXMLDOMNodePtr GroupScope(IXMLDOMNode* node, DOC* document) {
    if (IXMLDOMNodePtr section = FindRepeatSectionOrSelf(node)) return section;
    if (document != nullptr && document->dom) return DocumentElement(document->dom);
    IXMLDOMDocumentPtr owner;
    if (node != nullptr) node->get_ownerDocument(&owner);
    return owner ? IXMLDOMNodePtr(DocumentElement(owner)) : nullptr;
}

// The root itself is not visited. True means the walk reached its end, false that visit stopped
// it.
bool VisitDescendantElements(IXMLDOMNode* root, const std::function<bool(IXMLDOMNode*)>& visit) {
    if (root == nullptr) return true;
    IXMLDOMNodePtr child;
    root->get_firstChild(&child);
    for (; child; child = NextSibling(child))
        if (!VisitForward(child, visit)) return false;
    return true;
}

void VisitElementsWithAttribute(IXMLDOMNode* root, std::u16string_view name,
                                std::u16string_view value, IXMLDOMNode* until,
                                const std::function<void(IXMLDOMNode*)>& visit) {
    if (root == nullptr || VisitXmlElementsWithAttribute(root, name, value, until, visit)) return;
    // A node of another DOM implementation: through its interface.
    std::vector<IXMLDOMNodePtr> found;
    const std::u16string attribute(name);
    // Matches are gathered first and visited after the walk, so visit may change the tree without
    // disturbing the traversal. The until node is tested before the walk stops, so it can be the
    // last match; its descendants are not reached.
    VisitDescendantElements(root, [&](IXMLDOMNode* node) {
        bool present = false;
        // Requiring presence keeps an element without the attribute from matching when the wanted
        // value is empty.
        if (AttributeText(node, attribute.c_str(), &present) == value && present)
            found.emplace_back(node);
        return until == nullptr || !SameNode(node, until);
    });
    for (const IXMLDOMNodePtr& node : found)
        visit(node);
}

// Comparing base name and namespace makes the prefix used in the form irrelevant.
bool IsFormVocabularyElement(IXMLDOMNode* node, std::u16string_view localName) {
    return node != nullptr && NodeType(node) == NODE_ELEMENT && NodeBaseName(node) == localName &&
           NodeNamespaceUri(node) == kFormNamespace;
}

// ----- the factory

FORMELEMENT* CreateFormElement(IXMLDOMNode* element, DOC* document) {
    // Each call allocates a new control that the caller must release; null means the node is no
    // element or carries no control attribute.
    if (element == nullptr || NodeType(element) != NODE_ELEMENT) return nullptr;
    // The root is tested before the attributes, so it becomes the data root even if it also
    // carries a control attribute. Without a document this test is skipped, and GetParentControl
    // builds the data root itself.
    if (document != nullptr && document->dom) {
        IXMLDOMElementPtr root = DocumentElement(document->dom);
        if (root && SameNode(root, element)) return new FORMDATAROOT(document, element);
    }
    int kind = -1;
    ForEachAttribute(element, [&](std::u16string_view name, std::u16string_view) {
        // The walk stops at the first attribute with a kind, so kind still holds that match
        // afterwards and is not overwritten by a later attribute.
        kind = KindOfAttribute(name);
        return kind < 0;
    });
    switch (kind) {
    case kControlSection:
        return new FORMREPE(document, element);
    case kControlText:
        return new FORMTEXT(document, element);
    case kControlCheckBox:
        return new FORMCHKBX(document, element);
    case kControlRadio:
        return new FORMRADIO(document, element);
    case kControlList:
        return new FORMLIST(document, element);
    case kControlIndexedList:
        return new FORMINDEXEDLIST(document, element);
    case kControlDate:
        return new FORMDATE(document, element);
    case kControlNumber:
        return new FORMNUMBER(document, element);
    case kControlTime:
        return new FORMTIME(document, element);
    case kControlBinaryFile:
        return new FORMBINFIELD(document, element);
    default:
        return nullptr;
    }
}

// ----- FORMELEMENT

FORMELEMENT::FORMELEMENT(DOC* document, IXMLDOMNode* element)
    : document_(document), element_(element) {}

FORMELEMENT::~FORMELEMENT() = default;

std::u16string FORMELEMENT::Attribute(const WCHAR* name) const {
    return AttributeText(element_, name);
}

// With a document the write goes through DOC::SetAttribute, whose answer is passed on. Without
// one, an equal value is left alone, but an absent attribute is written even when the value is
// empty, because presence is checked as well.
bool FORMELEMENT::WriteAttribute(const WCHAR* name, const std::u16string& value) {
    if (!element_) return false;
    if (document_ != nullptr)
        return document_->SetAttribute(element_, name, _variant_t(value.c_str()));
    bool present = false;
    if (AttributeText(element_, name, &present) == value && present) return false;
    return XmlCall(element_, element_->setAttribute(_bstr_t(name), _variant_t(value.c_str())));
}

bool FORMELEMENT::SetValue(const std::u16string&) {
    return false;
}

std::u16string FORMELEMENT::ShownText() {
    std::u16string text = NodeText(element_);
    // The case change applies to the returned copy, and the element keeps its text. It needs the
    // character format of the laid out element, so without a document or layout the text comes
    // back as stored.
    if (Attribute(u"formVrntrdata") != u"true" || document_ == nullptr) return text;
    CHELEMENT* laidOut = NodeLayoutElement(document_, element_);
    if (laidOut == nullptr || text.empty()) return text;
    CharProps format;
    laidOut->GetCharFormat(format, document_);
    const int32_t transform = format.Get(kCharCase);
    // The bit 0x400 adds the default sublanguage to a bare primary language: 7 becomes 0x407. An
    // absent or non-positive language falls back to the user's locale.
    const int32_t language = format.Get(kCharLanguage);
    const LCID locale =
        language > 0 && language != kPropAbsent ? LCID(language | 0x400) : LOCALE_USER_DEFAULT;
    if (transform == 1 || transform == 2) {
        const DWORD flags = transform == 1 ? LCMAP_LOWERCASE : LCMAP_UPPERCASE;
        std::u16string mapped(text.size(), u'\0');
        // Passing the explicit length leaves the terminator out, so n counts characters only. If
        // the mapping fails, n is 0 and the unmapped text is returned below.
        const int n = LCMapStringW(locale, flags, text.c_str(), int(text.size()), mapped.data(),
                                   int(mapped.size()));
        if (n > 0) {
            mapped.resize(size_t(n));
            return mapped;
        }
    } else if (transform == 4) {
        // One character through the pointer-sized argument, as the case functions take it.
        text[0] = WCHAR(
            reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(text[0])))));
    }
    return text;
}

std::u16string FORMELEMENT::GetValue() {
    return ShownText();
}

std::u16string FORMELEMENT::GetTooltip() {
    return Attribute(u"formVrntooltip");
}
void FORMELEMENT::SetTooltip(const std::u16string& text) {
    WriteAttribute(u"formVrntooltip", text);
}
std::u16string FORMELEMENT::GetFormat() {
    return Attribute(u"formVrnformat");
}
void FORMELEMENT::SetFormat(const std::u16string& text) {
    WriteAttribute(u"formVrnformat", text);
}
// The base stores neither priority nor group: the getters answer with an empty text and the
// setters drop what they are given.
std::u16string FORMELEMENT::GetPriority() {
    return {};
}
void FORMELEMENT::SetPriority(const std::u16string&) {}
std::u16string FORMELEMENT::GetGroup() {
    return {};
}
void FORMELEMENT::SetGroup(const std::u16string&) {}

FORMELEMENT* FORMELEMENT::NextField() {
    IXMLDOMNodePtr found = FollowingFormElement(element_);
    if (!found) return nullptr;
    // A field inside a section must not lead out of it, so the last field of a copy gives null
    // even when controls follow. For a section the limit is the section around it, so its own
    // successor can still be found.
    IXMLDOMNodePtr section = FindRepeatSection(element_);
    if (section && !IsInSubtree(found, section)) return nullptr;
    return ControlOf(found, document_);
}

FORMELEMENT* FORMELEMENT::PreviousField() {
    IXMLDOMNodePtr found = PrecedingFormElement(element_);
    // An element with a non-empty section name has no previous field, whatever the search found.
    if (!Attribute(u"formVrnrepe").empty()) return nullptr;
    return ControlOf(found, document_);
}

// The parent is the nearest enclosing section or, failing that, the data root; ordinary elements
// between are passed over. For the root element this code yields the data root again, so a climb
// through parents must end on the kind, as IsDataRoot does, and not wait for null.
FORMELEMENT* FORMELEMENT::GetParentControl() {
    if (IXMLDOMNodePtr section = FindRepeatSection(element_)) return ControlOf(section, document_);
    IXMLDOMDocumentPtr owner;
    if (document_ != nullptr && document_->dom)
        owner = document_->dom;
    else
        element_->get_ownerDocument(&owner);
    IXMLDOMElementPtr root = owner ? DocumentElement(owner) : nullptr;
    if (!root) return nullptr;
    // The factory recognises the root only through a document, so without one the control is made
    // directly.
    if (document_ == nullptr) return new FORMDATAROOT(nullptr, root);
    return ControlOf(root, document_);
}

// The first control in document order at any depth, so one wrapped in ordinary elements is found
// too.
FORMELEMENT* FORMELEMENT::GetFirstChildControl() {
    IXMLDOMNodePtr found;
    VisitDescendantElements(element_, [&](IXMLDOMNode* candidate) {
        if (IsFormControlElement(candidate)) found = candidate;
        return !found;
    });
    return ControlOf(found, document_);
}

FORMELEMENT* FORMELEMENT::FindDescendantControl(const std::u16string& text) {
    // The attributes are compared in code: the text never becomes part of a query.
    static constexpr std::array<std::u16string_view, 8> kCounting{
        u"formVrn",          u"formVrnlist", u"formVrnchkbx", u"formVrnradio",
        u"formVrnindexlist", u"formVrndate", u"formVrntime",  u"formVrnrepe"};
    IXMLDOMNodePtr ownSection = FindRepeatSection(element_);
    IXMLDOMNodePtr found;
    VisitDescendantElements(element_, [&](IXMLDOMNode* candidate) {
        // The two conditions may be met by different attributes: a candidate can hold the text in
        // one and be a control through another. All attributes are read, since either may come
        // last.
        bool holdsText = false, counts = false;
        ForEachAttribute(candidate, [&](std::u16string_view name, std::u16string_view value) {
            holdsText = holdsText || value == text;
            for (std::u16string_view c : kCounting)
                counts = counts || c == name;
            return true;
        });
        if (!holdsText || !counts) return true;
        // Both must have the same enclosing section, or none. A field in a nested section is thus
        // passed over, while the nested section itself can still match.
        IXMLDOMNodePtr section = FindRepeatSection(candidate);
        const bool same =
            (!section && !ownSection) || (section && ownSection && SameNode(section, ownSection));
        if (same) found = candidate;
        return !found;
    });
    return ControlOf(found, document_);
}

std::u16string FORMELEMENT::GetElementXPath() {
    // The handle stays in a local while its text is copied, and a null text is turned into an
    // empty string because a string cannot be built from null.
    const STRHANDLE path = GetNodeXPath(element_);
    return path.Text() != nullptr ? std::u16string(path.Text()) : std::u16string();
}

// In the base the data value and the shown value are one; controls such as FORMINDEXEDLIST replace
// this pair because they store a code beside the text.
std::u16string FORMELEMENT::GetDataValue() {
    return GetValue();
}

void FORMELEMENT::SetDataValue(const std::u16string& value) {
    SetValue(value);
}

// The flag has no effect here, as only FORMREPE adds a copy number. Without a data model the path
// is built from names: parent order and field date give order/date.
std::u16string FORMELEMENT::GetRelativePath(bool) {
    if (HasModel(document_)) return document_->GetBindName(GetDataName());
    FormElementPtr parent(GetParentControl());
    const std::u16string parentName = parent ? parent->GetDataName() : std::u16string();
    return parentName + u"/" + GetDataName();
}

// The recursion climbs section by section and ends below the data root, where the bind supplies
// the full path. For a field date in the second copy of a section bound to data/order, the section
// gives data/order[2] and the result is data/order[2]/date; without indexes it is data/order/date.
std::u16string FORMELEMENT::GetDataXPath(bool withoutIndexes) {
    FormElementPtr parent(GetParentControl());
    if (!parent) return {};
    if (IsDataRoot(parent.get()))
        return document_ != nullptr ? document_->GetBindXPath(GetDataName()) : std::u16string();
    const std::u16string parentPath = parent->GetDataXPath(withoutIndexes);
    const std::u16string relative = GetRelativePath(withoutIndexes);
    return parentPath.empty() ? relative : parentPath + u"/" + relative;
}

// Null covers several cases: no data model, no instance, an empty path, or whatever SelectDataNode
// fails to find. The flag goes to both the path and the instance, so the two have to be asked for
// with the same value.
IXMLDOMNodePtr FORMELEMENT::GetDataNode(bool withoutIndexes) {
    if (!HasModel(document_)) return nullptr;
    const std::u16string path = GetDataXPath(withoutIndexes);
    IXMLDOMNodePtr instance = document_->GetModelInstance(withoutIndexes, false);
    if (!instance || path.empty()) return nullptr;
    return SelectDataNode(instance, path);
}

bool FORMELEMENT::IsRelevant() {
    if (!HasModel(document_)) return true;
    FormElementPtr parent(GetParentControl());
    // Enclosing sections are asked first: a field in an irrelevant section is irrelevant, and its
    // own bind is not evaluated.
    if (parent && !IsDataRoot(parent.get()) && !parent->IsRelevant()) return false;
    IXMLDOMElementPtr bind = document_->GetBindNode(GetDataName());
    if (!bind) return true;
    // Only the exact text false makes the control irrelevant; an empty or other result leaves it
    // relevant, as does a missing bind.
    return EvaluateAttributeExpression(document_, bind, kCodeRelevant) != u"false";
}

bool FORMELEMENT::HasExternFlag() {
    // With a data model the lowest flag bit of the bind state decides alone and the attribute is
    // not read. Without one, any non-empty formVrnextern counts, even the text false.
    if (HasModel(document_)) {
        const BINDSTATE* state = GetControlBindState(this, true);
        return state != nullptr && (state->flags & 1) != 0;
    }
    return !Attribute(u"formVrnextern").empty();
}

// An empty signer removes the attribute, so no empty one is left behind. Unlike WriteAttribute,
// this writes straight to the element even when a document is present.
void FORMELEMENT::SetSigner(const std::u16string& signer) {
    if (signer.empty())
        XmlCall(element_, element_->removeAttribute(_bstr_t(u"formVrnsigner")));
    else
        XmlCall(element_,
                element_->setAttribute(_bstr_t(u"formVrnsigner"), _variant_t(signer.c_str())));
}

std::u16string FORMELEMENT::GetSigner() {
    return Attribute(u"formVrnsigner");
}
