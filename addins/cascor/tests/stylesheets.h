// Style sheets for the tests and the benchmark.
#pragma once

#include <string>

namespace cascor_test {

// A style sheet of at least `bytes` bytes made of varied rule sets, some of them broken.
inline std::string LargeStyleSheet(size_t bytes) {
    static const char* const pieces[] = {
        "H1, H2.note { color: red; margin: 0 1pt -2pt }\n",
        "P { font: italic bold 12pt/14pt \"Times New Roman\", serif }\n",
        "DIV P:first-line { background: url(a.gif) no-repeat top left }\n",
        "A:link { color: #00f } .c:active { border: 1px solid rgb(10, 20, 30) }\n",
        "/* a comment */ UL LI { list-style: square inside; text-indent: 2em !important }\n",
        "@media print { P { x: y } }\nP { x y }\n#main { width: 50%; font-size: larger }\n",
    };
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i)
        text += pieces[i % (sizeof pieces / sizeof *pieces)];
    return text;
}

// A style sheet of at least `bytes` bytes in which every rule set is well formed.
inline std::string CleanStyleSheet(size_t bytes) {
    static const char* const pieces[] = {
        "H1, H2.note { color: red; margin: 0 1pt -2pt }\n",
        "P { font: italic bold 12pt/14pt \"Times New Roman\", serif }\n",
        "DIV P:first-line { background: url(a.gif) no-repeat top left }\n",
        "A:link { color: #00f } .c:active { border: 1px solid rgb(10, 20, 30) }\n",
        "/* a comment */ UL LI { list-style: square inside; text-indent: 2em !important }\n",
        "#main { width: 50%; font-size: larger; padding: 2px 4px 0 1em }\n",
    };
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i)
        text += pieces[i % (sizeof pieces / sizeof *pieces)];
    return text;
}

} // namespace cascor_test
