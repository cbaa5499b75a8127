// The form functions: the named operations a form expression calls, found by their
// vocabulary codes (395..456) in one dispatch table, and what a function may raise to
// end its call or the whole evaluation.
#pragma once

#include "core/forms/expression.h"
#include "platform/msxml.h"

#include <string>
#include <string_view>

class DOC;

// The first and last vocabulary codes of the form functions.
constexpr int kFirstFormFunction = 395;
constexpr int kLastFormFunction = 456;

// A function that cannot run as called: the message becomes the call's value and the
// evaluation goes on with the enclosing call ("invalid key" for an argument that was not
// given, "bad xpath parameter", "missing parameter").
struct FormFunctionFailure {
    std::string message;
};
// Ends the whole evaluation at once; the expression's value is the empty text (Stop, a
// failed form check, a cancelled signature, a plug-in's negative answer).
struct FormExpressionStop {
    int code = 0;
};
// A message that becomes the value of the whole expression (the signing error).
struct FormExpressionMessage {
    std::u16string text;
};
// A node a function was told to use is missing: the reason goes to the debug channel (the
// argument that selected nothing shows as "***", as every value there) and the expression's
// value is the empty text.
struct FormExpressionNodeError {
    std::u16string reason; // "canot select desired node: ", "bad reference node: "
    std::u16string argument;
};

// One call as its function sees it: the evaluated arguments, the document, the context
// node and the call's value, which starts as the function's own name (a function that
// sets no value yields its name).
class FORMCALL {
public:
    FORMCALL(const ExprNode::List& arguments, DOC* doc, IXMLDOMNode* context, std::u16string& value)
        : arguments_(arguments), doc_(doc), context_(context), value_(value) {}

    size_t Count() const { return arguments_.size(); }
    bool Has(size_t index) const { return index < arguments_.size(); }
    // The argument's value; raises FormFunctionFailure "invalid key" when it was not given.
    const std::u16string& Required(size_t index) const;
    // The argument's value; the empty text when it was not given.
    std::u16string_view Optional(size_t index) const;

    DOC* Document() const { return doc_; }
    // The function's own reference to the context node (moving it moves nobody else's).
    IXMLDOMNodePtr Context() const { return IXMLDOMNodePtr(context_); }
    const std::u16string& Value() const { return value_; }
    void SetValue(std::u16string value) { value_ = std::move(value); }

private:
    const ExprNode::List& arguments_;
    DOC* doc_;
    IXMLDOMNode* context_;
    std::u16string& value_;
};

using FormFunction = void (*)(FORMCALL& call);

// The function of a vocabulary code; null for a code that has none (yet): such a call does
// nothing and its value is its own name.
FormFunction FindFormFunction(int code);

// The clock of the date and time functions: the local time of the system, or, once set,
// the given function's (tests fix the time with it; null: the system's again). Answers the
// clock it replaces.
using FormClock = void (*)(SYSTEMTIME* now);
FormClock SetFormFunctionClock(FormClock clock);

// The document's file name as text (empty for a document without one).
std::u16string DocumentFileName(DOC* doc);

// Round(number, digits, mode): the number rounded to the digits after the point ("up" away
// from zero, "down" toward it, else to the nearest), written without a leading zero and
// with the point also when no digit follows it ("5.", ".1", "-2.").
std::u16string RoundText(std::u16string_view number, std::u16string_view digits,
                         std::u16string_view mode);

// The truth texts of the language: exactly "true", case-sensitive.
inline bool IsTrueText(std::u16string_view text) {
    return text == u"true";
}
