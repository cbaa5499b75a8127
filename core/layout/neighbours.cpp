#include "core/layout/neighbours.h"

#include "core/document/domread.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/foattributes.h"
#include "core/layout/chelement.h"

namespace {

std::u16string PlainEvaluate(DOC*, IXMLDOMNode* element, int code) {
    IXMLDOMElementPtr asElement(element);
    return asElement ? GetFoAttribute(asElement, code) : std::u16string();
}

std::u16string PlainComputeField(DOC*, IXMLDOMNode* node, bool* computed) {
    if (computed != nullptr) *computed = false;
    if (node == nullptr) return std::u16string();
    _bstr_t text;
    BSTR raw = nullptr;
    if (!XmlCall(node, node->get_text(&raw))) return std::u16string();
    text.Attach(raw);
    return BstrText(text);
}

void PlainAddTableColumn(TABLEPARTS* parts, IXMLDOMNode* column) {
    if (parts == nullptr) return;
    TABLECOLUMN entry;
    entry.node = column;
    if (parts->columns.GetArray() == nullptr) parts->columns.CreateArray();
    auto* array = parts->columns.GetArray();
    array->SetSize(array->Count() + 1);
    *array->At(array->Count() - 1) = entry;
}

void PlainNotifyTreeView(DOC*, IXMLDOMNode*) {}

NEIGHBOURSERVICES& Services() {
    static NEIGHBOURSERVICES services{PlainEvaluate, PlainComputeField, PlainAddTableColumn,
                                      PlainNotifyTreeView};
    return services;
}

} // namespace

std::u16string EvaluateAttributeExpression(DOC* doc, IXMLDOMNode* element, int code) {
    return Services().evaluateAttributeExpression(doc, element, code);
}

std::u16string ComputeField(DOC* doc, IXMLDOMNode* node, bool* computed) {
    bool flag = false;
    std::u16string text = Services().computeField(doc, node, &flag);
    if (computed != nullptr) *computed = flag;
    return text;
}

void AddTableColumn(TABLEPARTS* parts, IXMLDOMNode* column) {
    Services().addTableColumn(parts, column);
}

void NotifyTreeView(DOC* doc, IXMLDOMNode* node) {
    Services().notifyTreeView(doc, node);
}

NEIGHBOURSERVICES SetNeighbourServices(const NEIGHBOURSERVICES& services) {
    NEIGHBOURSERVICES previous = Services();
    NEIGHBOURSERVICES& current = Services();
    current.evaluateAttributeExpression =
        services.evaluateAttributeExpression ? services.evaluateAttributeExpression : PlainEvaluate;
    current.computeField = services.computeField ? services.computeField : PlainComputeField;
    current.addTableColumn =
        services.addTableColumn ? services.addTableColumn : PlainAddTableColumn;
    current.notifyTreeView =
        services.notifyTreeView ? services.notifyTreeView : PlainNotifyTreeView;
    return previous;
}
