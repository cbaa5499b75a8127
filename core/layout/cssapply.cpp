// Style-sheet rule application for elements outside the FO and form namespaces.
#include "core/layout/cssapply.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/foundation/dockinds.h"
#include "core/foundation/fovocab.h"
#include "core/layout/chelement.h"
#include "core/layout/cssimport.h"
#include "core/layout/lists.h"
#include "core/layout/stylerecord.h"

#include <algorithm>

namespace {

// The longest label text a number gets (roman numerals grow by a letter per thousand).
constexpr size_t kLabelNumberChars = 256;

// Paragraph values an element takes from its parent: alignment, the three indents, line
// height, list label style and position.
constexpr uint64_t kInheritedBlockMask = 0x1800004F;

// The list layout's label numbers: decimal, roman numerals or letters by the style.
std::u16string PlainLabelNumber(int number, int code) {
    WCHAR text[kLabelNumberChars];
    const size_t length = FormatLabelNumber(long(number), code, text, kLabelNumberChars);
    return std::u16string(text, length);
}

LabelNumberFormatter& Formatter() {
    static LabelNumberFormatter formatter = PlainLabelNumber;
    return formatter;
}

} // namespace

LabelNumberFormatter SetLabelNumberFormatter(LabelNumberFormatter formatter) {
    LabelNumberFormatter previous = Formatter();
    Formatter() = formatter != nullptr ? formatter : PlainLabelNumber;
    return previous;
}

std::u16string FormatLabelNumber(int number, int code) {
    return Formatter()(number, code);
}

bool CHELEMENT::ResolveFormat(DOC* doc) {
    CharProps character;
    character.SetDefaults();
    BlockProps block;
    block.SetDefaults();
    const std::u16string name = NodeName(node_);
    if (CHELEMENT* parent = ContainingElement()) {
        kind_ = int16_t(FoCodeOfExact(name));
        parent->GetCharFormat(character, doc);
        BlockProps inherited;
        parent->BlockFormat(inherited, doc);
        BlockProps restricted;
        for (int i = 0; i < BlockProps::kCount; ++i)
            if ((kInheritedBlockMask >> i) & 1) restricted.Put(i, inherited.Get(i));
        block.Merge(restricted);
        ClearFlags(kItemInherited);
        SetFlags(parent->flags & kItemInherited);
    }
    const int role = LinkRoleOf(name);
    if (role == 0 || role == 1) SetFlags(kItemLink);
    if (role == 2) {
        SetFlags(kItemStructural);
        if (end_ != nullptr) end_->SetFlags(kItemStructural);
    }
    // Page breaks come from rules alone; a rule that no longer asks for one drops it.
    ClearFlags(kItemPageBreak);
    StyleRecord* record = doc->MatchCssRules(node_);
    if (record == nullptr) {
        charFormat_.SetRecord(character);
        blockFormat_.SetRecord(block);
        ClearFlags(kItemFormatsStale | kItemBlockLevel);
        return false;
    }
    if (StyleRuleApplies(record)) {
        block.Merge(record->blockFormat);
        SetFlags(kItemBlockLevel);
        if (record->flags & kRuleNewPage) SetFlags(kItemPageBreak);
        if (block.Get(kBlockListStyle) != 0 && (record->flags & kRuleListItem))
            SetFlags(kItemListItem);
    } else {
        ClearFlags(kItemBlockLevel | kItemListItem);
    }
    if (record->display == kDisplayNone) SetFlags(kItemCollapsed);
    // Percentages of the rule (a font size of 120 percent) resolve against the inherited
    // values; a size that comes out beyond what fonts take is held at the largest.
    character.MergeResolved(record->charFormat);
    const int32_t size = character.Get(kCharFontSize);
    if (size > kCssMaxFontSize) character.Put(kCharFontSize, kCssMaxFontSize);
    charFormat_.SetRecord(character);
    blockFormat_.SetRecord(block);
    ClearFlags(kItemFormatsStale);
    return true;
}

std::u16string CHELEMENT::ListLabelText() {
    if (!(flags & kItemListItem) || kind_ != -1) return {};
    const int32_t style = blockFormat_.Get(kBlockListStyle);
    switch (style) {
    case 2:
        return u"\u25CF";
    case 3:
        return u"\u25CB";
    case 4:
        return u"\u25A1";
    default:
        break;
    }
    const std::u16string name = NodeName(node_);
    int number = 1;
    for (IXMLDOMNodePtr sibling = PrevSignificantSibling(node_); sibling;
         sibling = PrevSignificantSibling(sibling)) {
        if (NodeName(sibling) == name) ++number;
    }
    std::u16string text;
    CHELEMENT* parent = ContainingElement();
    if (parent != nullptr && parent->IsListNumbered()) text = parent->ListLabelText() + u".";
    return text + FormatLabelNumber(number, style);
}
