// Model expressions: the calculate, readonly, required and constraint expressions of the
// data model's bindings are XPath 1.0 expressions evaluated once for every node a
// binding's path matches, with that node as the context node. Each evaluation runs a small
// generated XSLT style sheet over the data instance; its result is a document whose last
// child is a `results` element holding one `result` element per matched node, in document
// order, with the expression's string value. Expressions written between double quotes go
// to the form-expression language instead.
//
// DOC::EvaluateModelExpression (declared with DOC) is the entry point.
#pragma once

#include "platform/msxml.h"

#include <optional>
#include <string>
#include <vector>

class DOC;

// The evaluator of quoted model expressions (the form-expression language with a data
// model): context node, node-set path, expression (with its quotes), prefix and namespace
// URI of the instance root in; a results document of the same shape out, or null.
using DataExpressionEvaluator = IXMLDOMDocument2Ptr (*)(DOC* doc, IXMLDOMNode* context,
                                                        const std::u16string& nodeset,
                                                        const std::u16string& expression,
                                                        const std::u16string& prefix,
                                                        const std::u16string& uri);
// Installs the evaluator (null: none) and answers the one it replaces. The form language's
// (EvaluateQuotedModelExpression) is installed from the start.
DataExpressionEvaluator SetDataExpressionEvaluator(DataExpressionEvaluator evaluator);
IXMLDOMDocument2Ptr EvaluateDataExpression(DOC* doc, IXMLDOMNode* context,
                                           const std::u16string& nodeset,
                                           const std::u16string& expression,
                                           const std::u16string& prefix, const std::u16string& uri);

// The style sheet of one evaluation, built node by node: pattern and expression are
// attribute values, so no character of theirs can change the sheet's structure and no
// length limits them. A non-empty uri is declared under the prefix (when the prefix is
// not empty) for the pattern and the expression. Null when a node cannot be made (a
// prefix that is not a name, for example).
IXMLDOMDocument2Ptr BuildModelStyleSheet(const std::u16string& pattern,
                                         const std::u16string& expression,
                                         const std::u16string& prefix, const std::u16string& uri);

// Whether the expression's value can depend on nothing but its context node's own value
// (its text, which includes the text below it): an unquoted XPath made only of ".",
// numbers, string literals, operators, parentheses and calls of the core string, number
// and boolean functions. Any step to another node, variable, node test or other function
// answers false, so a false answer only means "may read other nodes".
bool ReadsOnlyItsNode(const std::u16string& expression);

// The texts of an evaluation's `result` elements (the child nodes of the result
// document's last child), in order; nothing when there is no result document or it has no
// last child.
std::optional<std::vector<std::u16string>> ModelResultTexts(IXMLDOMDocument2* result);
