// Text items: a text run (CHTEXT) stands for one DOM text node, or for the text an
// element shows when it has none. It keeps an editable copy of the text, made from the
// node by the white-space and line-feed rules of its format; typing goes into the copy,
// background spelling keeps its misspelled ranges beside it, and the copy is written back
// into the DOM when editing leaves the run or the document is saved. CHNUMBER is the run
// of a number field: the value formatted by the field's pattern, the raw value while the
// field is edited.
#pragma once

#include "core/foundation/utilities.h"
#include "core/layout/llitem.h"

#include <string>
#include <string_view>
#include <vector>

// Run flag word of text runs (separate from the item flag word).
constexpr DWORD kRunModified = 0x1;
constexpr DWORD kRunFieldText = 0x2;
constexpr DWORD kRunSubstitute = 0x4; // computed value or placeholder: never written back
constexpr DWORD kRunListField = 0x8;  // field kinds 3 and 4
constexpr DWORD kRunNumeric = 0x10;   // field kind 7 and every number field
constexpr DWORD kRunFormatted = 0x20; // number field showing its formatted value
constexpr DWORD kRunActivated = 0x40; // number field being edited
constexpr DWORD kRunSpellQueued = 0x80;
constexpr DWORD kRunChangeCounter = 0xFF00;
constexpr DWORD kRunMisspelledCount = 0xFFFF0000;

// One misspelled range: the characters between the end of the previous range (or the
// start of the text) and this range, and its length.
struct MISSPELLED {
    WORD gap;
    WORD length;
};

// Tab, space and no-break space.
inline bool IsBlank(WCHAR ch) {
    return ch == 9 || ch == 32 || ch == 160;
}

// The display text of a run's source text under the linefeed treatment lt (0 ignore,
// 1 preserve, 2 treat-as-space, 3 treat-as-zero-width-space) and the white-space treatment
// wt (0 ignore, 1 preserve, 2 ignore-if-before-linefeed, 3 ignore-if-after-linefeed,
// 4 ignore-if-surrounding-linefeed), starting after a line feed when afterLinefeed;
// appended to out. Linear in the text.
void AppendTreatedText(WideBuffer& out, const WCHAR* text, size_t length, int lt, int wt,
                       bool afterLinefeed);
// Cuts every run of spaces down to one, in one pass; true when any was cut.
bool CollapseDoubleSpaces(WideBuffer& buffer);

// What a line feed of the DOM becomes in the display under the treatments lt and wt (0
// when the display drops it).
WCHAR LineFeedShownAs(int lt, int wt);
// For each place of a display text (0..its length), the place in the DOM text it was made
// from: a display character stands for the DOM character it shows (a space for a tab or a
// line feed shown as one), and the white space the display dropped belongs after the
// character before it. Empty when the display is not a treatment of that DOM text.
std::vector<int32_t> AlignDisplayWithDom(std::u16string_view shown, std::u16string_view dom,
                                         WCHAR lineFeedShownAs);

// Where a run's text stands in its line, for the spaces at its edges.
struct LinePlace {
    bool startsLine = false;   // nothing is shown before it in its line
    bool endsLine = false;     // nothing is shown after it in its line
    bool followsSpace = false; // the text shown before it ends in a space
};

// Moves on whenever a run takes an edit that is not yet in the DOM, and whenever a run that
// holds one declines to write it back (so that a later write-back looks again). A document
// that wrote back at the generation still current has nothing left to write.
uint64_t TextEditGeneration();

class CHTEXT : public OWNEDITEM {
public:
    CHTEXT(IXMLDOMNode* textNode, CHELEMENT* owner, CHAROVERIDE* predecessor);
    ~CHTEXT() override;

    DWORD Size() const override { return sizeof(CHTEXT); }
    bool AcceptsText() override { return true; }
    IXMLDOMNodePtr Node() override;
    int32_t DisplayLength(DOC* doc) override;
    const WCHAR* DisplayText(DOC* doc) override;
    bool DeleteRange(int32_t from, int32_t to) override;
    bool WriteBack() override;
    DWORD Language() override;
    bool InsertText(const WCHAR* text, int32_t offset) override;
    bool RefreshForPage(const PageRefreshState* state) override;

    // ----- the spelling side
    // Marks the buffer edited: modified, no longer queued, change counter + 1.
    void MarkChanged();
    // Hands the run to background spelling (core/view/spelling.h) and marks it queued;
    // nothing when the document shows no view or does not check spelling.
    void QueueSpellCheck(DOC* doc);
    // The run is offered to background spelling again at its next preparation.
    void ClearSpellQueued() { runFlags_ &= ~kRunSpellQueued; }
    void SetMisspelled(const MISSPELLED* ranges, WORD count);
    void ClearMisspelled();
    WORD MisspelledCount() const { return WORD(runFlags_ >> 16); }
    const MISSPELLED* Misspelled() const { return misspelled_; }
    // The change counter.
    BYTE GetState() const { return BYTE(runFlags_ >> 8); }

    // Removes the text node from the DOM (when it still has a parent) and forgets it.
    void DetachTextNode();
    IXMLDOMNodePtr TextNode() const { return textNode_; }
    DWORD RunFlags() const { return runFlags_; }
    // Empties the display text, so that the next DisplayText builds it again.
    void EmptyBuffer();
    const WideBuffer& Buffer() const { return buffer_; }
    // The buffer holds the blank placeholder of an empty field: it shows the field but
    // stands for no character of the DOM, so places in the document count it as empty.
    bool ShowsPlaceholder() const { return placeholder_ && (runFlags_ & kRunSubstitute); }
    // The run's characters as the DOM holds them: white space that the display drops or
    // shows otherwise is still the node's, and places are counted in the node's characters.
    int32_t DomLength(DOC* doc);
    int32_t DomOffset(DOC* doc, int32_t displayOffset);
    int32_t DisplayOffset(DOC* doc, int32_t domOffset);
    // Replaces domLength of the DOM characters from domFrom by the text, in the DOM at
    // once (the display follows at the next look): for places inside white space that the
    // display drops or joins. False when the range is not the run's or the run writes
    // nothing back.
    bool ReplaceDomText(DOC* doc, int32_t domFrom, int32_t domLength, const std::u16string& text);

protected:
    CHTEXT(IXMLDOMNode* textNode, CHELEMENT* owner, CHAROVERIDE* predecessor, ItemClass cls);
    // Builds the buffer from the DOM (steps 1-6 of the display text).
    void BuildDisplayText(DOC* doc);
    // Queues the run for spelling when its language is checked (step 7).
    void QueueIfChecked(DOC* doc);
    // Where the run stands in its line (lt: its linefeed treatment).
    LinePlace PlaceInLine(int lt);
    // Sets the run's field-kind flags from its character format.
    void ApplyFieldKind(const CharProps& format);

    // The owner is alive: its identity still names it in the document's item pool.
    bool OwnerAlive() const;
    // MarkChanged without noting a pending edit: for the buffer being filled from the DOM.
    void CountChange();

    DWORD runFlags_ = 0;
    MISSPELLED* misspelled_ = nullptr;
    IXMLDOMNodePtr textNode_;
    WideBuffer buffer_;
    bool placeholder_ = false;
    // Maps the display places to the DOM text's (once, from the display as built); false
    // when the display shows the DOM text as it is.
    bool MapDomPlaces();
    void ForgetDomText();
    // Sets the DOM text the run stands for (its node, or the first text of its owner).
    void StoreInDom(const std::u16string& text);

    // A text shown otherwise than the DOM holds it (its white space treated) keeps the
    // DOM's own text, which edits change alongside the display and which is written back,
    // and for each display place the DOM place it stands for (made when first asked).
    bool domMapped_ = false;
    WCHAR lineFeedShownAs_ = 0;
    std::u16string domText_;
    std::vector<int32_t> domPlaces_;
};

class CHNUMBER : public CHTEXT {
public:
    CHNUMBER(IXMLDOMNode* textNode, CHELEMENT* owner, CHAROVERIDE* predecessor);
    ~CHNUMBER() override;
    DWORD Size() const override { return sizeof(CHNUMBER); }
    const WCHAR* DisplayText(DOC* doc) override;
    int32_t DisplayLength(DOC* doc) override;
    bool WriteBack() override;

    // Reads the field node's attribute "activated" into run flag 0x40 and answers it.
    bool IsActivated();
    // Sets or clears the activated state; true when it changed.
    bool SetActivated(bool on);
};

// The text a number field shows for its value: the value formatted by the pattern
// through the number-format style sheet. A failed transformation shows "transformation
// failed" in a message box and gives the value; an empty output, and no style sheet at
// all, give the value.
std::u16string FormatNumber(const std::u16string& value, const std::u16string& pattern);
// Releases the process-wide number-format processor (at unload; the next use makes it
// again).
void ResetFormatNumberCache();
