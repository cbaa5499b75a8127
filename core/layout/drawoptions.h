// The document options and element tests that drawing reads, in one place.
#pragma once

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/layout/chelement.h"

// Colours used when the host has not set the option (an absent option reads 0xFFFF).
constexpr COLORREF kDefaultTagFrameColour = RGB(0, 0, 128);
constexpr COLORREF kDefaultTagFillColour = RGB(224, 232, 255);
constexpr COLORREF kDefaultSelectionColour = RGB(153, 204, 255);

// A colour option; the fallback when it is absent.
inline COLORREF OptionColour(DOC* doc, int id, COLORREF fallback) {
    const uint32_t v = doc->GetEffectiveOptions().Get(id);
    return v == 0xFFFF ? fallback : COLORREF(v);
}
// A switch option: set and not 0.
inline bool OptionOn(DOC* doc, int id) {
    const uint32_t v = doc->GetEffectiveOptions().Get(id);
    return v != 0 && v != 0xFFFF;
}

// The current interaction mode shows a text selection.
inline bool LineShowsSelection(DOC* doc) {
    return doc->IsTextMode();
}

// The item's owner element is a link element.
inline bool owner_is_link(CHAROVERIDE* item) {
    CHELEMENT* owner = item != nullptr ? item->OwnerElement() : nullptr;
    return owner != nullptr && owner->TestFlags(kItemLink);
}

// The click action of the item's owner (character value 26).
inline int32_t ItemAction(DOC* doc, CHAROVERIDE* item) {
    CHELEMENT* owner = item != nullptr ? item->OwnerElement() : nullptr;
    if (owner == nullptr) return 0;
    CharProps format;
    owner->GetCharFormat(format, doc);
    return format.IsSet(kCharClickAction) ? int32_t(format.Get(kCharClickAction)) : 0;
}

// A link element whose inclusion target names something.
inline bool LinkIncludes(DOC*, CHAROVERIDE* item) {
    CHELEMENT* owner = item != nullptr ? item->OwnerElement() : nullptr;
    if (owner == nullptr) return false;
    return !AttributeText(owner->Node(), u"formVrninclude").empty();
}

// A field element attribute that is present and not empty.
inline bool ElementAttributeSet(CHELEMENT* element, const WCHAR* name) {
    return element != nullptr && !AttributeText(element->Node(), name).empty();
}

class RUN;
class PAINTCTX;
// Draws the picture of a picture run into its rectangle.
void DrawPictureRun(RUN* run, DOC* doc, PAINTCTX* ctx);
