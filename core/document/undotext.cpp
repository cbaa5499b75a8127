// Selection markers and the text records: typed and inserted characters (with the
// merging that makes a typed run one undo step) and deleted text.
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/debuglog.h"
#include "core/document/elements.h"
#include "core/document/layoutlinks.h"
#include "core/document/selectionxml.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"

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

UndoSetPos::UndoSetPos(DOC* doc, const PositionRecord& position)
    : UndoAction(doc), first(position) {}

bool UndoSetPos::Do(DOC* doc) {
    return RestoreSelection(doc, first, second);
}

bool UndoSetPos::Dump() {
    return DumpRecord(u"\nUndoSetPos " + PositionText(first) + PositionText(second));
}

std::u16string PositionText(const PositionRecord& position) {
    std::string numbers =
        " " + std::to_string(position.count) + " " + std::to_string(position.kind) + " ";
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
    DocPosition& active = doc->ActivePos();
    if (active.cursor.Item() != nullptr && position_.kind <= PositionRecord::kInside &&
        position_.count > 0) {
        // Kept as the place the text really goes to: a count beyond what the element
        // shows there (blanks the display drops) lands at the nearest shown place, and
        // undo must find the text there.
        active.hasRecord = 0;
        const PositionRecord placed = active.ToRecordNearest();
        if (!placed.IsEmpty()) position_ = placed;
    }
    if (!layout.insertText(doc, position_, Text(), length_)) return false;
    // The caret goes after the inserted text, in the stream and in its record (the
    // counts of kinds 0 and 1 run up to the place; those of kinds 2 and 3 from it).
    active.SetFlag(0);
    if (active.cursor.Item() != nullptr)
        active.cursor.Set(active.cursor.Item(), active.cursor.offset + length_);
    active.record = position_;
    if (position_.kind <= 1) active.record.count += length_;
    active.hasRecord = 1;
    if (Text()[0] == u'\n')
        layout.markRelayout(doc, MakePosition(position_.xpath.Text(), 0, position_.kind), 1, 4);
    else
        layout.markRelayout(doc, position_, 1, 1);
    return true;
}

bool UndoInsertChar::Undo(DOC* doc) {
    const UNDOLAYOUT& layout = UndoLayout();
    // A place counted back from a later point (kinds 2 and 3) lies after the inserted
    // text now: the text begins its length further back.
    PositionRecord start = position_;
    if (start.kind >= PositionRecord::kBefore) start.count += length_;
    if (!layout.placeActive(doc, start)) return false;
    layout.validatePositions(doc);
    if (!layout.deleteText(doc, start, length_)) return false;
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

namespace {

// The place of a record inside DOM text, named by what stands next to the text: the
// element right before it (kind 0) or, when none is, the text's own element (kind 1), so
// that text put back there lands in the same text and not in a neighbouring element's.
// The record as it is when its text cannot be found.
PositionRecord NearestTextRecord(DOC* doc, const PositionRecord& position) {
    IXMLDOMCharacterDataPtr text;
    LONG offset = 0;
    if (!LocateRecordText(doc, position, false, text, &offset)) return position;
    LONG before = offset;
    IXMLDOMNodePtr previous = PrevSignificantSibling(text);
    for (; previous && NodeType(previous) == NODE_TEXT;
         previous = PrevSignificantSibling(previous)) {
        IXMLDOMCharacterDataPtr data(previous);
        LONG length = 0;
        XmlCall(data, data->get_length(&length));
        before += length;
    }
    if (previous && NodeType(previous) != NODE_ELEMENT) return position;
    if (previous)
        return MakePosition(GetNodeXPath(previous).Text(), before, PositionRecord::kAfter);
    return MakePosition(GetNodeXPath(ParentNode(text)).Text(), before, PositionRecord::kInside);
}

} // namespace

UndoDeleteText::UndoDeleteText(DOC* doc, const PositionRecord& position, const WCHAR* text)
    : UndoAction(doc), position_(position) {
    text_.Append(text != nullptr ? text : u"");
}

bool UndoDeleteText::Do(DOC* doc) {
    const UNDOLAYOUT& layout = UndoLayout();
    const int32_t length = int32_t(std::char_traits<WCHAR>::length(Text()));
    if (length == 0 || !layout.placeActive(doc, position_)) return false;
    layout.validatePositions(doc);
    int letter = 1;
    MoveOntoFollowingRun(doc, doc->ActivePos());
    auto* item = static_cast<CHAROVERIDE*>(doc->ActivePos().cursor.Item());
    if (item != nullptr) {
        // Kept by the text before the place, which the deletion leaves as it is, so that
        // undo finds the place again (and repeated forward deletes stay one record).
        DocPosition& active = doc->ActivePos();
        active.hasRecord = 0;
        const PositionRecord backward = active.ToRecord(PositionRecord::kInside);
        if (!backward.IsEmpty()) position_ = backward;
    }
    if (item == nullptr) position_ = NearestTextRecord(doc, position_);
    auto* whole = item != nullptr && item->IsTextItem() && length == item->DisplayLength(doc)
                      ? static_cast<CHTEXT*>(item)
                      : nullptr;
    // A run whose DOM text holds more than it shows (blanks the display dropped) keeps
    // its node: only the shown characters go, and undo finds their place in it again.
    if (whole != nullptr && !(whole->RunFlags() & kRunFieldText) && whole->DomLength(doc) != length)
        whole = nullptr;
    // Nor does a node go that holds more than the run shows (the DOM joined its text with
    // the text beside it while the items still show them apart): only the run's
    // characters go.
    if (whole != nullptr && !(whole->RunFlags() & kRunFieldText)) {
        IXMLDOMCharacterDataPtr node(NodeOfChar(whole));
        LONG nodeLength = 0;
        if (!node || !XmlCall(node, node->get_length(&nodeLength)) || nodeLength != length)
            whole = nullptr;
    }
    if (whole != nullptr) {
        // The whole run goes: a field keeps its (now empty) run, other text loses its
        // node and its item.
        auto* run = whole;
        if (run->RunFlags() & kRunFieldText) {
            run->EmptyBuffer();
            run->MarkChanged();
            run->DetachTextNode();
        } else {
            CHELEMENT* container = run->ContainingElement();
            IXMLDOMNodePtr node = NodeOfChar(run);
            if (container != nullptr && node) {
                IXMLDOMNodePtr parent = container->Node(), removed;
                XmlCall(parent, parent->removeChild(node, &removed));
            }
            CHAROVERIDE* before = run->Prev();
            DocPosition& active = doc->ActivePos();
            active.Set(before, before != nullptr ? before->DisplayLength(doc) : 0);
            RemoveLayoutItems(doc, run, run);
        }
        letter = 4;
    } else if (!layout.deleteText(doc, position_, length)) {
        return false;
    }
    doc->SetStateFlags(kDocEdited);
    layout.markRelayout(doc, position_, 1, letter);
    return true;
}

bool UndoDeleteText::Undo(DOC* doc) {
    const UNDOLAYOUT& layout = UndoLayout();
    const int32_t length = int32_t(std::char_traits<WCHAR>::length(Text()));
    const bool placed = layout.placeActive(doc, position_);
    auto* item = static_cast<CHAROVERIDE*>(doc->ActivePos().cursor.Item());
    if (placed && item != nullptr && !item->IsTextItem()) {
        // No text run at the place: the text goes back as new content there.
        IXMLDOMDocumentFragmentPtr fragment;
        IXMLDOMTextPtr node;
        IXMLDOMNodePtr added;
        if (!XmlCall(doc->dom, doc->dom->createDocumentFragment(&fragment)) || !fragment ||
            !XmlCall(doc->dom, doc->dom->createTextNode(_bstr_t(Text()), &node)) ||
            !XmlCall(fragment, fragment->appendChild(node, &added)))
            return false;
        UndoInsertElement insert(doc, position_, fragment);
        return insert.Do(doc);
    }
    if (placed && layout.insertText(doc, position_, Text(), length)) {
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
        const LONG offset =
            fromEnd ? std::max<LONG>(0, length - count) : std::min<LONG>(count, length);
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

// ----- deleted ranges

namespace {

// Deletes a text run's characters from display place `from` to its end (`toEnd`, the
// range goes on past the run) or from its start to `to` (the range began before it): the
// DOM characters of that side go too, with the blanks the display dropped there, as a
// range over the text laid out afresh would take them.
void DeleteRunPart(DOC* doc, CHAROVERIDE* item, int32_t from, int32_t to, bool toEnd) {
    auto* run = static_cast<CHTEXT*>(item);
    const int32_t domFrom = toEnd ? run->DomOffset(doc, from) : 0;
    const int32_t domTo = toEnd ? run->DomLength(doc) : run->DomOffset(doc, to);
    if (domTo - domFrom != to - from && domTo > domFrom) {
        run->WriteBack(); // edits the run still holds
        if (run->ReplaceDomText(doc, domFrom, domTo - domFrom, u"")) return;
    }
    item->DeleteRange(from, to);
    item->WriteBack();
}

} // namespace

UndoDeleteBlock::UndoDeleteBlock(DOC* doc, const PositionRecord& start, const PositionRecord& end)
    : UndoAction(doc), start_(start), end_(end) {}

bool UndoDeleteBlock::Do(DOC* doc) {
    DocPosition& active = doc->ActivePos();
    DocPosition& other = doc->OtherPos();
    active.cursor.document = other.cursor.document = doc;
    if (!active.SetFromRecord(start_) || !other.SetFromRecord(end_)) return false;
    auto* S = static_cast<CHAROVERIDE*>(active.cursor.Item());
    auto* E = static_cast<CHAROVERIDE*>(other.cursor.Item());
    if (S == nullptr || E == nullptr) return false;
    int32_t s = active.cursor.offset, e = other.cursor.offset;
    active.hasRecord = 0;
    insertAt_ = active.ToRecord(PositionRecord::kInside);
    doc->SetRangeSelected(1);
    // Ends on element boundaries move into the text they border.
    if (S->IsElementBoundary() && S->Next() != nullptr &&
        (s != 0 || (S->DisplayLength(doc) == 0 && start_.kind <= 1))) {
        active.Set(S->Next(), 0);
        S = S->Next();
        s = 0;
    }
    if (E->IsElementBoundary() && e == 0 && E->DisplayLength(doc) != 0 && E->Prev() != nullptr) {
        other.Set(E->Prev(), E->Prev()->DisplayLength(doc));
        E = E->Prev();
        e = other.cursor.offset;
    }
    CHELEMENT* owner = S->OwnerElement();
    IXMLDOMNodePtr container = owner != nullptr ? owner->Node() : nullptr;
    if (S->IsElementBoundary() && container) container = ParentNode(container);
    if (!container) return false;
    IXMLDOMDocumentFragmentPtr fragment = SelectionToXml(doc);
    // SelectionToXml may have moved the ends off item boundaries.
    S = static_cast<CHAROVERIDE*>(active.cursor.Item());
    E = static_cast<CHAROVERIDE*>(other.cursor.Item());
    s = active.cursor.offset;
    e = other.cursor.offset;
    if (S == nullptr || E == nullptr || !fragment) return false;
    BSTR xml = nullptr;
    XmlCall(fragment, fragment->get_xml(&xml));
    content_.Attach(xml);
    const UNDOLAYOUT& layout = UndoLayout();

    auto caretOnly = [&](CHAROVERIDE* item, int32_t at) {
        active.Set(item, at);
        active.SetFlag(0);
        doc->SetRangeSelected(0);
    };
    const bool startInText = S->IsTextItem();
    if (startInText) {
        if (S == E) {
            S->DeleteRange(s, e);
            S->WriteBack();
        } else {
            DeleteRunPart(doc, S, s, S->DisplayLength(doc), true);
        }
        if (S == E) {
            caretOnly(S, s);
            layout.markRelayout(doc, insertAt_, 1, 2);
            return true;
        }
    }
    const bool endInText = E->IsTextItem();
    if (endInText && e != 0) DeleteRunPart(doc, E, 0, e, false);
    if (startInText && endInText && S->OwnerElement() == E->OwnerElement()) {
        // Everything between the two runs goes, node and items.
        bool removedElement = false;
        for (CHAROVERIDE* at = S->Next(); at != nullptr && at != E;) {
            IXMLDOMNodePtr node = NodeOfChar(at), removed;
            if (node) XmlCall(ParentNode(node), ParentNode(node)->removeChild(node, &removed));
            CHAROVERIDE* last =
                at->IsElementStart() && at->EndItem() != nullptr ? at->EndItem() : at;
            removedElement = removedElement || last != at;
            CHAROVERIDE* following = last->Next();
            RemoveLayoutItems(doc, at, last);
            at = following;
        }
        caretOnly(S, s);
        if (removedElement && owner != nullptr)
            layout.markRelayout(doc, MakePosition(GetNodeXPath(owner->Node()).Text(), 0, 1), 1, 2);
        else
            layout.markRelayout(doc, insertAt_, 1, 2);
        return true;
    }
    // An uneven range: its nodes leave the container's DOM and the container's items are
    // made again from it.
    std::vector<IXMLDOMNodePtr> nodes;
    for (CHAROVERIDE* at = startInText ? S->Next() : S; at != nullptr && at != E; at = at->Next()) {
        // Elements that began before the range or hold its end stay; what lies wholly
        // inside it goes.
        if (at->IsElementEnd()) continue;
        CHAROVERIDE* end = at->IsElementStart() ? at->EndItem() : nullptr;
        if (end != nullptr && CompareItemOrder(end, E) >= 0) continue;
        if (IXMLDOMNodePtr node = NodeOfChar(at)) nodes.push_back(node);
        if (end != nullptr) at = end;
    }
    // The items are made again for the innermost element that holds both ends.
    CHELEMENT* rebuilt = owner;
    if (S->IsElementBoundary() && rebuilt != nullptr) rebuilt = rebuilt->ContainingElement();
    while (rebuilt != nullptr && rebuilt->EndItem() != nullptr &&
           CompareItemOrder(rebuilt->EndItem(), E) <= 0)
        rebuilt = rebuilt->ContainingElement();
    if (rebuilt != nullptr) container = rebuilt->Node();
    if (rebuilt != nullptr) rebuilt->WriteBack();
    for (const IXMLDOMNodePtr& node : nodes) {
        IXMLDOMNodePtr parent = ParentNode(node), removed;
        if (parent) XmlCall(parent, parent->removeChild(node, &removed));
    }
    if (IXMLDOMElementPtr element = container) XmlCall(element, element->normalize());
    active.cursor.Clear();
    active.record = insertAt_;
    active.hasRecord = 1;
    active.SetFlag(0);
    doc->SetRangeSelected(0);
    if (rebuilt != nullptr) layout.rebuildElement(doc, container);
    layout.markRelayout(doc, MakePosition(GetNodeXPath(container).Text(), 0, 1), 1, 2);
    return true;
}

bool UndoDeleteBlock::Undo(DOC* doc) {
    bool failed = false;
    IXMLDOMDocumentFragmentPtr kept =
        ParseKeptContent(doc, (u"<start>" + BstrText(content_) + u"</start>").c_str(), &failed);
    IXMLDOMNodePtr wrapper;
    if (kept) XmlCall(kept, kept->get_firstChild(&wrapper));
    if (failed || !wrapper) return false;
    IXMLDOMDocumentPtr owner;
    IXMLDOMDocumentFragmentPtr content;
    XmlCall(wrapper, wrapper->get_ownerDocument(&owner));
    if (!owner || !XmlCall(owner, owner->createDocumentFragment(&content)) || !content)
        return false;
    MoveChildren(wrapper, content);
    UndoInsertElement insert(doc, insertAt_, content);
    return insert.Do(doc);
}
