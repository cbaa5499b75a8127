// Inserting at the active end: text, a new element, an XML snippet, a link, a picture,
// another document and a picture file; splitting an element and moving the selection out
// of it. Every command is one undo group whose records make the change.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/separatedom.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/fovalue.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/strtable.h"
#include "core/foundation/url.h"
#include "core/foundation/utilities.h"
#include "core/foundation/urlpaths.h"
#include "platform/win32/kernel.h"

#include <memory>

namespace {

// Download answer and empty file: no data (ERROR_INVALID_BLOCK... the system's 30).
constexpr DWORD kNoData = 30;
// A picture file larger than this is refused before it is read.
constexpr LONGLONG kMaxPictureFile = 64LL * 1024 * 1024;
// Selects the element template that InsertFromFile fills with the picture's key.
constexpr int kTemplatePictureKey = 16;

// Reads a whole local file; 0 or the system's error code.
DWORD ReadWholeFile(const std::string& path, std::string* bytes) {
    const std::u16string wide = Utf16Of(path);
    // Other readers are tolerated, but a file that another program holds open for writing fails
    // here with the system's sharing error.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD result = 0;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    const LONGLONG size = (LONGLONG(high) << 32) | low;
    // A low half of all ones is also a possible real size, so the last error has to tell failure
    // from success.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        result = GetLastError();
    } else if (size > kMaxPictureFile) {
        // The comparison uses both halves: high 1 and low 0 is 4 GB and is refused, while exactly
        // 64 MB still passes. The limit also keeps the size within the DWORD that ReadFile takes.
        result = ERROR_NOT_ENOUGH_MEMORY;
    } else {
        // An empty file skips the read and gives 0 with no bytes; the caller turns that into
        // kNoData.
        bytes->resize(size_t(size));
        DWORD read = 0;
        if (!bytes->empty() &&
            (!ReadFile(file, bytes->data(), DWORD(bytes->size()), &read, nullptr) ||
             read != bytes->size()))
            result = GetLastError() != NO_ERROR ? GetLastError() : ERROR_INVALID_DATA;
    }
    // The error code is already in result, so closing the handle cannot overwrite it.
    CloseHandle(file);
    return result;
}

} // namespace

// Describes where the active end stands now. Callers that delete the selection must ask again
// afterwards, because the deletion can move that end.
PositionRecord ActiveRecord(DOC* doc) {
    return UndoLayout().recordOf(doc, doc->ActivePos());
}

// Gives null when the form has no DOM or the call fails; AppendNode and AppendText accept that
// null and answer false.
IXMLDOMDocumentFragmentPtr NewFragment(DOC* doc) {
    IXMLDOMDocumentFragmentPtr fragment;
    if (doc->dom) XmlCall(doc->dom, doc->dom->createDocumentFragment(&fragment));
    return fragment;
}

// Null text becomes an empty text node, not a failure.
bool AppendText(DOC* doc, IXMLDOMNode* parent, const WCHAR* text) {
    IXMLDOMTextPtr node;
    IXMLDOMNodePtr added;
    if (!parent || !doc->dom ||
        !XmlCall(doc->dom, doc->dom->createTextNode(_bstr_t(text ? text : u""), &node)))
        return false;
    return XmlCall(parent, parent->appendChild(node, &added));
}

IXMLDOMElementPtr NewFoElement(DOC* doc, const WCHAR* qualifiedName) {
    IXMLDOMNodePtr node;
    if (!doc->dom) return nullptr;
    // The namespace is given at creation because a DOM node's namespace cannot be changed later;
    // the prefix in the name alone would not bind it.
    XmlCall(doc->dom, doc->dom->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(qualifiedName),
                                           _bstr_t(kFoNamespace), &node));
    return IXMLDOMElementPtr(node);
}

// There are 1440 twips to an inch, so 1440 stands for one inch, or 2.54 cm, before FormatLength
// writes it in the chosen unit.
std::u16string LengthText(DOC* doc, int32_t twips) {
    int unit = int(doc->GetEffectiveOptions().Get(kOptionLengthUnit));
    if (LengthUnitName(unit)[0] == 0) unit = 0; // no unit chosen: centimetres
    return FormatLength(twips, unit);
}

// Appending a node that already has a parent moves it, so the source tree loses it.
bool AppendNode(IXMLDOMNode* parent, IXMLDOMNode* child) {
    IXMLDOMNodePtr added;
    return parent && child && XmlCall(parent, parent->appendChild(child, &added));
}

// A single record is enough here, so no group is opened. The edited flag is set whether or not the
// record succeeds.
bool DOC::InsertText(const WCHAR* text) {
    const bool done =
        RecordUndo(new UndoInsertChar(this, ActiveRecord(this), text != nullptr ? text : u""));
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::InsertNewElement(const WCHAR* text, const WCHAR* qualifiedName) {
    const bool named = qualifiedName != nullptr && *qualifiedName != 0;
    // Checked before the undo group opens and before the selection is touched, so a refusal
    // changes nothing. Plain text without an element name skips this check.
    if (named && !EditServices().acceptsText(this, ActivePos())) return false;
    IXMLDOMDocumentFragmentPtr fragment = NewFragment(this);
    const bool selected = HasTextSelection();
    UndoGroupScope scope(this, "InsertElementundostring", true);
    if (named) {
        IXMLDOMElementPtr element = CreateElementNS(qualifiedName);
        if (!element || !AppendNode(fragment, element)) return false;
        if (selected) {
            // The content must be taken before DeleteSelection removes it. It then fills the new
            // element in place of the text argument, which is not used when there is a selection.
            IXMLDOMDocumentFragmentPtr taken = SelectionFragment(this);
            DeleteSelection();
            if (taken) MoveChildren(taken, element);
        } else {
            AppendText(this, element, text);
        }
    } else {
        AppendText(this, fragment, text);
    }
    // Recorded after the deletion, so that it describes the place in the document as it now is.
    const PositionRecord place = ActiveRecord(this);
    PositionRecord end;
    const bool done = RecordInsertion(this, place, fragment, &end);
    if (done) {
        // Plain text leaves the caret at the end of what was inserted. For a named element it is
        // worked out from the place, and stays there for kinds other than 0 and 1.
        PositionRecord caret = named ? place : end;
        // A record of kind 0 names a node beside the place, so the new element is looked for among
        // its following siblings. Kind 1 names the element around the place, so the new one is its
        // child: path /a/b with name fo:block gives /a/b/fo:block.
        if (named && caret.kind == 0) {
            caret = MakePosition(
                (std::u16string(caret.xpath.Text()) + u"/following-sibling::*").c_str(), 0, 1);
        } else if (named && caret.kind == 1) {
            caret = MakePosition(
                (std::u16string(caret.xpath.Text()) + u"/" + qualifiedName).c_str(), 0, 1);
        }
        RecordUndo(new UndoSetPos(this, caret));
    }
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::InsertElement(const WCHAR* xml, const PositionRecord& caret) {
    // Parsed before anything else, so XML that gives no fragment leaves the selection and the undo
    // list as they were.
    IXMLDOMDocumentFragmentPtr fragment = ParseFragment(this, xml);
    if (!fragment) return false;
    UndoGroupScope scope(this, "InsertElementundostring", true);
    IXMLDOMDocumentFragmentPtr taken;
    // The selection is lifted out first and put back into the new element further down.
    if (HasTextSelection()) {
        taken = SelectionFragment(this);
        DeleteSelection();
    }
    const bool done = RecordUndo(new UndoInsertElement(this, ActiveRecord(this), fragment));
    // An empty path in the caret record means that the caller asks for no particular caret, as
    // InsertFromFile does.
    if (done && !caret.xpath.IsEmpty()) RecordUndo(new UndoSetPos(this, caret));
    if (done && taken && FirstSignificantChild(taken)) {
        // The former selection goes into the new element, at the caret.
        PositionRecord place = ActiveRecord(this);
        IXMLDOMElementPtr node = SelectRecordElement(this, place);
        // The caret's path may be a general query; it is replaced by the found node's own path
        // before the active end is placed there.
        if (node) place.xpath = GetNodeXPath(node);
        // The active end has to be moved first, because the next record takes its place from
        // ActiveRecord.
        UndoLayout().placeActive(this, place);
        RecordUndo(new UndoInsertElement(this, ActiveRecord(this), taken));
    }
    SetStateFlags(kDocEdited);
    // Reports the insertion of the new element; the outcome of putting the former selection back
    // is not included.
    return done;
}

// The text serves twice, as the destination and as the words shown. Selected content is not
// wrapped in the link, unlike in InsertElement.
bool DOC::InsertLink(const WCHAR* text, bool internal) {
    IXMLDOMDocumentFragmentPtr fragment = NewFragment(this);
    UndoGroupScope scope(this, "InsertLinkUs", true);
    const PositionRecord place = ActiveRecord(this);
    IXMLDOMElementPtr link = NewFoElement(this, u"fo:basic-link");
    if (!link || !fragment) return false;
    const WCHAR* value = text != nullptr ? text : u"";
    XmlCall(link, link->setAttribute(
                      _bstr_t(internal ? u"internal-destination" : u"external-destination"),
                      _variant_t(value)));
    AppendText(this, link, value);
    AppendNode(fragment, link);
    // Marks left by earlier insertions are removed from the whole document before the new content
    // goes in.
    ClearSelectionMarks();
    const bool done = RecordUndo(new UndoInsertElement(this, place, fragment));
    SetStateFlags(kDocEdited);
    return done;
}

// The source is written into src as given, null as empty: it is neither resolved nor read here.
// InsertFromFile is the command that takes the picture's bytes into the form.
bool DOC::InsertPicture(const WCHAR* source) {
    IXMLDOMDocumentFragmentPtr fragment = NewFragment(this);
    UndoGroupScope scope(this, "InsertPictureundostring", true);
    const PositionRecord place = ActiveRecord(this);
    IXMLDOMElementPtr picture = NewFoElement(this, u"fo:external-graphic");
    if (!picture || !fragment) return false;
    XmlCall(picture,
            picture->setAttribute(_bstr_t(u"src"), _variant_t(source != nullptr ? source : u"")));
    AppendNode(fragment, picture);
    ClearSelectionMarks();
    const bool done = RecordUndo(new UndoInsertElement(this, place, fragment));
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::InsertDocument(const VARIANT& source, const PositionRecord& place) {
    IXMLDOMDocument2Ptr loaded = NewSeparateDom();
    if (!loaded) return false;
    _variant_t text;
    std::u16string path, xpath;
    // A source that does not convert to a string leaves path empty and is handed to load
    // unchanged.
    if (SUCCEEDED(VariantChangeType(&text, &source, 0, VT_BSTR)) && text.bstrVal != nullptr) {
        path = BstrText(text.bstrVal);
        // The first # separates the file from a query for parts of it: "a.xml#//item" loads a.xml
        // and takes the nodes matching //item. Without a # the whole document element goes in.
        const size_t hash = path.find(u'#');
        if (hash != std::u16string::npos) {
            xpath = path.substr(hash + 1);
            path.erase(hash);
        }
    }
    // Must come before load, since the parser drops white space while it reads and it cannot be
    // restored afterwards.
    XmlCall(loaded, loaded->put_preserveWhiteSpace(VARIANT_TRUE));
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (!path.empty())
        XmlCall(loaded, loaded->load(_variant_t(path.c_str()), &ok));
    else
        XmlCall(loaded, loaded->load(source, &ok));
    if (ok != VARIANT_TRUE) {
        // Nothing goes in: the load error is reported and the command fails.
        IXMLDOMParseErrorPtr error;
        XmlCall(loaded, loaded->get_parseError(&error));
        if (error) ReportParseError(error);
        return false;
    }
    // The language and the prefixes have to be set before the query below, or prefixed names in it
    // would not resolve.
    XmlCall(loaded, loaded->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
    XmlCall(loaded, loaded->setProperty(_bstr_t(u"SelectionNamespaces"),
                                        _variant_t(StandardSelectionNamespaces())));
    IXMLDOMDocumentFragmentPtr fragment;
    // Created by the loaded document, so its nodes are gathered within their own document before
    // they go into the form.
    XmlCall(loaded, loaded->createDocumentFragment(&fragment));
    if (!fragment) return false;
    if (!xpath.empty()) {
        for (const IXMLDOMNodePtr& node : SelectAll(loaded, xpath.c_str())) {
            // A match that cannot be a child of a fragment, such as an attribute, is passed over
            // and the rest still go in.
            if (!AppendNode(fragment, node)) continue;
            IXMLDOMElementPtr element(node);
            if (element)
                XmlCall(element, element->setAttribute(_bstr_t(u"sel"), _variant_t(u"101")));
        }
    } else {
        // The document element alone is taken; comments and instructions outside it stay behind.
        AppendNode(fragment, DocumentElement(loaded));
    }
    // Opened after loading and collecting have succeeded, so the failures above leave no undo
    // group.
    UndoGroupScope scope(this, "InsertDocumentUS", true);
    PositionRecord end;
    const bool done = RecordInsertion(this, place, fragment, &end);
    if (done) RecordUndo(new UndoSetPos(this, end));
    SetStateFlags(kDocEdited);
    return done;
}

DWORD DOC::InsertFromFile(const WCHAR* given) {
    // Resolved against the form's own URL; a resolved local result carries %XX escapes.
    std::string location = Utf8Of(given != nullptr ? given : u"");
    bool resolved = false;
    BSTR url = nullptr;
    // The call can succeed and still give no URL, for a form that was not loaded from one; hence
    // the separate null check.
    if (dom && SUCCEEDED(dom->get_url(&url)) && url != nullptr) {
        const std::string base = Utf8Of(BstrText(url));
        // The string returned by get_url belongs to the caller, and base already holds a copy.
        SysFreeString(url);
        if (!base.empty()) {
            location = ResolveUrl(location.c_str(), base.c_str());
            // Remembered because the result is now a URL even if a plain path was given, and so
            // needs decoding before the file is opened.
            resolved = true;
        }
    }
    std::string bytes;
    if (IsLocalPath(location.c_str())) {
        const std::string path = resolved || location.rfind("file://", 0) == 0
                                     ? FileUrlToPath(location.c_str())
                                     : location;
        const DWORD error = ReadWholeFile(path, &bytes);
        if (error != 0) return error;
    } else if (IsUrl(location.c_str())) {
        DWORD length = 0;
        const std::string proxy = ProxySetting();
        std::unique_ptr<char[]> data(DownloadUrl(window, location.c_str(), &length, proxy.c_str()));
        // The length is passed explicitly because picture data may contain zero bytes. A failed
        // download leaves bytes empty and ends in kNoData.
        if (data) bytes.assign(data.get(), length);
    } else {
        return ERROR_FILE_NOT_FOUND;
    }
    if (bytes.empty()) return kNoData;
    // The file's exact bytes: the key is the digest of what the form keeps.
    const std::u16string key =
        EditServices().addPictureBytes(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    // An empty key means that the bytes were not taken as a picture; no element is inserted then.
    if (key.empty()) return ERROR_NOT_SUPPORTED;
    // InsertElement opens the undo group and replaces a selection if there is one, so neither is
    // done here.
    InsertElement(FillElementTemplate(kTemplatePictureKey, {key}).c_str(), PositionRecord{});
    return 0;
}

bool DOC::SplitElement() {
    UndoGroupScope scope(this, "SplitElementundostring", true);
    // Taken before the split, and used both for the split and for the caret after it.
    const PositionRecord place = ActiveRecord(this);
    const bool done = RecordUndo(new UndoSplitElement(this, place));
    if (done) {
        PositionRecord caret = place;
        // A place inside the element itself (kind 1) is turned into kind 0 with count 0: kind 1,
        // count 3 becomes 0 and 0. Other kinds keep their record.
        if (caret.kind == 1) {
            caret.count = 0;
            caret.kind = 0;
        }
        RecordUndo(new UndoSetPos(this, caret));
    }
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::ExemptFromElement() {
    UndoGroupScope scope(this, "exemptfromelementundostring", true);
    // Copied before the deletion, because it is put back between the two halves.
    IXMLDOMDocumentFragmentPtr taken = SelectionFragment(this);
    // Ends apart without a selected range are no selection (as for the other commands
    // that take the selection): nothing between them goes.
    if (HasTextSelection()) DeleteSelection();
    // The split runs inside this command's group and takes its place after the deletion has been
    // made.
    const bool split = SplitElement();
    // Without a selection the empty insertion still counts the place between the halves
    // (redo of a later deletion in the element relies on it); where nothing was taken and
    // nothing split (the document element's own item), placing it would build the
    // document element's content a second time beside the shown flow.
    IXMLDOMNodePtr first;
    if (taken) XmlCall(taken, taken->get_firstChild(&first));
    // Taken content goes in even if the split failed, and an empty fragment goes in if the split
    // succeeded. With neither, nothing is recorded and the answer is false.
    const bool done = taken && (first || split) &&
                      RecordUndo(new UndoInsertElement(this, ActiveRecord(this), taken));
    SetStateFlags(kDocEdited);
    return done;
}

bool DOC::CaretElementAcceptsText() {
    if (IsStatusBit3or14()) return false;
    const PositionRecord place = EditServices().recordInside(this, ActivePos());
    IXMLDOMNodePtr node = SelectRecordElement(this, place);
    // Kinds 0 and 2 name a node within the element, so the element asked about is its parent; for
    // kind 1 it is the node itself.
    if (node && (place.kind == 0 || place.kind == 2)) node = ParentNode(node);
    if (!node || NodeType(node) != NODE_ELEMENT) return false;
    std::u16string uri = NodeNamespaceUri(node);
    // An element without a namespace is judged by that of the document element.
    if (uri.empty() && dom) uri = NodeNamespaceUri(DocumentElement(dom));
    // The base name and namespace decide, so the prefix used in the document makes no difference.
    return EditServices().elementKindName(this, NodeBaseName(node).c_str(), uri.c_str());
}
