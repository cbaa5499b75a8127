// The document's style-sheet rules and the choice of the rule that applies to an element.
// Rules are kept in a list (newest first, as the import puts them) and, for lookups that
// must not walk the list, in two indexes: by whole selector text, and by the last name of
// the selector (the element name a rule can apply to).
#pragma once

#include "core/layout/stylerecord.h"
#include "platform/msxml.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CSSRULES {
public:
    CSSRULES() = default;
    ~CSSRULES();
    CSSRULES(const CSSRULES&) = delete;
    CSSRULES& operator=(const CSSRULES&) = delete;

    // The first record of the list (the one added last); null when empty.
    StyleRecord* Head() const { return head_; }
    size_t Count() const { return bySelector_.size(); }
    // The record of exactly this selector text; null when none.
    StyleRecord* Find(const std::u16string& selector) const;
    // A new record for the selector, put at the front of the list.
    StyleRecord* Add(const std::u16string& selector);
    // The newest record whose selector's last name is `name` (the others follow through
    // StyleRecord::sameLastName, in list order); null when none.
    StyleRecord* WithLastName(const std::u16string& name) const;

private:
    StyleRecord* head_ = nullptr;
    std::unordered_map<std::u16string, StyleRecord*> bySelector_;
    std::unordered_map<std::u16string, StyleRecord*> byLastName_;
};

// The process-wide rule with no selector and the default formats, standing for "no rule
// matched" where a rule is needed.
StyleRecord* EmptyCssRule();

// Names of the node and its ancestors that rule matching looks at.
constexpr int kCssAncestryDepth = 20;
