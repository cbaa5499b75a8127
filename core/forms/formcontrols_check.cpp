// Check box, radio group, repeating section and data root controls: the controls whose
// value is not simply the text of their element.
#include "core/data/domsteps.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/xmlerrors.h"
#include "core/document/editfields.h"
#include "core/document/nodeaddress.h"
#include "core/forms/formcontrols.h"
#include "core/foundation/namespaces.h"
#include "platform/msxml/fastread.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

std::u16string ToText(int number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

bool IsFoCharacter(IXMLDOMNode* node) {
    return NodeBaseName(node) == u"character" && NodeNamespaceUri(node) == kFoNamespace;
}

// Writes the glyph, then the state: one recorded set each; whether either changed.
bool WriteCheckState(DOC* doc, IXMLDOMNode* node, const std::u16string& glyph, bool checked) {
    IXMLDOMElementPtr element(node);
    if (!element) return false;
    auto write = [&](const WCHAR* name, const std::u16string& value) {
        if (doc != nullptr) return doc->SetAttribute(element, name, _variant_t(value.c_str()));
        bool present = false;
        if (AttributeText(element, name, &present) == value && (present || value.empty()))
            return false;
        if (value.empty()) return XmlCall(element, element->removeAttribute(_bstr_t(name)));
        return XmlCall(element, element->setAttribute(_bstr_t(name), _variant_t(value.c_str())));
    };
    const bool glyphChanged = write(u"character", glyph);
    const bool stateChanged = write(u"formVrnstate", checked ? u"checked" : u"");
    return glyphChanged || stateChanged;
}

} // namespace

// ----- FORMCHKBX

bool FORMCHKBX::SetValue(const std::u16string& value) {
    std::u16string on = Attribute(u"formVrnon");
    if (on.empty()) on = u"on";
    const bool check = value == on || value == u"on";
    return WriteCheckState(Document(), Element(), FieldGlyph(Element(), false, check), check);
}

std::u16string FORMCHKBX::GetValue() {
    return Attribute(Attribute(u"formVrnstate") == u"checked" ? u"formVrnon" : u"formVrnoff");
}

void FORMCHKBX::SetDataValue(const std::u16string& state) {
    if (state.empty())
        XmlCall(Element(), Element()->removeAttribute(_bstr_t(u"formVrnstate")));
    else
        XmlCall(Element(),
                Element()->setAttribute(_bstr_t(u"formVrnstate"), _variant_t(state.c_str())));
}

// ----- FORMRADIO

FORMRADIO::FORMRADIO(DOC* document, IXMLDOMNode* element) : FORMCHKBX(document, element) {
    const std::u16string name = Attribute(u"formVrnradio");
    // The name is compared in code: whatever quotes it holds, it selects its buttons.
    VisitElementsWithAttribute(GroupScope(element, document), u"formVrnradio", name, nullptr,
                               [&](IXMLDOMNode* node) {
                                   if (IsFoCharacter(node)) buttons_.emplace_back(node);
                               });
}

void FORMRADIO::SetDataName(const std::u16string& name) {
    for (const IXMLDOMNodePtr& button : buttons_) {
        IXMLDOMElementPtr element(button);
        if (Document() != nullptr)
            Document()->SetAttribute(element, u"formVrnradio", _variant_t(name.c_str()));
        else
            XmlCall(element,
                    element->setAttribute(_bstr_t(u"formVrnradio"), _variant_t(name.c_str())));
    }
}

std::u16string FORMRADIO::GetValue() {
    for (const IXMLDOMNodePtr& button : buttons_)
        if (AttributeText(button, u"formVrnstate") == u"checked")
            return AttributeText(button, u"formVrnon");
    return {};
}

bool FORMRADIO::SetValue(const std::u16string& value) {
    bool changed = false;
    for (const IXMLDOMNodePtr& button : buttons_) {
        const bool check = AttributeText(button, u"formVrnon") == value;
        changed =
            WriteCheckState(Document(), button, FieldGlyph(button, true, check), check) || changed;
    }
    return changed;
}

FORMELEMENT* FORMRADIO::NextField() {
    if (buttons_.empty()) return nullptr;
    IXMLDOMNodePtr found = FollowingFormElement(buttons_.back());
    if (!found) return nullptr;
    IXMLDOMNodePtr section = FindRepeatSection(Element());
    if (section && !IsInSubtree(found, section)) return nullptr;
    return CreateFormElement(found, Document());
}

// ----- FORMREPE

namespace {

// The copies of one section name in one scope, numbered in document order, as they stood
// at one element revision of the form (the keys name the elements while it stands).
struct KeptCopyNumbers {
    std::uintptr_t scope = 0;
    std::u16string name;
    std::unordered_map<std::uintptr_t, long> numbers;
};

thread_local int openNumberingScopes = 0;
// The numbers kept, all of one document at one element revision.
thread_local IUnknownPtr keptDocument;
thread_local std::int64_t keptRevision = -1;
thread_local std::vector<KeptCopyNumbers> keptNumbers;

// The element's number among the copies kept for its scope and name, counted again when
// the form's elements changed; 0 when no scope is open or the form's DOM keeps no
// revision.
int KeptCopyNumber(IXMLDOMNode* element, IXMLDOMNode* scope, const std::u16string& name) {
    if (openNumberingScopes == 0) return 0;
    IXMLDOMDocumentPtr owner;
    element->get_ownerDocument(&owner);
    const std::int64_t revision = owner ? XmlElementRevision(owner) : -1;
    const std::uintptr_t scopeKey = XmlNodeKey(scope);
    if (revision < 0 || scopeKey == 0) return 0;
    // The revision speaks for the document's tree only, not for a subtree outside it.
    if (!XmlIsChildInTree(element, ParentNode(element), owner)) return 0;
    if (revision != keptRevision || keptDocument != IUnknownPtr(owner)) {
        // Other elements, or another form: every kept number may be stale, and so may the
        // keys.
        keptNumbers.clear();
        keptDocument = IUnknownPtr(owner);
        keptRevision = revision;
    }
    KeptCopyNumbers* kept = nullptr;
    for (KeptCopyNumbers& numbers : keptNumbers)
        if (numbers.scope == scopeKey && numbers.name == name) kept = &numbers;
    if (kept == nullptr) {
        KeptCopyNumbers counted;
        counted.scope = scopeKey;
        counted.name = name;
        if (!NumberXmlElementsWithAttribute(scope, u"formVrnrepe", name, &counted.numbers, false))
            return 0;
        kept = &keptNumbers.emplace_back(std::move(counted));
    }
    const auto found = kept->numbers.find(XmlNodeKey(element));
    return found != kept->numbers.end() ? int(found->second) : 1;
}

} // namespace

void NoteSectionCopyInserted(IXMLDOMNode* original, IXMLDOMNode* copy,
                             std::int64_t revisionBefore) {
    if (openNumberingScopes == 0 || keptNumbers.empty() || original == nullptr || copy == nullptr)
        return;
    IXMLDOMDocumentPtr owner;
    copy->get_ownerDocument(&owner);
    const std::int64_t revision = owner ? XmlElementRevision(owner) : -1;
    // Numbers kept at another revision than the one before the insert are not these.
    if (revisionBefore < 0 || revisionBefore != keptRevision ||
        keptDocument != IUnknownPtr(owner) || revision < 0) {
        keptNumbers.clear();
        return;
    }
    bool present = false;
    const std::u16string name = AttributeText(copy, u"formVrnrepe", &present);
    // Sections inside the copy would add numbers of other names and scopes: counted anew.
    bool nested = !present || name.empty() || !SameNode(NextSiblingNode(original), copy);
    for (IXMLDOMNodePtr child = FirstChildNode(copy); child && !nested;
         child = NextSiblingNode(child))
        nested = HasXmlAttributes(child, {u"formVrnrepe"}) != 0;
    IXMLDOMNodePtr scope = FindRepeatSection(copy);
    const std::uintptr_t scopeKey = scope ? XmlNodeKey(scope) : XmlNodeKey(owner);
    const std::uintptr_t originalKey = XmlNodeKey(original), copyKey = XmlNodeKey(copy);
    KeptCopyNumbers* kept = nullptr;
    for (KeptCopyNumbers& numbers : keptNumbers)
        if (numbers.scope == scopeKey && numbers.name == name) kept = &numbers;
    const long number = kept != nullptr && kept->numbers.count(originalKey) != 0
                            ? kept->numbers.at(originalKey)
                            : 0;
    if (nested || number == 0 || copyKey == 0) {
        keptNumbers.clear();
        return;
    }
    // The copy follows the original: it takes the next number, the later copies move on
    // by one. Numbers of the name in enclosing scopes moved too: they are counted anew.
    for (auto& [key, value] : kept->numbers)
        if (value > number) ++value;
    kept->numbers.emplace(copyKey, number + 1);
    KeptCopyNumbers updated = std::move(*kept);
    std::erase_if(keptNumbers,
                  [&](const KeptCopyNumbers& numbers) { return numbers.name == name; });
    keptNumbers.push_back(std::move(updated));
    keptRevision = revision;
}

CopyNumberingScope::CopyNumberingScope() {
    ++openNumberingScopes;
}

CopyNumberingScope::~CopyNumberingScope() {
    if (--openNumberingScopes == 0) {
        keptNumbers.clear();
        keptDocument = nullptr;
        keptRevision = -1;
    }
}

long CountCopiesInScope(IXMLDOMNode* scope, const std::u16string& name, IXMLDOMNode* until,
                        bool* untilFound) {
    bool found = false;
    long count = CountXmlElementsWithAttribute(scope, u"formVrnrepe", name, until, &found, false);
    if (count < 0) { // a node of another DOM implementation: through its interface
        count = 0;
        bool stopped = false;
        std::function<void(IXMLDOMNode*)> walk = [&](IXMLDOMNode* parent) {
            for (IXMLDOMNodePtr child = FirstChildNode(parent); child && !stopped;
                 child = NextSiblingNode(child)) {
                if (NodeType(child) != NODE_ELEMENT) continue;
                bool present = false;
                const std::u16string value = AttributeText(child, u"formVrnrepe", &present);
                const bool isUntil = until != nullptr && SameNode(child, until);
                if (present && value == name) {
                    ++count;
                    found = found || isUntil;
                }
                stopped = isUntil;
                if (!present) walk(child);
            }
        };
        walk(scope);
    }
    if (untilFound != nullptr) *untilFound = found;
    return count;
}

int FORMREPE::CopyIndex() {
    const std::u16string name = Attribute(u"formVrnrepe");
    if (name.empty()) return 1;
    IXMLDOMNodePtr scope = FindRepeatSection(Element());
    if (!scope) {
        IXMLDOMDocumentPtr owner;
        Element()->get_ownerDocument(&owner);
        scope = owner;
    }
    if (const int kept = KeptCopyNumber(Element(), scope, name); kept > 0) return kept;
    // Counted up to the section itself: copies after it cost nothing.
    bool found = false;
    const long index = CountCopiesInScope(scope, name, Element(), &found);
    return found ? int(index) : 1;
}

std::u16string FORMREPE::GetRelativePath(bool withoutIndexes) {
    const std::u16string bind =
        Document() != nullptr ? Document()->GetBindName(GetDataName()) : std::u16string();
    if (withoutIndexes) return bind;
    return bind + u"[" + ToText(CopyIndex()) + u"]";
}

std::u16string FORMREPE::GetDataXPath(bool withoutIndexes) {
    DOC* doc = Document();
    const std::u16string bindPath =
        doc != nullptr ? doc->GetBindXPath(GetDataName()) : std::u16string();
    if (withoutIndexes) return bindPath;
    FormElementPtr parent(GetParentControl());
    if (parent && parent->GetKind() != kControlDataRoot)
        return parent->GetDataXPath(false) + u"/" + GetRelativePath(false);
    return bindPath + u"[" + ToText(CopyIndex()) + u"]";
}

// ----- FORMDATAROOT

std::u16string FORMDATAROOT::GetDataName() {
    if (Document() != nullptr && Document()->HasDataModel()) return {};
    return Attribute(u"root");
}
