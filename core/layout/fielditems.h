// Items for content that is no text node: CHATTR shows an attribute of its element,
// CHPAGENUMBER stands for fo:page-number, CHLEADER for fo:leader and CHCHARACTER for
// fo:character, which the form vocabulary also uses for check boxes and radio buttons.
// None accepts typing or writes anything back.
#pragma once

#include "core/layout/llitem.h"

#include <string>

class CHATTR : public OWNEDITEM {
public:
    bool WriteBack() override { return false; }
    CHATTR(const WCHAR* attributeName, CHELEMENT* owner, CHAROVERIDE* predecessor);
    DWORD Size() const override { return sizeof(CHATTR); }
    bool AcceptsText() override { return false; }
    int32_t DisplayLength(DOC* doc) override;
    // The attribute's value, read once and kept.
    const WCHAR* DisplayText(DOC* doc) override;

protected:
    CHATTR(ItemClass cls, const WCHAR* attributeName, CHELEMENT* owner, CHAROVERIDE* predecessor);
    STRHANDLE name_;
    std::u16string value_;
    bool read_ = false;
};

// The page number. It measures as four characters ("XxXx") until pagination tells it
// its page; from then on it shows the page number (the page index plus 1). Drawing asks
// the item for its page text (PageText), never recognises it by the characters it shows.
class CHPAGENUMBER : public CHATTR {
public:
    CHPAGENUMBER(CHELEMENT* owner, CHAROVERIDE* predecessor);
    DWORD Size() const override { return sizeof(CHPAGENUMBER); }
    int32_t DisplayLength(DOC*) override { return 4; }
    const WCHAR* DisplayText(DOC*) override { return u"XxXx"; }
    bool RefreshForPage(const PageRefreshState* state) override;
    // The number of the page last given, empty before.
    const std::u16string& PageText() const { return value_; }
};

class CHLEADER : public OWNEDITEM {
public:
    bool WriteBack() override { return false; }
    CHLEADER(CHELEMENT* owner, CHAROVERIDE* predecessor);
    DWORD Size() const override { return sizeof(CHLEADER); }
    int32_t DisplayLength(DOC*) override { return 0; }
    const WCHAR* DisplayText(DOC*) override { return nullptr; }
    // The leader-alignment and leader-pattern keyword indices of the owner's format.
    int32_t Alignment(DOC* doc);
    int32_t Pattern(DOC* doc);
};

// Check boxes and radio buttons show these characters by default.
constexpr WCHAR kGlyphCheckOn = 0x22A0;
constexpr WCHAR kGlyphCheckOff = 0x25A1;
constexpr WCHAR kGlyphRadioOn = 0x25C9;
constexpr WCHAR kGlyphRadioOff = 0x25CB;
constexpr WCHAR kReplacementChar = 0xFFFD;

class CHCHARACTER : public OWNEDITEM {
public:
    bool WriteBack() override { return false; }
    CHCHARACTER(CHELEMENT* owner, CHAROVERIDE* predecessor);
    DWORD Size() const override { return sizeof(CHCHARACTER); }
    bool AcceptsText() override { return false; }
    int32_t DisplayLength(DOC*) override { return 1; }
    // Always one character: the `character` attribute, U+FFFD for a bad value, the
    // standard glyph of its state for a check box or radio button without one.
    const WCHAR* DisplayText(DOC* doc) override;

    bool IsFormField(DOC* doc);
    bool IsCheckBox(DOC* doc);
    bool IsRadio(DOC* doc);
    // `formVrnstate` is exactly "checked".
    bool IsChecked();
    // The "characteron" or "characteroff" attribute when non-empty, else the decimal
    // code of the standard glyph; empty for an item that is no check box or radio.
    std::u16string GetGlyph(bool on, DOC* doc = nullptr);

private:
    int32_t FieldKind(DOC* doc);

    WCHAR character_[2] = {u'a', 0};
    int32_t checked_ = -1;
};

// The character a `character` attribute names: "0x..." hexadecimal or a decimal number;
// 0 when the text names no single UTF-16 character (empty, 0, negative, a surrogate,
// beyond U+FFFF, not a number).
WCHAR ParseCharacterCode(const std::u16string& text);
