// DOC, the document object: one per open form, made and destroyed by its owner (the
// automation document). It holds the form's DOM, the character stream and the layout
// built from it, the two ends of the selection, the current interaction mode, the undo
// history, the change counters and the flag words through which the other parts of the
// core steer it. Every operation runs on the UI thread; other threads post messages that
// carry the document's LIVEHANDLE, and their handlers ask DOC::IsAlive first.
#pragma once

#include "core/document/position.h"
#include "core/foundation/arena.h"
#include "core/foundation/formats.h"
#include "core/foundation/liveregistry.h"
#include "core/foundation/pagemaster.h"
#include "core/foundation/pool.h"
#include "core/foundation/propset.h"
#include "core/foundation/strmap.h"
#include "core/foundation/strtable.h"
#include "platform/crypt/types.h"
#include "platform/msxml.h"

#include <memory>
#include <string>
#include <vector>

class DOCOWNER;
class schemaTree;
class ComConnectionPoint;
struct EVENTARGS;
class SELOBJ;
class SELTABLE;
class ViewWindow;
class UndoGroupScope;
class FormElementI;
struct FormatState;
class CSSRULES;
struct StyleRecord;
struct FMMODEL;
struct BINDSTATE;
class FORMELEMENT;
struct DOCLAYOUT;
class BLOCK;
class COL;
class DOCPAGE;
class LINE;
class RUN;
struct IDataObject;
class WriteBuffer;
class CHCHARACTER;
class FORMELEMENT;
class SpellResults;

// Frees the layout's share of a document (core/layout).
struct DocLayoutDeleter {
    void operator()(DOCLAYOUT* layout) const;
};

// State word bits (TestStateFlags, SetStateFlag).
constexpr DWORD kDocAlive = 0x1;
constexpr DWORD kDocState2 = 0x2;
constexpr DWORD kDocEdited = 0x4;
constexpr DWORD kDocPreviewOpen = 0x8;
constexpr DWORD kDocState10 = 0x10;
constexpr DWORD kDocCaretExists = 0x80000;
constexpr DWORD kDocUndoRunning = 0x40000000;
constexpr DWORD kDocRedoRunning = 0x80000000;

// Flag word bits (SetFlags, ClearFlags, SetSecondFlag, TestFlags).
constexpr DWORD kDocFormFilling = 0x20;
constexpr DWORD kDocRelayoutPending = 0x200;
constexpr DWORD kDocRecentreAfterResize = 0x8000;
constexpr DWORD kDocReapplyZoom = 0x10000;
constexpr DWORD kDocNoUpdateEvent = 0x200000;
constexpr DWORD kDocLayoutDetached = 0x20000;
constexpr DWORD kDocGroupJustOpened = 0x80000;
constexpr DWORD kDocValidating = 0x800000;
constexpr DWORD kDocNoStyleSheet = 0x2000000;
constexpr DWORD kDocLoadingStyleSheet = 0x4000000;
constexpr DWORD kDocLoadingPicture = 0x8000000;

// Status word bits.
constexpr DWORD kStatusCssImported = 0x1;
constexpr DWORD kStatusSchemaApplied = 0x2;
constexpr DWORD kStatusCssChanged = 0x4;
constexpr DWORD kStatusReadOnly = 0x8;
constexpr DWORD kStatusOverwrite = 0x10;
constexpr DWORD kStatusForm = 0x40;
constexpr DWORD kStatusFormFillingAtLoad = 0x200;
constexpr DWORD kStatus400 = 0x400;
constexpr DWORD kStatusNotEditable = 0x4000;
constexpr DWORD kStatus8000 = 0x8000;
constexpr DWORD kStatusModelAbsent = 0x10000;
constexpr DWORD kStatusModelPresent = 0x20000;
constexpr DWORD kStatusDataModelMode = 0x40000;
constexpr DWORD kStatusInstanceChanged = 0x80000;
constexpr DWORD kStatusSignatureDataLoaded = 0x100000;
constexpr DWORD kStatus21 = 0x200000;
constexpr DWORD kStatusRefreshBindings = 0x400000;
constexpr DWORD kStatusNoImmediateRecalc = 0x800000;

// Document events fired through the owner.
constexpr DISPID kDocEventChanged = 5;

class DOC {
public:
    class UndoAction;

    static constexpr int kUndoSlots = 50000;
    static constexpr int kMaxSignatures = 11;

    // Builds the document for its owner (null: a document without automation object).
    explicit DOC(DOCOWNER* owner);
    ~DOC();
    DOC(const DOC&) = delete;
    DOC& operator=(const DOC&) = delete;

    // Liveness, answered from the registry of live documents, never by reading memory
    // that may have been freed: false for null, for a destroyed document and for the
    // handle of a document whose memory now holds another one.
    static bool IsAlive(const DOC* doc);
    static bool IsAlive(LIVEHANDLE handle);
    // The live document of a handle, null when it is gone.
    static DOC* FromHandle(LIVEHANDLE handle);
    // From any thread: whether the handle still names a document, answered from the
    // registry alone (nothing of the document is read).
    static bool IsRegistered(LIVEHANDLE handle);
    // The handle that posted messages and threads carry instead of the pointer.
    LIVEHANDLE Handle() const { return liveHandle_; }

    // ----- selection ends
    DocPosition& ActivePos() { return positions[activeEnd]; }
    DocPosition& OtherPos() { return positions[1 - activeEnd]; }
    bool HasTextSelection() const { return rangeSelected == 1; }
    // 1: a range is selected between the two ends; 0: caret only.
    void SetRangeSelected(int selected) { rangeSelected = selected; }

    // ----- flag words
    void SetFlags(DWORD bits) { flags_ |= bits; }
    void ClearFlags(DWORD bits) { flags_ &= ~bits; }
    void SetSecondFlag(DWORD bits, bool on) { on ? SetFlags(bits) : ClearFlags(bits); }
    DWORD TestFlags(DWORD bits) const { return flags_ & bits; }
    bool IsFlag20Set() const { return (flags_ & kDocFormFilling) != 0; }

    DWORD TestStateFlags(DWORD bits) const { return state_ & bits; }
    void SetStateFlag(DWORD bits, bool on) { on ? state_ |= bits : state_ &= ~bits; }
    void SetStateFlags(DWORD bits) { state_ |= bits; }
    bool IsStateFlag2() const { return (state_ & kDocState2) != 0; }
    bool IsStateFlag8() const { return (state_ & kDocPreviewOpen) != 0; }

    DWORD Status() const { return status_; }
    bool IsStatusBit3or14() const {
        return (status_ & (kStatusReadOnly | kStatusNotEditable)) != 0;
    }
    void SetStatusBit3() { status_ |= kStatusReadOnly; }
    void ClearStatusBit3() { status_ &= ~kStatusReadOnly; }
    // Bit 0x4 := bit 0 of value.
    void SetStatusBit2(DWORD value) {
        status_ = (status_ & ~kStatusCssChanged) | ((value & 1) ? kStatusCssChanged : 0);
    }
    bool IsStatusBit2() const { return (status_ & kStatusCssChanged) != 0; }
    bool IsFormDocument() const { return (status_ & kStatusForm) != 0; }
    bool IsDataModelMode() const { return (status_ & kStatusDataModelMode) != 0; }
    bool IsStatusBit19() const { return (status_ & kStatusInstanceChanged) != 0; }
    bool IsStatusBit21() const { return (status_ & kStatus21) != 0; }
    void SetStatusBits(DWORD bits, bool on) { on ? status_ |= bits : status_ &= ~bits; }

    // ----- options (the owner's effective set; an absent option reads 0xFFFF)
    OPTIONSET GetEffectiveOptions() const;
    // An option of the document's levels changed: what shows it follows (the frame laid
    // out, the pages formatted or refreshed, the view updated; core/view).
    void ApplyOptionChange(LONG id);
    // The view window exists and the option is non-zero.
    bool HasOption3() const { return ViewOption(3); }
    bool Option3Active() const { return ViewOption(3); }
    bool HasOption4() const { return ViewOption(4); }
    bool HasOption5() const { return ViewOption(5); }
    // Every text run is checked for spelling again: waiting results are dropped, each
    // run's marks cleared and the run queued anew (core/view).
    void RecheckAllSpelling();
    bool HasOption19() const { return ViewOption(19); }
    bool IsOption1Is1() const { return GetEffectiveOptions().Get(1) == 1; }
    bool IsOption1Is16() const { return GetEffectiveOptions().Get(1) == 16; }
    bool IsOption26Set() const { return GetEffectiveOptions().Get(26) != 0; }
    bool Option27Off() const;

    // ----- change counting and events
    // Events reach the sinks of the owner's connection points (core/automation/events.cpp);
    // without an owner or a point nothing is fired and every answer is yes.
    // Events 1 to 12 except progress: 1, 6, 7 and 12 carry the number in `value`; 8 and
    // 11 answer the host's yes or no; any other id fires nothing. True unless a no.
    bool FireEvent(DISPID id, const VARIANT& value);
    // Form function calling the host (event 13): the host's text answer, else "".
    _bstr_t FireAppCall(const WCHAR* t1, const WCHAR* t2, const WCHAR* t3, const WCHAR* t4,
                        const WCHAR* t5, const WCHAR* t6);
    // A yes/no event with prepared arguments (fired only when a sink listens).
    bool FireEventArgs(DISPID id, EVENTARGS& args);
    // A hot-spot event: the item kind's hot-spot type and the text.
    bool FireEventTyped(DISPID id, int itemKind, const WCHAR* text);
    // A text event: the host's BSTR answer, else an empty VARIANT.
    _variant_t FireEventText(DISPID id, EVENTARGS& args);
    void BumpChangeCount(bool notify);
    void MarkSaved(bool notify);
    void SetChangeCount(DWORD count);
    bool HasChanges() const { return changeCount_ != 0; }
    bool IsSaved() const { return savedChangeCount_ == changeCount_; }
    DWORD ChangeCount() const { return changeCount_; }
    DWORD SavedChangeCount() const { return savedChangeCount_; }
    LONG ValidationState() const { return validationState_; }
    IXMLDOMParseErrorPtr ValidationError() const { return validationError_; }
    void SetValidationState(LONG state) { validationState_ = state; }
    // Data-update nesting: above zero while the data model updates the document.
    LONG BeginDataUpdate() { return ++dataUpdateNesting_; }
    bool EndDataUpdate();
    LONG DataUpdateNesting() const { return dataUpdateNesting_; }

    // ----- members read by other parts of the core
    WORD PageCount() const { return pageCount; }
    LONG DisplayKind() const { return displayKind; }
    bool HasFormatState() const { return formatStack != nullptr; }
    const char* CssText() const { return cssText.get(); }
    DOCOWNER* Owner() const { return owner_; }
    IXMLDOMDocument2* Dom() const { return dom.GetInterfacePtr(); }
    POOLITEM* StreamRoot() const { return itemChains[0]; }
    SELOBJ* CurrentMode() const { return currentMode; }
    void SetCurrentMode(SELOBJ* mode) { currentMode = mode; }

    // ----- undo history (filled by the undo records)
    UndoAction** UndoSlots() { return undoSlots_.get(); }
    LONG UndoIndex() const { return undoIndex_; }
    void SetUndoIndex(LONG index) { undoIndex_ = index; }
    UndoGroupScope* OpenGroup() const { return openGroup_; }
    void SetOpenGroup(UndoGroupScope* group) { openGroup_ = group; }
    // Starts a group (false when the document is not editable); with savePositions its
    // first record is a marker that restores the selection on undo.
    bool OpenUndoGroup(UndoGroupScope* scope, bool savePositions);
    // Ends the open group and brings the layout up to date; false when none is open.
    bool CloseUndoGroup();
    // Applies the record and keeps it (ownership passes in every case); false when it was
    // refused (no open group), failed, or was applied without being kept.
    bool RecordUndo(UndoAction* record);
    bool CanUndo() const;
    bool CanRedo() const;
    // Reverts the last group / re-applies the next one.
    bool Undo();
    bool Redo();
    // Description of the group Undo would revert / Redo would apply; empty when none.
    STRHANDLE GetUndoText() const;
    STRHANDLE GetRedoText() const;
    bool ClearUndoHistory();
    bool IsUndoSuppressed() const { return dataUpdateNesting_ > 0; }
    // Progress event (10), delivered as (count, position); nothing is fired for a count of
    // 1 to 4 or a negative one. False when the host answers stop.
    bool FireProgress(DWORD position, DWORD count);
    bool FireProgressDone() { return FireProgress(0, 0); }

    // ----- editing framework
    // Records one typed character at the active position (inside the typing group).
    bool InsertTypedChar(WCHAR character);
    // Writes text edited in the layout items back into the DOM.
    void SyncTextToDom();
    bool DetachLayout();
    void DiscardLayout();
    // Removes every `sel` attribute of the DOM.
    void ClearSelectionMarks();
    // Data-model records: an element inserted before or after a reference node of the
    // instance, and a node removed from it.
    bool RecordDataInsertElement(IXMLDOMNode* element, IXMLDOMNode* reference, bool before);
    bool RecordDataDeleteElement(IXMLDOMNode* node);
    void ReloadDataModelIfAny();
    // Returns every item chain to the item pool and forgets the layout boxes' pointers.
    void ReleaseLayoutItems();

    // ----- editing commands: each is one undo group (joining an open one) and changes the
    // document only through undo records. Places come from the active end.
    // Inserting: text (inside the caller's group), a new element (or text alone when the
    // name is null), an XML snippet with the caret record the caller gives, a link, a
    // picture, another document (its nodes the XPath after '#' selects, else its document
    // element), and a picture file kept inside the form (0 or a Win32 error code).
    bool InsertText(const WCHAR* text);
    bool InsertNewElement(const WCHAR* text, const WCHAR* qualifiedName);
    bool InsertElement(const WCHAR* xml, const PositionRecord& caret);
    bool InsertLink(const WCHAR* text, bool internal);
    bool InsertPicture(const WCHAR* source);
    bool InsertDocument(const VARIANT& source, const PositionRecord& place);
    DWORD InsertFromFile(const WCHAR* path);
    bool SplitElement();
    bool ExemptFromElement();
    bool CaretElementAcceptsText();
    // The snippet of template `number` with its %s places unfilled (empty for an unknown
    // number), and the same filled with the values, each escaped for its place.
    std::u16string ElementTemplate(int number);
    std::u16string FillElementTemplate(int number, const std::vector<std::u16string>& values);
    // A frame (an absolutely positioned block container) over a rectangle of page twips,
    // and a fixed-layout table of 1 to kMaxTableCount columns and rows.
    static constexpr int kMaxTableCount = 1000;
    bool InsertFrame(const RECT& rectangle);
    // A barcode object of the rectangle's size (page twips) at the caret, one undo step.
    bool InsertBarcode(const RECT& rectangle);
    bool InsertTable(int columns, int rows);
    // Deleting and restructuring. The range runs from the active end to the other end;
    // NormalizeDeleteRange widens or cuts it (BalanceRange, on copies of the ends) so that
    // a deletion keeps the element tree balanced, or in form filling stays in one field.
    bool DeleteSelection();
    void NormalizeDeleteRange();
    void BalanceRange(DocPosition& start, DocPosition& end);
    bool DeleteNode(IXMLDOMNode* node);
    // Deletes the nodes (those inside another of them go with it): one undo record for the
    // children of each parent, so that the parent's content is kept once, not once a child.
    bool DeleteNodes(const std::vector<IXMLDOMNodePtr>& nodes);
    STRHANDLE RenameElement(IXMLDOMNode* node, const STRHANDLE& name);
    bool ReplaceElementContent(IXMLDOMNode* node, const WCHAR* xml);
    bool ReplaceElementText(IXMLDOMNode* node, const WCHAR* text);
    bool RemoveContainerTag(IXMLDOMNode* node);
    bool SetAttribute(IXMLDOMElement* element, const WCHAR* name, const VARIANT& value);
    bool CleanElement(IXMLDOMNode* node);
    bool CleanAttributes(IXMLDOMNode* node);
    bool CleanElementAtCaret();
    // Puts a form field back to its default value.
    bool ClearFormFields(IXMLDOMNode* node);
    // Page setup (twips; a null name is the first page master).
    struct MarginsRequest {
        const WCHAR* name = nullptr;
        int32_t oldLeft = 0, oldTop = 0, oldRight = 0, oldBottom = 0;
        int32_t newLeft = 0, newTop = 0, newRight = 0, newBottom = 0;
    };
    bool SetMargins(const MarginsRequest& request);
    bool SetPageSize(const WCHAR* name, int32_t oldWidth, int32_t oldHeight, int32_t newWidth,
                     int32_t newHeight, int32_t oldOrientation, int32_t newOrientation);
    // The clipboard: the selection (or a fragment) copied in the private format and as
    // text, and pasted from a data object or the clipboard.
    void CopyToClipboard(IXMLDOMDocumentFragment* fragment);
    void CopySelection();
    bool PasteXml(IDataObject* data, bool drop);
    bool PasteFromClipboard();
    // The plain text between two cursors as the items show it (a line feed before each
    // block-level element, a tab for a leader), appended to the buffer with a zero
    // terminator. Callers make the buffer with WriteBuffer's default reservation.
    WriteBuffer& CollectRangeText(CharCursor& first, CharCursor& second, WriteBuffer& buffer);

    // ----- typing and the editing commands of the view (core/view/typing.cpp)
    // The editing view commands (typing 12, Delete 6, Backspace 31, Enter 9 and 46, the
    // word deletions 39 and 40, the time stamp 43, replacing the selection by the text
    // `argument` 44; 7, 8, 10 and 32 do nothing). False when the edit was refused before
    // it started (no layout and no placed caret, or a mouse drag being tracked).
    bool ExecuteEditCommand(WORD code, LPARAM argument, bool commandPath);
    // The active end stands in text or next to it (in form filling: in a text or date
    // field).
    bool CanTypeAtCaret();
    // The element at the caret (its parent for places before or after it) forms a block.
    bool CaretElementHasKind();
    // Switches form filling on or off; the mode stack starts again for the new state.
    void SetEditState(bool on);
    // Typing overwrites (status bit 0x10).
    bool IsOverwriteMode() const { return (status_ & kStatusOverwrite) != 0; }
    // The high half of a typed surrogate pair, waiting for its low half (0 for none).
    WCHAR pendingHighSurrogate = 0;

    // ----- element creation and namespace prefixes
    // A new element of the DOM (not inserted): a prefixed name takes its namespace URI
    // from the prefix map (none for an unknown prefix), an unprefixed one that of the
    // document element.
    IXMLDOMElementPtr CreateElementNS(const WCHAR* qualifiedName);
    // The namespace URI of a prefix (empty when the prefix is not mapped).
    _bstr_t LookupPrefixUri(const WCHAR* prefix);
    // Maps a new prefix and declares it to the DOM's "SelectionNamespaces"; a prefix that
    // is empty or mapped already changes nothing.
    void AddSelectionNamespace(const WCHAR* prefix, const WCHAR* uri);
    // The same with the node's own prefix and namespace URI.
    void AddNamespacesOfNode(IXMLDOMNode* node);
    // Gives "SelectionNamespaces" its value again.
    void ApplySelectionNamespaces();
    // Maps the six standard prefixes; from now on the property holds their declarations
    // followed by every other declared prefix.
    bool SetStandardNamespaces();
    // The declarations accumulated from the form's prefixes.
    const _bstr_t& AccumulatedNamespaces() const { return selectionNamespaces; }

    // ----- loading (the form from a path, URL, text or bytes; a new document when empty)
    // False when the form could not be read: the error document is shown instead, and the
    // reason (shown to the user once) is also handed to `failure` when given.
    bool LoadDocument(const VARIANT& source, std::u16string* failure = nullptr);
    // The form inside a signature envelope (the loaded document itself when it holds no
    // signature); null when it cannot be taken out.
    IXMLDOMDocument2Ptr ReadSignatures(IXMLDOMDocument2* loaded, const VARIANT& source);

    // ----- saving, signing, XSLT actions, layout identities and validation
    // Writes the form to its file path (signed when asked or by option 12); 0 on success,
    // else the failure, and the document then stays unsaved.
    HRESULT SaveDocument(bool sign, bool unsignedOnAbort);
    // Chooses certificates, signs the form and writes the envelope to the file path;
    // E_ABORT when none was chosen, a failure when a certificate was refused or signing
    // failed (nothing is written then).
    HRESULT SignOnSave(bool flag);
    // The chosen certificates (null-terminated array the caller frees with the contexts),
    // or null when none was chosen; alreadySigned tells whether the document counted as
    // signed.
    PCCERT_CONTEXT* ChooseCertificates(bool* alreadySigned, bool flag);
    // Runs the XSLT action of the element; the text result of a text transformation.
    _bstr_t Transform(IXMLDOMElement* element);
    // The XSLT text of the form parameters' template of that name (empty when none).
    _bstr_t FindTemplate(const _bstr_t& name);
    // The data instance as a data document of its own (keepNamespaces: with the namespace
    // declarations it needs), cleaned of placeholders; null without a data model.
    IXMLDOMDocument2Ptr ExtractData(bool keepNamespaces);
    IXMLDOMNodePtr GetModelInstance(bool first, bool second);
    void WriteLayoutIds();
    void CollapseToLevel(LONG level);
    // 0 no schema location, 1 not checked, 2 a check runs, 3 valid, 4 invalid.
    LONG GetValidationState() const;
    // Validates a copy of the form (working attributes removed) against its schema.
    // Directly: answers whether it is valid. On the worker thread: the text is written back
    // and the copy made here, the document's worker thread validates it and posts 0x412 to
    // the document's window; answers whether the run started (not without a schema
    // location, nor while one runs).
    bool ValidateAgainstSchema(bool worker);
    // Takes what the worker posted with 0x412 (on the UI thread): the state and error
    // object, the state "not checked" when the document changed while it ran.
    void TakeValidationResult();

    // ----- the character stream (made from the DOM as far as it is walked)
    POOLITEM* GetCharStream();
    // Sets (on) or clears the bits on the items of the header, footer and flow chains.
    bool SetTagFlags(DWORD bits, bool on);
    bool HideElementTags();
    bool ShowElementTags();

    // ----- page geometry
    // The master of that name, else the first master of the list, else the document's
    // built-in default master (also in display kind 0); never null.
    PAGEMASTER* FindPageMaster(const WCHAR* name);
    PAGEMASTER* DefaultPageMaster() const { return ownedMaster; }
    PAGEMASTER* PageMasterList() const { return masterList; }
    // Forgets the masters, the page-sequence table and the master reference.
    void ClearPageMasters();
    POOLITEM* BodyRoot() const { return bodyRoot; }
    POOLITEM* HeaderRoot() const { return itemChains[1]; }
    POOLITEM* FooterRoot() const { return itemChains[2]; }

    // ----- texts of the form parameters
    // The publisher (the automation document's signature text).
    const _bstr_t& PublisherText() const { return strings[0]; }
    void SetPublisherText(const _bstr_t& text) { strings[0] = text; }

    // ----- context queries of the commands: the name of a link's target attribute (kinds
    // 5 and 6) for the kind of document at hand.
    std::u16string ContextQuery(int number, const WCHAR* value);

    // ----- the form's CSS style sheet
    bool SetCssText(const char* text);
    bool ResetCss(const WCHAR* href, bool writeInstruction, bool keepHref);
    // Keeps the href and saves the CSS text there; false when the save failed.
    bool SetCssHref(const WCHAR* href, bool writeInstruction);

    // ----- layout and the data model, reached through their entry points
    bool StartFormat();
    bool ReattachLayout();
    bool Format(POOLITEM* start, int mode, int caretRequest, int noPump);
    bool HasDataModel();
    bool LoadDataModel();
    // Where the form's data are to be saved: the document element's "savedatato", else the
    // pseudo-attribute "savedatato" of the form instruction; empty when neither names one.
    _bstr_t GetDataSaveTarget();
    // Writes "savedatato" on the document element (an empty text removes it); no undo
    // record, no change counted.
    void SetDataSaveTarget(const WCHAR* target);

    // ----- templates, enumerations and list items of the form parameters (core/forms)
    // Names are compared as texts, never built into a query. Indexes count from 0.
    bool TemplateExists(const _bstr_t& name);
    // The template's content as XML text; empty when there is none or it has no child.
    _bstr_t GetTemplateAt(int index, _bstr_t* name = nullptr);
    // The fm:template element at the index (its updateurl is read and written there).
    IXMLDOMElementPtr GetTemplateNode(int index);
    IXMLDOMElementPtr GetTemplateXml(int index) { return GetTemplateNode(index); }
    int GetTemplateCount();
    // Adds, replaces or (empty text) removes; a text that does not parse changes nothing.
    bool AddTemplate(const _bstr_t& name, const _bstr_t& xml);
    // The template's style sheet as a new document (empty when it does not parse); null
    // when there is no such template.
    IXMLDOMDocument2Ptr LoadTemplateSheet(const _bstr_t& name);
    // The template run over the input node; null when the template is missing.
    IXMLDOMDocument2Ptr TransformWithTemplate(const _bstr_t& name, IXMLDOMNode* input);
    _bstr_t FindEnum(const _bstr_t& name);
    _bstr_t GetEnumAt(int index, _bstr_t* name = nullptr);
    int GetEnumCount();
    bool AddEnum(const _bstr_t& name, const _bstr_t& xml);
    // The enumeration's content element (its fm:list or fm:condlist); null when none.
    IXMLDOMNodePtr GetEnumNode(const _bstr_t& name);
    // The fm:listitem elements the list field offers.
    std::vector<IXMLDOMNodePtr> GetListItems(IXMLDOMNode* field);
    // ----- computed fields (core/forms/computedfields.cpp)
    // The text the layout shows for a form element (a text node stands for its parent):
    // its computed value (formVrnextern), else its own text, its placeholder (sets
    // *placeholder) or its date or time value in the user's locale.
    std::u16string ComputeField(IXMLDOMNode* node, bool* placeholder);
    // Recalculation on request: through the data model, else the form's "recalc" template,
    // else every computed element emptied (one undo step) to be computed afresh.
    void RecalcExternal();
    // ----- form controls (core/forms): the fm:bind of the data model whose Id is a
    // control's data name (null when none, always without a data model), its nodeset, and
    // its absolute data path joined through the enclosing binds' nodesets.
    IXMLDOMElementPtr GetBindNode(const std::u16string& id);
    std::u16string GetBindName(const std::u16string& id);
    std::u16string GetBindXPath(const std::u16string& id);
    // The user activated a check box or radio button: a lone check box toggles; a radio
    // button, or a check box with a group, is checked and the other members of its group
    // are cleared. One undo step.
    void SetCheckState(CHCHARACTER* item);

    // ----- layout (core/layout): fonts and measuring
    void SelectMeasureFont(FontSpec description);
    void MeasureFontMetrics(const FontSpec& description, int32_t& ascent, int32_t& height,
                            int32_t& overhang);
    void ResetPrinterIC();
    bool HasCanvasDC();
    void SetMeasuringDC(HDC dc);
    // ----- boxes
    BLOCK* CreateBoxFor(BLOCK* parent, POOLITEM* element);
    void FreeBox(BLOCK* box);
    void FreeBoxTree(BLOCK* page);
    void RemoveBoxes(BLOCK* first, BLOCK* last);
    BLOCK* HeaderFooterBox(bool header);
    DOCPAGE* FirstPage() const;
    // Frees every page and region box (the measuring context stays).
    void DiscardBoxes();
    // A running layout stops at its next check (its boxes and items are about to go).
    void AbandonLayout();
    // ----- line breaking and the pagination driver
    int LayOutLine();
    bool FormatStep();
    int AdvanceItem(bool withinLine);
    void NewPage(DOCPAGE* afterPage);
    bool StartDocument(int caretRequest, int noPump);
    bool StartRegion(POOLITEM* element);
    bool RestartFromBox(RUN* run, int mode, int caretRequest, int noPump);
    void FinishBlock(FormatState* state);
    int PumpMessages();
    bool IsNestedFormat() const;
    bool IsTextMode();
    bool FormatAll();
    bool FormatUntilPage(int pageIndex);
    bool ResumeFormat(const WCHAR* elementXPath);
    bool RelayoutRegion(POOLITEM* root, bool header);
    // Lays a table out again after it changed (its region, or the body from the table).
    bool RelayoutTable(POOLITEM* table);
    // Steps a running layout (or continues one that stopped early) until it is past the
    // position's place.
    bool FormatUntilItem(const DocPosition* position);
    // Relayout marks: where layout must restart after a change (working attribute
    // `reffl`), and the restarts made from them when the change is complete.
    void MarkRelayout(const PositionRecord& position, int caretFlag, int letterIndex);
    void RelayoutFromMarks();
    DWORD StartTick() const { return startTick_; }
    // Writes the CSS text to the style sheet's file (through a temporary file renamed
    // over it); false when nothing could be written, the CSS text then stays.
    bool SaveStyleSheet();
    // The style-sheet location; resolved against the document's own location when asked
    // and relative.
    std::string StyleSheetPath(bool resolve);
    // Asks the host, through the application's events, whether the core may load a
    // resource itself (event 20 data such as a picture, 21 a schema, 22 a style sheet);
    // true when no host listens.
    bool FireLoadRequest(LONG eventId, const WCHAR* url, IXMLDOMNode* node);
    // The owner's connection point of document events (null when none).
    ComConnectionPoint* EventPoint() const;
    // The proxy setting handed to downloads (effective option 24; empty: the system's).
    std::string ProxySetting() const;
    // The folder of the document's file path (up to its last "/" or "\\", a path without
    // one whole), with a "/" appended when asked.
    std::string DocumentFolder(bool appendSeparator) const;
    // Picture bytes for the image element (a finished download, or a host handing them
    // in): the block is decoded and freed; true when the picture's size changed (layout
    // is then redone from the element).
    bool SetImageData(HGLOBAL block, IXMLDOMNode* node);

    // ----- drawing (core/layout): the view's painting and the brushes it uses
    // Repaints the view (its state reset first when asked), laying out what it shows.
    void RefreshPages(bool reset);
    // Draws the line layout has just made, with the selection walk's starting flags.
    void DrawFreshLine(bool activePassed, bool otherPassed);
    // The work-space brush (page display) or the paper brush; the cached paper brush.
    HBRUSH WorkspaceBrush();
    HBRUSH BackgroundBrush();
    // The background of a field signed by the signer with that number.
    COLORREF GetSignerColour(const WCHAR* signer);
    // The vertical offset of page n in the view (0 when there is no such page); a document
    // has exactly one view.
    int32_t PageTop(int n);
    int ViewCount() const { return 1; }

    // The two ends of the selection lie in one element (the ends are moved off item
    // boundaries first: the range's end back to the end of the previous item, its start
    // on to the start of the next).
    bool SelectionIsSimple();

    // ----- the caret after layout and the interaction mode (core/layout/caret.cpp)
    // Anchors the selection ends that layout has reached, shows the caret on its page and
    // scrolls to it as the formatting state asks (1 the active end, 2 the other one).
    void SettleCaretAfterFormat(int caretRequest);
    // Hands a command to the current mode (installing the default mode when none).
    bool ModeCommand(void* argument, WORD code);
    // Ends the current mode (or installs the default one) and attaches it to the view.
    void ReinstallMode(ViewWindow* view);

    // ----- the mode stack (core/interaction/modes.cpp)
    // The default mode for the document's state: the plain base mode when the document is
    // not editable, else the text mode (the caller installs it).
    SELOBJ* CreateDefaultMode(const WCHAR* item);
    // Destroys the current mode and every mode beneath it and installs the default mode
    // (not attached to a view).
    void ResetModeStack();
    // The Escape character: closes the preview, ends the current mode (or installs the
    // default one), attaches the mode current afterwards and refreshes the view.
    void EndCurrentMode(ViewWindow* view);
    bool IsTableMode() const;
    // The current mode when it is a table selection; else a table selection of the table
    // round the current mode's node replaces the mode stack (installed, not attached).
    // None when there is no table there (the current mode stays).
    SELTABLE* TableMode();
    // False when the view kind is already value; else stores it.
    bool SetViewKind(LONG value);
    LONG ViewKind() const { return viewKind_; }

    // ----- the view and frame windows (core/view)
    // The frame's children (from the frame's WM_CREATE): the view window with its scroll
    // bars and corner button, and the tree view with its splitter when the layout asks.
    bool CreateViewWindows(HWND frame);
    // Forgets the view and destroys its windows, then the frame.
    void DestroyView();
    // Places the frame's children for a client size (negative: the frame's own).
    void LayoutFrame(int cx, int cy);
    bool ResizeFrameWindow(UINT flags, int cx, int cy);
    int SetView(ViewWindow* view);
    // The view options as one word for automation (option 1 in bits 0x01/0x10, 19 in
    // 0x02, 3 in 0x04, 4 in 0x08, 5 in 0x20), and setting them from such a word.
    DWORD GetViewFlags();
    bool SetViewFlags(DWORD flags);
    // Headers and footers shown or hidden (view mode 1 hides them).
    void ShowStaticContent();
    void HideStaticContent();
    // The view's selection after a focus change (0 lost, 1 active again, 2 about to
    // change): the mode is told and the focus state follows.
    void InvalidateSelection(ViewWindow* view, int code);
    // The frame was activated (pages refreshed) or deactivated (hot spots dropped).
    void OnFrameActivated(bool activated);
    // State bit 1 (alive) and state bit 2 (the view shows an active selection).
    void SetAlive(bool on) { SetStateFlag(kDocAlive, on); }
    void SetFocusState(bool on) { SetStateFlag(kDocState2, on); }
    // The view's scroll bars follow the layout (or wait for it: status bit 0x1000).
    void SyncScrollBars();
    // The document's height in the view: page display adds one top margin per page,
    // continuous display the page gaps.
    int32_t DocumentHeight();
    // Scrolls the view so that the position's caret shows (default: the active end);
    // true when it scrolled.
    bool ScrollCaretIntoView(ViewWindow* view = nullptr, DocPosition* position = nullptr);
    // From the first column's top to the bottom of the last run of the last column of
    // page n: how tall the continuous view shows that page.
    int32_t PageContentHeight(int n);
    // Brings the view up to date. Deferred (immediate false): the request is kept and the
    // frame's 300 ms update timer starts again, so that a burst of requests refreshes once.
    // Immediate: the refresh runs now, the host hears of it (event 1) and background
    // validation starts when it is due. True when done or the document is gone; false when
    // deferred or postponed (a held button, an update lock).
    bool UpdateView(ViewWindow* view, bool refresh, bool immediate);
    // The frame's WM_FRAME_DOCEVENT: takes the validation worker's result on the UI thread,
    // then fires event 1 with the message's argument.
    void OnValidationResult(LPARAM argument);
    // The refresh that deferred updates asked for, kept until an immediate one runs.
    BYTE pendingRefresh = 0;
    // The argument of the next UpdateDialog event (set by the preview and the XML tree).
    LONG pendingEventArgument = 0;
    // The tree view's share of the frame width.
    void SetSplitRatio(double ratio) { splitRatio = ratio; }
    // Messages of the view and frame windows being handled (raised around each), and
    // handler failures recovered from.
    int16_t messageNesting = 0;
    WORD recoveryCount = 0;
    HWND treeWindow = nullptr;
    HWND splitterWindow = nullptr;
    double splitRatio = 0.25;

    // ----- printing (core/layout): the pages laid out again on the printer and printed;
    // true when the spooler took the whole job (EndDoc succeeded). The dialog's context
    // stays the caller's; afterwards the document measures on its reference device again.
    bool PrintWithDialog(struct PRINTDLGW& record);
    bool PrintToPrinter(const WCHAR* driver, const WCHAR* device, int firstPage, int lastPage,
                        int copies);

    // ----- the multi-page preview (core/layout): opened and closed in turn; state flag 8
    // is set while it is open.
    void TogglePreview();
    void OpenPreview();
    void ClearStateFlags(DWORD bits) { state_ &= ~bits; }
    void ToggleStateFlags(DWORD bits) { state_ ^= bits; }

    // ----- style-sheet rules
    // The rule that applies best to the node; the empty rule when none does; null for a
    // data-source element without a rule.
    StyleRecord* MatchCssRules(IXMLDOMNode* node);
    // The rule whose selector is exactly this text; null when none.
    StyleRecord* FindCssRule(const WCHAR* selector);

    // ----- repeating sections and field validation (core/forms/sections.cpp, fieldvalidation.cpp)
    // The copies of a section in its scope (its enclosing section, else the whole form); 0
    // for an empty name.
    int CountSectionCopies(IXMLDOMNode* section);
    // Queries on the current mode's selected node: it lies in a section; its section may
    // take another copy / lose one (false also when a limit is not a number).
    bool InRepeatingSection();
    bool CanCloneSection();
    bool CanRemoveSection();
    // The section at the selected node (the selected section itself, else the nearest
    // section around the node, or with outer the nearest one above it) becomes the element
    // selection; its absolute XPath, empty when there is none.
    std::u16string SelectCurrentSection(bool outer);
    // The element that SetAsFormField would make a section (null when none), and making it
    // one with a name and limits as one undo step; false without a target.
    IXMLDOMNodePtr FormFieldTarget();
    bool SetAsFormField(const std::u16string& name, const std::u16string& minimum,
                        const std::u16string& maximum);
    // Inserts a copy of the section at the selection (of the enclosing one when it is full;
    // reset: the copy's fields go back to their defaults) / removes the section at the
    // selection; one undo step each. True when a copy was inserted / removed.
    bool CloneFormSection(bool reset);
    bool DeleteFormSection();
    bool MoveToFormField() { return DeleteFormSection(); }
    // A new copy's fields back to their defaults, or its formVrnoninsert expression run.
    void ResetSectionFields(IXMLDOMNode* copy);
    // Every section name keeps only its first copy in the form; one undo step.
    void CollapseRepeatingSections();
    // Checks every field in document order; the absolute XPath of the first one that fails,
    // empty when all pass. Without a data model the host judges each field (event 113);
    // with one, each bound field's required check (applied when applyRequired is set).
    std::u16string ValidateFormFields(bool applyRequired);
    // The required check of one bound control; true when its binding carries no error.
    bool CheckRequiredField(FORMELEMENT* control, bool applyRequired);
    // The form's "datacheck" style sheet over the model's data: its errors go into the
    // binding states, its warnings into one box when there is no error; the state node of
    // the first error (null without one, or without a style sheet or report).
    IXMLDOMNodePtr DataCheck();

    // ----- the data model's expressions, recalculation and value checks (core/data)
    // The results document of one model expression evaluated for every node the pattern
    // matches in the context node's document; null for an empty expression and for a
    // quoted one that the form-expression language does not answer.
    IXMLDOMDocument2Ptr EvaluateModelExpression(IXMLDOMNode* context, const std::u16string& pattern,
                                                const std::u16string& expression,
                                                const std::u16string& prefix,
                                                const std::u16string& uri);
    // (RecalculateAll, Recalculate and CheckModel are declared with the model's calls.)
    void BuildTypeCheckSchema();
    // The type and constraint check of one binding's nodes; always answers false ("go on"
    // to a bind walk).
    bool CheckBindValues(struct FMBIND* bind);
    // The error text of a value under a schema type; empty when valid or without a type.
    std::u16string CheckValueType(const std::u16string& value, const std::u16string& type);

    // ----- binding the form's controls to the data model's instance (core/data)
    // Rebinds the controls that recalculation queued (data-model mode, no full binding
    // asked for: false when none were queued), else binds every control of the form.
    bool BindAllFields();
    // After undo or redo of data changes: recalculation, checks and a full binding.
    void RefreshBindings();
    // The form's fm:bind elements by Id for GetBindNode, made on the first look-up and
    // checked at every use (core/forms/binds.cpp).
    std::shared_ptr<struct BindIdIndex> bindIdIndex;

    // ----- changes of the data model's values, their extraction and loading (core/data)
    // Puts the control's value into its data node as one undo step, then recalculates,
    // checks and (unless withoutRefresh) rebinds the controls that changed; false when the
    // value was not recorded (unchanged, or no undo group could take it).
    bool ChangeFormField(FORMELEMENT* control, bool withoutRefresh);
    // Marks the parent element of the control's element for relayout; true.
    bool MarkControlRelayout(FORMELEMENT* control);
    // Replaces the instance by the data document's root (its local name must be the
    // instance root's; data without a namespace takes the instance's) as one undo step,
    // then states, values and controls follow; false when refused.
    bool LoadDataIntoModel(IXMLDOMDocument* data);
    // The current signer's number in decimal when above 0, else empty: the signer mark
    // of the controls whose value changed.
    std::u16string SignerIndexText();

    // =====================================================================================
    // Members, in declaration order. Members whose meaning belongs to another part of the
    // core keep their initial values until that part uses them.
    DWORD headerTick = 0;
    HWND window = nullptr;
    DWORD headerWords[3] = {0, 0, 0};
    HANDLE privateHeap = nullptr;
    // Two spare master records, and the page-sequence table (five entries of three
    // master names and a page count).
    PAGEMASTER pageMasterRecords[2];
    PAGESEQENTRY pageSequence[kPageSequenceEntries];
    SIZEPOOL itemPool;
    STRHANDLE formatHandle;
    // The character stream's root, the header root and the footer root: chains of pooled
    // inline items.
    POOLITEM* itemChains[3] = {nullptr, nullptr, nullptr};
    POOLITEM* bodyRoot = nullptr; // the fo:flow of the page sequence, a chain of its own
    // The masters read from the form (head: the one read last), the built-in default
    // master, and the master reference of the page sequence.
    PAGEMASTER* masterList = nullptr;
    PAGEMASTER* ownedMaster = nullptr;
    STRHANDLE masterReference;
    // The page sequences after the first, in document order.
    std::vector<std::unique_ptr<PAGESEQUENCE>> laterSequences;
    WORD layoutCounter = 0;
    FormatState* formatStack = nullptr;
    SIZEPOOL secondPool;
    ARENA* chunkAllocator = nullptr;
    POOLITEM* currentColumn = nullptr;
    POOLITEM* blockChain = nullptr; // the first laid-out box; boxes are pooled items
    POOLITEM* lastBlock = nullptr;
    WORD pageCount = 0;
    std::unique_ptr<CSSRULES> cssRules; // the style sheet's rules, newest first
    DocPosition positions[2];
    BYTE activeEnd = 1;
    BYTE roleByte = 0;
    LONG rangeSelected = 0;
    ViewWindow* viewWindow = nullptr;
    _variant_t savedPath;
    _variant_t filePath;
    _variant_t source;
    DWORD limitWord = 50;
    SELOBJ* currentMode = nullptr;
    WORD counters[2] = {0, 0};

private:
    DWORD state_ = 0;
    DWORD flags_ = 0;

public:
    UINT_PTR timerWord = 0;
    DWORD wordOne = 1;
    IXMLDOMDocument2Ptr dom;
    std::unique_ptr<char[]> signedText;
    IUnknownPtr interfaceReference;
    IXMLDOMNodePtr formParamsNode;
    _bstr_t cssHref;
    std::unique_ptr<char[]> cssText;
    _bstr_t schemaLocation;
    // A form whose root has no namespace keeps its schemas to itself: their collection
    // and the element tree built from them (core/data/schematree.h).
    IXMLDOMSchemaCollectionPtr ownSchemas;
    std::shared_ptr<schemaTree> ownSchemaTree;
    // The root element's own xml:space (given: the form had one). Loading sets its own
    // value for the layout; saving puts the form's back.
    bool rootSpaceGiven = false;
    std::u16string rootSpaceValue;

private:
    DOCOWNER* owner_ = nullptr;

public:
    STRMAP<_bstr_t> prefixMap;
    _bstr_t selectionNamespaces;
    _bstr_t rootNamespace;
    DWORD wordAfterRoot = 0;
    void* ownedObject = nullptr;

private:
    std::unique_ptr<UndoAction*[]> undoSlots_;
    LONG undoIndex_ = -1;
    // State numbers, 32-bit, so that no number of changes wraps around to "saved": every
    // kept change takes the next value of lastStateNumber_, which only rises; undo and
    // redo set the current number back to one the document had, never to a fresh one.
    DWORD savedChangeCount_ = 0;
    DWORD changeCount_ = 0;
    DWORD lastStateNumber_ = 0;
    // The open group: where the history stood when it opened, the slot of its own
    // selection marker (-1 when it kept none), and whether the group outgrew the history
    // (its records are then applied and no longer kept).
    LONG groupBaseIndex_ = -1;
    DWORD groupBaseState_ = 0;
    LONG groupMarkerSlot_ = -1;
    bool groupUntracked_ = false;
    // Makes room in a full history by dropping whole groups from its old end.
    void TrimUndoHistory();
    // Deletes the records of the slots from `from` up to the first empty slot.
    void DeleteUndoSlots(LONG from);
    UndoGroupScope* openGroup_ = nullptr;
    LONG validationState_ = 0;
    IXMLDOMParseErrorPtr validationError_;
    // What the worker's validation run hands to the UI thread: its state, error object and
    // the state number of the text it validated.
    struct ValidationRun;
    std::shared_ptr<ValidationRun> validationRun_;
    DWORD status_ = 0;

public:
    HANDLE workerThread = nullptr;
    LONG displayKind = 1;
    HBRUSH backgroundBrush = nullptr;
    // One entry per signature of a signed form, outermost first, however many there are:
    // certificate text, data element and state (1 failed, 3 verified without, 4 with a
    // certificate text); the count, and the overall state (3 all verified or signed here,
    // 1 one failed, 0 none).
    std::vector<_bstr_t> certificateTexts;
    std::vector<IXMLDOMElementPtr> signatureData;
    std::vector<LONG> signatureStates;
    LONG signatureCount = 0;
    LONG signatureState = 0;
    // The signed file the form was read from or last written to, and the state number the
    // document had then: an unchanged plain save to that file leaves it as it is.
    _bstr_t signedFile;
    DWORD signedFileChangeCount = 0;
    _bstr_t strings[4]; // the first is the document's signature text
    DWORD wordAfterStrings = 0;
    double oneThird = 1.0 / 3.0;
    _bstr_t dataFileName;
    _bstr_t sendStatus;
    _bstr_t sendResponse;
    LONG sendResult = 0;
    _bstr_t logFileName;
    // The spelling results waiting for the UI thread (core/view/spelling.h), shared with
    // the requests still on their way so that the document may go before them.
    std::shared_ptr<SpellResults> spellResults;
    void* pointerAfterSend = nullptr;
    FormElementI* formControls[2] = {nullptr, nullptr};
    _bstr_t loadErrorText;
    LONG signatureDataIndex = 0;
    FMMODEL* dataModel = nullptr;
    // ----- the form's data model: building, look-ups and binding states (core/data)
    // LoadDataModel (with the layout's entries above) builds the model of a freshly loaded
    // form and attaches only a complete one: after a failure there is none (and the debug
    // channel says why). ReloadDataModel rebuilds the bindings of the existing model in
    // place (the first request after the build does nothing).
    void ReloadDataModel();
    void FreeDataModel();
    void OrderModelBinds();
    // Replaces (non-empty text that parses) or removes (empty text) the model's schema.
    bool LoadModelSchemas(const std::u16string& xml);
    std::u16string GetModelSchemaXml();
    // The source (XML text, path or document) becomes the model DOM.
    void SetModelSelection(const VARIANT& source);
    // The state of the first node the data path selects in the state DOM; null when none.
    BINDSTATE* FindBindState(const std::u16string& path);
    // The same, creating the path and the state (initialised from the binding) when the
    // path selects nothing.
    BINDSTATE* FindOrCreateBindState(const std::u16string& id, const std::u16string& path);
    // Pushes the control's state into its element (formVrnerror, formVrnpriority); false
    // when the control has no state.
    bool RefreshFieldState(FORMELEMENT* control);
    // ----- calls of the data model's other parts that the building makes (recalculation
    // and checks, binding of the controls)
    bool RecalculateAll();
    void Recalculate();
    bool CheckModel(bool flag);
    bool BindAfterLoad();
    IXMLDOMNodePtr CreateDataPath(IXMLDOMNode* context, const std::u16string& path);
    std::unique_ptr<DOCLAYOUT, DocLayoutDeleter> layout;
    // The text-edit generation (TextEditGeneration) at this document's last full write-back
    // of typed text: while it is still current, no run holds an edit for the DOM.
    uint64_t textWrittenBackAt = 0;

private:
    LONG dataUpdateNesting_ = 0;
    DWORD startTick_ = 0;
    bool standardNamespaces_ = false; // SetStandardNamespaces was called
    LONG viewKind_ = 0;
    LIVEHANDLE liveHandle_;

    bool ViewOption(int id) const;
    // Returns the stream, the header, the footer and the body chains to the item pool.
    void FreeItemChains();
    // What a load starts from: no stream, no masters, no form parameters, and the bits
    // that the load sets again.
    void ResetForLoad();
    // The document "Node1" of an empty source.
    bool NewDocument();
    // Both selection ends onto the stream's first item, at its end (atEnd) or its start.
    void PlaceSelectionAtStart(bool atEnd);
    // The text "SelectionNamespaces" is given: the accumulated declarations, preceded by
    // the standard ones once SetStandardNamespaces was called.
    _bstr_t SelectionNamespacesValue() const;
};
