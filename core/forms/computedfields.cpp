#include "core/forms/computedfields.h"

#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/templaterun.h"
#include "core/document/xmlerrors.h"
#include "core/forms/expressioneval.h"
#include "core/forms/formcontrols.h"
#include "core/forms/xslfunctions.h"
#include "core/layout/chelement.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <vector>

namespace {

constexpr size_t kMaxNumberCharacters = 200;
constexpr WCHAR kComputedElements[] = u"//*[@formVrnextern]";

// The elements being computed on this thread (the user-interface thread), by identity: a
// value that refers back to one of them, directly or through other fields, with or
// without layout elements on the way, is the empty text.
class ComputeGuard {
public:
    explicit ComputeGuard(IXMLDOMNode* node) : identity_(node) {
        std::vector<IUnknown*>& active = Active();
        IUnknown* key = identity_.GetInterfacePtr();
        if (key == nullptr || active.size() >= size_t(kMaxComputeDepth) ||
            std::find(active.begin(), active.end(), key) != active.end())
            identity_ = nullptr;
        else
            active.push_back(key);
    }
    ~ComputeGuard() {
        // Guards end in the reverse order of their start.
        if (identity_) Active().pop_back();
    }
    ComputeGuard(const ComputeGuard&) = delete;
    ComputeGuard& operator=(const ComputeGuard&) = delete;
    bool Entered() const { return identity_ != nullptr; }

private:
    // At most kMaxComputeDepth entries: a short list, searched without hashing or
    // allocating.
    static std::vector<IUnknown*>& Active() {
        thread_local std::vector<IUnknown*> active = [] {
            std::vector<IUnknown*> list;
            list.reserve(kMaxComputeDepth);
            return list;
        }();
        return active;
    }
    IUnknownPtr identity_;
};

// The element a node stands for: itself, or the parent of a node of another kind.
IXMLDOMElementPtr ElementOf(IXMLDOMNode* node) {
    if (node == nullptr) return nullptr;
    if (NodeType(node) == NODE_ELEMENT) return IXMLDOMElementPtr(node);
    IXMLDOMNodePtr parent = ParentNode(node);
    return parent && NodeType(parent) == NODE_ELEMENT ? IXMLDOMElementPtr(parent) : nullptr;
}

void WriteBackTyped(DOC* doc, IXMLDOMNode* node) {
    if (CHELEMENT* item = NodeLayoutElement(doc, node)) item->WriteBack();
}

bool IsSpaceLike(WCHAR c) {
    return c == u' ' || c == 0x00A0 || c == 0x202F;
}

// The computed value of the kinds a form without a data model knows; false for any other
// kind (a form expression).
bool KnownKindValue(DOC* doc, IXMLDOMElement* element, const std::u16string& kind,
                    bool* placeholder, std::u16string* value) {
    if (kind == u"date") {
        SYSTEMTIME today{};
        GetLocalTime(&today);
        *value = LocaleDateText(today.wYear, today.wMonth, today.wDay,
                                AttributeText(element, u"formVrnformat"));
        return true;
    }
    const std::u16string reference = AttributeText(element, u"formVrnreference");
    if (kind == u"cross") {
        IXMLDOMNodePtr found =
            reference.empty() ? nullptr : SelectSingle(doc->dom, reference.c_str());
        if (!found) return true;
        WriteBackTyped(doc, found);
        *value = NodeType(found) == NODE_ELEMENT ? doc->ComputeField(found, placeholder)
                                                 : NodeText(found);
        return true;
    }
    if (kind == u"xpath-expr") {
        *value =
            CallXslFunction(doc, element, AttributeText(element, u"formVrnexpresion"), reference);
        return true;
    }
    if (kind == u"summ" || kind == u"sum") {
        if (reference.empty()) return true;
        const std::vector<IXMLDOMNodePtr> nodes = SelectAll(element, reference.c_str());
        if (nodes.empty()) return true;
        double sum = 0;
        const NumberSeparators separators;
        for (const IXMLDOMNodePtr& node : nodes) {
            // A placeholder is no value: an empty field adds nothing.
            bool shown = false;
            const std::u16string text =
                NodeType(node) == NODE_ELEMENT ? doc->ComputeField(node, &shown) : NodeText(node);
            double number = 0;
            if (!shown && ParseNumberWith(text, separators, &number)) sum += number;
        }
        *value = FormatSum(sum);
        return true;
    }
    if (kind == u"transform") {
        // The element's template run for its text output alone: showing a value places
        // nothing into the form (placing would lay the form out again, and so run again).
        TEMPLATERUN run;
        run.context = element;
        run.templateName = AttributeText(element, u"formVrnxslname");
        run.inputXPath = reference;
        run.startMode = AttributeText(element, u"formVrnxslmode");
        run.startModeUri = AttributeText(element, u"formVrnxslmodeuri");
        const TEMPLATERESULT result = RunFormTemplate(doc, run);
        *value = result.completed ? BstrText(result.text) : std::u16string();
        return true;
    }
    return false;
}

std::u16string ComputedValue(DOC* doc, IXMLDOMElement* element, const std::u16string& kind,
                             bool* placeholder) {
    // The host may answer for any field, with or without a data model.
    const STRHANDLE xpath = GetNodeXPath(element);
    EVENTARGS args;
    const _variant_t answer = doc->FireEventText(
        kEventGetTextForNode, args.FromTwoTexts(kind.c_str(), xpath.Text() ? xpath.Text() : u""));
    if (answer.vt == VT_BSTR && SysStringLen(answer.bstrVal) > 0) return BstrText(answer.bstrVal);
    std::u16string value;
    if (!doc->HasDataModel() && KnownKindValue(doc, element, kind, placeholder, &value))
        return value;
    return EvaluateExpression(doc, element, kind);
}

std::u16string OwnValue(DOC* doc, IXMLDOMElement* element, bool* placeholder) {
    std::u16string value = NodeText(element);
    if (!value.empty()) return value;
    const std::u16string shownInstead = AttributeText(element, u"formVrntext");
    if (shownInstead == u"~") {
        if (placeholder != nullptr) *placeholder = false;
    } else if (!shownInstead.empty()) {
        value = shownInstead;
        if (placeholder != nullptr) *placeholder = true;
    }
    if (doc->HasDataModel()) return value;
    const auto shown = [&](std::u16string text) {
        // A date or time replaces the placeholder.
        if (placeholder != nullptr) *placeholder = false;
        value = std::move(text);
    };
    if (!AttributeText(element, u"formVrndate").empty()) {
        int year = 0, month = 0, day = 0;
        ParseIsoDate(AttributeText(element, u"formVrndatevalue"), year, month, day);
        if (year != 0 || month != 0 || day != 0)
            shown(LocaleDateText(year, month, day, AttributeText(element, u"formVrnformat")));
    }
    if (!AttributeText(element, u"formVrntime").empty()) {
        int hour = 0, minute = 0, second = 0;
        // Every time that parsed is shown, midnight included.
        if (ParseIsoTime(AttributeText(element, u"formVrntimevalue"), hour, minute, second))
            shown(LocaleTimeText(hour, minute, second, AttributeText(element, u"formVrnformat")));
    }
    return value;
}

} // namespace

namespace {

std::u16string LocaleText(DWORD item) {
    WCHAR buffer[8] = {};
    const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, item, buffer, 8);
    return n > 1 ? std::u16string(buffer, size_t(n - 1)) : std::u16string();
}

} // namespace

NumberSeparators::NumberSeparators()
    : decimal(LocaleText(LOCALE_SDECIMAL)), group(LocaleText(LOCALE_STHOUSAND)) {}

bool ParseLocaleNumber(std::u16string_view text, double* value) {
    return ParseNumberWith(text, NumberSeparators(), value);
}

bool ParseNumberWith(std::u16string_view text, const NumberSeparators& separators, double* value) {
    const std::u16string& decimal = separators.decimal;
    const std::u16string& group = separators.group;
    const bool spaceGroups = group.size() == 1 && IsSpaceLike(group[0]);
    size_t at = 0;
    while (at < text.size() && IsSpaceLike(text[at]))
        ++at;
    text = text.substr(at, kMaxNumberCharacters);
    std::string plain;
    bool digits = false, point = false;
    size_t i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-') plain += '-';
        ++i;
    }
    while (i < text.size()) {
        const WCHAR c = text[i];
        if (c >= u'0' && c <= u'9') {
            plain += char(c);
            digits = true;
            ++i;
        } else if (!point && !decimal.empty() && text.substr(i, decimal.size()) == decimal) {
            plain += '.';
            point = true;
            i += decimal.size();
        } else if (!group.empty() && text.substr(i, group.size()) == group) {
            i += group.size();
        } else if (spaceGroups && IsSpaceLike(c)) {
            ++i;
        } else {
            break;
        }
    }
    if (!digits) return false;
    double parsed = 0;
    const char* first = plain.data();
    if (std::from_chars(first, first + plain.size(), parsed).ec != std::errc()) return false;
    *value = parsed;
    return true;
}

std::u16string FormatSum(double sum) {
    if (!std::isfinite(sum)) return std::u16string();
    char buffer[400];
    const std::to_chars_result done =
        std::to_chars(buffer, buffer + sizeof buffer, sum, std::chars_format::fixed, 2);
    if (done.ec != std::errc()) return std::u16string();
    std::string text(buffer, done.ptr);
    // A sum that rounds to zero has no sign.
    if (text == "-0.00") text = "0.00";
    const size_t digit = text[0] == '-' ? 1 : 0;
    if (text.compare(digit, 2, "0.") == 0) text.erase(digit, 1);
    return std::u16string(text.begin(), text.end());
}

namespace {

// writeBack: the element's typed text goes into the DOM first, so that a value drawn from
// it is what the user sees. Not while the layout builds the element's own text: that text
// is being made from the DOM at that moment.
std::u16string FieldValue(DOC* doc, IXMLDOMNode* node, bool* placeholder, bool writeBack) {
    IXMLDOMElementPtr element = ElementOf(node);
    if (!element) return std::u16string();
    ComputeGuard guard(element);
    if (!guard.Entered()) return std::u16string();
    const std::u16string kind = AttributeText(element, u"formVrnextern");
    if (writeBack) WriteBackTyped(doc, element);
    if (!kind.empty()) return ComputedValue(doc, element, kind, placeholder);
    return OwnValue(doc, element, placeholder);
}

} // namespace

std::u16string DOC::ComputeField(IXMLDOMNode* node, bool* placeholder) {
    return FieldValue(this, node, placeholder, true);
}

std::u16string LayoutFieldText(DOC* doc, IXMLDOMNode* node, bool* placeholder) {
    if (node == nullptr) return std::u16string();
    if (NodeType(node) != NODE_ELEMENT) {
        // One run of an element's mixed content shows its own text; the element's value
        // stands in only for a computed element and for an element that is empty as a
        // whole (its placeholder, date or time).
        std::u16string own = NodeText(node);
        IXMLDOMNodePtr parent = ParentNode(node);
        if (!parent || (AttributeText(parent, u"formVrnextern").empty() &&
                        (!own.empty() || !NodeText(parent).empty())))
            return own;
    }
    if (!DOC::IsAlive(doc)) return NodeText(node);
    return FieldValue(doc, node, placeholder, false);
}

void DOC::RecalcExternal() {
    const EDITSERVICES& services = EditServices();
    if (HasDataModel()) {
        if (services.hasFieldEditor(this)) services.commitFieldEditor(this, 1);
        RecalculateAll();
        BindAllFields();
        return;
    }
    SyncTextToDom();
    const _bstr_t recalc(u"recalc");
    if (TemplateExists(recalc)) {
        IXMLDOMDocument2Ptr output = TransformWithTemplate(recalc, dom);
        if (IXMLDOMElementPtr root = DocumentElement(output)) {
            SetStatusBits(kStatus8000, true);
            if (Owner() != nullptr) Owner()->Load(_variant_t(NodeXml(root).c_str()));
            return;
        }
    }
    // Every computed element emptied as one step: laid out again, each is computed afresh.
    services.selectElements(this, kComputedElements);
    if (auto* selection = dynamic_cast<SELELEMENTS*>(CurrentMode())) {
        selection->CleanElements();
    } else {
        IXMLDOMNodeListPtr nodes;
        if (dom) XmlCall(dom, dom->selectNodes(_bstr_t(kComputedElements), &nodes));
        SELELEMENTS computed(this, nullptr, nodes);
        computed.CleanElements();
    }
    services.resetModeStack(this);
}
