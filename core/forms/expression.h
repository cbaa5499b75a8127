// The form expression language: the text form of the small programs a form keeps in its
// attributes (nested calls of named form functions with text arguments, literal texts in
// braces), and the parser that turns such a text into a call tree.
//
// The parser keeps its open calls on a stack of its own, and the tree frees itself without
// recursion, so an expression nested as deep as its length allows parses without
// exhausting the thread's stack.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a form expression's node carries besides its text: nothing.
struct FormExprContext {};
// What a data-model expression's node carries: the form namespace's prefix and URI, given
// by the caller and copied into every node (no function reads them).
struct DataExprContext {
    std::u16string prefix;
    std::u16string uri;
};

// One node of a call tree: a literal text, or a call of the function named by `text` with
// its arguments as children in source order. Copying a node shares its child list;
// evaluation overwrites a call node's text with the call's value, so a tree is parsed
// afresh for every evaluation.
template <class Context> class BasicExprNode {
public:
    using List = std::vector<BasicExprNode>;
    using ContextType = Context;

    BasicExprNode() = default;
    BasicExprNode(std::u16string nodeText, bool isLiteral, Context nodeContext = {})
        : text(std::move(nodeText)), literal(isLiteral), context(std::move(nodeContext)) {}
    BasicExprNode(const BasicExprNode&) = default;
    BasicExprNode(BasicExprNode&&) noexcept = default;
    BasicExprNode& operator=(BasicExprNode other) noexcept {
        text.swap(other.text);
        std::swap(literal, other.literal);
        std::swap(context, other.context);
        children_.swap(other.children_); // the old list goes with `other`
        return *this;
    }
    ~BasicExprNode() { Release(std::move(children_)); }

    // The arguments (empty for a literal and for a call without arguments).
    List& Children() {
        if (!children_) children_ = std::make_shared<List>();
        return *children_;
    }
    const List& Children() const {
        static const List none;
        return children_ ? *children_ : none;
    }
    bool HasChildren() const { return children_ && !children_->empty(); }

    // Writes the tree to the debugger output: per node a line break, one blank per level
    // and the node's text as 8-bit text, then its children one level deeper.
    void Dump(int depth) const;

    std::u16string text;
    bool literal = true;
    Context context{};

private:
    // Frees a child list and, when this was its last owner, the lists below it, one level
    // at a time (a deep tree would otherwise be freed by as deep a recursion).
    static void Release(std::shared_ptr<List> list) {
        std::vector<std::shared_ptr<List>> pending;
        pending.push_back(std::move(list));
        while (!pending.empty()) {
            std::shared_ptr<List> current = std::move(pending.back());
            pending.pop_back();
            if (!current || current.use_count() != 1) continue;
            for (BasicExprNode& child : *current)
                if (child.children_) pending.push_back(std::move(child.children_));
        }
    }

    std::shared_ptr<List> children_;
};

using ExprNode = BasicExprNode<FormExprContext>;
using DataExprNode = BasicExprNode<DataExprContext>;

// Raised by the parser: the fixed prefix of the fault followed by the text that could not
// be parsed. The evaluator makes the message the expression's value.
struct PARSEEXPRERROR {
    std::u16string message;
    size_t prefixLength = 0; // the units of `message` that are the fixed prefix
};

// The cursor value that stands for "the text ran out".
constexpr size_t kExprEnd = std::u16string::npos;

// Drops the blanks (space, no-break space, tab) outside braces, in place; line breaks and
// everything inside braces stay.
void StripExpressionBlanks(std::u16string& text);

// Parses one node of the stripped text from `cursor` and advances the cursor past what it
// consumed (to kExprEnd when the text ran out). Only the first expression is parsed: what
// follows the outermost call's ')', or a top-level literal's ',' or ')', is left. Raises
// PARSEEXPRERROR.
ExprNode ParseExpression(std::u16string_view text, size_t& cursor);
// The same grammar and messages for data-model expressions; every node gets the two
// context texts.
DataExprNode ParseDataExpression(std::u16string_view text, size_t& cursor,
                                 const std::u16string& prefix, const std::u16string& uri);

// The tree's shape with every literal as "***" and calls as name(arguments): what the
// debug channel may see of an expression without its values.
template <class Context> std::u16string ExpressionSkeleton(const BasicExprNode<Context>& root);

extern template void BasicExprNode<FormExprContext>::Dump(int) const;
extern template void BasicExprNode<DataExprContext>::Dump(int) const;
extern template std::u16string ExpressionSkeleton(const ExprNode&);
extern template std::u16string ExpressionSkeleton(const DataExprNode&);
