// The scanner of style sheets. It reads the text in place and returns one token at a
// time in the lexical context the parser is in: selectors, declaration blocks, or the
// values of a property (generic, or one of the shorthands and font-size, whose
// keywords it recognises).
#pragma once

#include <string>
#include <string_view>

namespace cascor {

enum class Context {
    Top,
    Block,
    Generic,
    Background,
    Font,
    LineHeight,
    ListStyle,
    Border,
    FontSize
};

enum class Token {
    End,
    Ident,
    String,
    Number,
    Percentage,
    Length,
    Ems,
    HexColor,
    Rgb,
    Url,
    Important,
    Cdo,           // <!--
    Cdc,           // -->
    Import,        // @import
    Fontdef,       // @fontdef
    OtherAtRule,   // any other @name: the at-rule is skipped
    PseudoClass,   // :link :visited :active (text without the colon)
    PseudoElement, // :first-line :first-letter (text without the colon)
    Char,          // a character that the context lists ({ } ; , : . # / + - ( ))
    Unexpected,    // any other character
};

struct Lexeme {
    Token token = Token::End;
    std::string_view text;
    bool afterBlank = false; // blanks (not comments) came before it
};

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    Lexeme Next(Context context);
    // Skips an at-rule: counts braces and ends after a ";" outside braces or the "}"
    // that closes the first "{".
    void SkipAtRule();
    // Skips to the end of the block that is open (depth braces deep).
    void SkipBlock(int depth);
    // Skips to ";" outside braces or to the end of the next block.
    void SkipStatement();
    bool AtEnd() const { return position_ >= text_.size(); }

private:
    bool SkipBlanks();                 // true when a blank was skipped
    size_t Name(size_t at) const;      // end of the identifier at `at`, or `at`
    size_t NameChar(size_t at) const;  // end of one name character or escape at `at`
    size_t NameStart(size_t at) const; // end of one start character or escape at `at`
    size_t Number(size_t at) const;    // end of the number at `at`, or `at`
    size_t StringEnd(size_t at) const; // end of the string at `at`, or `at`
    size_t UrlEnd(size_t at) const;    // end of url( ... ) at `at`, or `at`
    size_t RgbEnd(size_t at) const;    // end of rgb( ... ) at `at`, or `at`
    bool Keyword(size_t at, std::string_view word) const;
    int Peek(size_t at) const {
        return at < text_.size() ? static_cast<unsigned char>(text_[at]) : -1;
    }

    std::string_view text_;
    size_t position_ = 0;
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

} // namespace cascor
