/*
 * Cuts a style sheet into lexemes on demand. Next skips blanks and comments, then chooses a rule
 * by the first byte and the caller's context, so the same bytes can give different tokens:
 * url(a.gif) is one Url among property values, but starts with the name url in a declaration
 * block. The const helpers take an offset and return the offset behind what they matched, or the
 * same offset when nothing matched; only SkipBlanks, Next and the Skip methods move position_.
 * Lexeme texts are views into the scanned text, which has to outlive them.
 */
#include "addins/cascor/scanner.h"

#include <cstring>

namespace cascor {

namespace {

bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsLetter(int c) {
    // Texts are UTF-8: every byte of a non-ASCII character is a letter.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0x80 && c <= 0xFF);
}
bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
bool IsHex(int c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Folds ASCII letters only; the bytes of non-ASCII characters have to match exactly.
int Lower(int c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

} // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool Scanner::SkipBlanks() {
    bool blank = false;
    while (position_ < text_.size()) {
        if (IsBlank(Peek(position_))) {
            blank = true;
            ++position_;
        } else if (Peek(position_) == '/' && Peek(position_ + 1) == '*') {
            size_t end = text_.find("*/", position_ + 2);
            position_ = end == std::string_view::npos ? text_.size() : end + 2;
        } else {
            break;
        }
    }
    return blank;
}

bool Scanner::Keyword(size_t at, std::string_view word) const {
    // The length test comes first because substr throws when its offset lies beyond the end.
    return at + word.size() <= text_.size() &&
           EqualsIgnoringCase(text_.substr(at, word.size()), word);
}

// An escape is a backslash with one to four hex digits, or with one other byte that is not a
// control character. A blank after the digits is not part of it, so "P\41 x" is two names. A
// backslash at the end of the text matches nothing, because Peek gives -1 there.
size_t Scanner::NameStart(size_t at) const {
    int c = Peek(at);
    if (IsLetter(c)) return at + 1;
    if (c != '\\') return at;
    size_t end = at + 1;
    while (end < at + 5 && IsHex(Peek(end)))
        ++end;
    if (end > at + 1) return end;
    int next = Peek(at + 1);
    return next >= 0x20 && next != 0x7f ? at + 2 : at;
}

size_t Scanner::NameChar(size_t at) const {
    int c = Peek(at);
    return IsDigit(c) || c == '-' ? at + 1 : NameStart(at);
}

// A digit or "-" can continue a name but not start one. The loop ends when NameChar makes no
// progress.
size_t Scanner::Name(size_t at) const {
    size_t end = NameStart(at);
    if (end == at) return at;
    for (size_t next; (next = NameChar(end)) != end;)
        end = next;
    return end;
}

size_t Scanner::Number(size_t at) const {
    size_t end = at;
    while (IsDigit(Peek(end)))
        ++end;
    // The point belongs to the number only with a digit behind it: "12." ends after 12, while ".5"
    // is taken whole.
    if (Peek(end) == '.' && IsDigit(Peek(end + 1))) {
        end += 1;
        while (IsDigit(Peek(end)))
            ++end;
    }
    return end;
}

// A line break or the end of the text before the closing quote means that there is no string, and
// the result is `at`.
size_t Scanner::StringEnd(size_t at) const {
    int quote = Peek(at);
    for (size_t i = at + 1; i < text_.size(); ++i) {
        int c = Peek(i);
        if (c == quote) return i + 1;
        if (c == '\n' || c == '\r' || c == '\f') return at;
        if (c == '\\') {
            size_t end = NameStart(i);
            if (end == i) return at;
            // The loop's own increment then lands just behind the escape, so an escaped quote does
            // not end the string.
            i = end - 1;
        }
    }
    return at;
}

size_t Scanner::UrlEnd(size_t at) const {
    if (!Keyword(at, "url(")) return at;
    size_t i = at + 4;
    while (IsBlank(Peek(i)))
        ++i;
    if (Peek(i) == '"' || Peek(i) == '\'') {
        size_t end = StringEnd(i);
        if (end == i) return at;
        i = end;
    } else {
        // An unquoted address runs to a blank or ")". Only blanks may follow it, so "url(a b)"
        // fails and the caller falls back to the plain name.
        while (i < text_.size() && !IsBlank(Peek(i)) && Peek(i) != ')')
            ++i;
    }
    while (IsBlank(Peek(i)))
        ++i;
    return Peek(i) == ')' ? i + 1 : at;
}

size_t Scanner::RgbEnd(size_t at) const {
    if (!Keyword(at, "rgb(")) return at;
    size_t i = at + 4;
    // Takes three unsigned numbers, each with an optional "%", with commas between them. Their
    // size is not checked here.
    for (int part = 0; part < 3; ++part) {
        while (IsBlank(Peek(i)))
            ++i;
        size_t end = Number(i);
        if (end == i) return at;
        i = end;
        if (Peek(i) == '%') ++i;
        while (IsBlank(Peek(i)))
            ++i;
        if (part < 2) {
            if (Peek(i) != ',') return at;
            ++i;
        }
    }
    return Peek(i) == ')' ? i + 1 : at;
}

Lexeme Scanner::Next(Context context) {
    Lexeme lexeme;
    lexeme.afterBlank = SkipBlanks();
    if (position_ >= text_.size()) return lexeme;
    size_t start = position_;
    size_t end = start + 1;
    int c = Peek(start);
    Token token = Token::Unexpected;
    const bool values = context != Context::Top && context != Context::Block;

    // The conditions below assign `end` as they test. A failed UrlEnd or RgbEnd leaves it at
    // `start`, so the last branch has to set it back to the end of the name.
    if (size_t name = Name(start); name != start) {
        end = name;
        token = Token::Ident;
        if (values && (end = UrlEnd(start)) != start)
            token = Token::Url;
        else if (values && (end = RgbEnd(start)) != start)
            token = Token::Rgb;
        else if (context == Context::Top && (end = UrlEnd(start)) != start)
            token = Token::Url;
        else
            end = name;
    } else if (c == '"' || c == '\'') {
        // Without a complete string only the quote is consumed, as Unexpected, and scanning goes
        // on right behind it.
        if (context != Context::Block && (end = StringEnd(start)) != start)
            token = Token::String;
        else
            end = start + 1;
    } else if (context == Context::Top) {
        if (Keyword(start, "<!--")) {
            token = Token::Cdo;
            end = start + 4;
        } else if (Keyword(start, "-->")) {
            token = Token::Cdc;
            end = start + 3;
        } else if (c == '@' && Name(start + 1) != start + 1) {
            end = Name(start + 1);
            std::string_view word = text_.substr(start, end - start);
            token = EqualsIgnoringCase(word, "@import")    ? Token::Import
                    : EqualsIgnoringCase(word, "@fontdef") ? Token::Fontdef
                                                           : Token::OtherAtRule;
        } else if (c == ':' && Name(start + 1) != start + 1) {
            size_t nameEnd = Name(start + 1);
            std::string_view word = text_.substr(start + 1, nameEnd - start - 1);
            for (const char* pseudo : {"link", "visited", "active"}) {
                if (EqualsIgnoringCase(word, pseudo)) token = Token::PseudoClass;
            }
            for (const char* pseudo : {"first-line", "first-letter"}) {
                if (EqualsIgnoringCase(word, pseudo)) token = Token::PseudoElement;
            }
            // The text leaves out the colon, so this case returns by itself. For an unknown name
            // only the colon is consumed, as Unexpected, and the name comes with the next call.
            if (token != Token::Unexpected) {
                lexeme.token = token;
                lexeme.text = word;
                position_ = nameEnd;
                return lexeme;
            }
        } else if (c && strchr("{};,.#", c)) {
            token = Token::Char;
        }
    } else if (context == Context::Block) {
        if (c && strchr(":};,/+-#", c)) token = Token::Char;
    } else if (IsDigit(c) || (c == '.' && IsDigit(Peek(start + 1)))) {
        end = Number(start);
        token = Token::Number;
        if (Peek(end) == '%') {
            token = Token::Percentage;
            ++end;
        } else if (NameChar(end + 2) == end + 2) {
            std::string_view unit = end + 2 <= text_.size() ? text_.substr(end, 2) : "";
            for (const char* length : {"pt", "mm", "cm", "pc", "in", "px"}) {
                if (EqualsIgnoringCase(unit, length)) token = Token::Length;
            }
            if (EqualsIgnoringCase(unit, "em") || EqualsIgnoringCase(unit, "ex"))
                token = Token::Ems;
            // The unit is taken only when one matched and no name character follows it: "12pt" is
            // a Length, but "12ptx" gives the Number 12 and then the name ptx.
            if (token != Token::Number) end += 2;
        }
    } else if (c == '#' && IsHex(Peek(start + 1)) && IsHex(Peek(start + 2)) &&
               IsHex(Peek(start + 3))) {
        // Six digits are preferred to three, so "#00ff00" is 7 bytes long and "#00f" is 4.
        bool six = IsHex(Peek(start + 4)) && IsHex(Peek(start + 5)) && IsHex(Peek(start + 6));
        token = Token::HexColor;
        end = start + (six ? 7 : 4);
    } else if (c == '!') {
        size_t i = start + 1;
        while (IsBlank(Peek(i)))
            ++i;
        if (Keyword(i, "important")) {
            token = Token::Important;
            end = i + 9;
        }
    } else if ((c && strchr(";}:,/+-", c)) ||
               (context == Context::Generic && (c == '(' || c == ')'))) {
        // Parentheses in a generic value are passed on as if they were words.
        token = c == '(' || c == ')' ? Token::Ident : Token::Char;
    }
    lexeme.token = token;
    lexeme.text = text_.substr(start, end - start);
    // `end` is past `start` in every branch, so each call before the end of the text makes
    // progress and a loop that reads until End finishes.
    position_ = end;
    return lexeme;
}

void Scanner::SkipAtRule() {
    int depth = 0;
    for (; position_ < text_.size(); ++position_) {
        int c = Peek(position_);
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // In "@media print { P { x: y } } Q" the depth goes 1, 2, 1, 0 and the skip ends
            // before " Q". A "}" with no "{" before it gives -1 and ends the skip as well.
            if (--depth <= 0) {
                ++position_;
                return;
            }
        } else if (c == ';' && depth == 0) {
            ++position_;
            return;
        }
    }
}

void Scanner::SkipBlock(int depth) {
    // The position still advances after the brace that brings the depth to 0, so scanning resumes
    // behind it. A depth of 0 skips nothing.
    for (; position_ < text_.size() && depth > 0; ++position_) {
        int c = Peek(position_);
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
    }
}

void Scanner::SkipStatement() {
    SkipAtRule();
}

} // namespace cascor
