// The form's CSS style sheet: its text and its href, kept in step with the style-sheet
// instruction of the DOM and with the formats of the character stream.
#include "core/document/charstream.h"
#include "core/document/cssrules.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/instructions.h"
#include "core/document/laterparts.h"

#include <cstring>

namespace {

// Mode of a whole-document layout run.
constexpr int kFormatWholeDocument = 18;

} // namespace

bool DOC::SetCssText(const char* text) {
    cssText.reset();
    ClearFlags(kDocNoStyleSheet);
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    cssText.reset(new char[length + 1]);
    std::memcpy(cssText.get(), text != nullptr ? text : "", length + 1);
    if (TestFlags(kDocLoadingStyleSheet)) return false;
    if (ImportCss(this) != 0) return false;
    ResolveAllElementFormats(this);
    Format(nullptr, kFormatWholeDocument, 0, 0);
    return true;
}

bool DOC::ResetCss(const WCHAR* href, bool writeInstruction, bool keepHref) {
    cssText.reset();
    cssRules = nullptr;
    // The instruction is written when the href changes: compared before the new href is
    // kept, or it would never differ.
    const bool changed = BstrText(cssHref) != std::u16string(href != nullptr ? href : u"");
    if (!keepHref) cssHref = _bstr_t(href != nullptr ? href : u"");
    if (ImportCss(this) != 0) return false;
    if (!keepHref && writeInstruction && changed) WriteStylesheetInstruction(dom, href);
    ResolveAllElementFormats(this);
    Format(nullptr, kFormatWholeDocument, 0, 0);
    return true;
}

bool DOC::SetCssHref(const WCHAR* href, bool writeInstruction) {
    if (writeInstruction) {
        // Before the new href is kept, so that a changed href is written.
        SetStylesheetInstruction(this, href);
        SetStatusBits(kStatusCssImported, true);
    }
    cssHref = _bstr_t(href != nullptr ? href : u"");
    // A failed save is reported: the CSS text is kept for another try.
    return SaveStyleSheet();
}
