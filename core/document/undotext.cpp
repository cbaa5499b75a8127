// Selection markers and the text records: typed and inserted characters (with the
// merging that makes a typed run one undo step) and deleted text.
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/debuglog.h"

#include <algorithm>
#include <cstring>

// ----- selection markers

bool RestoreSelection(DOC* doc, const PositionRecord& first, const PositionRecord& second) {
    const UNDOLAYOUT& layout = UndoLayout();
    bool moved = layout.moveCaret(doc, kMoveCaretToPosition, first, 0, 0);
    if (!second.xpath.IsEmpty()) {
        layout.destroyCaret(doc);
        moved = layout.moveCaret(doc, kMoveCaretToPosition, second, 0, 1) || moved;
    }
    layout.refreshCaret(doc, moved);
    return true;
}

UndoSavePos::UndoSavePos(DOC* doc, const PositionRecord& first) : UndoAction(doc), first(first) {}

UndoSavePos::UndoSavePos(DOC* doc, const PositionRecord& first, const PositionRecord& second)
    : UndoAction(doc), first(first), second(second) {}

bool UndoSavePos::Undo(DOC* doc) {
    return RestoreSelection(doc, first, second);
}

bool UndoSavePos::Merge(UndoAction* newer, DOC*) {
    auto* marker = dynamic_cast<UndoSavePos*>(newer);
    if (marker == nullptr) return false;
    first = marker->first;
    second = marker->second;
    return true;
}

bool UndoSavePos::Dump() {
    return DumpRecord(u"\nUndoSavePos " + PositionText(first) + PositionText(second));
}

UndoSetPos::UndoSetPos(DOC* doc, const PositionRecord& position) : UndoAction(doc), first(position) {}

bool UndoSetPos::Do(DOC* doc) {
    return RestoreSelection(doc, first, second);
}

bool UndoSetPos::Dump() {
    return DumpRecord(u"\nUndoSetPos " + PositionText(first) + PositionText(second));
}

std::u16string PositionText(const PositionRecord& position) {
    std::string numbers = " " + std::to_string(position.count) + " " + std::to_string(position.kind) + " ";
    return std::u16string(position.xpath.Text()) + std::u16string(numbers.begin(), numbers.end());
}

bool DumpRecord(const std::u16string& text) {
    PostDebugText(text.c_str(), 0);
    return true;
}

// ----- inserted characters

UndoInsertChar::UndoInsertChar(DOC* doc, const PositionRecord& position, WCHAR character)
    : UndoAction(doc), position_(position), length_(1) {
    inline_[0] = character;
}

UndoInsertChar::UndoInsertChar(DOC* doc, const PositionRecord& position, const WCHAR* text)
    : UndoAction(doc), position_(position) {
    const size_t length = text != nullptr ? std::char_traits<WCHAR>::length(text) : 0;
    capacity_ = CapacityFor(length);
    buffer_ = new WCHAR[capacity_];
    std::copy(text, text + length, buffer_);
    buffer_[length] = 0;
    length_ = int32_t(length);
}

UndoInsertChar::~UndoInsertChar() {
    delete[] buffer_;
}

bool UndoInsertChar::Do(DOC* doc) {
    const UNDOLAYOUT& layout = UndoLayout();
    if (length_ == 0 || !layout.placeActive(doc, position_)) return false;
    layout.validatePositions(doc);
    if (!layout.insertText(doc, position_, Text(), length_)) return false;
    DocPosition& active = doc->ActivePos();
    active.record = position_;
    if (position_.kind == 1) active.record.count += length_;
    active.hasRecord = 1;
    if (Text()[0] == u'\n')
        layout.markRelayout(doc, MakePosition(position_.xpath.Text(), 0, position_.kind), 1, 4);
    else
        layout.markRelayout(doc, position_, 1, 1);
    return true;
}

bool UndoInsertChar::Undo(DOC* doc) {
    const UNDOLAYOUT& layout = UndoLayout();
    if (!layout.placeActive(doc, position_)) return false;
    layout.validatePositions(doc);
    if (!layout.deleteText(doc, position_, length_)) return false;
    layout.markRelayout(doc, position_, 1, 1);
    return true;
}

bool UndoInsertChar::Merge(UndoAction* newer, DOC*) {
    auto* typed = dynamic_cast<UndoInsertChar*>(newer);
    if (typed == nullptr || typed->buffer_ != nullptr || typed->length_ != 1) return false;
    if (!(typed->position_.xpath == position_.xpath)) return false;
    if (typed->position_.count != position_.count + length_) return false;

    const size_t n = size_t(length_);
    if (buffer_ == nullptr) {
        capacity_ = 10;
        buffer_ = new WCHAR[capacity_];
        buffer_[0] = inline_[0];
    } else if (n % 10 == 9) {
        const size_t capacity = CapacityFor(n);
        WCHAR* grown = new WCHAR[capacity];
        std::copy(buffer_, buffer_ + n, grown);
        delete[] buffer_;
        buffer_ = grown;
        capacity_ = capacity;
    }
    buffer_[n] = typed->inline_[0];
    buffer_[n + 1] = 0;
    ++length_;
    return true;
}

bool UndoInsertChar::Dump() {
    return DumpRecord(u"\nUndoInsertChar " + PositionText(position_) + u"text:" + Text());
}

bool DOC::InsertTypedChar(WCHAR character) {
    const UNDOLAYOUT& layout = UndoLayout();
    layout.validatePositions(this);
    const PositionRecord position = layout.recordOf(this, ActivePos());
    return RecordUndo(new UndoInsertChar(this, position, character));
}

// ----- deleted text

UndoDeleteText::UndoDeleteText(DOC* doc, const PositionRecord& position, const WCHAR* text)
    : UndoAction(doc), position_(position) {
    text_.Append(text != nullptr ? text : u"");
}

bool UndoDeleteText::Do(DOC* doc) {
    const UNDOLAYOUT& layout = UndoLayout();
    const int32_t length = int32_t(std::char_traits<WCHAR>::length(Text()));
    if (length == 0 || !layout.placeActive(doc, position_)) return false;
    layout.validatePositions(doc);
    if (!layout.deleteText(doc, position_, length)) return false;
    doc->SetStateFlags(kDocEdited);
    layout.markRelayout(doc, position_, 1, 1);
    return true;
}

bool UndoDeleteText::Undo(DOC* doc) {
    const UNDOLAYOUT& layout = UndoLayout();
    const int32_t length = int32_t(std::char_traits<WCHAR>::length(Text()));
    if (layout.placeActive(doc, position_) && layout.insertText(doc, position_, Text(), length)) {
        // The restored text is selected.
        DocPosition& other = doc->OtherPos();
        other.cursor.SetItem(doc, nullptr);
        other.record = position_;
        if (position_.kind == 1) other.record.count += length;
        other.hasRecord = 1;
        doc->SetRangeSelected(1);
        layout.destroyCaret(doc);
        doc->SetStateFlags(kDocEdited);
        layout.markRelayout(doc, position_, 1, 2);
        return true;
    }
    return RestoreInDom(doc);
}

bool UndoDeleteText::RestoreInDom(DOC* doc) {
    IXMLDOMElementPtr element = SelectRecordElement(doc, position_);
    if (!element) return false;
    IXMLDOMNodePtr parent = ParentNode(element);
    if (IXMLDOMElementPtr container = parent) XmlCall(container, container->normalize());
    const _bstr_t text(Text());
    const LONG count = position_.count;

    // Character data near the place takes the text at the offset the kind describes,
    // clipped to its length; elsewhere a new text node goes to the nearest legal place.
    auto insertInto = [&](IXMLDOMNode* node, bool fromEnd) {
        IXMLDOMCharacterDataPtr data(node);
        LONG length = 0;
        XmlCall(data, data->get_length(&length));
        const LONG offset = fromEnd ? std::max<LONG>(0, length - count) : std::min<LONG>(count, length);
        return XmlCall(data, data->insertData(offset, text));
    };
    auto newText = [&]() {
        IXMLDOMTextPtr node;
        XmlCall(doc->dom, doc->dom->createTextNode(text, &node));
        return node;
    };
    auto isText = [](IXMLDOMNode* node) {
        const DOMNodeType type = NodeType(node);
        return node != nullptr && (type == NODE_TEXT || type == NODE_CDATA_SECTION);
    };

    switch (position_.kind) {
    case 0: {
        IXMLDOMNodePtr next = NextSignificantSibling(element);
        if (isText(next)) return insertInto(next, false);
        return InsertNodeBefore(parent, newText(), next);
    }
    case 2: {
        IXMLDOMNodePtr previous = PrevSignificantSibling(element);
        if (isText(previous)) return insertInto(previous, true);
        return InsertNodeBefore(parent, newText(), element);
    }
    case 1: {
        IXMLDOMNodePtr first = FirstSignificantChild(element);
        if (isText(first)) return insertInto(first, false);
        IXMLDOMNodePtr child;
        XmlCall(element, element->get_firstChild(&child));
        return InsertNodeBefore(element, newText(), child);
    }
    default: {
        IXMLDOMNodePtr last;
        XmlCall(element, element->get_lastChild(&last));
        while (last && !IsSignificantNode(last)) {
            IXMLDOMNodePtr previous;
            XmlCall(last, last->get_previousSibling(&previous));
            last = previous;
        }
        if (isText(last)) return insertInto(last, true);
        return InsertNodeBefore(element, newText(), nullptr);
    }
    }
}

bool UndoDeleteText::Merge(UndoAction* newer, DOC*) {
    auto* deleted = dynamic_cast<UndoDeleteText*>(newer);
    if (deleted == nullptr || !(deleted->position_.xpath == position_.xpath) ||
        deleted->position_.count != position_.count)
        return false;
    text_.Append(deleted->Text());
    return true;
}

bool UndoDeleteText::Dump() {
    return DumpRecord(u"\nUndoDeleteText " + PositionText(position_) + u"text:" + Text());
}
