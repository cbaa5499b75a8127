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

WCHAR LineFeedShownAs(int lt, int wt) {
    if (lt == 0 || lt == 1) return u'\n';
    if (wt != 2 && wt != 4) return 0; // a separator without trimming drops the line feed
    return lt == 2 ? u' ' : lt == 3 ? kZeroWidthSpace : 0;
}

std::vector<int32_t> AlignDisplayWithDom(std::u16string_view shown, std::u16string_view dom,
                                         WCHAR lineFeedShownAs) {
    auto standsFor = [&](WCHAR display, WCHAR source) {
        return display == source || (display == u' ' && source == u'\t') ||
               (source == u'\n' && display == lineFeedShownAs && display != 0);
    };
    auto droppable = [](WCHAR source) { return IsBlank(source) || source == u'\n'; };
    std::vector<int32_t> places(shown.size() + 1);
    size_t at = 0;
    for (size_t i = 0; i < shown.size(); ++i, ++at) {
        while (at < dom.size() && !standsFor(shown[i], dom[at])) {
            if (!droppable(dom[at])) return {};
            ++at;
        }
        if (at == dom.size()) return {};
        places[i] = int32_t(at);
    }
    // After the last character: right after its own, before the blanks dropped after it.
    places[shown.size()] = shown.empty() ? 0 : places[shown.size() - 1] + 1;
    for (; at < dom.size(); ++at)
        if (!droppable(dom[at])) return {};
    return places;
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
    ForgetDomText();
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
        if (!(runFlags_ & kRunFieldText)) TrimAtLineEdges(buffer_, place, wt, collapse);
        if (buffer_.TabsToSpaces()) CountChange();
        // A text shown otherwise than the DOM holds it keeps the DOM's own, so that an
        // edit changes only the characters edited (a computed value is never written).
        if (!computed && std::u16string_view(buffer_.Text(), buffer_.Length()) != text) {
            domText_ = std::move(text);
            lineFeedShownAs_ = LineFeedShownAs(lt, wt);
            domMapped_ = true;
        }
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
    if (DWORD(format.Get(kCharLanguage)) != kNoLanguage) QueueSpellCheck(doc);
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
        EmptyBuffer();
        runFlags_ &= ~kRunSubstitute;
        placeholder_ = false;
        offset = 0;
    }
    size_t count = std::char_traits<WCHAR>::length(text);
    if (offset < 0 || offset > int32_t(buffer_.Length())) offset = int32_t(buffer_.Length());
    if (MapDomPlaces()) {
        // The DOM takes the text at the place the display place stands for.
        const int32_t domAt = domPlaces_[size_t(offset)];
        domText_.insert(size_t(domAt), text, count);
        for (size_t i = size_t(offset) + 1; i < domPlaces_.size(); ++i)
            domPlaces_[i] += int32_t(count);
        std::vector<int32_t> added(count);
        for (size_t i = 0; i < count; ++i)
            added[i] = domAt + int32_t(i) + 1;
        domPlaces_.insert(domPlaces_.begin() + offset + 1, added.begin(), added.end());
    }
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

void CHTEXT::ForgetDomText() {
    domMapped_ = false;
    domText_.clear();
    domPlaces_.clear();
}

void CHTEXT::EmptyBuffer() {
    buffer_.Clear();
    ForgetDomText();
}

bool CHTEXT::MapDomPlaces() {
    if (!domMapped_) return false;
    if (domPlaces_.empty()) {
        domPlaces_ = AlignDisplayWithDom(std::u16string_view(buffer_.Text(), buffer_.Length()),
                                         domText_, lineFeedShownAs_);
        // Not a treatment of the DOM's text after all: the display is all there is.
        if (domPlaces_.empty()) ForgetDomText();
    }
    return domMapped_;
}

int32_t CHTEXT::DomLength(DOC* doc) {
    const int32_t shown = DisplayLength(doc);
    if (ShowsPlaceholder()) return 0;
    return MapDomPlaces() ? int32_t(domText_.size()) : shown;
}

int32_t CHTEXT::DomOffset(DOC* doc, int32_t displayOffset) {
    const int32_t shown = DisplayLength(doc);
    if (ShowsPlaceholder()) return 0;
    const int32_t at = std::clamp(displayOffset, 0, shown);
    return MapDomPlaces() ? domPlaces_[size_t(at)] : at;
}

int32_t CHTEXT::DisplayOffset(DOC* doc, int32_t domOffset) {
    const int32_t shown = DisplayLength(doc);
    if (ShowsPlaceholder()) return 0;
    if (!MapDomPlaces()) return std::clamp(domOffset, 0, shown);
    // The last display place at or before the DOM place; a place inside white space the
    // display dropped after a character is after that character.
    const auto after = std::upper_bound(domPlaces_.begin(), domPlaces_.end(), domOffset);
    if (after == domPlaces_.begin()) return 0;
    const int32_t at = int32_t(after - domPlaces_.begin()) - 1;
    return at < shown && domOffset > domPlaces_[size_t(at)] ? at + 1 : at;
}

bool CHTEXT::DeleteRange(int32_t from, int32_t to) {
    if (from < 0) from = 0;
    if (to <= from || size_t(from) >= buffer_.Length()) return false;
    to = std::min(to, int32_t(buffer_.Length()));
    if (MapDomPlaces()) {
        // The DOM characters the deleted ones stand for go, with the white space the
        // display dropped between them.
        const int32_t domFrom = domPlaces_[size_t(from)], domTo = domPlaces_[size_t(to)];
        domText_.erase(size_t(domFrom), size_t(domTo - domFrom));
        domPlaces_.erase(domPlaces_.begin() + from + 1, domPlaces_.begin() + to + 1);
        for (size_t i = size_t(from) + 1; i < domPlaces_.size(); ++i)
            domPlaces_[i] -= domTo - domFrom;
    }
    buffer_.Cut(size_t(from), size_t(to - from));
    MarkChanged();
    // A field writes back at once; so does a run left empty, whose buffer the next look
    // at its text would build again from the DOM.
    if ((runFlags_ & kRunFieldText) || buffer_.IsEmpty()) WriteBack();
    return true;
}

bool CHTEXT::WriteBack() {
    if (!(runFlags_ & kRunModified)) return false;
    if ((runFlags_ & kRunSubstitute) || !OwnerAlive()) {
        NoteTextPending(); // the edit stays in the run
        return false;
    }
    StoreInDom(MapDomPlaces() ? domText_ : std::u16string(buffer_.Text(), buffer_.Length()));
    runFlags_ &= ~kRunModified;
    return true;
}

void CHTEXT::StoreInDom(const std::u16string& text) {
    if (textNode_) {
        XmlCall(textNode_, textNode_->put_text(_bstr_t(text.c_str())));
    } else {
        SetFirstTextValue(Owner()->Node(), text.c_str());
    }
}

bool CHTEXT::ReplaceDomText(DOC* doc, int32_t domFrom, int32_t domLength,
                            const std::u16string& text) {
    if (domFrom < 0 || domLength < 0 || domFrom + domLength > DomLength(doc)) return false;
    if ((runFlags_ & kRunSubstitute) || !OwnerAlive()) return false;
    std::u16string dom =
        MapDomPlaces() ? domText_ : std::u16string(buffer_.Text(), buffer_.Length());
    dom.replace(size_t(domFrom), size_t(domLength), text);
    StoreInDom(dom);
    // The display is built again from the DOM at the next look.
    EmptyBuffer();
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
    EmptyBuffer();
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
    // What was typed and not yet written goes into the DOM before the buffer is emptied:
    // the field then shows its value formatted, built again from the DOM.
    if (was && !on) CHTEXT::WriteBack();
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
    std::u16string value = ComputeField(doc, Node(), &computed);
    const bool blank = value.empty();
    if (blank) value = kBlankNumber;

    // The field keeps its current value in the DOM while it is shown: in its text node,
    // in the text the field already holds, or in a new one. A blank field's DOM stays as
    // it is: showing it is no edit, and the form's data must not depend on what has been
    // shown so far.
    _bstr_t valueText(value.c_str());
    if (!textNode_) {
        IXMLDOMNodePtr ownerNode = Owner() != nullptr ? Owner()->Node() : IXMLDOMNodePtr();
        IXMLDOMNodePtr child;
        if (ownerNode && XmlCall(ownerNode, ownerNode->get_firstChild(&child)) && child &&
            NodeType(child) == NODE_TEXT)
            textNode_ = child;
    }
    if (!blank && !textNode_) {
        IXMLDOMNodePtr ownerNode = Owner() != nullptr ? Owner()->Node() : IXMLDOMNodePtr();
        IXMLDOMDocumentPtr dom;
        if (ownerNode && XmlCall(ownerNode, ownerNode->get_ownerDocument(&dom)) && dom) {
            IXMLDOMTextPtr created;
            IXMLDOMNodePtr appended;
            if (XmlCall(dom, dom->createTextNode(valueText, &created)) && created &&
                XmlCall(ownerNode, ownerNode->appendChild(created, &appended)))
                textNode_ = appended;
        }
    } else if (!blank) {
        XmlCall(textNode_, textNode_->put_text(valueText));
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
