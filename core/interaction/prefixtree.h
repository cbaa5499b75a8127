// The index of a list field's item texts by prefix: a ternary search tree over UTF-16 code
// units. Typing into a filtered list walks the texts that start with what was typed, in
// code-unit order, without scanning the whole list.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>

class PrefixTree {
public:
    struct Node {
        Node* equal = nullptr;
        Node* lower = nullptr;
        Node* higher = nullptr;
        int32_t value = 0;  // the item number, on a key's terminator node
        char16_t split = 0; // 0: the terminator that ends a key
    };
    // Called for each key's terminator; a walk stops early when it returns a non-zero
    // integer, which becomes the walk's answer.
    using Visitor = std::function<int(Node& terminator)>;

    PrefixTree() = default;
    PrefixTree(const PrefixTree&) = delete;
    PrefixTree& operator=(const PrefixTree&) = delete;

    // The value slot of the key, inserted when absent (a repeated key gives the same slot).
    int32_t& Insert(std::u16string_view key);
    // The key's terminator node, null when the key is not stored.
    Node* Find(std::u16string_view key) const;
    // The subtree of every key with that prefix (the root for an empty prefix), null when
    // no key has it.
    Node* FindPrefix(std::u16string_view prefix) const;
    // Every key of the subtree in ascending code-unit order; 1 when the walk completed,
    // else the visitor's stopping answer.
    static int ForEach(Node* subtree, const Visitor& visit);
    // 0 when no key has the prefix, 1 when the walk completed, else the stopping answer.
    int ForEachWithPrefix(std::u16string_view prefix, const Visitor& visit) const;
    bool Empty() const { return root_ == nullptr; }

private:
    Node* Allocate(char16_t split);

    Node* root_ = nullptr;
    std::deque<Node> pool_; // every node, released together with the tree
};
