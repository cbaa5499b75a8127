#include "core/forms/expression.h"

#include "core/foundation/utilities.h"
#include "platform/win32.h"

#include <utility>

namespace {

bool IsExpressionBlank(char16_t c) {
    return c == u' ' || c == u'\u00A0' || c == u'\t';
}

// The parser's walk over one stripped text. Open calls wait on a stack of their own, so the
// depth of the nesting costs heap, not thread stack.
template <class Node> class ExprParser {
public:
    ExprParser(std::u16string_view text, size_t& cursor, typename Node::ContextType context = {})
        : text_(text), cursor_(cursor), context_(std::move(context)) {}

    Node Parse() {
        for (;;) {
            const size_t entry = cursor_;
            Node node;
            if (ParseOne(node, entry)) {
                // A call was opened; its arguments follow unless it closes at once.
                if (!AtClose()) continue;
                node = Close();
            }
            // `node` is complete: it becomes an argument of the open call, which either
            // wants another argument or closes (and is then an argument itself).
            for (;;) {
                if (open_.empty()) return node;
                open_.back().node.Children().push_back(std::move(node));
                if (cursor_ == kExprEnd)
                    throw Fault(u"missing ')' in expresion: ", Rest(open_.back().entry));
                if (!AtClose()) break;
                node = Close();
            }
        }
    }

private:
    struct OpenCall {
        Node node;
        size_t entry; // where the call's text began (for the message)
    };

    char16_t At(size_t position) const { return position < text_.size() ? text_[position] : 0; }
    bool AtClose() const { return cursor_ != kExprEnd && At(cursor_) == u')'; }

    // Ends the innermost open call at the ')' under the cursor.
    Node Close() {
        ++cursor_;
        Node done = std::move(open_.back().node);
        open_.pop_back();
        return done;
    }

    static PARSEEXPRERROR Fault(std::u16string_view prefix, std::u16string_view unparsed) {
        std::u16string message(prefix);
        message.append(unparsed);
        return PARSEEXPRERROR{std::move(message), prefix.size()};
    }

    std::u16string_view Rest(size_t from) const {
        return from < text_.size() ? text_.substr(from) : std::u16string_view();
    }

    // Parses one node at the cursor: a literal (into `node`, answering false) or the head of
    // a call (pushed as open, answering true).
    bool ParseOne(Node& node, size_t entry) {
        if (cursor_ == kExprEnd) {
            node = Node(std::u16string(), true, context_);
            return false;
        }
        if (At(cursor_) == u',') ++cursor_;
        if (cursor_ < text_.size() && text_[cursor_] == u'{') {
            const size_t close = text_.find(u'}', cursor_ + 1);
            if (close == std::u16string_view::npos)
                throw Fault(u"mising '}' in parameter ", Rest(cursor_));
            node = Node(std::u16string(text_.substr(cursor_ + 1, close - cursor_ - 1)), true,
                        context_);
            cursor_ = close + 1;
            return false;
        }
        size_t stop = cursor_;
        while (stop < text_.size() && text_[stop] != u'(' && text_[stop] != u',' &&
               text_[stop] != u')')
            ++stop;
        const char16_t first = At(stop);
        if (first == 0) { // none of the three: the rest is one literal
            node = Node(std::u16string(Rest(cursor_)), true, context_);
            cursor_ = kExprEnd;
            return false;
        }
        if (first != u'(') {
            // A literal is text without '(', ',' and ')': it ends at the first ',' (which it
            // consumes) or ')' (which stays for the enclosing call).
            node = Node(std::u16string(text_.substr(cursor_, stop - cursor_)), true, context_);
            cursor_ = first == u',' ? stop + 1 : stop;
            return false;
        }
        open_.push_back(
            {Node(std::u16string(text_.substr(cursor_, stop - cursor_)), false, context_), entry});
        cursor_ = stop + 1;
        return true;
    }

    std::u16string_view text_;
    size_t& cursor_;
    typename Node::ContextType context_;
    std::vector<OpenCall> open_;
};

} // namespace

void StripExpressionBlanks(std::u16string& text) {
    bool insideBraces = false;
    size_t kept = 0;
    for (char16_t c : text) {
        if (c == u'{')
            insideBraces = true;
        else if (c == u'}')
            insideBraces = false;
        else if (!insideBraces && IsExpressionBlank(c))
            continue;
        text[kept++] = c;
    }
    text.resize(kept);
}

ExprNode ParseExpression(std::u16string_view text, size_t& cursor) {
    return ExprParser<ExprNode>(text, cursor).Parse();
}

DataExprNode ParseDataExpression(std::u16string_view text, size_t& cursor,
                                 const std::u16string& prefix, const std::u16string& uri) {
    return ExprParser<DataExprNode>(text, cursor, DataExprContext{prefix, uri}).Parse();
}

template <class Context> void BasicExprNode<Context>::Dump(int depth) const {
    std::vector<std::pair<const BasicExprNode*, int>> pending{{this, depth}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        std::string line =
            "\n" + std::string(size_t(level > 0 ? level : 0), ' ') + Utf8Of(node->text);
        OutputDebugStringA(line.c_str());
        const List& children = node->Children();
        for (size_t i = children.size(); i-- > 0;)
            pending.push_back({&children[i], level + 1});
    }
}

template <class Context> std::u16string ExpressionSkeleton(const BasicExprNode<Context>& root) {
    using Node = BasicExprNode<Context>;
    std::u16string out;
    // Each entry is a node to write, or (null) the ")" that ends a call; a separator is
    // written before every argument but the first.
    struct Step {
        const Node* node;
        bool comma;
    };
    std::vector<Step> pending{{&root, false}};
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (step.comma) out += u',';
        if (step.node == nullptr) {
            out += u')';
            continue;
        }
        if (step.node->literal) {
            out += u"***";
            continue;
        }
        out += step.node->text;
        out += u'(';
        pending.push_back({nullptr, false});
        const auto& children = step.node->Children();
        for (size_t i = children.size(); i-- > 0;)
            pending.push_back({&children[i], i > 0});
    }
    return out;
}

template void BasicExprNode<FormExprContext>::Dump(int) const;
template void BasicExprNode<DataExprContext>::Dump(int) const;
template std::u16string ExpressionSkeleton(const ExprNode&);
template std::u16string ExpressionSkeleton(const DataExprNode&);
