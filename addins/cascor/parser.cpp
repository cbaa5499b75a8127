// The parser of style sheets: rule sets with their selectors and declarations,
// @import and @fontdef rules, shorthand properties expanded into their longhand parts.
// A syntax error drops the rule set or at-rule in progress; parsing goes on after it.
#include "addins/cascor/cssimporter.h"
#include "addins/cascor/scanner.h"
#include "addins/cascor/tree.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <vector>

namespace cascor {

namespace {

// Thrown by the grammar methods and the shorthand functions alike and caught only in Attempt, so
// one throw drops the whole entry, not just the declaration.
struct SyntaxError {};

// Appends nodes to a next-linked list.
struct ListBuilder {
    Node* first = nullptr;
    Node* last = nullptr;
    // The node's own next link is left as it is, so a node can belong to one list only.
    void Add(Node* node) {
        (first ? last->next : first) = node;
        last = node;
    }
};

// One value of a declaration: its kind, its text and the sign written before it.
struct Value {
    // An operator such as "," has kind 0. For "-3px" the kind is CSS_LENGTH, the text "3px" and
    // the sign '-'.
    int kind = 0;
    std::string_view text;
    char sign = 0;
};

// A declaration as the shorthand expansion makes it: property name and values, each
// value with the operator written before it (0 for a blank).
struct Declaration {
    std::string_view name;
    // An operator belongs to the value after it: "Arial, serif" gives (0, Arial) and (',', serif).
    std::vector<std::pair<char, Value>> values;
};

bool IsOneOf(std::string_view word, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return EqualsIgnoringCase(word, w); });
}

bool IsChar(const Lexeme& lexeme, char c) {
    // The token is tested as well as the text, since Simple also provides for a brace that comes
    // as Token::Unexpected, and that one must not match here.
    return lexeme.token == Token::Char && lexeme.text.size() == 1 && lexeme.text[0] == c;
}

bool IsMeasure(const Value& value) {
    return value.kind == CSS_LENGTH || value.kind == CSS_PERCENTAGE || value.kind == CSS_EMS;
}

// Accepts "0" and "0.0" but not "+0": a zero with a sign stays a plain number.
bool IsZero(const Value& value) {
    return value.kind == CSS_NUMBER && !value.sign &&
           std::all_of(value.text.begin(), value.text.end(),
                       [](char c) { return c == '0' || c == '.'; });
}

bool IsIdent(const Value& value, std::initializer_list<const char*> words) {
    return value.kind == CSS_IDENT && IsOneOf(value.text, words);
}

int KindOf(Token token) {
    switch (token) {
    case Token::String:
        return CSS_STRING;
    case Token::Number:
        return CSS_NUMBER;
    case Token::Ident:
        return CSS_IDENT;
    case Token::Ems:
        return CSS_EMS;
    case Token::Length:
        return CSS_LENGTH;
    case Token::Percentage:
        return CSS_PERCENTAGE;
    case Token::Rgb:
        return CSS_RGB;
    case Token::Url:
        return CSS_URL;
    case Token::HexColor:
        return CSS_HEXCOLOR;
    default:
        // Operators and other tokens without a value kind give 0, which the code below uses to
        // tell an operator from a value.
        return 0;
    }
}

// The lists are matched without regard to case. A word may stand in several of them, as "medium"
// does here and among the border widths, because each shorthand consults its own lists.
const std::initializer_list<const char*> kSizeKeywords = {
    "xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large", "larger", "smaller"};
const std::initializer_list<const char*> kRepeatKeywords = {"repeat", "repeat-x", "repeat-y",
                                                            "no-repeat"};
const std::initializer_list<const char*> kAttachmentKeywords = {"scroll", "fixed"};
const std::initializer_list<const char*> kPositionKeywords = {"top", "bottom", "left", "right",
                                                              "center"};
const std::initializer_list<const char*> kStyleKeywords = {"italic", "oblique"};
const std::initializer_list<const char*> kWeightKeywords = {"bold", "bolder", "lighter"};
const std::initializer_list<const char*> kListTypes = {"disc",        "circle",      "square",
                                                       "decimal",     "lower-roman", "upper-roman",
                                                       "lower-alpha", "upper-alpha"};
const std::initializer_list<const char*> kBorderStyles = {
    "none", "dotted", "dashed", "solid", "double", "groove", "ridge", "inset", "outset"};
const std::initializer_list<const char*> kBorderWidths = {"thin", "medium", "thick"};

// Accepts the whole hundreds "100" to "900". In Font a number such as "450" ends the run of
// leading keywords and then fails as a size.
bool IsWeightNumber(const Value& value) {
    return value.kind == CSS_NUMBER && !value.sign && value.text.size() == 3 &&
           value.text[0] >= '1' && value.text[0] <= '9' && value.text[1] == '0' &&
           value.text[2] == '0';
}

// Font refuses these words as unquoted family names, so "12px Arial bold" is a syntax error.
bool IsFontKeyword(const Value& value) {
    return IsIdent(value, kStyleKeywords) || IsIdent(value, kWeightKeywords) ||
           IsIdent(value, {"small-caps", "normal"}) || IsIdent(value, kSizeKeywords);
}

// Sets a shorthand's part; a part given twice drops the declaration.
void SetPart(std::optional<Value>& part, const Value& value, bool& dropped) {
    // The caller goes on scanning after a repeat, so a syntax error further on still drops the
    // whole rule set, while a repeat alone drops just this declaration.
    if (part) dropped = true;
    part = value;
}

// The one-character texts of signs and operators, as constants for the tree.
std::string_view Constant(char c) {
    // Literals are returned because a view of the parameter itself would dangle once the function
    // returns.
    switch (c) {
    case '-':
        return "-";
    case '+':
        return "+";
    case ',':
        return ",";
    default:
        return "/";
    }
}

Value Keyword(const char* text) {
    // The value holds a view, not a copy, so the text must outlive it; the callers pass literals.
    return Value{CSS_IDENT, text, 0};
}

// A value where a length is expected: a bare 0 counts as a length.
Value AsLength(Value value) {
    // Only the kind changes; the text stays as written.
    if (IsZero(value)) value.kind = CSS_LENGTH;
    return value;
}

Declaration Single(std::string_view name, const Value& value) {
    return Declaration{name, {{0, value}}};
}

// Sorts the values into parts whatever their order, then returns all five longhands in a fixed
// order with defaults for the parts not given. "red 0 50%" gives colour red, image none, repeat,
// scroll, and a position of the length "0" and "50%".
std::vector<Declaration> Background(const std::vector<Value>& values) {
    std::optional<Value> color, image, repeat, attachment;
    std::vector<Value> position;
    bool dropped = false, positionClosed = false;
    for (const Value& value : values) {
        bool positional = IsMeasure(value) || IsZero(value) || IsIdent(value, kPositionKeywords);
        if (positional) {
            // Position values must stand together: in "0 red 0" the word between them closes the
            // position and the second 0 is an error.
            if (positionClosed) throw SyntaxError();
            position.push_back(AsLength(value));
            continue;
        }
        positionClosed = !position.empty();
        // Kind 0 is an operator, so "," and "/" are errors in this shorthand.
        if (value.sign || value.kind == CSS_NUMBER || value.kind == CSS_STRING || value.kind == 0)
            throw SyntaxError();
        if (value.kind == CSS_URL || IsIdent(value, {"none"}))
            SetPart(image, value, dropped);
        else if (IsIdent(value, kRepeatKeywords))
            SetPart(repeat, value, dropped);
        else if (IsIdent(value, kAttachmentKeywords))
            SetPart(attachment, value, dropped);
        else
            SetPart(color, value, dropped); // colours, rgb, "transparent", colour names
    }
    // An empty result removes this declaration while the rest of the rule set survives.
    if (dropped) return {};
    Declaration positionDeclaration{"background-position", {}};
    for (const Value& value : position)
        positionDeclaration.values.push_back({0, value});
    // The default position is a single value whose text holds both percentages, not two values.
    if (position.empty())
        positionDeclaration.values.push_back({0, Value{CSS_PERCENTAGE, "0% 0%", 0}});
    return {Single("background-color", color.value_or(Keyword("transparent"))),
            Single("background-image", image.value_or(Keyword("none"))),
            Single("background-repeat", repeat.value_or(Keyword("repeat"))),
            Single("background-attachment", attachment.value_or(Keyword("scroll"))),
            positionDeclaration};
}

std::vector<Declaration> Font(const std::vector<Value>& values) {
    std::optional<Value> style, variant, weight;
    // The word "normal" does not say which part it means, so it is only counted here and checked
    // against the unset parts at the end.
    int normals = 0;
    bool dropped = false;
    size_t i = 0;
    for (; i < values.size(); ++i) {
        const Value& value = values[i];
        if (IsIdent(value, kStyleKeywords))
            SetPart(style, value, dropped);
        else if (IsIdent(value, {"small-caps"}))
            SetPart(variant, value, dropped);
        else if (IsIdent(value, kWeightKeywords) || IsWeightNumber(value))
            SetPart(weight, Value{CSS_IDENT, value.text, 0}, dropped);
        else if (IsIdent(value, {"normal"}))
            ++normals;
        else
            break;
    }
    // The size: a measure, a bare 0, a size keyword, or "+" and a measure.
    if (i == values.size()) throw SyntaxError();
    // The leading keywords stop at the first value that is none of them, and that value must be
    // the size.
    Value size = AsLength(values[i++]);
    if (!(IsMeasure(size) && size.sign != '-') && !(IsIdent(size, kSizeKeywords) && !size.sign))
        throw SyntaxError();
    // The plus is removed because Make would otherwise wrap the size in a sign node.
    if (size.sign == '+') size.sign = 0;
    Value lineHeight = Keyword("normal");
    if (i < values.size() && values[i].kind == 0 && values[i].text == "/") {
        // A "/" must be followed by a line height, so the index is checked again before it is
        // used.
        if (++i == values.size()) throw SyntaxError();
        lineHeight = values[i++];
        if (!IsMeasure(lineHeight) && lineHeight.kind != CSS_NUMBER &&
            !IsIdent(lineHeight, {"normal"}))
            throw SyntaxError();
    }
    Declaration family{"font-family", {}};
    char separator = 0;
    for (; i < values.size(); ++i) {
        const Value& value = values[i];
        // A comma needs a name before it and no other comma pending, so a leading or doubled comma
        // falls through to the error.
        if (value.kind == 0 && value.text == "," && !separator && !family.values.empty()) {
            separator = ',';
        } else if ((value.kind == CSS_STRING || value.kind == CSS_IDENT) && !IsFontKeyword(value)) {
            // Words without a comma between them stay separate values joined by a blank: "Arial
            // Black, serif" gives Arial and Black with operator 0, then serif with ','.
            family.values.push_back({separator, value});
            separator = 0;
        } else {
            throw SyntaxError();
        }
    }
    // A family is required, and a separator still pending means that the list ended in a comma.
    if (family.values.empty() || separator) throw SyntaxError();
    // Each "normal" needs an unset part to stand for. "normal normal bold italic 12px Arial" has
    // two but leaves only the variant unset, so the declaration is dropped.
    int unset = !style + !variant + !weight;
    if (dropped || normals > unset) return {};
    return {Single("font-style", style.value_or(Keyword("normal"))),
            Single("font-variant", variant.value_or(Keyword("normal"))),
            Single("font-weight", weight.value_or(Keyword("normal"))),
            Single("font-size", size),
            Single("line-height", lineHeight),
            family};
}

std::vector<Declaration> ListStyle(const std::vector<Value>& values) {
    std::optional<Value> type, image, position;
    // "none" can mean the type or the image, so it is counted and assigned only when the other
    // values are known.
    int nones = 0;
    bool dropped = false;
    for (const Value& value : values) {
        if (IsIdent(value, kListTypes))
            SetPart(type, value, dropped);
        else if (IsIdent(value, {"none"}))
            ++nones;
        else if (IsIdent(value, {"inside", "outside"}))
            SetPart(position, value, dropped);
        else if (value.kind == CSS_URL)
            SetPart(image, value, dropped);
        else
            throw SyntaxError();
    }
    if (values.empty()) throw SyntaxError();
    // There may be no more "none" words than free parts among type and image: "none disc" passes,
    // as the image takes it, but "none disc url(a)" is dropped.
    if (dropped || nones > !type + !image) return {};
    // A "none" left for the type replaces the default disc, so "none" alone turns off both type
    // and image.
    return {Single("list-style-type", type.value_or(Keyword(nones ? "none" : "disc"))),
            Single("list-style-image", image.value_or(Keyword("none"))),
            Single("list-style-position", position.value_or(Keyword("outside")))};
}

// Takes width, style and colour in any order. An unsigned identifier that is neither a style nor a
// width word counts as a colour, so the keyword tests must come first.
std::vector<Declaration> Border(const std::vector<Value>& values) {
    std::optional<Value> width, style, color;
    bool dropped = false;
    for (const Value& value : values) {
        if (IsIdent(value, kBorderStyles))
            SetPart(style, value, dropped);
        else if (IsIdent(value, kBorderWidths) || IsMeasure(value) || IsZero(value))
            SetPart(width, AsLength(value), dropped);
        else if (!value.sign &&
                 (value.kind == CSS_IDENT || value.kind == CSS_HEXCOLOR || value.kind == CSS_RGB))
            SetPart(color, value, dropped);
        else
            throw SyntaxError();
    }
    if (values.empty()) throw SyntaxError();
    if (dropped) return {};
    std::vector<Declaration> result = {Single("border-width", width.value_or(Keyword("medium"))),
                                       Single("border-style", style.value_or(Keyword("none")))};
    // Unlike width and style, a colour has no default: "1px solid" yields just border-width and
    // border-style.
    if (color) result.push_back(Single("border-color", *color));
    return result;
}

std::vector<Declaration> FontSize(const std::vector<Value>& values) {
    // Exactly one value is allowed. "+12px" is reported as 12px, while "-12px" is a syntax error.
    if (values.size() != 1) throw SyntaxError();
    Value size = values[0];
    if (!(IsMeasure(size) && size.sign != '-') && !(IsIdent(size, kSizeKeywords) && !size.sign))
        throw SyntaxError();
    if (size.sign == '+') size.sign = 0;
    return {Single("font-size", size)};
}

// A recursive descent over the scanner's lexemes. Run picks the kind of each entry, Attempt
// builds, delivers and frees it, and the methods below it consume lexemes through Next, which
// maintains the state that Recover relies on.
class Parser {
public:
    // The tree and the entry function are held by reference and the text as a view, so all three
    // must outlive the parser.
    Parser(std::string_view text, Tree& tree, const std::function<void(const Node&)>& entry)
        : scanner_(text), tree_(tree), entry_(entry) {}

    void Run() {
        for (;;) {
            Lexeme lexeme = Next(Context::Top);
            switch (lexeme.token) {
            case Token::End:
                return;
            case Token::Cdo:
            case Token::Cdc:
                break;
            case Token::Import:
            case Token::Fontdef:
                // The lambda takes the lexeme by reference, which holds because Attempt runs it at
                // once.
                Attempt([&] { return AtRule(lexeme); });
                break;
            case Token::OtherAtRule:
                scanner_.SkipAtRule();
                break;
            case Token::Ident:
            case Token::PseudoClass:
            // An unexpected token may still begin a rule set: Simple turns it into a node of its
            // own instead of failing, unless it is a brace.
            case Token::Unexpected:
                Attempt([&] { return tree_.Make(N_RULESET_ENTRY, {}, nullptr, Ruleset(lexeme)); });
                break;
            default:
                if (IsChar(lexeme, '.') || IsChar(lexeme, '#'))
                    Attempt(
                        [&] { return tree_.Make(N_RULESET_ENTRY, {}, nullptr, Ruleset(lexeme)); });
                else
                    DiscardStray();
                break;
            }
        }
    }

private:
    // Lexemes are consumed through this method alone, since it records the last one and counts
    // braces. A scanner call that bypassed it would leave Recover with a wrong position.
    Lexeme Next(Context context) {
        last_ = scanner_.Next(context);
        // The text is compared whatever the token is, so a brace counts even when the scanner
        // finds it unexpected. A "}" at depth 0 is ignored, which keeps the count from going
        // negative.
        if (last_.text == "{")
            ++depth_;
        else if (last_.text == "}" && depth_ > 0)
            --depth_;
        return last_;
    }

    Lexeme Peek(Context context) const {
        // Scanning a copy leaves the scanner, the last lexeme and the brace depth untouched.
        Scanner copy = scanner_;
        return copy.Next(context);
    }

    // A token that begins no item is discarded, with the block when it opens one.
    void DiscardStray() {
        if (depth_ > 0) {
            scanner_.SkipBlock(depth_);
            // SkipBlock reads past the closing braces without going through Next, so the depth
            // must be reset by hand.
            depth_ = 0;
        }
    }

    // Parses one entry and hands it on; the nodes are free again afterwards, also when
    // a syntax error dropped the entry.
    template <typename Step> void Attempt(Step step) {
        try {
            const Node* entry = step();
            // The entry is delivered only when it is complete, so an error in the last declaration
            // leaves nothing of the rule set reported. Exceptions other than SyntaxError pass
            // through to the caller of Parse.
            entry_(*entry);
        } catch (const SyntaxError&) {
            Recover();
        }
        tree_.Clear();
    }

    // Drops what is in progress: the rest of an open block, or the rest of a statement.
    void Recover() {
        if (depth_ > 0) {
            scanner_.SkipBlock(depth_);
            // When the last lexeme already ended the statement, skipping would swallow the next
            // one. In "p { color }" the "}" is read where ":" was expected, so parsing resumes
            // right behind it.
            depth_ = 0;
        } else if (last_.token != Token::End && !IsChar(last_, ';') && !IsChar(last_, '}')) {
            scanner_.SkipStatement();
        }
    }

    Node* AtRule(const Lexeme& rule) {
        Lexeme target = Next(Context::Top);
        int kind = target.token == Token::String ? N_TARGET_STRING
                   : target.token == Token::Url  ? N_TARGET_URL
                                                 : 0;
        // The test stops at a wrong target without reading on, so Recover starts from that target.
        // Anything between the target and ";" is an error: '@import "a.css" print;' is dropped.
        if (!kind || !IsChar(Next(Context::Top), ';')) throw SyntaxError();
        return tree_.Make(rule.token == Token::Import ? N_IMPORT : N_FONTDEF, {}, nullptr,
                          tree_.Make(kind, target.text));
    }

    Node* Ruleset(Lexeme first) {
        // The two calls must stay separate statements in this order, as both advance the scanner
        // and C++ does not fix the order in which arguments are evaluated.
        Node* selectors = SelectorList(first);
        Node* declarations = Declarations();
        return tree_.Make(N_RULESET, {}, selectors, declarations);
    }

    Node* PseudoClass(const Lexeme& lexeme) {
        // The names are compared without regard to case, and a name other than these two takes the
        // N_ACTIVE kind.
        int kind = EqualsIgnoringCase(lexeme.text, "link")      ? N_LINK
                   : EqualsIgnoringCase(lexeme.text, "visited") ? N_VISITED
                                                                : N_ACTIVE;
        return tree_.Make(kind, lexeme.text);
    }

    // A pseudo-class written directly after the previous token, taken when present.
    Node* AttachedPseudoClass() {
        Lexeme next = Peek(Context::Top);
        // The blank decides: "a:link" is one simple selector, while in "a :link" the pseudo-class
        // is left unread and begins the next one.
        if (next.token != Token::PseudoClass || next.afterBlank) return nullptr;
        return PseudoClass(Next(Context::Top));
    }

    Node* ClassName() {
        Lexeme name = Next(Context::Top);
        if (name.token != Token::Ident) throw SyntaxError();
        return tree_.Make(N_CLASS_NAME, name.text);
    }

    // Takes the first lexeme already read and consumes just what belongs to the same simple
    // selector, looking ahead with Peek so that the lexeme after it stays for SelectorList.
    Node* Simple(const Lexeme& lexeme) {
        if (lexeme.token == Token::Ident) {
            Lexeme next = Peek(Context::Top);
            // Without a blank the class belongs to the element, as in "p.note"; "p .note" makes
            // two steps.
            if (IsChar(next, '.') && !next.afterBlank) {
                Next(Context::Top);
                Node* name = ClassName();
                if (Node* pseudo = AttachedPseudoClass())
                    return tree_.Make(N_CLASS_PSEUDO, name->Text(), nullptr, pseudo);
                return tree_.Make(N_ELEMENT_CLASS, lexeme.text, nullptr, name);
            }
            if (Node* pseudo = AttachedPseudoClass())
                return tree_.Make(N_ELEMENT_PSEUDO, lexeme.text, nullptr, pseudo);
            return tree_.Make(N_ELEMENT, lexeme.text, nullptr,
                              tree_.Make(N_ELEMENT_NAME, lexeme.text));
        }
        if (IsChar(lexeme, '.')) {
            Node* name = ClassName();
            if (Node* pseudo = AttachedPseudoClass())
                return tree_.Make(N_CLASS_PSEUDO, name->Text(), nullptr, pseudo);
            return tree_.Make(N_CLASS, name->Text(), nullptr, name);
        }
        if (IsChar(lexeme, '#')) {
            Lexeme name = Next(Context::Top);
            if (name.token != Token::Ident) throw SyntaxError();
            return tree_.Make(N_ID, name.text, nullptr, tree_.Make(N_ID_NAME, name.text));
        }
        // A pseudo-class standing alone is taken as one on the element A, so ":link" reads like
        // "A:link".
        if (lexeme.token == Token::PseudoClass)
            return tree_.Make(N_ELEMENT_PSEUDO, "A", nullptr, PseudoClass(lexeme));
        // Braces are excluded because they delimit blocks; they fall through to the error, as does
        // the end of the text, which is what ends the loop in SelectorList on unfinished input.
        if (lexeme.token == Token::Unexpected && lexeme.text != "{" && lexeme.text != "}")
            return tree_.Make(N_UNEXPECTED, lexeme.text);
        throw SyntaxError();
    }

    // The selectors up to and including the "{" of the rule set.
    Node* SelectorList(Lexeme lexeme) {
        ListBuilder items;
        for (;;) {
            Node* steps = nullptr; // the simple selectors, last first
            Node* pseudoElement = nullptr;
            while (!IsChar(lexeme, ',') && !IsChar(lexeme, '{')) {
                // A pseudo-element needs a simple selector before it and must come last:
                // "p:first-line em" is an error.
                if (lexeme.token == Token::PseudoElement && steps && !pseudoElement) {
                    pseudoElement = tree_.Make(N_PSEUDO_ELEMENT, lexeme.text);
                } else if (pseudoElement) {
                    throw SyntaxError();
                } else {
                    // Each new step takes the earlier ones as its child, so for "ul li" the step
                    // of li is outermost and holds the step of ul.
                    steps = tree_.Make(N_CONTEXTUAL_STEP, {}, steps, Simple(lexeme));
                }
                lexeme = Next(Context::Top);
            }
            // An empty selector, as in "h1, , p" or "h1, {", drops the whole rule set.
            if (!steps) throw SyntaxError();
            items.Add(tree_.Make(N_SELECTOR_ITEM, {}, nullptr,
                                 tree_.Make(N_SELECTOR, {}, steps, pseudoElement)));
            if (IsChar(lexeme, '{')) return items.first;
            lexeme = Next(Context::Top);
        }
    }

    // The declarations up to and including the "}" of the rule set.
    Node* Declarations() {
        ListBuilder items;
        for (;;) {
            Lexeme lexeme = Next(Context::Block);
            if (IsChar(lexeme, '}')) return items.first;
            // Empty declarations are allowed, so extra semicolons do no harm.
            if (IsChar(lexeme, ';')) continue;
            if (lexeme.token != Token::Ident || !IsChar(Next(Context::Block), ':'))
                throw SyntaxError();
            Lexeme end;
            // One written declaration may add several items here, up to six for font, or none when
            // a shorthand was dropped.
            for (const Declaration& declaration : Values(lexeme.text, end))
                items.Add(tree_.Make(N_DECLARATION_ITEM, {}, nullptr, Make(declaration)));
            // The last declaration may omit its ";". Values has then consumed the "}" already, so
            // reading on would run into the next rule set.
            if (IsChar(end, '}')) return items.first;
        }
    }

    Node* Make(const Declaration& declaration) {
        ListBuilder values;
        for (const auto& [op, value] : declaration.values) {
            // The value kind serves directly as the node kind, so the CSS_ numbers and the N_
            // kinds share one field.
            Node* term = tree_.Make(value.kind, value.text);
            if (value.sign) term = tree_.Make(N_SIGN, Constant(value.sign), term);
            // The first value has its own kind; later ones show whether a blank or an operator
            // precedes them. "1px 2px" gives N_FIRST_VALUE and N_BLANK_VALUE.
            int kind = values.first ? (op ? N_OPERATOR_VALUE : N_BLANK_VALUE) : N_FIRST_VALUE;
            values.Add(tree_.Make(kind, op ? Constant(op) : std::string_view(), nullptr, term));
        }
        return tree_.Make(N_DECLARATION, {}, tree_.Make(N_PROPERTY, declaration.name),
                          values.first);
    }

    // The values of one declaration up to its ";" or "}" (left in `end`), as the
    // declarations they make: one for an ordinary property, the longhand parts of a
    // shorthand, none when a shorthand is dropped.
    std::vector<Declaration> Values(std::string_view property, Lexeme& end) {
        Context context = EqualsIgnoringCase(property, "background")   ? Context::Background
                          : EqualsIgnoringCase(property, "font")       ? Context::Font
                          : EqualsIgnoringCase(property, "font-size")  ? Context::FontSize
                          : EqualsIgnoringCase(property, "list-style") ? Context::ListStyle
                          : EqualsIgnoringCase(property, "border")     ? Context::Border
                                                                       : Context::Generic;
        std::vector<Value> values;
        for (;;) {
            Lexeme lexeme = Next(context);
            bool important = lexeme.token == Token::Important;
            // The mark is accepted only right before the end of the declaration and is not
            // recorded: "red !important" yields the same values as "red".
            if (important) lexeme = Next(context);
            if (IsChar(lexeme, ';') || IsChar(lexeme, '}')) {
                end = lexeme;
                break;
            }
            // A colon here means a missing ";", as in "color: red width: 3px", and the end of the
            // text means an unclosed block; both drop the rule set.
            if (important || lexeme.token == Token::End || lexeme.token == Token::Unexpected ||
                IsChar(lexeme, ':'))
                throw SyntaxError();
            Value value{KindOf(lexeme.token), lexeme.text, 0};
            if (IsChar(lexeme, '+') || IsChar(lexeme, '-')) {
                Lexeme number = Next(context);
                value = Value{KindOf(number.token), number.text, lexeme.text[0]};
                // A sign must be followed by a number or a measure, so "-red" split into a sign
                // and a word is an error.
                if (value.kind != CSS_NUMBER && !IsMeasure(value)) throw SyntaxError();
            }
            values.push_back(value);
        }
        // A trailing operator is checked here for ordinary properties only, since the shorthand
        // functions refuse it themselves.
        if (values.empty() || (values.back().kind == 0 && context == Context::Generic))
            throw SyntaxError();
        switch (context) {
        case Context::Background:
            return Background(values);
        case Context::Font:
            return Font(values);
        case Context::FontSize:
            return FontSize(values);
        case Context::ListStyle:
            return ListStyle(values);
        case Context::Border:
            return Border(values);
        default:
            break;
        }
        // An ordinary property: terms, each joined to the one before by a blank or by
        // one "," or "/".
        Declaration declaration{property, {}};
        char op = 0;
        for (const Value& value : values) {
            if (value.kind == 0) {
                // An operator needs a value before it and may not follow another one, so "a, , b"
                // is an error.
                if (op || declaration.values.empty()) throw SyntaxError();
                op = value.text[0];
                continue;
            }
            declaration.values.push_back({op, value});
            op = 0;
        }
        return {declaration};
    }

    Scanner scanner_;
    Tree& tree_;
    const std::function<void(const Node&)>& entry_;
    // The most recent lexeme consumed, from which Recover tells whether the statement has already
    // ended.
    Lexeme last_;
    int depth_ = 0; // braces open around the scanner's position
};

} // namespace

void Parse(std::string_view text, Tree& tree, const std::function<void(const Node&)>& entry) {
    // A tree from the pool may still hold nodes if an earlier parse was left by an exception other
    // than a syntax error.
    tree.Clear();
    Parser(text, tree, entry).Run();
    tree.Clear();
}

namespace {

// Guards the pool only. A lent tree is out of the list and belongs to one PooledTree, so parsing
// needs no lock.
std::mutex poolLock;
std::vector<std::unique_ptr<Tree>> pool; // trees not lent out

} // namespace

PooledTree::PooledTree() {
    std::lock_guard<std::mutex> guard(poolLock);
    if (pool.empty()) {
        tree_ = std::make_unique<Tree>();
    } else {
        // The tree returned last is lent first, and a new one is made only when all are in use.
        tree_ = std::move(pool.back());
        pool.pop_back();
    }
}

PooledTree::~PooledTree() {
    std::lock_guard<std::mutex> guard(poolLock);
    // The tree goes back with the storage it has gained, so later parses can reuse it. This also
    // runs when an exception leaves cssImport's try block.
    pool.push_back(std::move(tree_));
}

// Trees lent out at the moment are not counted, so the figure covers all storage only while no
// parse is running.
size_t NodeStorageBytes() {
    std::lock_guard<std::mutex> guard(poolLock);
    size_t bytes = 0;
    for (const auto& tree : pool)
        bytes += tree->StorageBytes();
    return bytes;
}

} // namespace cascor
