// Evaluating form expressions for one element of a document. Every value is a text; a
// truth value is exactly "true" or "false". Every argument of every call is evaluated,
// left to right and innermost first, before its function runs, so calls with effects
// happen in source order whatever the functions do with their arguments.
//
// The debug channel hears each expression and each call with its function names and
// shape only: every literal, argument and value shows as "***", since they may hold what
// a person typed (passwords sent with the form data, answers to a text query).
//
// The evaluation walks the tree with a stack of its own: an expression nests as deep as its
// length allows without exhausting the thread's stack.
#pragma once

#include "core/forms/expression.h"
#include "core/layout/neighbours.h" // EvaluateAttributeExpression, the core's entry
#include "platform/msxml.h"

#include <string>
#include <string_view>
#include <vector>

class DOC;

// The value of a form expression evaluated for the context node. An empty expression gives
// the empty text; a parse error gives the parser's message; a stop gives the empty text. A
// literal expression gives its whole text as written (braces, blanks and anything after a
// ',' included).
std::u16string EvaluateExpression(DOC* doc, IXMLDOMNode* context, std::u16string_view expression);

// The element's attribute `code` (by its vocabulary name) evaluated as a form expression;
// empty when absent. The core calls it as EvaluateAttributeExpression (core/layout/
// neighbours.h), which runs this unless a test replaced the service.
std::u16string EvaluateFormAttribute(DOC* doc, IXMLDOMNode* element, int code);

// Evaluates one node of a call tree: a literal gives its text; a call evaluates its
// arguments, then runs its function, leaves the value in the node's text and answers it.
std::u16string CallFormFunction(ExprNode& node, DOC* doc, IXMLDOMNode* context);

// Runs every call of the tree once all of its arguments hold their values (depth first,
// left to right), with a stack of its own; `run` leaves each call's value in its text.
template <class Node, class Run> void WalkCallTree(Node& root, Run run) {
    if (root.literal) return;
    struct Frame {
        Node* node;
        size_t next; // the next argument to look at
    };
    std::vector<Frame> frames{{&root, 0}};
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.node->HasChildren()) {
            auto& arguments = frame.node->Children();
            while (frame.next < arguments.size() && arguments[frame.next].literal)
                ++frame.next;
            if (frame.next < arguments.size()) {
                Node* call = &arguments[frame.next++];
                frames.push_back({call, 0});
                continue;
            }
        }
        run(*frame.node);
        frames.pop_back();
    }
}

// Tells the debug channel of one call: its name, and "***" for each argument and its value.
void TraceFormCall(const std::u16string& name, size_t argumentCount);

// Whether the function of `code` may run in the document: always without a data model;
// with one, only the codes 397..454 that are not refused.
bool FormFunctionAllowed(DOC* doc, int code);
