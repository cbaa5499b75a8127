// Form expressions as model expressions: a model expression written in double quotes is a
// form expression, evaluated once for every node of its binding with the reduced set of
// form functions that a data model allows, its values gathered into a results document of
// the shape the model's style-sheet evaluation gives (<results><result>value</result>...).
#pragma once

#include "core/forms/expression.h"
#include "platform/msxml.h"

#include <string>

class DOC;

// The results of the quoted expression (its opening quote still in front; the closing one
// is left behind the parsed call) for every node the node-set XPath selects from the
// context node: one `result` a node, in node order. The empty results document for an
// empty expression; null for a literal and for a parse error. A stop or a raised message
// ends the walk: the results made so far are answered.
IXMLDOMDocument2Ptr EvaluateQuotedModelExpression(DOC* doc, IXMLDOMNode* context,
                                                  const std::u16string& nodeset,
                                                  const std::u16string& expression,
                                                  const std::u16string& prefix,
                                                  const std::u16string& uri);

// Evaluates the call tree for one node with the data-model functions: 22 of the form
// functions run, every other name yields itself. Answers the root's value.
std::u16string CallDataFunction(DataExprNode& root, DOC* doc, IXMLDOMNode* context);
