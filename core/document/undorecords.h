// The undo records: each describes one change, applies it (Do, also for redo) and reverts
// it (Undo). Places are kept as PositionRecords and elements as XPaths, never as item
// pointers, so records survive relayout.
#pragma once

#include "core/document/undoaction.h"
#include "core/foundation/utilities.h"

#include <string>
#include <vector>

// ----- selection markers

// The first record of a group that saves the selection: undo puts the selection back.
class UndoSavePos : public DOC::UndoAction {
public:
    UndoSavePos(DOC* doc, const PositionRecord& first);
    UndoSavePos(DOC* doc, const PositionRecord& first, const PositionRecord& second);
    bool Do(DOC*) override { return true; }
    bool Undo(DOC* doc) override;
    // Takes the positions of a following marker.
    bool Merge(UndoAction* newer, DOC* doc) override;
    bool Dump() override;

    PositionRecord first, second;
};

// Places the caret when its group is done (first time and redo).
class UndoSetPos : public DOC::UndoAction {
public:
    UndoSetPos(DOC* doc, const PositionRecord& position);
    bool Do(DOC* doc) override;
    bool Undo(DOC*) override { return true; }
    bool Dump() override;

    PositionRecord first, second;
};

// Moves the active end to the first position and extends to the second when it is set.
bool RestoreSelection(DOC* doc, const PositionRecord& first, const PositionRecord& second);

// ----- text

class UndoInsertChar : public DOC::UndoAction {
public:
    UndoInsertChar(DOC* doc, const PositionRecord& position, WCHAR character);
    UndoInsertChar(DOC* doc, const PositionRecord& position, const WCHAR* text);
    ~UndoInsertChar() override;
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    // Joins a single character typed right after this record's text in the same element.
    bool Merge(UndoAction* newer, DOC* doc) override;
    bool Dump() override;

    const WCHAR* Text() const { return buffer_ != nullptr ? buffer_ : inline_; }
    int32_t Length() const { return length_; }
    // Characters the buffer holds room for (0 while the text is inline).
    size_t Capacity() const { return capacity_; }
    const PositionRecord& Position() const { return position_; }

private:
    static size_t CapacityFor(size_t length) { return 10 * ((length + 2) / 10 + 1); }

    PositionRecord position_;
    WCHAR inline_[2] = {0, 0};
    WCHAR* buffer_ = nullptr;
    size_t capacity_ = 0;
    int32_t length_ = 0;
};

class UndoDeleteText : public DOC::UndoAction {
public:
    UndoDeleteText(DOC* doc, const PositionRecord& position, const WCHAR* text);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    // Joins text deleted forward at the same place.
    bool Merge(UndoAction* newer, DOC* doc) override;
    bool Dump() override;

    const WCHAR* Text() const { return text_.Text(); }

private:
    // Puts the text back into the DOM by the position's kind when its place cannot be
    // reached through the layout; false only when the element is gone.
    bool RestoreInDom(DOC* doc);

    PositionRecord position_;
    WideBuffer text_;
};

// Deletes the range between two places, which may cross element boundaries, keeping it
// as XML to put back on undo.
class UndoDeleteBlock : public DOC::UndoAction {
public:
    UndoDeleteBlock(DOC* doc, const PositionRecord& start, const PositionRecord& end);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    // Where the range began (the caret's place after Do).
    PositionRecord InsertPosition() const { return insertAt_; }
    const _bstr_t& Content() const { return content_; }

private:
    PositionRecord start_, end_, insertAt_;
    _bstr_t content_;
};

// ----- elements and structure

// Inserts XML content (the node's XML; a fragment gives its children's) at a place.
class UndoInsertElement : public DOC::UndoAction {
public:
    UndoInsertElement(DOC* doc, const PositionRecord& position, IXMLDOMNode* content);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    bool Dump() override;
    PositionRecord StartPosition() const { return start_; }
    PositionRecord EndPosition() const { return end_; }

private:
    PositionRecord start_, end_;
    _bstr_t content_;
    // Where Do put the nodes: the parent's XPath and the places before and after them,
    // each as the number of the parent's children other than text before it and the
    // characters of text between the last of those and the place. Later records that
    // merge or split text nodes leave such places valid.
    STRHANDLE parentXPath_;
    LONG startOthers_ = -1, startChars_ = 0;
    LONG endOthers_ = -1, endChars_ = 0;
};

// Deletes an element, or several children of one parent at once (their paths taken before
// any of them goes); undo puts the parent's content back as it was.
class UndoDeleteElement : public DOC::UndoAction {
public:
    UndoDeleteElement(DOC* doc, const STRHANDLE& xpath);
    UndoDeleteElement(DOC* doc, std::vector<STRHANDLE> siblings);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;

private:
    std::vector<STRHANDLE> xpaths_;
    STRHANDLE parentXPath_;
    _bstr_t parentXml_;
};

class UndoRenameElement : public DOC::UndoAction {
public:
    UndoRenameElement(DOC* doc, const STRHANDLE& xpath, const WCHAR* newName);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    bool Merge(UndoAction*, DOC*) override { return false; }
    bool Dump() override;
    STRHANDLE NewElementXPath() const { return newXPath_; }

private:
    STRHANDLE newXPath_, xpath_, newName_;
    _bstr_t oldShell_;
};

class UndoSplitElement : public DOC::UndoAction {
public:
    UndoSplitElement(DOC* doc, const PositionRecord& position);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    bool Dump() override;

private:
    PositionRecord position_;
    // Set by Do: the first half, which undo joins with the element after it.
    STRHANDLE firstHalf_;
};

// Joins an element with the element after it; only the split's undo runs it.
class UndoJoinElements : public DOC::UndoAction {
public:
    UndoJoinElements(DOC* doc, const STRHANDLE& xpath);
    bool Do(DOC* doc) override;
    bool Undo(DOC*) override { return false; }
    bool Dump() override;

private:
    STRHANDLE xpath_;
};

class UndoCleanElement : public DOC::UndoAction {
public:
    UndoCleanElement(DOC* doc, const WCHAR* xpath);
    // element is the element xpath names now, kept beside the path (see KeptNode), so that
    // finding it again is a check instead of a query.
    UndoCleanElement(DOC* doc, const STRHANDLE& xpath, const KeptNode& element);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    bool Dump() override;

private:
    STRHANDLE xpath_;
    KeptNode element_;
    _bstr_t oldXml_;
};

class UndoCleanAttr : public DOC::UndoAction {
public:
    UndoCleanAttr(DOC* doc, const WCHAR* xpath);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    bool Dump() override;

private:
    _bstr_t xpath_, oldShell_;
};

// ----- attributes and content

class UndoSetAttribute : public DOC::UndoAction {
public:
    // An empty value removes the attribute. element, when given, is the element xpath
    // names now (kept beside the path, see KeptNode).
    UndoSetAttribute(DOC* doc, const STRHANDLE& xpath, const WCHAR* name, const VARIANT& value,
                     IXMLDOMNode* element = nullptr);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    bool Dump() override;

private:
    // Sets (or, for an empty or null value, removes) the attribute and applies its
    // layout effect.
    bool Apply(DOC* doc, IXMLDOMElement* element, const _variant_t& value);

    STRHANDLE xpath_;
    KeptNode element_;
    _bstr_t name_;
    _variant_t oldValue_, newValue_;
};

// Replaces an element's content (plain text, or the children of one wrapper element);
// Do and Undo swap the stored content with the element's.
class UndoSetElementContent : public DOC::UndoAction {
public:
    UndoSetElementContent(DOC* doc, const WCHAR* xpath, const WCHAR* content);
    bool Do(DOC* doc) override { return Swap(doc); }
    bool Undo(DOC* doc) override { return Swap(doc); }
    bool Dump() override;

private:
    bool Swap(DOC* doc);
    _bstr_t xpath_, stored_;
};

// Replaces an element's own text (its text children) by one text after its child
// elements; undo puts back the content exactly as it was, text between children included.
class UndoSetElementText : public DOC::UndoAction {
public:
    UndoSetElementText(DOC* doc, const WCHAR* xpath, const WCHAR* text);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    bool Dump() override;

private:
    _bstr_t xpath_, text_, oldContent_;
};

// ----- the data model's instance

class UndoDataNodeChangeValue : public DOC::UndoAction {
public:
    UndoDataNodeChangeValue(DOC* doc, const WCHAR* path, const WCHAR* value);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    bool Dump() override;

private:
    _bstr_t path_, oldValue_, newValue_;
};

class UndoDataBrancheChange : public DOC::UndoAction {
public:
    // Keeps the branch's present XML as the old XML.
    UndoDataBrancheChange(DOC* doc, const WCHAR* path, const WCHAR* xml);
    bool Do(DOC* doc) override { return Replace(doc, newXml_); }
    bool Undo(DOC* doc) override { return Replace(doc, oldXml_); }
    bool Dump() override;

private:
    bool Replace(DOC* doc, const _bstr_t& xml);
    _bstr_t path_, oldXml_, newXml_;
};

class UndoDataInsertElement : public DOC::UndoAction {
public:
    UndoDataInsertElement(DOC* doc, const WCHAR* path, const WCHAR* xml, bool before);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    bool Dump() override;

private:
    _bstr_t path_, xml_;
    bool before_;
    // Where Do put the element: its parent's path and its index among the children.
    _bstr_t parentPath_;
    LONG index_ = -1;
};

class UndoDataDeleteElement : public DOC::UndoAction {
public:
    UndoDataDeleteElement(DOC* doc, const WCHAR* path);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;

private:
    _bstr_t path_, xml_;
    _bstr_t parentPath_;
    LONG index_ = -1;
};

// ----- helpers of the records

// The text as a fragment of nodes: XML parsed inside a wrapper that declares the
// document's prefixes; a text that does not begin with "<" and does not parse is one
// literal text node. Null when an XML text does not parse.
IXMLDOMDocumentFragmentPtr ParseFragment(DOC* doc, const WCHAR* text);
// `di`, `sel`, `smaz`, `xml:space`, `reffl`, `vti`, `currently_visible_multi_case`,
// `activated`: attributes that only an open document holds.
bool IsEditorAttribute(const WCHAR* name);
// Removes the editor attributes from every element below (and including) the node.
void StripEditorAttributes(IXMLDOMNode* node);
// Moves every child of `from`, in order, to the end of `to`.
void MoveChildren(IXMLDOMNode* from, IXMLDOMNode* to);
// Inserts the node before `before` in parent (appends when before is null).
bool InsertNodeBefore(IXMLDOMNode* parent, IXMLDOMNode* node, IXMLDOMNode* before);
// Removes every node of the list from its parent.
void RemoveNodes(const std::vector<IXMLDOMNodePtr>& nodes);
// The element of a record: its kept node while that still stands where it stood, else
// what the path selects.
IXMLDOMElementPtr KeptElement(DOC* doc, const STRHANDLE& xpath, KeptNode& kept);
// Writes a record's tag and fields to the debug channel.
bool DumpRecord(const std::u16string& text);
std::u16string PositionText(const PositionRecord& position);
