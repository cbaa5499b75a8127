#include "core/data/modelexpressions.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/forms/dataexpressions.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/namespaces.h"

#include <atomic>
#include <initializer_list>
#include <utility>

namespace {

std::atomic<DataExpressionEvaluator> dataExpressionEvaluator{EvaluateQuotedModelExpression};

using Attributes = std::initializer_list<std::pair<const WCHAR*, std::u16string>>;

// Appends an element (an XSLT instruction, or a literal result element in no namespace)
// with its attributes; null when a step fails.
IXMLDOMNodePtr AppendElement(IXMLDOMDocument2* sheet, IXMLDOMNode* parent, const WCHAR* name,
                             bool instruction, Attributes attributes = {}) {
    IXMLDOMNodePtr made, appended;
    const _bstr_t uri(instruction ? kXslNamespace : u"");
    if (!XmlCall(sheet,
                 sheet->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(name), uri, &made)) ||
        !made)
        return nullptr;
    IXMLDOMElementPtr element(made);
    for (const auto& [attribute, value] : attributes)
        if (!element ||
            !XmlCall(element, element->setAttribute(_bstr_t(attribute), _variant_t(value.c_str()))))
            return nullptr;
    if (!XmlCall(parent, parent->appendChild(made, &appended)) || !appended) return nullptr;
    return appended;
}

// <xsl:apply-templates select='*|@*'/> under parent: every element and attribute child.
bool AppendWalk(IXMLDOMDocument2* sheet, IXMLDOMNode* parent) {
    return AppendElement(sheet, parent, u"xsl:apply-templates", true, {{u"select", u"*|@*"}}) !=
           nullptr;
}

// An absolute path of single steps ("/a/b[...]/@c"): every node it matches lies at the same
// depth, so none is below another, and the nodes it selects from the root are exactly the
// nodes it matches, in document order. The root can then apply the templates to those
// nodes alone instead of walking the whole instance: the results are the same, at the cost
// of the path rather than of the instance. Anything else ("//", unions, relative paths)
// is walked in full.
bool IsSingleStepAbsolutePath(const std::u16string& pattern) {
    return pattern.size() > 1 && pattern[0] == u'/' && pattern[1] != u'/' &&
           pattern.find(u"//") == std::u16string::npos &&
           pattern.find(u'|') == std::u16string::npos;
}

} // namespace

DataExpressionEvaluator SetDataExpressionEvaluator(DataExpressionEvaluator evaluator) {
    return dataExpressionEvaluator.exchange(evaluator);
}

IXMLDOMDocument2Ptr EvaluateDataExpression(DOC* doc, IXMLDOMNode* context,
                                           const std::u16string& nodeset,
                                           const std::u16string& expression,
                                           const std::u16string& prefix,
                                           const std::u16string& uri) {
    DataExpressionEvaluator evaluator = dataExpressionEvaluator.load();
    if (evaluator == nullptr) return nullptr;
    return evaluator(doc, context, nodeset, expression, prefix, uri);
}

namespace {

// The sheet with what every evaluation shares, built once: the pattern, the expression,
// the root's walk and the prefix are set on a copy of it per evaluation.
IXMLDOMDocument2Ptr BuildSheetSkeleton() {
    IXMLDOMDocument2Ptr sheet = NewSeparateDom();
    if (!sheet) return nullptr;
    // The expression reads no file and no address: document() finds nothing to load.
    XmlCall(sheet, sheet->setProperty(_bstr_t(u"LocalReadFolder"), _variant_t(u"")));

    IXMLDOMNodePtr root =
        AppendElement(sheet, sheet, u"xsl:stylesheet", true, {{u"version", u"1.0"}});
    if (!root) return nullptr;
    // Not-a-number formats as "0" wherever the expression calls format-number.
    if (!AppendElement(sheet, root, u"xsl:decimal-format", true, {{u"NaN", u"0"}})) return nullptr;
    // The root writes one results element and walks every element and attribute.
    IXMLDOMNodePtr top = AppendElement(sheet, root, u"xsl:template", true, {{u"match", u"/"}});
    IXMLDOMNodePtr results = top ? AppendElement(sheet, top, u"results", false) : nullptr;
    if (!results || !AppendWalk(sheet, results)) return nullptr;
    // An element the pattern does not match passes the walk on; an attribute gives nothing.
    IXMLDOMNodePtr element = AppendElement(sheet, root, u"xsl:template", true, {{u"match", u"*"}});
    if (!element || !AppendWalk(sheet, element)) return nullptr;
    if (!AppendElement(sheet, root, u"xsl:template", true, {{u"match", u"@*"}})) return nullptr;
    // A matched node gives one result with the expression's string value.
    IXMLDOMNodePtr matched = AppendElement(sheet, root, u"xsl:template", true, {{u"match", u"/"}});
    IXMLDOMNodePtr result = matched ? AppendElement(sheet, matched, u"result", false) : nullptr;
    if (!result || !AppendElement(sheet, result, u"xsl:value-of", true, {{u"select", u"."}}))
        return nullptr;
    return sheet;
}

// Kept for the life of the process (never released while the XML layer shuts down).
IXMLDOMDocument2* SheetSkeleton() {
    static IXMLDOMDocument2* const skeleton = [] {
        IXMLDOMDocument2Ptr built = BuildSheetSkeleton();
        return built ? built.Detach() : nullptr;
    }();
    return skeleton;
}

// The child at the index (element children and others alike); null when none.
IXMLDOMElementPtr ChildAt(IXMLDOMNode* node, LONG index) {
    IXMLDOMNodeListPtr children;
    IXMLDOMNodePtr child;
    if (node == nullptr || !XmlCall(node, node->get_childNodes(&children)) || !children ||
        !XmlCall(children, children->get_item(index, &child)))
        return nullptr;
    return IXMLDOMElementPtr(child);
}

bool SetAttribute(IXMLDOMElement* element, const WCHAR* name, const std::u16string& value) {
    return element != nullptr &&
           XmlCall(element, element->setAttribute(_bstr_t(name), _variant_t(value.c_str())));
}

} // namespace

IXMLDOMDocument2Ptr BuildModelStyleSheet(const std::u16string& pattern,
                                         const std::u16string& expression,
                                         const std::u16string& prefix, const std::u16string& uri) {
    IXMLDOMDocument2* skeleton = SheetSkeleton();
    IXMLDOMNodePtr copy;
    if (skeleton == nullptr || !XmlCall(skeleton, skeleton->cloneNode(VARIANT_TRUE, &copy)) ||
        !copy)
        return nullptr;
    IXMLDOMDocument2Ptr sheet(copy);
    IXMLDOMElementPtr root = sheet ? DocumentElement(sheet) : nullptr;
    if (!root) return nullptr;
    if (!uri.empty() && !prefix.empty() && !SetAttribute(root, (u"xmlns:" + prefix).c_str(), uri))
        return nullptr;
    // Children of the root: decimal format, then the templates of "/", "*", "@*" and of the
    // pattern.
    IXMLDOMElementPtr walk = ChildAt(ChildAt(ChildAt(root, 1), 0), 0);
    IXMLDOMElementPtr matched = ChildAt(root, 4);
    IXMLDOMElementPtr value = ChildAt(ChildAt(matched, 0), 0);
    // In parentheses the path is evaluated step by step rather than streamed over every
    // node of the instance.
    if (IsSingleStepAbsolutePath(pattern) && !SetAttribute(walk, u"select", u"(" + pattern + u")"))
        return nullptr;
    if (!SetAttribute(matched, u"match", pattern) || !SetAttribute(value, u"select", expression))
        return nullptr;
    return sheet;
}

namespace {

// The functions of XPath 1.0 whose value comes from their arguments alone (without
// arguments, from the context node's value): none reads another node.
bool IsPureFunction(const std::u16string& name) {
    static const char16_t* const kPure[] = {
        u"boolean", u"ceiling",   u"concat",          u"contains",         u"false",
        u"floor",   u"not",       u"normalize-space", u"number",           u"round",
        u"string",  u"sum",       u"starts-with",     u"string-length",    u"substring",
        u"true",    u"translate", u"substring-after", u"substring-before", u"format-number"};
    for (const char16_t* pure : kPure)
        if (name == pure) return true;
    return false;
}

bool IsNameChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-' || c == u'_' || c == u'.' || c >= 0x80;
}

} // namespace

bool ReadsOnlyItsNode(const std::u16string& text) {
    if (!text.empty() && text.front() == u'"') return false; // the form-expression language
    // After an operand an operator may follow ("*" multiplies, "div" divides); elsewhere
    // those would be node tests.
    bool afterOperand = false;
    size_t at = 0;
    while (at < text.size()) {
        const char16_t c = text[at];
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            ++at;
        } else if (c == u'\'' || c == u'"') {
            const size_t end = text.find(c, at + 1);
            if (end == std::u16string::npos) return false;
            at = end + 1;
            afterOperand = true;
        } else if ((c >= u'0' && c <= u'9') || (c == u'.' && at + 1 < text.size() &&
                                                text[at + 1] >= u'0' && text[at + 1] <= u'9')) {
            while (at < text.size() && ((text[at] >= u'0' && text[at] <= u'9') || text[at] == u'.'))
                ++at;
            afterOperand = true;
        } else if (c == u'.') {
            if (at + 1 < text.size() && text[at + 1] == u'.') return false; // the parent
            ++at;
            afterOperand = true;
        } else if (c == u')') {
            ++at;
            afterOperand = true;
        } else if (c == u'(' || c == u',' || c == u'+' || c == u'-' || c == u'=' || c == u'<' ||
                   c == u'>' || c == u'|' ||
                   (c == u'!' && at + 1 < text.size() && text[at + 1] == u'=')) {
            at += c == u'!' ? 2 : 1;
            afterOperand = false;
        } else if (c == u'*') {
            if (!afterOperand) return false; // any element
            ++at;
            afterOperand = false;
        } else if (IsNameChar(c)) {
            const size_t start = at;
            while (at < text.size() && IsNameChar(text[at]))
                ++at;
            const std::u16string name = text.substr(start, at - start);
            if (afterOperand &&
                (name == u"and" || name == u"or" || name == u"div" || name == u"mod")) {
                afterOperand = false;
                continue;
            }
            size_t next = at;
            while (next < text.size() && (text[next] == u' ' || text[next] == u'\t' ||
                                          text[next] == u'\r' || text[next] == u'\n'))
                ++next;
            if (next >= text.size() || text[next] != u'(' || !IsPureFunction(name)) return false;
            afterOperand = false;
        } else {
            return false; // a path, an axis, a predicate, a variable
        }
    }
    return true;
}

std::optional<std::vector<std::u16string>> ModelResultTexts(IXMLDOMDocument2* result) {
    if (result == nullptr) return std::nullopt;
    IXMLDOMNodePtr last;
    if (!XmlCall(result, result->get_lastChild(&last)) || !last) return std::nullopt;
    std::vector<std::u16string> texts;
    IXMLDOMNodePtr item;
    XmlCall(last, last->get_firstChild(&item));
    while (item) {
        texts.push_back(NodeText(item));
        IXMLDOMNodePtr next;
        XmlCall(item, item->get_nextSibling(&next));
        item = next;
    }
    return texts;
}

IXMLDOMDocument2Ptr DOC::EvaluateModelExpression(IXMLDOMNode* context,
                                                 const std::u16string& pattern,
                                                 const std::u16string& expression,
                                                 const std::u16string& prefix,
                                                 const std::u16string& uri) {
    if (expression.empty() || context == nullptr) return nullptr;
    if (expression.front() == u'"') {
        if (expression.size() < 2 || expression.back() != u'"') return nullptr;
        return EvaluateDataExpression(this, context, pattern, expression, prefix, uri);
    }
    IXMLDOMDocument2Ptr sheet = BuildModelStyleSheet(pattern, expression, prefix, uri);
    IXMLDOMDocument2Ptr result = NewSeparateDom();
    if (!sheet || !result) return result;
    XmlCall(result, result->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));

    // The instance root is transformed in its own document, which the walk reads as it
    // is: no copy of the whole instance per evaluation. Any other node is copied by the
    // transformation as the root of a document of its own.
    IXMLDOMNodePtr source(context);
    if (IXMLDOMNodePtr parent = ParentNode(context); parent && NodeType(parent) == NODE_DOCUMENT)
        source = parent;

    ClearLastComErrorText();
    PostDebugText((u"calculate: " + pattern).c_str(), 0);
    // A sheet that does not compile (a pattern or an expression that is not XPath) or a
    // transformation that fails leaves the result without results: no result.
    XmlCall(source, source->transformNodeToObject(
                        sheet, _variant_t(static_cast<IUnknown*>(result.GetInterfacePtr()))));
    return result;
}
