// The ternary search tree of the list fields' item texts.
#include "core/interaction/prefixtree.h"

namespace {

// A key's code units followed by its terminator.
char16_t UnitAt(std::u16string_view key, size_t i) {
    return i < key.size() ? key[i] : char16_t(0);
}

// Thrown through the walk to end it early with the visitor's answer.
struct StopWalk {
    int answer;
};

void Walk(PrefixTree::Node* node, const PrefixTree::Visitor& visit) {
    // Recursion depth follows the tree's height; the lower and higher chains are walked
    // by the loop so that a long sorted list does not deepen the stack.
    while (node != nullptr) {
        Walk(node->lower, visit);
        if (node->split != 0) {
            Walk(node->equal, visit);
        } else if (const int answer = visit(*node); answer != 0) {
            throw StopWalk{answer};
        }
        node = node->higher;
    }
}

} // namespace

PrefixTree::Node* PrefixTree::Allocate(char16_t split) {
    Node& node = pool_.emplace_back();
    node.split = split;
    return &node;
}

int32_t& PrefixTree::Insert(std::u16string_view key) {
    Node** link = &root_;
    size_t i = 0;
    for (;;) {
        const char16_t c = UnitAt(key, i);
        if (*link == nullptr) *link = Allocate(c);
        Node* node = *link;
        if (c < node->split) {
            link = &node->lower;
        } else if (c > node->split) {
            link = &node->higher;
        } else if (c == 0) {
            node->equal = nullptr;
            return node->value;
        } else {
            link = &node->equal;
            ++i;
        }
    }
}

PrefixTree::Node* PrefixTree::Find(std::u16string_view key) const {
    Node* node = root_;
    size_t i = 0;
    while (node != nullptr) {
        const char16_t c = UnitAt(key, i);
        if (c < node->split) {
            node = node->lower;
        } else if (c > node->split) {
            node = node->higher;
        } else if (c == 0) {
            return node;
        } else {
            node = node->equal;
            ++i;
        }
    }
    return nullptr;
}

PrefixTree::Node* PrefixTree::FindPrefix(std::u16string_view prefix) const {
    Node* node = root_;
    size_t i = 0;
    while (node != nullptr && i < prefix.size()) {
        const char16_t c = prefix[i];
        if (c < node->split) {
            node = node->lower;
        } else if (c > node->split) {
            node = node->higher;
        } else {
            node = node->equal;
            ++i;
        }
    }
    return i == prefix.size() ? node : nullptr;
}

int PrefixTree::ForEach(Node* subtree, const Visitor& visit) {
    try {
        Walk(subtree, visit);
    } catch (const StopWalk& stop) {
        return stop.answer;
    }
    return 1;
}

int PrefixTree::ForEachWithPrefix(std::u16string_view prefix, const Visitor& visit) const {
    Node* subtree = FindPrefix(prefix);
    if (subtree == nullptr) return 0;
    return ForEach(subtree, visit);
}
