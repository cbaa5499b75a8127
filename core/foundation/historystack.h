// HistoryStack: the fixed stack of 100 entries behind the automation history object.
// Each entry holds a DOM node (with a reference) and a name; copies of a stack share
// one block of entries, and the last copy to go releases them. Node is the node
// interface (AddRef/Release); the node's value as text is read through
// HistoryNodeValue(Node*), found next to the node type.
#pragma once

#include "core/foundation/strtable.h"

#include <stdexcept>
#include <string>

template <class Node> class HistoryStack {
public:
    static constexpr int kEntries = 100;

    struct Entry {
        Node* node = nullptr;
        STRHANDLE name;
    };

    HistoryStack() : block_(new Block) {}
    HistoryStack(const HistoryStack& other) : block_(other.block_), current_(other.current_) {
        ++block_->shares;
    }
    HistoryStack& operator=(const HistoryStack& other) {
        if (block_ != other.block_) {
            Drop();
            block_ = other.block_;
            ++block_->shares;
        }
        current_ = other.current_;
        return *this;
    }
    ~HistoryStack() { Drop(); }

    // Drops the entries above the current one and pushes {node, name} as the new current
    // entry. Throws std::length_error, changing nothing, when the current entry is the
    // 100th (the entries above a lower one make room when they go).
    void PushNamed(Node* node, const WCHAR* name) {
        if (current_ + 1 >= kEntries) throw std::length_error("history full");
        while (block_->top > current_)
            Clear(block_->entries[block_->top--]);
        Entry& entry = block_->entries[++block_->top];
        entry.node = node;
        if (node != nullptr) node->AddRef();
        entry.name.FromText(name);
        current_ = block_->top;
    }

    // Moves the current entry n entries towards the top (newer) or the bottom (older),
    // as far as the stack goes; false when it cannot move at all. On success the entry's
    // node comes back with a reference, and its name.
    bool CursorUp(int n, Node** node, STRHANDLE* name) { return Move(n, node, name); }
    bool CursorDown(int n, Node** node, STRHANDLE* name) { return Move(-n, node, name); }

    // True when an entry's node value equals text; the node comes back with a reference.
    bool FindByValue(const std::u16string& text, Node** node) const {
        for (int i = 0; i <= block_->top; ++i) {
            Node* at = block_->entries[i].node;
            if (at != nullptr && HistoryNodeValue(at) == text) {
                if (node != nullptr) {
                    at->AddRef();
                    *node = at;
                }
                return true;
            }
        }
        return false;
    }

    // node-value + "#" + name of entry n (from the bottom); empty for no such entry.
    std::u16string ValueWithName(int n) const {
        if (n < 0 || n > block_->top) return std::u16string();
        const Entry& entry = block_->entries[n];
        std::u16string value = entry.node != nullptr ? HistoryNodeValue(entry.node) : u"";
        return value + u"#" + entry.name.Text();
    }

    // Drops the oldest entry (releasing its node); the others move down one place and the
    // cursor stays on the same entry (on the new oldest when the oldest was current).
    void DropBottom() {
        if (block_->top < 0) return;
        Clear(block_->entries[0]);
        for (int i = 0; i < block_->top; ++i) {
            block_->entries[i].node = block_->entries[i + 1].node;
            block_->entries[i].name = block_->entries[i + 1].name;
        }
        block_->entries[block_->top].node = nullptr;
        block_->entries[block_->top].name.Release();
        --block_->top;
        if (current_ > 0 || block_->top < 0) --current_;
    }

    int Depth() const { return block_->top + 1; }
    // Position of the current entry from the bottom (1 for the first, 0 when empty).
    int Count() const { return current_ + 1; }
    // The node of entry n with a reference; null for no such entry.
    Node* NodeAt(int n) const {
        if (n < 0 || n > block_->top || block_->entries[n].node == nullptr) return nullptr;
        block_->entries[n].node->AddRef();
        return block_->entries[n].node;
    }
    void SetTopName(const WCHAR* name) {
        if (current_ >= 0) block_->entries[current_].name.FromText(name);
    }

private:
    struct Block {
        Entry entries[kEntries];
        int top = -1; // index of the top entry; -1 when empty
        int shares = 1;
    };

    static void Clear(Entry& entry) {
        if (entry.node != nullptr) entry.node->Release();
        entry.node = nullptr;
        entry.name.Release();
    }

    bool Move(int n, Node** node, STRHANDLE* name) {
        int target = current_ + n;
        if (target > block_->top) target = block_->top;
        if (target < 0) target = block_->top < 0 ? -1 : 0;
        if (target == current_ || target < 0) return false;
        current_ = target;
        Entry& entry = block_->entries[current_];
        if (node != nullptr) {
            *node = entry.node;
            if (entry.node != nullptr) entry.node->AddRef();
        }
        if (name != nullptr) *name = entry.name;
        return true;
    }

    void Drop() {
        if (--block_->shares == 0) {
            for (int i = 0; i <= block_->top; ++i)
                Clear(block_->entries[i]);
            delete block_;
        }
        block_ = nullptr;
    }

    Block* block_;
    int current_ = -1;
};
