// Style sheets for the tests and the benchmark.
#pragma once

#include <string>

namespace cascor_test {

// A style sheet of at least `bytes` bytes made of varied rule sets; with `broken`, one
// piece in six holds an at-rule that is skipped and a rule set with a syntax error.
inline std::string StyleSheet(size_t bytes, bool broken) {
    static const char* const pieces[] = {
        "H1, H2.note { color: red; margin: 0 1pt -2pt }\n",
        "P { font: italic bold 12pt/14pt \"Times New Roman\", serif }\n",
        "DIV P:first-line { background: url(a.gif) no-repeat top left }\n",
        "A:link { color: #00f } .c:active { border: 1px solid rgb(10, 20, 30) }\n",
        "/* a comment */ UL LI { list-style: square inside; text-indent: 2em !important }\n",
    };
    const char* last = broken ? "@media print { P { x: y } }\nP { x y }\n#main { width: 50%; "
                                "font-size: larger }\n"
                              : "#main { width: 50%; font-size: larger; padding: 2px 4px 0 1em }\n";
    constexpr size_t kPieces = sizeof pieces / sizeof *pieces;
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i)
        text += i % (kPieces + 1) == kPieces ? last : pieces[i % (kPieces + 1)];
    return text;
}

// The sheet with broken rule sets that the tests time.
inline std::string LargeStyleSheet(size_t bytes) {
    return StyleSheet(bytes, true);
}

} // namespace cascor_test
