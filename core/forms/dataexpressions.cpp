/*
 * Evaluates expressions of the data model once for each node a nodeset selects and gathers the
 * values in a small results document. EvaluateQuotedModelExpression parses the text, and
 * CallDataFunction then walks the tree, where RunDataCall looks each call up by its code and runs
 * it. The node's text is the shared state: it holds the function name before the call and the
 * value after it, and a parent call reads its children's texts as arguments. A tree therefore
 * serves one evaluation only.
 */
#include "core/forms/dataexpressions.h"

#include "core/document/domread.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/forms/expressioneval.h"
#include "core/forms/formfunctionset.h"
#include "core/forms/listitems.h"
#include "core/forms/xslfunctions.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/fovocab.h"

#include <exception>

namespace {

constexpr std::u16string_view kHidden = u"***";

// GetListItemData in model expressions: enumeration, value XPath, item XPath and case.
void ModelListItemData(FORMCALL& call) {
    if (call.Count() == 0) return;
    call.SetValue(FindListItem(call.Document(), call.Context(), std::u16string(call.Optional(0)),
                               std::u16string(call.Optional(1)), std::u16string(call.Optional(2)),
                               std::u16string(call.Optional(3))));
}

// DataTransform: the form's template over the node, as Transform in form expressions.
void DataTransform(FORMCALL& call) {
    formfn::Transform(call);
}

// The functions a model expression may call, by code. The first group goes through the form
// expressions' own table, so a change there changes both. Any other code gives nullptr, and the
// caller then runs nothing.
FormFunction FindDataFunction(int code) {
    switch (code) {
    case 397: // StrCat, If and the other shared ones run as in form expressions
    case 428:
    case 429:
    case 430:
    case 440:
    case 442:
    case 446:
    case 447:
        return FindFormFunction(code);
    case 398:
        return formfn::CallDll;
    case 409:
        return formfn::CurrentUserName;
    case 410:
        return formfn::CurrentFileName;
    case 413:
        return formfn::CurrentDate;
    case 414:
        return formfn::CurrentTime;
    case 415:
        return formfn::FormID;
    case 416:
        return formfn::FormCreationDate;
    case 422:
        return formfn::GetSignProperty;
    case 424:
        return ModelListItemData;
    case 438:
        return formfn::GetNumSigns;
    case 439:
        return formfn::Round;
    case 445:
        return formfn::CmdLineParam;
    case 453:
        return formfn::GetEnvVariable;
    case 456:
        return DataTransform;
    default:
        return nullptr;
    }
}

// Children must have been run before their parent, since their texts are taken as finished values.
void RunDataCall(DataExprNode& node, DOC* doc, IXMLDOMNode* context) {
    // Copied first, because the call's value overwrites node.text and the trace below still needs
    // the name.
    const std::u16string name = node.text;
    // The functions read plain argument lists: the values are copied out of the node.
    ExprNode::List arguments;
    if (node.HasChildren())
        for (const DataExprNode& child : node.Children())
            arguments.emplace_back(child.text, true);
    if (const FormFunction run = FindDataFunction(FoCodeOfExact(name))) {
        FORMCALL call(arguments, doc, context, node.text);
        try {
            run(call);
        } catch (const FormFunctionFailure& failure) {
            // This failure becomes the call's value, so evaluation goes on with the message as
            // text. Other exceptions pass through to the caller and skip the trace.
            node.text = std::u16string(failure.message.begin(), failure.message.end());
        }
    }
    TraceFormCall(name, arguments.size());
}

// The parsed tree of the expression without its opening quote; nullopt after a parse error
// (posted to the debug channel without the expression's text).
bool ParseQuoted(const std::u16string& expression, const std::u16string& prefix,
                 const std::u16string& uri, DataExprNode& root) {
    try {
        // Drops the first character without looking at it; the text must not be empty, which the
        // caller checks.
        std::u16string text = expression.substr(1);
        StripExpressionBlanks(text);
        size_t cursor = 0;
        // Assigned only once the parse has succeeded, so a failure leaves root as it was passed
        // in.
        root = ParseDataExpression(text, cursor, prefix, uri);
        return true;
    } catch (const PARSEEXPRERROR& error) {
        // With the message "abc: xyz" and a prefixLength of 5, "abc: ***" is posted.
        PostDebugText(
            (error.message.substr(0, error.prefixLength) + std::u16string(kHidden)).c_str(), 1);
    } catch (const std::exception&) {
        PostDebugText((u"chyba pri analyze vyrazu: " + std::u16string(kHidden)).c_str(), 1);
    }
    return false;
}

} // namespace

std::u16string CallDataFunction(DataExprNode& root, DOC* doc, IXMLDOMNode* context) {
    WalkCallTree(root, [&](DataExprNode& call) { RunDataCall(call, doc, context); });
    return root.text;
}

// Returns null when the results document cannot be made, the expression does not parse or it is a
// mere literal. An empty expression gives an empty results element.
IXMLDOMDocument2Ptr EvaluateQuotedModelExpression(DOC* doc, IXMLDOMNode* context,
                                                  const std::u16string& nodeset,
                                                  const std::u16string& expression,
                                                  const std::u16string& prefix,
                                                  const std::u16string& uri) {
    IXMLDOMDocument2Ptr results = NewSeparateDom();
    if (!results || !LoadSeparateDom(results, u"<results/>")) return nullptr;
    if (expression.empty()) return results;
    DataExprNode root;
    // This parse is for checking and logging only, so a bad expression gives null even when the
    // nodeset selects nothing.
    if (!ParseQuoted(expression, prefix, uri, root)) return nullptr;
    PostDebugText((u"Evaluate Data Expresion: " + ExpressionSkeleton(root)).c_str(), 0);
    if (root.literal) return nullptr;
    IXMLDOMElementPtr top = DocumentElement(results);
    for (const IXMLDOMNodePtr& node : SelectAll(context, nodeset.c_str())) {
        // Evaluation writes the values into the tree: every node gets a fresh parse.
        DataExprNode tree;
        if (!ParseQuoted(expression, prefix, uri, tree)) break;
        std::u16string value;
        try {
            value = CallDataFunction(tree, doc, node);
        } catch (const FormExpressionStop&) {
            // A stop ends the whole loop but keeps earlier results: if the second of three nodes
            // stops, one result is returned.
            break;
        } catch (const FormExpressionMessage& message) {
            PostDebugText(message.text.c_str(), 0);
            break;
        }
        IXMLDOMElementPtr result;
        IXMLDOMTextPtr text;
        IXMLDOMNodePtr added;
        // The result joins the tree last, so a failed step leaves no half-built element in the
        // document.
        if (!XmlCall(results, results->createElement(_bstr_t(u"result"), &result)) ||
            !XmlCall(results, results->createTextNode(_bstr_t(value.c_str()), &text)) ||
            !XmlCall(result, result->appendChild(text, &added)) ||
            !XmlCall(top, top->appendChild(result, &added)))
            break;
    }
    return results;
}
