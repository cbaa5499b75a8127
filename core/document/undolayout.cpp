#include "core/document/undolayout.h"

#include "core/data/datamodel.h"
#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/selobj.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/domnode.h"
#include "core/layout/barcodeitem.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/llitem.h"
#include "core/layout/pagination.h"

#include <algorithm>

#include <vector>

namespace {

// The text nodes below an element, in document order.
void CollectTexts(IXMLDOMNode* node, std::vector<IXMLDOMNodePtr>* texts) {
    for (const IXMLDOMNodePtr& child : SelectAll(node, u"node()")) {
        const DOMNodeType type = NodeType(child);
        if (type == NODE_TEXT || type == NODE_CDATA_SECTION)
            texts->push_back(child);
        else if (type == NODE_ELEMENT && IsSignificantNode(child))
            CollectTexts(child, texts);
    }
}

LONG TextLength(IXMLDOMNode* node) {
    IXMLDOMCharacterDataPtr data(node);
    LONG length = 0;
    if (data) XmlCall(data, data->get_length(&length));
    return length;
}

} // namespace

bool LocateRecordText(DOC* doc, const PositionRecord& position, bool create,
                      IXMLDOMCharacterDataPtr& node, LONG* offset) {
    IXMLDOMElementPtr element = SelectRecordElement(doc, position);
    if (!element) return false;
    if (position.kind == 0 || position.kind == 2) {
        // The text next to the element, over as many adjacent text nodes as it runs.
        const bool forward = position.kind == 0;
        LONG count = position.count;
        for (IXMLDOMNodePtr sibling = forward ? NextSignificantSibling(element)
                                              : PrevSignificantSibling(element);
             sibling && NodeType(sibling) == NODE_TEXT;
             sibling = forward ? NextSignificantSibling(sibling)
                               : PrevSignificantSibling(sibling)) {
            const LONG length = TextLength(sibling);
            if (count <= length) {
                node = sibling;
                *offset = forward ? count : length - count;
                return count >= 0;
            }
            count -= length;
        }
        // No text beside the element: an insertion right beside it makes one there.
        if (!create || position.count != 0) return false;
        IXMLDOMNodePtr parent = ParentNode(element), before;
        if (forward)
            XmlCall(element, element->get_nextSibling(&before));
        else
            before = element;
        IXMLDOMTextPtr text;
        if (!parent || NodeType(parent) != NODE_ELEMENT ||
            !XmlCall(doc->dom, doc->dom->createTextNode(_bstr_t(u""), &text)) || !text ||
            !InsertNodeBefore(parent, text, before))
            return false;
        node = text;
        *offset = 0;
        return true;
    }
    std::vector<IXMLDOMNodePtr> texts;
    CollectTexts(element, &texts);
    LONG total = 0;
    for (const IXMLDOMNodePtr& text : texts)
        total += TextLength(text);
    LONG wanted = position.kind == 1 ? position.count : total - position.count;
    if (wanted < 0 || wanted > total) return false;
    if (texts.empty()) {
        if (!create || wanted != 0) return false;
        IXMLDOMTextPtr text;
        IXMLDOMNodePtr added;
        if (!XmlCall(doc->dom, doc->dom->createTextNode(_bstr_t(u""), &text)) || !text)
            return false;
        XmlCall(element, element->appendChild(text, &added));
        node = text;
        *offset = 0;
        return true;
    }
    // An insertion at the element's very start (kind 1) or very end (kind 3) whose
    // nearest text lies inside a child element goes into new text of the element itself,
    // before (after) that child: the place is outside the child.
    const bool atStart = position.kind == 1 && wanted == 0;
    const bool atEnd = position.kind == 3 && wanted == total;
    if (create && (atStart || atEnd)) {
        IXMLDOMNodePtr holder = atStart ? texts.front() : texts.back();
        while (holder && !SameNode(ParentNode(holder), element))
            holder = ParentNode(holder);
        if (holder && NodeType(holder) != NODE_TEXT) {
            IXMLDOMNodePtr before = holder;
            if (atEnd) XmlCall(holder, holder->get_nextSibling(&before));
            IXMLDOMTextPtr text;
            if (!XmlCall(doc->dom, doc->dom->createTextNode(_bstr_t(u""), &text)) || !text ||
                !InsertNodeBefore(element, text, before))
                return false;
            node = text;
            *offset = 0;
            return true;
        }
    }
    // An insertion goes to the end of the run before the place; a deletion takes the
    // characters from the run that holds the next one.
    for (size_t i = 0; i < texts.size(); ++i) {
        const IXMLDOMNodePtr& text = texts[i];
        const LONG length = TextLength(text);
        if (wanted < length || (wanted == length && (create || i + 1 == texts.size()))) {
            node = text;
            *offset = wanted;
            return true;
        }
        wanted -= length;
    }
    return false;
}

void MoveOntoFollowingRun(DOC* doc, DocPosition& at) {
    auto* item = static_cast<CHAROVERIDE*>(at.cursor.Item());
    if (item == nullptr || !item->IsTextItem() || at.cursor.offset < item->DisplayLength(doc))
        return;
    CHAROVERIDE* next = item->Next();
    if (next == nullptr || !next->IsTextItem()) return;
    const bool counted = at.placedCount >= 0;
    at.Set(next, 0);
    if (counted) at.placedCount = static_cast<CHTEXT*>(next)->DomOffset(doc, 0);
}

namespace {

// A place of the laid-out stream: a position placed from the record on the element's
// items; false when the element has none (a form whose stream was not made that far).
bool PlaceOnItems(DOC* doc, const PositionRecord& position, DocPosition& at) {
    at.cursor.document = doc;
    return !position.IsEmpty() && at.SetFromRecord(position) && at.cursor.Item() != nullptr;
}

// Whether the document has items (a form without its own stream start has its flow's).
bool LaidOut(DOC* doc) {
    return doc->StreamRoot() != nullptr || doc->BodyRoot() != nullptr;
}

// Whether edits are refused where nothing would show them: when a command makes them, not
// when undo or redo gives back what was there (the layout of the place may not be made
// again yet, and a number field takes its value back whether it is edited or not).
bool GuardsShownPlaces(DOC* doc) {
    return LaidOut(doc) && !doc->TestStateFlags(kDocUndoRunning | kDocRedoRunning);
}

// Whether the node lies in a flow or a static content, the parts of a form that its
// pages show (the masters and the rest of the page structure are not shown).
bool InShownChain(IXMLDOMNode* node) {
    for (IXMLDOMNodePtr at = node; at && NodeType(at) == NODE_ELEMENT; at = ParentNode(at)) {
        if (!IsFoOrFormNamespace(at)) continue;
        const std::u16string name = NodeBaseName(at);
        if (name == u"flow" || name == u"static-content") return true;
    }
    return false;
}

// A layout element that shows the text inside it. A form laid out on its flow (a chain
// of its own, like its static contents) shows no text elsewhere: the document element's
// item only starts the stream, and building its content again for a text outside the
// flow would make a second set of items for the flow, which the DOM nodes then lead to
// instead of the shown ones.
CHELEMENT* ShowingElement(DOC* doc, CHELEMENT* element) {
    const bool streamStart = element != nullptr &&
                             static_cast<POOLITEM*>(element) == doc->StreamRoot() &&
                             doc->BodyRoot() != nullptr;
    return streamStart ? nullptr : element;
}

// The element whose items show the DOM text node: written back before the DOM changes
// under it, rebuilt afterwards.
CHELEMENT* ElementShowing(DOC* doc, IXMLDOMNode* text) {
    for (IXMLDOMNodePtr at = ParentNode(text); at; at = ParentNode(at))
        if (CHELEMENT* element = NodeLayoutElement(doc, at)) return ShowingElement(doc, element);
    return nullptr;
}

bool PlainPlaceActive(DOC* doc, const PositionRecord& position) {
    DocPosition& end = doc->ActivePos();
    if (PlaceOnItems(doc, position, end)) return true;
    // Not laid out: the end keeps the record (placed from it once the layout exists).
    if (!SelectRecordElement(doc, position)) return false;
    end.cursor.SetItem(doc, nullptr);
    end.record = position;
    end.hasRecord = 1;
    return true;
}

// The record naming its element by the element's own XPath: a record given by a query
// ("//*[@sel='caret']") names whatever matches it later, or nothing once the mark is gone.
PositionRecord ByElementPath(DOC* doc, const PositionRecord& record) {
    PositionRecord named = record;
    if (IXMLDOMElementPtr element = SelectRecordElement(doc, record))
        named.xpath = GetNodeXPath(element);
    return named;
}

PositionRecord PlainRecordOf(DOC* doc, DocPosition& end) {
    if (end.cursor.Item() != nullptr) {
        end.cursor.document = doc;
        // An end still placed from its record keeps it, and that may name the element by
        // a query (a snippet's caret mark) that a later command empties.
        const bool kept = end.hasRecord != 0;
        const PositionRecord record = end.ToRecordNearest();
        return kept ? ByElementPath(doc, record) : record;
    }
    return end.hasRecord ? ByElementPath(doc, end.record) : PositionRecord{};
}

// The DOM text at the place changes: the items over it write back first and are made
// again from the DOM afterwards.
template <class Change>
bool ChangeDomText(DOC* doc, const PositionRecord& position, bool create, Change change) {
    IXMLDOMCharacterDataPtr node;
    LONG offset = 0;
    CHELEMENT* element = nullptr;
    if (LocateRecordText(doc, position, false, node, &offset)) {
        element = ElementShowing(doc, node);
    } else if (IXMLDOMElementPtr named = SelectRecordElement(doc, position)) {
        // Text made beside the element (kinds 0 and 2) is its parent's.
        const bool beside =
            position.kind == PositionRecord::kAfter || position.kind == PositionRecord::kBefore;
        if (!beside) element = ShowingElement(doc, NodeLayoutElement(doc, named));
        if (element == nullptr) element = ElementShowing(doc, named);
    }
    // In a laid-out form, new text that no element shows (outside the flow and the static
    // contents) is refused: nothing would show it, and its undo and redo have no items to
    // find it by.
    if (create && element == nullptr && GuardsShownPlaces(doc)) return false;
    if (element != nullptr) element->WriteBack();
    const IXMLDOMCharacterDataPtr found = node;
    if (!LocateRecordText(doc, position, create, node, &offset)) return false;
    // The place may still lie outside what is shown (at the document element's end, after
    // its last shown text): the text node made for it goes again.
    if (create && GuardsShownPlaces(doc) && ElementShowing(doc, node) == nullptr) {
        if (!SameNode(node, found) && TextLength(node) == 0) RemoveDomNode(node);
        return false;
    }
    if (!change(node, offset)) return false;
    if (element != nullptr) UndoLayout().rebuildElement(doc, element->Node());
    return true;
}

// The cursor stands at the DOM place the record named, and the `length` DOM characters
// from there are as many display characters: an edit of the run's display is then the
// same edit of its DOM text. Where the display dropped or joined white space at the place
// it is not, and the edit goes to the DOM text itself.
bool ShownAsInDom(DOC* doc, DocPosition& at, int32_t length) {
    auto* run = static_cast<CHTEXT*>(at.cursor.Item());
    if (at.placedCount < 0) return true; // placed on a boundary, not counted into the run
    const int32_t shown = at.cursor.offset;
    if (run->DomOffset(doc, shown) != at.placedCount) return false;
    return length == 0 || (shown + length <= run->DisplayLength(doc) &&
                           run->DomOffset(doc, shown + length) == at.placedCount + length);
}

// A laid-out number field takes text only while it is being edited: its run writes back
// only then, and otherwise shows its value formatted.
bool IsNumberFieldAtRest(DOC* doc, IXMLDOMNode* holder) {
    CHELEMENT* field = holder ? NodeLayoutElement(doc, holder) : nullptr;
    auto* run = field != nullptr && field->Next() != field->EndItem()
                    ? dynamic_cast<CHNUMBER*>(field->Next())
                    : nullptr;
    return run != nullptr && !run->IsActivated();
}

bool PlainInsertText(DOC* doc, const PositionRecord& position, const WCHAR* text, int32_t length) {
    const std::u16string inserted(text, size_t(std::max<int32_t>(0, length)));
    if (GuardsShownPlaces(doc)) {
        // The element that takes the text: the named one, or its parent for a place
        // beside it. Nothing goes where nothing shows it.
        IXMLDOMNodePtr holder = SelectRecordElement(doc, position);
        if (holder &&
            (position.kind == PositionRecord::kAfter || position.kind == PositionRecord::kBefore))
            holder = ParentNode(holder);
        if (holder && (!ShowsContentOf(doc, holder) || IsNumberFieldAtRest(doc, holder)))
            return false;
    }
    DocPosition at;
    if (PlaceOnItems(doc, position, at)) {
        auto* item = static_cast<CHAROVERIDE*>(at.cursor.Item());
        // The place is shown by a number field's run (text between a table's cells
        // inside a field shows as the field): at rest it writes nothing back, so the
        // text would stay in the run while its undo record counted it in the DOM.
        if (auto* field = dynamic_cast<CHNUMBER*>(item); field != nullptr && !field->IsActivated())
            return false;
        if (item->IsTextItem() && ShownAsInDom(doc, at, 0))
            return item->InsertText(inserted.c_str(), at.cursor.offset);
        // Inside white space the display dropped: in the run's DOM text, at the place
        // counted as the record counts it.
        if (item->IsTextItem() && at.placedCount >= 0)
            return static_cast<CHTEXT*>(item)->ReplaceDomText(doc, at.placedCount, 0, inserted);
    }
    return ChangeDomText(doc, position, true, [&](IXMLDOMCharacterData* node, LONG offset) {
        return XmlCall(node, node->insertData(offset, _bstr_t(inserted.c_str())));
    });
}

bool PlainDeleteText(DOC* doc, const PositionRecord& position, int32_t length) {
    DocPosition at;
    if (PlaceOnItems(doc, position, at)) {
        MoveOntoFollowingRun(doc, at);
        auto* item = static_cast<CHAROVERIDE*>(at.cursor.Item());
        if (item->IsTextItem() && at.cursor.offset + length <= item->DisplayLength(doc) &&
            ShownAsInDom(doc, at, length))
            return item->DeleteRange(at.cursor.offset, at.cursor.offset + length);
        if (item->IsTextItem() && at.placedCount >= 0 &&
            static_cast<CHTEXT*>(item)->ReplaceDomText(doc, at.placedCount, length, u""))
            return true;
    }
    return ChangeDomText(doc, position, false, [&](IXMLDOMCharacterData* node, LONG offset) {
        // Text that runs on in the adjacent text nodes (an earlier change left it in
        // pieces) is one run: the pieces it needs join the node first.
        while (offset + length > TextLength(node)) {
            IXMLDOMNodePtr next;
            XmlCall(node, node->get_nextSibling(&next));
            if (!next || NodeType(next) != NODE_TEXT) return false; // one run only
            BSTR data = nullptr;
            XmlCall(next, next->get_text(&data));
            XmlCall(node, node->appendData(data));
            SysFreeString(data);
            if (IXMLDOMNodePtr parent = ParentNode(next)) {
                IXMLDOMNodePtr removed;
                XmlCall(parent, parent->removeChild(next, &removed));
            }
        }
        if (!XmlCall(node, node->deleteData(offset, length))) return false;
        // A text node left empty goes.
        if (TextLength(node) == 0)
            if (IXMLDOMNodePtr parent = ParentNode(node)) {
                IXMLDOMNodePtr removed;
                XmlCall(parent, parent->removeChild(node, &removed));
            }
        return true;
    });
}

// The layout's own marks and restarts (they work on the DOM: a document that has no
// layout yet keeps its marks until it is laid out).
void PlainMarkRelayout(DOC* doc, const PositionRecord& position, int caretFlag, int letter) {
    doc->MarkRelayout(position, caretFlag, letter);
}
void PlainRelayoutFromMarks(DOC* doc) {
    doc->RelayoutFromMarks();
}
void PlainFormatAll(DOC* doc) {
    doc->FormatAll();
}
bool PlainStepRunning(DOC* doc) {
    return doc->formatStack != nullptr && (doc->formatStack->flags & kStateStepRunning) != 0;
}

bool PlainMoveCaret(DOC* doc, int, const PositionRecord& position, int, int extend) {
    DocPosition& end = extend ? doc->OtherPos() : doc->ActivePos();
    // On the items when the element has them, else kept until the layout exists.
    if (!PlaceOnItems(doc, position, end)) {
        end.cursor.SetItem(doc, nullptr);
        end.record = position;
        end.hasRecord = 1;
    }
    doc->SetRangeSelected(extend ? 1 : 0);
    return true;
}

void PlainDestroyCaret(DOC*) {}
void PlainRefreshCaret(DOC*, bool) {}
bool PlainValidatePositions(DOC*) {
    return false;
}

// The layout element that shows the node's content: its own, or, for an element that
// has no item at all (a page sequence, an element the layout makes no items for), that
// of the nearest ancestor that has one; null before the layout reached the node, for an
// element shown by an item of its own kind (a barcode), which keeps its item, and for the
// page structure of a form laid out on its flow: the document element's item only starts
// the stream, and making its content again (after a page sequence was split) would make a
// second set of items for the flow, which its DOM nodes would then lead to instead of the
// shown ones, so that text typed into the shown ones were never written back.
CHELEMENT* ElementShowingContent(DOC* doc, IXMLDOMNode* node) {
    for (IXMLDOMNodePtr at = node; at && NodeType(at) == NODE_ELEMENT; at = ParentNode(at)) {
        if (CHELEMENT* element = NodeLayoutElement(doc, at)) return ShowingElement(doc, element);
        if (NodeLayoutItem(doc, at) != nullptr) return nullptr;
    }
    return nullptr;
}

void PlainWriteBack(DOC* doc, IXMLDOMNode* node) {
    if (CHELEMENT* element = ElementShowingContent(doc, node)) element->WriteBack();
}

void PlainDropContent(DOC* doc, IXMLDOMNode* node) {
    if (CHELEMENT* element = ElementShowingContent(doc, node)) element->DropContent(doc);
}

bool PlainRebuildElement(DOC* doc, IXMLDOMNode* node) {
    CHELEMENT* element = ElementShowingContent(doc, node);
    if (element == nullptr) return false;
    element->DropContent(doc);
    CHAROVERIDE* end = element->EndItem();
    for (CHAROVERIDE* item = element; item != nullptr && item != end;)
        item = BuildCharStream(doc, item);
    return true;
}

bool IsFieldKindCode(int code) {
    switch (code) {
    case 254:
    case 258:
    case 259:
    case 260:
    case 261:
    case 263:
    case 268:
    case 269:
    case 285:
    case 457:
        return true;
    default:
        return false;
    }
}

void PlainAttributeEffect(DOC* doc, IXMLDOMElement* element, int code,
                          const PositionRecord& place) {
    if (code == 0) return;
    const UNDOLAYOUT& layout = UndoLayout();
    CHAROVERIDE* item = NodeLayoutItem(doc, element);
    if (item != nullptr && item->IsElementStart()) {
        if (IsFieldKindCode(code)) static_cast<CHELEMENT*>(item)->DropContent(doc);
        if (code == 295) return; // the error text does not change layout
        item->InvalidateContent();
        layout.markRelayout(doc, place, 1, (code == 62 || code == 264) ? 1 : 2);
        return;
    }
    if (item != nullptr) { // a barcode: its picture is made again
        if (item->TestFlags(kItemBarcode)) static_cast<CHBARCODE*>(item)->FreePicture();
        item->InvalidateContent();
        layout.markRelayout(doc, PlaceOf(ParentNode(element)), 0, 2);
        return;
    }
    if (code == 295) return;
    layout.markRelayout(doc, place, 0, 2);
}

void PlainSyncTextToDom(DOC* doc) {
    if (!doc->dom) return;
    // Nothing typed since the last write-back: the selection below would find nothing to
    // write, and it costs whole-document queries on every save.
    const uint64_t generation = TextEditGeneration();
    if (doc->textWrittenBackAt == generation) return;
    doc->textWrittenBackAt = generation;
    if (doc->LookupPrefixUri(u"fo").length() != 0) {
        for (const IXMLDOMNodePtr& node : SelectAll(
                 doc->dom, u"//fo:flow|//fo:table-header|//fo:table-footer|//fo:static-content"))
            if (CHELEMENT* element = NodeLayoutElement(doc, node)) element->WriteBack();
        return;
    }
    if (POOLITEM* first = doc->StreamRoot()) static_cast<CHAROVERIDE*>(first)->WriteBack();
}

void PlainDiscardLayout(DOC* doc) {
    DestroyModeStack(doc);
    doc->ReleaseLayoutItems();
}

void PlainRefreshBindings(DOC* doc) {
    doc->RefreshBindings();
}

IXMLDOMNodePtr PlainInstanceRoot(DOC* doc) {
    if (doc->dataModel != nullptr) return ModelInstanceRoot(doc);
    if (!doc->dom) return nullptr;
    IXMLDOMNodePtr instance = SelectSingle(doc->dom, u"//*[local-name()='instance']");
    return SelectSingle(instance, u"*");
}

void PlainReloadDataModel(DOC* doc) {
    RebuildDataModel(doc);
}

UNDOLAYOUT& Current() {
    static UNDOLAYOUT services = [] {
        UNDOLAYOUT s;
        s.placeActive = PlainPlaceActive;
        s.recordOf = PlainRecordOf;
        s.insertText = PlainInsertText;
        s.deleteText = PlainDeleteText;
        s.markRelayout = PlainMarkRelayout;
        s.relayoutFromMarks = PlainRelayoutFromMarks;
        s.formatAll = PlainFormatAll;
        s.layoutStepRunning = PlainStepRunning;
        s.moveCaret = PlainMoveCaret;
        s.destroyCaret = PlainDestroyCaret;
        s.refreshCaret = PlainRefreshCaret;
        s.validatePositions = PlainValidatePositions;
        s.writeBack = PlainWriteBack;
        s.dropContent = PlainDropContent;
        s.rebuildElement = PlainRebuildElement;
        s.attributeEffect = PlainAttributeEffect;
        s.syncTextToDom = PlainSyncTextToDom;
        s.discardLayout = PlainDiscardLayout;
        s.refreshBindings = PlainRefreshBindings;
        s.instanceRoot = PlainInstanceRoot;
        s.reloadDataModel = PlainReloadDataModel;
        return s;
    }();
    return services;
}

template <class F> void Take(F& target, F value) {
    if (value != nullptr) target = value;
}

} // namespace

UNDOLAYOUT SetUndoLayout(const UNDOLAYOUT& s) {
    UNDOLAYOUT& c = Current();
    UNDOLAYOUT previous = c;
    Take(c.placeActive, s.placeActive);
    Take(c.recordOf, s.recordOf);
    Take(c.insertText, s.insertText);
    Take(c.deleteText, s.deleteText);
    Take(c.markRelayout, s.markRelayout);
    Take(c.relayoutFromMarks, s.relayoutFromMarks);
    Take(c.formatAll, s.formatAll);
    Take(c.layoutStepRunning, s.layoutStepRunning);
    Take(c.moveCaret, s.moveCaret);
    Take(c.destroyCaret, s.destroyCaret);
    Take(c.refreshCaret, s.refreshCaret);
    Take(c.validatePositions, s.validatePositions);
    Take(c.writeBack, s.writeBack);
    Take(c.dropContent, s.dropContent);
    Take(c.rebuildElement, s.rebuildElement);
    Take(c.attributeEffect, s.attributeEffect);
    Take(c.syncTextToDom, s.syncTextToDom);
    Take(c.discardLayout, s.discardLayout);
    Take(c.refreshBindings, s.refreshBindings);
    Take(c.instanceRoot, s.instanceRoot);
    Take(c.reloadDataModel, s.reloadDataModel);
    return previous;
}

const UNDOLAYOUT& UndoLayout() {
    return Current();
}

PositionRecord MakePosition(const WCHAR* xpath, int32_t count, int32_t kind) {
    PositionRecord position;
    position.xpath.FromText(xpath);
    position.count = count;
    position.kind = kind;
    return position;
}

bool ShowsContentOf(DOC* doc, IXMLDOMNode* node) {
    if (!GuardsShownPlaces(doc)) return true;
    if (doc->BodyRoot() != nullptr && !InShownChain(node)) return false;
    for (IXMLDOMNodePtr at = node; at && NodeType(at) == NODE_ELEMENT; at = ParentNode(at))
        if (CHELEMENT* element = NodeLayoutElement(doc, at))
            return ShowingElement(doc, element) != nullptr;
    return false;
}

IXMLDOMElementPtr SelectRecordElement(DOC* doc, const PositionRecord& position) {
    if (!doc->dom || position.xpath.IsEmpty()) return nullptr;
    return IXMLDOMElementPtr(FindKeptNode(doc->dom, position.xpath, position.element));
}

PositionRecord PlaceOf(IXMLDOMNode* node) {
    PositionRecord position;
    position.Name(node);
    position.kind = 2;
    return position;
}
