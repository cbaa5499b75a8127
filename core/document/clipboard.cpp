// The clipboard half of the selection commands: the `clpb` payload, copying, pasting
// (also a drop), the text mode's cut, copy, paste and delete slots, and the plain text of
// a range of the character stream.
#include "core/document/clipboard.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/separatedom.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/domnode.h"
#include "core/foundation/vmarray.h"
#include "core/interaction/datasource.h"
#include "core/layout/llitem.h"

#include <cstring>

namespace {

// Carries selections out to the clipboard as XML text and brings clipboard or dropped data back in
// as recorded, undoable insertions. Copying goes from CopySelection through CopyToClipboard to
// SelectionToClipboardXml. PasteFromClipboard settles form filling and the selected range first,
// then hands the same data object to PasteXml, which lets the XML parser decide between markup and
// plain text. The text mode's slots lead into these DOC methods, while CollectRangeText reads the
// layout items rather than the DOM.
constexpr int kPasteCode = 44;

// A character XML 1.0 allows (a surrogate pair counts as one, checked by the caller).
bool IsXmlChar(char16_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

// Whitespace that only lays out markup: blanks holding a line break or a tab.
bool IsLayoutWhitespace(const std::u16string& text) {
    // A plain blank between two inline elements is content, so " " answers false while "\n  "
    // answers true; an empty text answers false too.
    bool breaks = false;
    for (char16_t c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') return false;
        if (c != u' ') breaks = true;
    }
    return breaks;
}

// Drops the layout whitespace between the elements of a foreign payload.
void DropLayoutWhitespace(IXMLDOMNode* parent) {
    std::vector<IXMLDOMNodePtr> children = SelectAll(parent, u"node()");
    // An element without child elements keeps its whitespace, since there it is the element's
    // value and not indentation.
    bool hasElements = false;
    for (const IXMLDOMNodePtr& child : children)
        if (NodeType(child) == NODE_ELEMENT) hasElements = true;
    for (const IXMLDOMNodePtr& child : children) {
        if (NodeType(child) == NODE_ELEMENT)
            DropLayoutWhitespace(child);
        else if (hasElements && NodeType(child) == NODE_TEXT && IsLayoutWhitespace(NodeText(child)))
            RemoveDomNode(child);
    }
}

struct ClipboardBlock {
    STGMEDIUM medium{};
    bool held = false;
    HGLOBAL converted = nullptr;
    // After a CF_TEXT take, the medium still holds the ANSI bytes, so the converted block has
    // precedence.
    HGLOBAL Text() const { return converted != nullptr ? converted : medium.hGlobal; }
    ~ClipboardBlock() {
        // The medium may name its own releaser, which ReleaseStgMedium honours; the converted
        // block belongs to this struct and is freed directly.
        if (held) ReleaseStgMedium(&medium);
        if (converted != nullptr) GlobalFree(converted);
    }
};

// The first of the formats the data object gives as global memory; CF_TEXT is turned
// into UTF-16.
bool TakeBlock(IDataObject* data, std::initializer_list<CLIPFORMAT> formats, ClipboardBlock* block) {
    // The list order is the order of preference: a format that fails or comes without global
    // memory gives way to the next.
    for (CLIPFORMAT format : formats) {
        FORMATETC wanted{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (FAILED(data->GetData(&wanted, &medium))) continue;
        if (medium.tymed != TYMED_HGLOBAL || medium.hGlobal == nullptr) {
            ReleaseStgMedium(&medium);
            continue;
        }
        // Stored before the conversion, so that the destructor releases the medium even when the
        // conversion fails.
        block->medium = medium;
        block->held = true;
        if (format == CF_TEXT) {
            block->converted = AnsiGlobalToUnicode(medium.hGlobal);
            if (block->converted == nullptr) return false;
        }
        return true;
    }
    return false;
}

// The text of a UTF-16 block, read no further than its size, terminator or not.
bool BlockText(HGLOBAL block, std::u16string* text) {
    const SIZE_T size = GlobalSize(block);
    // The limit counts the whole block, not the text before its terminator, and is checked before
    // a character is read.
    if (size / sizeof(WCHAR) > kMaxPasteCharacters) return false;
    const auto* chars = static_cast<const WCHAR*>(GlobalLock(block));
    if (chars == nullptr) return size == 0;
    // The division drops an odd trailing byte: 7 bytes give at most 3 characters.
    const size_t most = size / sizeof(WCHAR);
    size_t length = 0;
    while (length < most && chars[length] != 0) ++length;
    text->assign(chars, length);
    GlobalUnlock(block);
    return true;
}

} // namespace

std::u16string XmlCharactersOnly(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A pair is copied whole and its low half skipped by the increment. A lone half fails
        // IsXmlChar: D83D followed by "a" leaves just "a".
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += c;
            out += text[++i];
        } else if (IsXmlChar(c)) {
            out += c;
        }
    }
    return out;
}

HGLOBAL SelectionToClipboardXml(IXMLDOMDocumentFragment* fragment) {
    if (fragment == nullptr) return nullptr;
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    if (!dom) return nullptr;
    IXMLDOMElementPtr root;
    IXMLDOMElementPtr placed;
    if (!XmlCall(dom, dom->createElement(_bstr_t(u"clpb"), &root)) || !root ||
        !XmlCall(dom, dom->putref_documentElement(root)))
        return nullptr;
    for (const IXMLDOMNodePtr& node : SelectAll(fragment, u"node()")) AppendNode(root, node);
    StripEditorAttributes(dom);
    const std::u16string xml = NodeXml(root);
    // Counts the terminator, which c_str() supplies to the copy below: "ab" takes 3 characters, 6
    // bytes.
    const SIZE_T bytes = (xml.size() + 1) * sizeof(WCHAR);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
    if (block == nullptr) return nullptr;
    void* memory = GlobalLock(block);
    if (memory == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(memory, xml.c_str(), bytes);
    GlobalUnlock(block);
    return block;
}

void DOC::CopyToClipboard(IXMLDOMDocumentFragment* fragment) {
    HGLOBAL payload = SelectionToClipboardXml(fragment);
    if (payload == nullptr) return;
    auto* source = new CDataSource(payload);
    // This reference holds the source during the call; OleSetClipboard takes its own, so the
    // Release below leaves the clipboard's source alive.
    source->AddRef();
    OleSetClipboard(source);
    source->Release();
}

void DOC::CopySelection() {
    IXMLDOMDocumentFragmentPtr fragment = SelectionFragment(this);
    if (fragment) CopyToClipboard(fragment);
}

bool DOC::PasteXml(IDataObject* data, bool drop) {
    if (data == nullptr || !dom) return false;
    ClipboardBlock block;
    if (!TakeBlock(data, {VrnXmlClipboardFormat(), CLIPFORMAT(CF_UNICODETEXT), CLIPFORMAT(CF_TEXT)}, &block))
        return false;
    std::u16string text;
    if (!BlockText(block.Text(), &text)) return false; // too large to paste

    IXMLDOMDocument2Ptr parsed = NewSeparateDom();
    IXMLDOMDocumentFragmentPtr fragment;
    if (!parsed || !XmlCall(parsed, parsed->createDocumentFragment(&fragment)) || !fragment) return false;
    // Stays true unless the text parses and has a document element, so "a < b" is pasted
    // literally.
    bool plain = true;
    if (LoadSeparateDom(parsed, text.c_str())) {
        IXMLDOMElementPtr root = DocumentElement(parsed);
        if (root) {
            plain = false;
            // The system's own payload keeps its character data as it is; another
            // program's loses the line breaks and tabs that only indent its markup.
            if (NodeName(root) != u"clpb") DropLayoutWhitespace(root);
            // The root is just a wrapper and is not pasted: "<b>x</b>" inserts the text x without
            // the b element.
            for (const IXMLDOMNodePtr& node : SelectAll(root, u"node()")) {
                // Working attributes would bind the pasted nodes to other elements'
                // layout: they go before the paste marks are set.
                StripEditorAttributes(node);
                AppendNode(fragment, node);
                // The conversion gives null for text and other non-element nodes, which cannot
                // carry the attribute.
                IXMLDOMElementPtr element(node);
                if (element) XmlCall(element, element->setAttribute(_bstr_t(u"sel"), _variant_t(u"101")));
            }
        }
    }
    if (plain) {
        // Characters that XML forbids would make the form unloadable once saved.
        AppendText(this, fragment, XmlCharactersOnly(text).c_str());
        const EDITSERVICES& services = EditServices();
        // Plain text is refused when all three tests say no; a single yes lets it through. Markup
        // does not pass through this check.
        if (!services.canTypeAtCaret(this) && !CaretElementAcceptsText() &&
            !services.checkEditable(this, ActivePos())) {
            MessageBeep(UINT(-1));
            return false;
        }
    }
    // Opened after the refusals above, so a refused paste starts no group of its own here.
    UndoGroupScope scope(this, "PasteUs", true);
    if (drop) EditServices().activateDropWindow(window);
    PositionRecord end;
    const bool done = RecordInsertion(this, ActiveRecord(this), fragment, &end);
    // The end position comes from the insertion, so its record must follow; undo and redo then
    // treat the caret move as part of the same group. A drop records no caret move.
    if (done && !drop) RecordUndo(new UndoSetPos(this, end));
    if (done) SetStateFlags(kDocEdited);
    return done;
}

bool DOC::PasteFromClipboard() {
    IDataObject* data = nullptr;
    if (FAILED(OleGetClipboard(&data)) || data == nullptr) return false;
    const EDITSERVICES& services = EditServices();
    bool result = false;
    // In form filling the field handler sees the text first. When it answers false, the ordinary
    // paste is skipped and this method returns false; without readable, non-empty text the
    // ordinary paste goes ahead.
    bool allowed = true;
    if (services.isFormFillingMode(this)) {
        ClipboardBlock block;
        std::u16string text;
        if (TakeBlock(data, {CLIPFORMAT(CF_UNICODETEXT), CLIPFORMAT(CF_TEXT)}, &block) &&
            BlockText(block.Text(), &text) && !text.empty())
            allowed = services.pasteIntoField(this, kPasteCode, text.c_str());
    }
    if (allowed) {
        if (HasTextSelection()) {
            // PasteXml's own scope joins this one, so a single undo brings back the deleted range
            // and removes the pasted content.
            UndoGroupScope scope(this, "PasteUs", true);
            if (CurrentMode() != nullptr) CurrentMode()->Delete();
            result = PasteXml(data, false);
        } else {
            result = PasteXml(data, false);
        }
    }
    data->Release();
    return result;
}

// ----- the text mode's slots

bool SELCOMMONTEXT::Delete() {
    DOC* doc = Document();
    return doc->HasTextSelection() && doc->DeleteSelection();
}

bool SELCOMMONTEXT::Copy() {
    DOC* doc = Document();
    if (doc->HasTextSelection()) {
        doc->CopySelection();
        return true;
    }
    // A caret alone copies the element at the caret, through an element selection that
    // replaces this mode.
    const PositionRecord place = EditServices().recordInside(doc, doc->ActivePos());
    const std::u16string xpath = place.xpath.IsEmpty() ? u"" : place.xpath.Text();
    EditServices().selectElements(doc, xpath.c_str());
    // The comparison with this keeps Copy from calling itself endlessly when the selection left
    // the mode in place. The mode may have changed, so the code goes on through the local doc.
    if (doc->CurrentMode() != nullptr && doc->CurrentMode() != this) doc->CurrentMode()->Copy();
    return false;
}

bool SELCOMMONTEXT::Cut() {
    // Copy answers false for a caret alone, so a cut without a range copies the element but
    // deletes nothing.
    if (!Copy()) return false;
    UndoGroupScope scope(Document(), "CutUs", true);
    return Delete();
}

bool SELCOMMONTEXT::Paste() {
    return Document()->PasteFromClipboard();
}

// ----- the plain text of a range

WriteBuffer& DOC::CollectRangeText(CharCursor& first, CharCursor& second, WriteBuffer& buffer) {
    auto* start = static_cast<CHAROVERIDE*>(first.Item());
    auto* end = static_cast<CHAROVERIDE*>(second.Item());
    const int32_t s = first.offset;
    const int32_t e = second.offset;
    auto append = [&](CHAROVERIDE* item, int32_t from, int32_t to) {
        const WCHAR* text = item->DisplayText(this);
        const int32_t length = item->DisplayLength(this);
        if (text == nullptr) return;
        // Offsets are clamped to the displayed text: from -1 to 9 in a text of 5 characters
        // becomes 0 to 5.
        from = std::max(0, from);
        to = std::min(to, length);
        if (from < to) buffer.Append(text + from, size_t(to - from) * sizeof(WCHAR));
    };
    if (start != nullptr && start == end) {
        // Within one item, offsets 1 to 4 of "Hello" give "ell"; a reversed or empty range, or an
        // end beyond the text, adds nothing.
        if (s < e && e <= start->DisplayLength(this)) append(start, s, e);
    } else if (start != nullptr) {
        append(start, s, start->DisplayLength(this));
        // The separators belong to the items strictly between the ends; the first and last items
        // add just their text.
        for (CHAROVERIDE* item = start->Next(); item != nullptr && item != end; item = item->Next()) {
            if (item->TestFlags(kItemBlockLevel)) buffer.AppendText(u"\n");
            if (item->TestFlags(kItemLeader)) buffer.AppendText(u"\t");
            append(item, 0, item->DisplayLength(this));
        }
        if (end != nullptr) append(end, 0, e);
    }
    // Appended even when there was no text, so that the buffer can be read as a zero-terminated
    // string.
    const WCHAR terminator = 0;
    buffer.Append(&terminator, sizeof terminator);
    return buffer;
}
