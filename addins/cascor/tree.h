// The syntax tree of a style sheet. Nodes have a kind, their token's text, a next link
// and a child link; the tree owns all its nodes and frees them together. Texts point
// into the style sheet being parsed (or at constant texts), which outlives the tree.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace cascor {

// Node kinds.
enum NodeKind : int {
    N_IMPORT = 300,
    N_TARGET_STRING = 301,
    N_TARGET_URL = 302,
    // 303-314: value leaves (CssValueKind)
    N_FIRST_VALUE = 306,
    N_DECLARATION = 316,
    N_ID_NAME = 317,
    N_PSEUDO_ELEMENT = 318,
    N_CLASS_NAME = 319,
    N_ACTIVE = 320,
    N_VISITED = 321,
    N_LINK = 322,
    N_ID = 323,
    N_CLASS = 324,
    N_ELEMENT_PSEUDO = 325,
    N_ELEMENT = 326,
    N_ELEMENT_CLASS = 327,
    N_CLASS_PSEUDO = 328,
    N_SELECTOR = 330,
    N_CONTEXTUAL_STEP = 331,
    N_DECLARATION_ITEM = 332,
    N_SELECTOR_ITEM = 333,
    N_PROPERTY = 334,
    N_OPERATOR_VALUE = 336,
    N_BLANK_VALUE = 337,
    N_SIGN = 338,
    N_RULESET = 339,
    N_RULESET_ENTRY = 340,
    N_ELEMENT_NAME = 342,
    N_UNEXPECTED = 343,
    N_FONTDEF = 344,
};

struct Node {
    int kind = 0;
    std::string_view text;
    Node* next = nullptr;
    Node* child = nullptr;
};

class Tree {
public:
    Node* Make(int kind, std::string_view text = {}, Node* next = nullptr, Node* child = nullptr) {
        nodes_.push_back(Node{kind, text, next, child});
        return &nodes_.back();
    }
    Node* root = nullptr; // the style sheet's first entry (340, 300 or 344), linked by next

private:
    std::deque<Node> nodes_;
};

// Parses the text into the tree; rule sets and at-rules with syntax errors are left
// out. False only when the parse could not run at all.
bool Parse(std::string_view text, Tree& tree);

} // namespace cascor
