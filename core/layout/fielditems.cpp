/*
 * Works out what is shown for items that have no text node behind them: an attribute's value, a
 * page number, a leader, or a single character or form mark. Each constructor links its item in
 * after a predecessor, and the display methods then read the owner element's attributes or its
 * character format on demand. CHATTR keeps the first value it reads. CHCHARACTER works its
 * character out anew on each DisplayText call: the attribute first, then for a check box or radio
 * button the glyph of its state, then the replacement character.
 */
#include "core/layout/fielditems.h"

#include "core/document/xmlerrors.h"
#include "core/foundation/fovocab.h"
#include "core/layout/chelement.h"

#include <string>

namespace {

// Handed to FoPropertyName, which supplies the attribute name to read.
constexpr int kAttrCharacter = 62;
constexpr int kAttrState = 264;
constexpr int32_t kFieldCheckBox = 1;
constexpr int32_t kFieldRadio = 5;

// The string value of the node's attribute; empty for an absent one or any other kind.
std::u16string AttributeText(IXMLDOMNode* node, const WCHAR* name) {
    // Converting to the element interface leaves a null pointer for a null node or one that is no
    // element, so the next line covers both.
    IXMLDOMElementPtr element(node);
    if (!element || name == nullptr || *name == 0) return std::u16string();
    _variant_t value;
    if (!XmlCall(element, element->getAttribute(_bstr_t(name), &value))) return std::u16string();
    if (value.vt != VT_BSTR || value.bstrVal == nullptr) return std::u16string();
    return std::u16string(value.bstrVal, SysStringLen(value.bstrVal));
}

std::u16string DecimalText(long value) {
    std::u16string text;
    // Decimal digits and a minus sign are ASCII, so widening each char gives the right UTF-16
    // unit.
    for (char digit : std::to_string(value))
        text += char16_t(digit);
    return text;
}

} // namespace

// Leading blanks and tabs are skipped, and reading stops at the first character that does not fit,
// so "65abc" gives 65. A bare "0x" has no digit and gives 0.
WCHAR ParseCharacterCode(const std::u16string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    int64_t value = 0;
    bool digits = false;
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        for (i += 2; i < text.size(); ++i) {
            char16_t c = text[i];
            int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                        : c >= u'a' && c <= u'f' ? c - u'a' + 10
                        : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                 : -1;
            if (digit < 0) break;
            digits = true;
            // No more digits are added once the value passes 0xFFFFF, so a long text cannot
            // overflow. "0x12345678" stops at 0x123456, which is still above 0xFFFF and is refused
            // at the end.
            if (value <= 0xFFFFF) value = value * 16 + digit;
        }
    } else {
        bool negative = false;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            digits = true;
            if (value <= 0xFFFFF) value = value * 10 + (text[i] - u'0');
        }
        if (negative) value = -value;
    }
    // Only a whole UTF-16 character other than 0 can be shown alone.
    if (!digits || value <= 0 || value > 0xFFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return WCHAR(value);
}

// ----- CHATTR

CHATTR::CHATTR(const WCHAR* attributeName, CHELEMENT* owner, CHAROVERIDE* predecessor)
    : CHATTR(ItemClass::Attribute, attributeName, owner, predecessor) {}

CHATTR::CHATTR(ItemClass cls, const WCHAR* attributeName, CHELEMENT* owner,
               CHAROVERIDE* predecessor)
    : OWNEDITEM(cls, owner), name_(attributeName) {
    LinkAfter(predecessor);
}

const WCHAR* CHATTR::DisplayText(DOC*) {
    // Without a name or an owner nothing is marked as read, so a later call tries again. An absent
    // attribute does count as read, and its empty text is kept.
    if (!read_ && !name_.IsEmpty() && Owner() != nullptr) {
        value_ = AttributeText(Owner()->Node(), name_.Text());
        read_ = true;
    }
    return value_.c_str();
}

int32_t CHATTR::DisplayLength(DOC* doc) {
    // value_ is empty until the first read, so the text has to be fetched before it is measured.
    DisplayText(doc);
    return int32_t(value_.size());
}

// ----- CHPAGENUMBER

CHPAGENUMBER::CHPAGENUMBER(CHELEMENT* owner, CHAROVERIDE* predecessor)
    : CHATTR(ItemClass::PageNumber, u"", owner, predecessor) {}

bool CHPAGENUMBER::RefreshForPage(const PageRefreshState* state) {
    // Index 0 gives "1". A null state leaves the earlier number in place for PageText.
    if (state != nullptr) value_ = DecimalText(long(state->pageIndex) + 1);
    return true;
}

// ----- CHLEADER

CHLEADER::CHLEADER(CHELEMENT* owner, CHAROVERIDE* predecessor)
    : OWNEDITEM(ItemClass::Leader, owner) {
    LinkAfter(predecessor);
    SetFlags(kItemLeader);
}

int32_t CHLEADER::Alignment(DOC* doc) {
    return OwnerCharValue(kCharLeaderAlignment, doc);
}

int32_t CHLEADER::Pattern(DOC* doc) {
    return OwnerCharValue(kCharLeaderPattern, doc);
}

// ----- CHCHARACTER

CHCHARACTER::CHCHARACTER(CHELEMENT* owner, CHAROVERIDE* predecessor)
    : OWNEDITEM(ItemClass::Character, owner) {
    LinkAfter(predecessor);
}

int32_t CHCHARACTER::FieldKind(DOC* doc) {
    return OwnerCharValue(kCharFieldKind, doc);
}

bool CHCHARACTER::IsFormField(DOC* doc) {
    int32_t kind = FieldKind(doc);
    // kPropAbsent is ruled out by name, so the answer does not depend on that constant being zero
    // or negative.
    return kind > 0 && kind != kPropAbsent;
}

bool CHCHARACTER::IsCheckBox(DOC* doc) {
    return FieldKind(doc) == kFieldCheckBox;
}

bool CHCHARACTER::IsRadio(DOC* doc) {
    return FieldKind(doc) == kFieldRadio;
}

bool CHCHARACTER::IsChecked() {
    // The attribute is read again on each call; checked_ only records the last answer and is not
    // used as a cache. An item without an owner counts as unchecked.
    checked_ = Owner() != nullptr &&
                       AttributeText(Owner()->Node(), FoPropertyName(kAttrState)) == u"checked"
                   ? 1
                   : 0;
    return checked_ > 0;
}

std::u16string CHCHARACTER::GetGlyph(bool on, DOC* doc) {
    if (Owner() != nullptr) {
        // The attribute's text is returned as written, without a check that it names a character.
        std::u16string own = AttributeText(Owner()->Node(), on ? u"characteron" : u"characteroff");
        if (!own.empty()) return own;
    }
    int32_t kind = FieldKind(doc);
    // The code is returned as text, 0x22A0 as "8864", the form in which the attributes carry it
    // and ParseCharacterCode reads it.
    if (kind == kFieldCheckBox) return DecimalText(on ? kGlyphCheckOn : kGlyphCheckOff);
    if (kind == kFieldRadio) return DecimalText(on ? kGlyphRadioOn : kGlyphRadioOff);
    return std::u16string();
}

const WCHAR* CHCHARACTER::DisplayText(DOC* doc) {
    // "A" is taken as it stands and "9633" becomes U+25A1, while a lone "7" is read as code 7 and
    // not as the digit.
    std::u16string text =
        Owner() != nullptr ? AttributeText(Owner()->Node(), FoPropertyName(kAttrCharacter)) : u"";
    int32_t kind = FieldKind(doc);
    if (kind > 0 && kind != kPropAbsent) SetFlags(kItemFieldContent);
    // XSL-FO writes the character itself ("A", "€"); forms write its code ("9633",
    // "0x25A1"). One character that is no digit is the character.
    WCHAR ch = text.size() == 1 && !(text[0] >= u'0' && text[0] <= u'9') &&
                       !(text[0] >= 0xD800 && text[0] <= 0xDFFF)
                   ? text[0]
                   : ParseCharacterCode(text);
    if (ch == 0 && (kind == kFieldCheckBox || kind == kFieldRadio)) {
        // A check box or radio button without a usable character shows its state.
        bool on = IsChecked();
        // GetGlyph's answer is read as a code: "10003" gives U+2713, but "A" has no digits, gives
        // 0 and leads to the standard glyph below.
        ch = ParseCharacterCode(GetGlyph(on, doc));
        if (ch == 0)
            ch = kind == kFieldCheckBox ? (on ? kGlyphCheckOn : kGlyphCheckOff)
                                        : (on ? kGlyphRadioOn : kGlyphRadioOff);
    }
    // The symbol-font code points of other platform families are never needed here:
    // the NT family shows the standard glyphs from a Unicode font.
    character_[0] = ch != 0 ? ch : kReplacementChar;
    // The result lives in the item itself, so the returned pointer needs no freeing, but the next
    // call overwrites what it points to.
    character_[1] = 0;
    return character_;
}
