/*
 * Routes four services that layout needs through one replaceable table of function pointers. The
 * public functions call whatever the table holds, without a null test: it starts out complete, and
 * SetNeighbourServices fills each missing member with its plain function. The table is shared by
 * all documents, so a replacement affects every one of them until the previous set is put back.
 */
#include "core/layout/neighbours.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/xmlerrors.h"
#include "core/forms/computedfields.h"
#include "core/forms/expressioneval.h"
#include "core/foundation/fovalue.h"
#include "core/layout/chelement.h"
#include "core/layout/columnarray.h"
#include "core/view/xmltree.h"

#include <algorithm>

namespace {

// One entry per repeat, with the column's declared width and background colour; the
// repeats are not written into the DOM (the table editing code does that).
void PlainAddTableColumn(TABLEPARTS* parts, IXMLDOMNode* column) {
    if (parts == nullptr) return;
    TABLECOLUMN entry;
    entry.node = column;
    bool present = false;
    const std::u16string width = AttributeText(column, u"column-width", &present);
    // An absent width leaves the entry's default in place; so does a colour that is absent or
    // cannot be parsed.
    if (present) entry.widthCode = ParseLengthOrPercent(width);
    const std::u16string colour = AttributeText(column, u"background-color", &present);
    COLORREF parsed = 0;
    if (present && TryParseColor(colour, parsed)) entry.colour = parsed;
    long repeat = 1;
    const std::u16string repeated = AttributeText(column, u"number-columns-repeated", &present);
    if (present) repeat = ColumnRepeatCount(repeated);
    if (parts->columns.GetArray() == nullptr) parts->columns.CreateArray();
    auto* array = parts->columns.GetArray();
    const unsigned first = array->Count();
    // The repeats are appended behind the columns already there: with 2 columns and a repeat of 3
    // the array grows to 5, and entries 2 to 4 get the same values.
    array->SetSize(first + unsigned(repeat));
    for (unsigned i = first; i < array->Count(); ++i)
        *array->At(i) = entry;
    parts->word |= 1; // widths to compute
}

// The document's XML tree, when one is open, brings the node's items up to date at the
// next view update.
void PlainNotifyTreeView(DOC* doc, IXMLDOMNode* node) {
    if (DOC::IsAlive(doc)) XmlTreeMarkChanged(doc->treeWindow, node);
}

NEIGHBOURSERVICES& Services() {
    static NEIGHBOURSERVICES services{EvaluateFormAttribute, LayoutFieldText, PlainAddTableColumn,
                                      PlainNotifyTreeView};
    return services;
}

} // namespace

std::u16string EvaluateAttributeExpression(DOC* doc, IXMLDOMNode* element, int code) {
    return Services().evaluateAttributeExpression(doc, element, code);
}

std::u16string ComputeField(DOC* doc, IXMLDOMNode* node, bool* computed) {
    // The service gets a local flag to write to, so the caller may pass null, and a service that
    // sets nothing reads as false.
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
    // Copied before the changes below, so the caller can hand it back to restore the table.
    NEIGHBOURSERVICES previous = Services();
    NEIGHBOURSERVICES& current = Services();
    current.evaluateAttributeExpression = services.evaluateAttributeExpression
                                              ? services.evaluateAttributeExpression
                                              : EvaluateFormAttribute;
    current.computeField = services.computeField ? services.computeField : LayoutFieldText;
    current.addTableColumn =
        services.addTableColumn ? services.addTableColumn : PlainAddTableColumn;
    current.notifyTreeView =
        services.notifyTreeView ? services.notifyTreeView : PlainNotifyTreeView;
    return previous;
}
