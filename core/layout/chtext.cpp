#include "core/layout/chtext.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/inlinespace.h"
#include "core/document/layoutlinks.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/domnode.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/langcodes.h"
#include "core/foundation/namespaces.h"
#include "core/layout/chelement.h"
#include "core/layout/neighbours.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr WCHAR kZeroWidthSpace = 0x200B;
constexpr int kAttrNumberFormat = 259;
// The value a number field shows as blank.
constexpr WCHAR kBlankNumber[] = u"00.0";
constexpr int32_t kExternUnknown = 6;

} // namespace

// ----- display text treatment

void AppendTreatedText(WideBuffer& out, const WCHAR* text, size_t length, int lt, int wt,
                       bool afterLinefeed) {
    if (text == nullptr || length == 0) return;
    out.Reserve(out.Length() + length);
    if (lt == 1 && wt == 1) {
        out.Append(text, length);
        return;
    }
    WCHAR separator = lt == 2 ? u' ' : lt == 3 ? kZeroWidthSpace : 0;
    const bool trim = wt == 2 || wt == 4;
    size_t cur = 0;
    while (true) {
        const WCHAR* found =
            cur < length ? std::char_traits<WCHAR>::find(text + cur, length - cur, u'\n') : nullptr;
        const bool hasLf = found != nullptr;
        size_t lf = hasLf ? size_t(found - text) : length;
        size_t end = lf;
        bool pending = false;
        const bool startsLine = afterLinefeed;
        if (hasLf && trim) {
            pending = separator != 0;
            while (end > cur && IsBlank(text[end - 1]))
                --end;
            afterLinefeed = true;
        }
        // The blanks that open a segment go when the segment starts a line: after a line
        // feed, or at the start of a run that starts its line.
        if (hasLf && trim && startsLine)
            while (cur < end && IsBlank(text[cur]))
                ++cur;
        if (end > cur) out.Append(text + cur, end - cur);
        if (pending)
            out.Append(separator);
        else if (separator == 0 && hasLf)
            out.Append(u'\n');
        if (!hasLf) break;
        cur = lf + 1;
    }
}

bool CollapseDoubleSpaces(WideBuffer& buffer) {
    WCHAR* text = buffer.Data();
    size_t length = buffer.Length(), kept = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == u' ' && kept > 0 && text[kept - 1] == u' ') continue;
        text[kept++] = text[i];
    }
    bool cut = kept != length;
    buffer.Truncate(kept);
    return cut;
}

// ----- CHTEXT

namespace {
std::atomic<uint64_t> textEditGeneration{0};
void NoteTextPending() {
    textEditGeneration.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

uint64_t TextEditGeneration() {
    return textEditGeneration.load(std::memory_order_relaxed);
}

CHTEXT::CHTEXT(IXMLDOMNode* textNode, CHELEMENT* owner, CHAROVERIDE* predecessor)
    : CHTEXT(textNode, owner, predecessor, ItemClass::Text) {}

CHTEXT::CHTEXT(IXMLDOMNode* textNode, CHELEMENT* owner, CHAROVERIDE* predecessor, ItemClass cls)
    : OWNEDITEM(cls, owner), textNode_(textNode) {
    LinkAfter(predecessor);
}

CHTEXT::~CHTEXT() {
    WriteBack();
    delete[] misspelled_;
    misspelled_ = nullptr;
    textNode_ = nullptr;
}

bool CHTEXT::OwnerAlive() const {
    return Owner() != nullptr;
}

IXMLDOMNodePtr CHTEXT::Node() {
    if (textNode_ && ParentNode(textNode_)) return textNode_;
    return Owner() != nullptr ? Owner()->Node() : IXMLDOMNodePtr();
}

DWORD CHTEXT::Language() {
    CharProps format;
    if (!CharFormat(format, nullptr)) return 0;
    return DWORD(format.Get(kCharLanguage));
}

void CHTEXT::ApplyFieldKind(const CharProps& format) {
    switch (format.Get(kCharFieldKind)) {
    case 7:
        runFlags_ |= kRunNumeric;
        [[fallthrough]];
    case 2:
    case 6:
    case 8:
    case 9:
        runFlags_ = (runFlags_ | kRunFieldText) & ~kRunListField;
        SetFlags(kItemFieldContent);
        break;
    case 3:
    case 4:
        runFlags_ |= kRunFieldText | kRunListField;
        SetFlags(kItemFieldContent);
        break;
    default:
        runFlags_ &= ~(kRunFieldText | kRunListField);
        break;
    }
}

// Where the run stands in its line. In an XSL-FO document the DOM tells, through the edges
// of inline elements: a run starts its line at its block's start or after a nested block,
// ends it at its block's end or before a nested block, and follows a space when the text
// before it ends in a blank (or a line feed shown as a space). Elsewhere a run starts its
// line when it is the first content of a block-level element.
LinePlace CHTEXT::PlaceInLine(int lt) {
    LinePlace place;
    CHELEMENT* owner = Owner();
    if (textNode_ && owner != nullptr && IsFoOrFormNamespace(owner->Node())) {
        const InlineNeighbour before = InlineBefore(textNode_);
        place.startsLine = before.lineEdge;
        place.endsLine = InlineAfter(textNode_).lineEdge;
        place.followsSpace = !before.lineEdge &&
                             (IsBlank(before.character) || (lt == 2 && before.character == u'\n'));
        return place;
    }
    place.startsLine = owner != nullptr && owner->TestFlags(kItemBlockLevel) && Prev() == owner;
    return place;
}

// Spaces at the start and at the end of a line are not shown (under the white-space
// treatments that drop blanks beside line feeds, a block's edges counting as line feeds),
// nor is a space that follows a space across an inline element's edge.
static void TrimAtLineEdges(WideBuffer& buffer, const LinePlace& place, int wt, bool collapse) {
    const bool afterLf = wt == 3 || wt == 4, beforeLf = wt == 2 || wt == 4;
    const WCHAR* text = buffer.Text();
    size_t length = buffer.Length(), from = 0;
    if ((place.startsLine && afterLf) || (place.followsSpace && collapse))
        while (from < length && IsBlank(text[from]))
            ++from;
    if (place.endsLine && beforeLf)
        while (length > from && IsBlank(text[length - 1]))
            --length;
    if (from == 0 && length == buffer.Length()) return;
    if (length < buffer.Length()) buffer.Truncate(length);
    if (from > 0) buffer.Cut(0, from);
}

void CHTEXT::BuildDisplayText(DOC* doc) {
    CharProps format;
    if (!CharFormat(format, doc)) format.SetDefaults();
    ApplyFieldKind(format);

    if (!textNode_) {
        IXMLDOMNodePtr node = Node();
        IXMLDOMNodePtr child;
        // Only a text child can take the run's text back.
        if (node && XmlCall(node, node->get_firstChild(&child)) && child &&
            NodeType(child) == NODE_TEXT)
            textNode_ = child;
    }

    bool computed = false;
    std::u16string text = ComputeField(doc, Node(), &computed);
    placeholder_ = false;
    droppedLead_.clear();
    droppedTail_.clear();
    if (!text.empty()) {
        runFlags_ = computed ? runFlags_ | kRunSubstitute : runFlags_ & ~kRunSubstitute;
        CountChange();
        const int lt = format.Get(kCharLinefeed), wt = format.Get(kCharWhiteSpace);
        const LinePlace place = PlaceInLine(lt);
        AppendTreatedText(buffer_, text.data(), text.size(), lt, wt, place.startsLine);
        CountChange();
        const bool collapse = Owner() != nullptr && Owner()->TestFlags(kItemCollapseSpaces);
        if (collapse) CollapseDoubleSpaces(buffer_);
        // A field's value is data: its edges stay as typed.
        const std::u16string treated(buffer_.Text(), buffer_.Length());
        if (!(runFlags_ & kRunFieldText)) TrimAtLineEdges(buffer_, place, wt, collapse);
        // Blanks dropped at the edges of text shown otherwise as it is stay the node's.
        if (!computed && treated == text && buffer_.Length() < treated.size()) {
            const std::u16string shown(buffer_.Text(), buffer_.Length());
            const size_t lead = shown.empty() ? 0 : treated.find(shown);
            if (lead != std::u16string::npos) {
                droppedLead_ = treated.substr(0, lead);
                droppedTail_ = treated.substr(lead + shown.size());
            }
        }
        if (buffer_.TabsToSpaces()) CountChange();
    } else if (runFlags_ & kRunFieldText) {
        // A blank placeholder that shows the empty field and takes typing.
        buffer_.Append(u"         ");
        runFlags_ |= kRunSubstitute;
        placeholder_ = true;
    }
    // The buffer shows the node's own text: nothing in it is an edit, and writing it back
    // would put the display form (treated blanks and line feeds) into the form's data.
    runFlags_ &= ~kRunModified;
}

void CHTEXT::QueueIfChecked(DOC* doc) {
    if (runFlags_ & kRunSpellQueued) return;
    CharProps format;
    if (!CharFormat(format, doc)) return;
    if (DWORD(format.Get(kCharLanguage)) != kNoLanguage) QueueSpellCheck();
}

const WCHAR* CHTEXT::DisplayText(DOC* doc) {
    if (buffer_.IsEmpty()) BuildDisplayText(doc);
    QueueIfChecked(doc);
    return buffer_.Text();
}

int32_t CHTEXT::DisplayLength(DOC* doc) {
    DisplayText(doc);
    return int32_t(buffer_.Length());
}

void CHTEXT::CountChange() {
    DWORD counter = ((runFlags_ & kRunChangeCounter) + 0x100) & kRunChangeCounter;
    runFlags_ = ((runFlags_ | kRunModified) & ~(kRunSpellQueued | kRunChangeCounter)) | counter;
}

void CHTEXT::MarkChanged() {
    CountChange();
    NoteTextPending();
}

void CHTEXT::QueueSpellCheck() {
    // Background spelling takes the run from here; what the document needs of it is the
    // queued mark, which keeps the run from being sent twice.
    runFlags_ |= kRunSpellQueued;
}

void CHTEXT::SetMisspelled(const MISSPELLED* ranges, WORD count) {
    ClearMisspelled();
    if (ranges == nullptr || count == 0) return;
    misspelled_ = new MISSPELLED[count];
    std::memcpy(misspelled_, ranges, count * sizeof(MISSPELLED));
    runFlags_ = (runFlags_ & ~kRunMisspelledCount) | (DWORD(count) << 16);
}

void CHTEXT::ClearMisspelled() {
    delete[] misspelled_;
    misspelled_ = nullptr;
    runFlags_ &= ~kRunMisspelledCount;
}

bool CHTEXT::InsertText(const WCHAR* text, int32_t offset) {
    if (text == nullptr) return false;
    if (runFlags_ & kRunSubstitute) {
        buffer_.Clear();
        runFlags_ &= ~kRunSubstitute;
        placeholder_ = false;
        offset = 0;
    }
    size_t count = std::char_traits<WCHAR>::length(text);
    if (offset > int32_t(buffer_.Length())) offset = int32_t(buffer_.Length());
    if (count == 1 && offset >= 0) {
        int32_t d = offset;
        for (WORD i = 0; i < MisspelledCount(); ++i) {
            MISSPELLED& range = misspelled_[i];
            if (d < range.gap) {
                ++range.gap;
                break;
            }
            if (d - range.gap < range.length) {
                ++range.length;
                break;
            }
            d -= range.gap + range.length;
        }
    }
    buffer_.Insert(text, count, offset);
    MarkChanged();
    return true;
}

int32_t CHTEXT::DomLength(DOC* doc) {
    const int32_t shown = DisplayLength(doc);
    if (ShowsPlaceholder()) return 0;
    return shown + int32_t(droppedLead_.size() + droppedTail_.size());
}

int32_t CHTEXT::DomOffset(DOC* doc, int32_t displayOffset) {
    const int32_t shown = DisplayLength(doc);
    if (ShowsPlaceholder()) return 0;
    return std::clamp(displayOffset, 0, shown) + int32_t(droppedLead_.size());
}

int32_t CHTEXT::DisplayOffset(DOC* doc, int32_t domOffset) {
    const int32_t shown = DisplayLength(doc);
    if (ShowsPlaceholder()) return 0;
    return std::clamp(domOffset - int32_t(droppedLead_.size()), 0, shown);
}

bool CHTEXT::DeleteRange(int32_t from, int32_t to) {
    if (from < 0) from = 0;
    if (to <= from || size_t(from) >= buffer_.Length()) return false;
    buffer_.Cut(size_t(from), size_t(to - from));
    MarkChanged();
    if (runFlags_ & kRunFieldText) WriteBack();
    return true;
}

bool CHTEXT::WriteBack() {
    if (!(runFlags_ & kRunModified)) return false;
    if ((runFlags_ & kRunSubstitute) || !OwnerAlive()) {
        NoteTextPending(); // the edit stays in the run
        return false;
    }
    const std::u16string kept = droppedLead_ + buffer_.Text() + droppedTail_;
    _bstr_t value(kept.c_str());
    if (textNode_) {
        XmlCall(textNode_, textNode_->put_text(value));
    } else {
        SetFirstTextValue(Owner()->Node(), kept.c_str());
    }
    runFlags_ &= ~kRunModified;
    return true;
}

bool CHTEXT::RefreshForPage(const PageRefreshState* state) {
    if (state == nullptr || state->document == nullptr || state->current == nullptr) return false;
    if (state->document->Status() & kStatusNoImmediateRecalc) return false;
    if ((runFlags_ & (kRunFieldText | kRunListField)) != kRunFieldText) return false;
    CHELEMENT* owner = state->current->OwnerElement();
    CharProps format;
    if (owner == nullptr || !owner->GetCharFormat(format, state->document)) return false;
    if (format.Get(kCharExternalSource) != kExternUnknown) return false;
    buffer_.Clear();
    return true;
}

void CHTEXT::DetachTextNode() {
    if (textNode_ && ParentNode(textNode_)) RemoveDomNode(textNode_);
    textNode_ = nullptr;
}

// ----- CHNUMBER

CHNUMBER::CHNUMBER(IXMLDOMNode* textNode, CHELEMENT* owner, CHAROVERIDE* predecessor)
    : CHTEXT(textNode, owner, predecessor, ItemClass::Number) {
    runFlags_ |= kRunNumeric | kRunFieldText;
}

CHNUMBER::~CHNUMBER() {
    // Only an activated field writes back; the base's destructor no longer knows this
    // is a number field.
    if (!(runFlags_ & kRunActivated)) runFlags_ &= ~kRunModified;
}

bool CHNUMBER::IsActivated() {
    IXMLDOMElementPtr element(OwnerAlive() ? Owner()->Node() : IXMLDOMNodePtr());
    _variant_t value;
    bool on = false;
    if (element && XmlCall(element, element->getAttribute(_bstr_t(u"activated"), &value)))
        on = value.vt == VT_BSTR && value.bstrVal != nullptr && SysStringLen(value.bstrVal) > 0;
    runFlags_ = on ? runFlags_ | kRunActivated : runFlags_ & ~kRunActivated;
    return on;
}

bool CHNUMBER::SetActivated(bool on) {
    bool was = (runFlags_ & kRunActivated) != 0;
    runFlags_ = on ? runFlags_ | kRunActivated : runFlags_ & ~kRunActivated;
    IXMLDOMElementPtr element(Owner() != nullptr ? Owner()->Node() : IXMLDOMNodePtr());
    if (element) {
        if (on)
            XmlCall(element, element->setAttribute(_bstr_t(u"activated"), _variant_t(u"true")));
        else
            XmlCall(element, element->removeAttribute(_bstr_t(u"activated")));
    }
    buffer_.Clear();
    runFlags_ &= ~kRunSubstitute;
    return was != on;
}

const WCHAR* CHNUMBER::DisplayText(DOC* doc) {
    if (!buffer_.IsEmpty()) return buffer_.Text();
    CharProps format;
    if (!CharFormat(format, doc)) format.SetDefaults();
    runFlags_ &= ~kRunSubstitute;
    bool computed = false;
    const std::u16string stored = ComputeField(doc, Node(), &computed);
    const std::u16string value = stored.empty() ? kBlankNumber : stored;

    // The field keeps its current value in the DOM while it is shown; an empty field stays
    // empty there (the blank marker is for showing only).
    _bstr_t valueText(stored.c_str());
    IXMLDOMNodePtr ownerNode = Owner() != nullptr ? Owner()->Node() : IXMLDOMNodePtr();
    if (!textNode_ && ownerNode) {
        // Text written back into the field while it was empty went into a node of its own.
        IXMLDOMNodePtr first;
        if (XmlCall(ownerNode, ownerNode->get_firstChild(&first)) && first &&
            NodeType(first) == NODE_TEXT)
            textNode_ = first;
    }
    if (textNode_) {
        XmlCall(textNode_, textNode_->put_text(valueText));
    } else if (!stored.empty()) {
        IXMLDOMDocumentPtr dom;
        if (ownerNode && XmlCall(ownerNode, ownerNode->get_ownerDocument(&dom)) && dom) {
            IXMLDOMTextPtr created;
            IXMLDOMNodePtr appended;
            if (XmlCall(dom, dom->createTextNode(valueText, &created)) && created &&
                XmlCall(ownerNode, ownerNode->appendChild(created, &appended)))
                textNode_ = appended;
        }
    }

    if (IsActivated() && value != kBlankNumber) {
        buffer_.Append(value.c_str());
    } else {
        IXMLDOMElementPtr element(Owner() != nullptr ? Owner()->Node() : IXMLDOMNodePtr());
        std::u16string pattern;
        _variant_t attribute;
        if (element &&
            XmlCall(element, element->getAttribute(_bstr_t(FoPropertyName(kAttrNumberFormat)),
                                                   &attribute)) &&
            attribute.vt == VT_BSTR && attribute.bstrVal != nullptr)
            pattern = attribute.bstrVal;
        double number = 0;
        if (!ParseNumberText(value.c_str(), &number)) number = 0;
        if (number != 0) {
            buffer_.Append(FormatNumber(value, pattern).c_str());
        } else if (value == kBlankNumber) {
            buffer_.Append(u"     ");
            runFlags_ |= kRunSubstitute;
        } else {
            buffer_.Append(value.c_str());
        }
        runFlags_ |= kRunFormatted;
    }
    return buffer_.Text();
}

int32_t CHNUMBER::DisplayLength(DOC* doc) {
    DisplayText(doc);
    return int32_t(buffer_.Length());
}

bool CHNUMBER::WriteBack() {
    if (!IsActivated()) {
        if (runFlags_ & kRunModified) NoteTextPending(); // written once the field is activated
        return false;
    }
    return CHTEXT::WriteBack();
}
