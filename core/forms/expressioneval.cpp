/*
 * Turns the text of a form expression into its value: strip blanks, parse to a call tree, run the
 * calls innermost first, answer the root's text. Each call node's text starts as the function's
 * name and is replaced by its value, which the enclosing call then reads as an argument. Parse
 * errors and the exceptions that end an evaluation become plain return values here. Debug output
 * goes through one helper, with texts from the form masked.
 */
#include "core/forms/expressioneval.h"

#include "core/document/doc.h"
#include "core/forms/formfunctions.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/foattributes.h"
#include "core/foundation/fovocab.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <vector>

namespace {

// What every value stands as in the debug channel.
constexpr std::u16string_view kHidden = u"***";

// The functions a form with a data model may not call; apart from them only the codes 397
// to 454 run there.
constexpr int kRefusedWithDataModel[] = {395, 396, 398, 406, 407, 411, 412, 420,
                                         423, 424, 431, 439, 443, 455, 456};

bool Tracing() {
    return DebugSinkWindow() != nullptr;
}

void Post(const std::u16string& text, DWORD code = 0) {
    PostDebugText(text.c_str(), code);
}

std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Runs the call whose arguments all hold their values and leaves its value in its text.
void RunCall(ExprNode& node, DOC* doc, IXMLDOMNode* context) {
    // Copied because the node's text is overwritten with the value, while the trace below still
    // needs the name.
    const std::u16string name = node.text;
    const int code = FoCodeOfExact(name);
    if (!FormFunctionAllowed(doc, code)) {
        Post(u"function '" + name + u"' dissabled in data model 2");
        // The node keeps its text, so a refused call has its own name as its value.
        return;
    }
    static const ExprNode::List kNoArguments;
    // Children() on a node without a list would allocate one; the shared empty list avoids that.
    const ExprNode::List& arguments = node.HasChildren() ? node.Children() : kNoArguments;
    if (const FormFunction run = FindFormFunction(code)) {
        FORMCALL call(arguments, doc, context, node.text);
        try {
            run(call);
        } catch (const FormFunctionFailure& failure) {
            // A failed function does not end the expression: its message becomes the value and the
            // enclosing calls go on with it.
            node.text = Widen(failure.message);
        }
    }
    TraceFormCall(name, arguments.size());
}

} // namespace

// Two arguments give name(***,***) = '***'.
void TraceFormCall(const std::u16string& name, size_t argumentCount) {
    if (!Tracing()) return;
    std::u16string trace = name + u'(';
    for (size_t i = 0; i < argumentCount; ++i) {
        if (i > 0) trace += u',';
        trace += kHidden;
    }
    trace += u") = '";
    trace += kHidden;
    trace += u'\'';
    Post(trace);
}

bool FormFunctionAllowed(DOC* doc, int code) {
    if (doc == nullptr || !doc->HasDataModel()) return true;
    if (code < 397 || code > 454) return false;
    // With a data model 399 runs, while 398 is inside the range but refused.
    return std::find(std::begin(kRefusedWithDataModel), std::end(kRefusedWithDataModel), code) ==
           std::end(kRefusedWithDataModel);
}

std::u16string CallFormFunction(ExprNode& root, DOC* doc, IXMLDOMNode* context) {
    WalkCallTree(root, [&](ExprNode& call) { RunCall(call, doc, context); });
    return root.text;
}

std::u16string EvaluateExpression(DOC* doc, IXMLDOMNode* context, std::u16string_view expression) {
    if (expression.empty()) return std::u16string();
    ExprNode root;
    try {
        std::u16string text(expression);
        StripExpressionBlanks(text);
        size_t cursor = 0;
        root = ParseExpression(text, cursor);
    } catch (const PARSEEXPRERROR& error) {
        Post(u"EvaluateExpresion: " + std::u16string(kHidden));
        // For "f(a" the caller gets "missing ')' in expresion: f(a", but the channel only the part
        // before "f(a", then "***".
        Post(error.message.substr(0, error.prefixLength) + std::u16string(kHidden), 1);
        return error.message;
    } catch (const std::exception&) {
        return u"chyba pri analyze vyrazu: " + std::u16string(expression);
    }
    if (Tracing()) Post(u"EvaluateExpresion: " + ExpressionSkeleton(root));
    // The original text is answered, not the parsed literal: "{a b},c" parses to "a b" yet comes
    // back whole.
    if (root.literal && !root.HasChildren()) return std::u16string(expression);
    try {
        return CallFormFunction(root, doc, context);
    } catch (const FormExpressionStop&) {
        // Calls that had not run yet stay unrun, and values already computed are dropped.
        return std::u16string();
    } catch (const FormExpressionMessage& message) {
        return message.text;
    } catch (const FormExpressionNodeError& error) {
        Post(error.reason + std::u16string(kHidden));
        return std::u16string();
    }
}

std::u16string EvaluateFormAttribute(DOC* doc, IXMLDOMNode* element, int code) {
    IXMLDOMElementPtr asElement(element);
    const std::u16string text = asElement ? GetFoAttribute(asElement, code) : std::u16string();
    return EvaluateExpression(doc, element, text);
}
