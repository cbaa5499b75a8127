// The syntax tree of a style sheet's entries. Nodes have a kind, their token's text, a
// next link and a child link. The tree holds one entry at a time (the parser hands each
// finished entry on and starts the next in the same nodes), in blocks that are kept and
// reused, so that parsing a style sheet, or the next one, allocates next to nothing.
// Texts point into the style sheet being parsed (or at constant texts), which outlives
// the tree.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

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

// One node in 32 bytes (on 64-bit machines).
struct Node {
    Node* next;
    Node* child;
    const char* textStart;
    uint32_t textLength;
    int32_t kind;

    std::string_view Text() const { return {textStart, textLength}; }
};
static_assert(sizeof(void*) != 8 || sizeof(Node) == 32, "a node stays small");

class Tree {
public:
    Node* Make(int kind, std::string_view text = {}, Node* next = nullptr, Node* child = nullptr) {
        if (used_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<Node[]>(kBlock));
        Node* node = &blocks_[used_ / kBlock][used_ % kBlock];
        ++used_;
        *node = Node{next, child, text.data(), uint32_t(text.size()), kind};
        return node;
    }
    // Forgets every node; their blocks stay for the next ones.
    void Clear() { used_ = 0; }
    // Bytes held for nodes.
    size_t StorageBytes() const { return blocks_.size() * kBlock * sizeof(Node); }

private:
    static constexpr size_t kBlock = 256;
    std::vector<std::unique_ptr<Node[]>> blocks_;
    size_t used_ = 0;
};

// A tree lent from a process-wide pool for one parse and given back after it, so that
// the next parse (on any thread) reuses its blocks.
class PooledTree {
public:
    PooledTree();
    ~PooledTree();
    PooledTree(const PooledTree&) = delete;
    PooledTree& operator=(const PooledTree&) = delete;
    Tree& operator*() { return *tree_; }

private:
    std::unique_ptr<Tree> tree_;
};

// Bytes that the pooled trees hold for nodes.
size_t NodeStorageBytes();

// Parses the text and hands each well-formed entry (a rule set 340, @import 300 or
// @fontdef 344) to `entry` as soon as it is complete; the tree's nodes are then reused
// for the next entry. Rule sets and at-rules with syntax errors are left out.
void Parse(std::string_view text, Tree& tree, const std::function<void(const Node&)>& entry);

} // namespace cascor
