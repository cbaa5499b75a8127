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
    if (IsSingleStepAbsolutePath(pattern) && !SetAttribute(walk, u"select", pattern))
        return nullptr;
    if (!SetAttribute(matched, u"match", pattern) || !SetAttribute(value, u"select", expression))
        return nullptr;
    return sheet;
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
