// What the items need of the form logic, the tree view and the table editing, which come
// with their own parts of the core. Each service has a plain behaviour here and can be
// replaced as a whole (by those parts, and by tests that script it).
#pragma once

#include "platform/msxml.h"

#include <string>

class DOC;
struct TABLEPARTS;

// The text of the element's attribute `code`, evaluated as a form expression; empty when
// the attribute is absent. Plain behaviour: the form expression language's evaluation
// (EvaluateFormAttribute, core/forms/expressioneval.h).
std::u16string EvaluateAttributeExpression(DOC* doc, IXMLDOMNode* element, int code);
// The text a run shows for its node and whether it is a placeholder rather than a value.
// Plain behaviour: the form logic's computed fields (LayoutFieldText,
// core/forms/computedfields.h).
std::u16string ComputeField(DOC* doc, IXMLDOMNode* node, bool* computed);
// Appends the entry of an fo:table-column node to the table's column array. Plain
// behaviour: the entry records the node.
void AddTableColumn(TABLEPARTS* parts, IXMLDOMNode* column);
// Tells the XML tree view that the node's content changed. Plain behaviour: the
// document's tree, when one is open, refreshes the node's items at the next view update.
void NotifyTreeView(DOC* doc, IXMLDOMNode* node);

struct NEIGHBOURSERVICES {
    std::u16string (*evaluateAttributeExpression)(DOC*, IXMLDOMNode*, int) = nullptr;
    std::u16string (*computeField)(DOC*, IXMLDOMNode*, bool*) = nullptr;
    void (*addTableColumn)(TABLEPARTS*, IXMLDOMNode*) = nullptr;
    void (*notifyTreeView)(DOC*, IXMLDOMNode*) = nullptr;
};
// Replaces the services that are set in `services` (null members keep the plain
// behaviour); answers the previous set.
NEIGHBOURSERVICES SetNeighbourServices(const NEIGHBOURSERVICES& services);
