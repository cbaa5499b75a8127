// Rule matching: among the rules whose selector's last name is the node's name, the one
// whose descendant selector matches the node's ancestry best.
#include "core/document/cssrules.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"

StyleRecord::StyleRecord(const WCHAR* selector, StyleRecord* nextRecord) : next(nextRecord) {
    name.FromText(selector);
    charFormat.SetDefaults();
    blockFormat.SetDefaults();
}

namespace {

std::u16string LastName(const std::u16string& selector) {
    const size_t blank = selector.find_last_of(u' ');
    return blank == std::u16string::npos ? selector : selector.substr(blank + 1);
}

// The selector's names, last first.
std::vector<std::u16string_view> PartsFromLast(std::u16string_view selector) {
    std::vector<std::u16string_view> parts;
    size_t end = selector.size();
    while (end > 0) {
        size_t blank = selector.rfind(u' ', end - 1);
        size_t start = blank == std::u16string_view::npos ? 0 : blank + 1;
        if (end > start) parts.push_back(selector.substr(start, end - start));
        if (blank == std::u16string_view::npos) break;
        end = blank;
    }
    return parts;
}

// The descendant-selector score of a selector against the collected names (the node
// first): each part, from the last, found at or after where the previous one was found
// adds (count - index); a part not found makes the score 0.
int Score(std::u16string_view selector, const std::vector<std::u16string>& ancestry) {
    const int count = int(ancestry.size());
    int score = 0;
    int position = 0;
    for (std::u16string_view part : PartsFromLast(selector)) {
        int found = -1;
        for (int i = position; i < count; ++i) {
            if (ancestry[size_t(i)] == part) {
                found = i;
                break;
            }
        }
        if (found < 0) return 0;
        score += count - found;
        position = found + 1;
    }
    return score;
}

std::vector<std::u16string> Ancestry(IXMLDOMNode* node) {
    std::vector<std::u16string> names;
    IXMLDOMNodePtr current(node);
    while (current && names.size() < size_t(kCssAncestryDepth)) {
        const DOMNodeType type = NodeType(current);
        if (type == NODE_DOCUMENT || type == NODE_INVALID) break;
        names.push_back(NodeName(current));
        current = ParentNode(current);
    }
    return names;
}

} // namespace

CSSRULES::~CSSRULES() {
    while (head_ != nullptr) {
        StyleRecord* next = head_->next;
        delete head_;
        head_ = next;
    }
}

StyleRecord* CSSRULES::Find(const std::u16string& selector) const {
    auto found = bySelector_.find(selector);
    return found == bySelector_.end() ? nullptr : found->second;
}

StyleRecord* CSSRULES::Add(const std::u16string& selector) {
    auto* record = new StyleRecord(selector.c_str(), head_);
    head_ = record;
    bySelector_.emplace(selector, record);
    StyleRecord*& newest = byLastName_[LastName(selector)];
    record->sameLastName = newest;
    newest = record;
    return record;
}

StyleRecord* CSSRULES::WithLastName(const std::u16string& name) const {
    auto found = byLastName_.find(name);
    return found == byLastName_.end() ? nullptr : found->second;
}

StyleRecord* EmptyCssRule() {
    static StyleRecord empty(u"", nullptr);
    return &empty;
}

StyleRecord* DOC::FindCssRule(const WCHAR* selector) {
    if (!cssRules || selector == nullptr) return nullptr;
    return cssRules->Find(selector);
}

StyleRecord* DOC::MatchCssRules(IXMLDOMNode* node) {
    StyleRecord* empty = EmptyCssRule();
    if (node == nullptr) return empty;
    const std::u16string name = NodeName(node);
    // A candidate's last name is the node's own name: a rule for "xp" is no candidate
    // for "p".
    StyleRecord* candidates = cssRules ? cssRules->WithLastName(name) : nullptr;
    StyleRecord* best = nullptr;
    if (candidates != nullptr) {
        const std::vector<std::u16string> ancestry = Ancestry(node);
        int bestScore = 0;
        // List order (newest first); on equal scores the earlier one stays.
        for (StyleRecord* rule = candidates; rule != nullptr; rule = rule->sameLastName) {
            const int score = Score(rule->name.Text(), ancestry);
            if (score > bestScore) {
                bestScore = score;
                best = rule;
            }
        }
    }
    if (best != nullptr) return best;
    return IsDataSourceElement(node) ? nullptr : empty;
}
