// The document's undo history and the host's own undo groups, its CSS style sheet with the
// style dialogs of the optional style library, the detaching of the layout for work on
// the DOM, and the validation against the form's schema.
#include "core/automation/document.h"

#include "core/data/schemasources.h"
#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/laterparts.h"
#include "core/document/undoaction.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"
#include "core/layout/viewwindow.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// A null BSTR is a valid empty string in COM, so it becomes an empty text here.
std::u16string Text(BSTR text) {
    return text != nullptr ? BstrText(text) : std::u16string();
}

// Allocates by length, so a zero character inside the text survives. The caller owns the BSTR; a
// null one means that memory ran out.
HRESULT AnswerText(const std::u16string& text, BSTR* out) {
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Converts in two passes, first measuring and then filling. The length is passed explicitly, so no
// terminator is counted and the string has exactly the measured size; a failed measurement gives
// an empty string.
std::string AnsiOf(const std::u16string& text) {
    if (text.empty()) return {};
    const int needed =
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(needed > 0 ? needed : 0), '\0');
    if (needed > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), needed, nullptr,
                            nullptr);
    return out;
}

std::u16string FromAnsi(const char* text) {
    if (text == nullptr || *text == 0) return {};
    const int length = int(std::strlen(text));
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    std::u16string out(size_t(needed > 0 ? needed : 0), u'\0');
    if (needed > 0) MultiByteToWideChar(CP_ACP, 0, text, length, out.data(), needed);
    return out;
}

// Where the style library is looked for: empty, beside the core.
std::u16string& StyleLibraryPath() {
    // One path for the whole process, not one per document.
    static std::u16string path;
    return path;
}

// The style library's entries, bound by name for each dialog.
using GetMemEntry = int (*)(char** buffer, int size);
using FreeMemEntry = void (*)(char** buffer);
using DialogEntry = int (*)(HWND owner, int reserved, char** buffer, const char* text);

} // namespace

// Takes effect at the next dialog, because RunStyleDialog loads the library anew for each call.
void _DocumentI::SetStyleLibraryPath(const std::u16string& path) {
    StyleLibraryPath() = path;
}

// ----- undo

HRESULT _DocumentI::Undo(LONG count) {
    if (doc_ == nullptr) return Error(E_FAIL);
    // Stops early when the history runs out or a step fails, and the answer is still S_OK: Undo(5)
    // with two steps left undoes two. A count of zero or less does nothing.
    for (LONG i = 0; i < count && doc_->CanUndo(); ++i)
        if (!doc_->Undo()) break;
    return S_OK;
}

HRESULT _DocumentI::Redo(LONG count) {
    if (doc_ == nullptr) return Error(E_FAIL);
    for (LONG i = 0; i < count && doc_->CanRedo(); ++i)
        if (!doc_->Redo()) break;
    return S_OK;
}

HRESULT _DocumentI::ClearUndo() {
    if (doc_ != nullptr) doc_->ClearUndoHistory();
    return S_OK;
}

HRESULT _DocumentI::get_CanUndo(LONG* can) {
    if (can == nullptr) return Error(E_POINTER);
    *can = doc_ != nullptr && doc_->CanUndo() ? 1 : 0;
    return S_OK;
}

HRESULT _DocumentI::get_CanRedo(LONG* can) {
    if (can == nullptr) return Error(E_POINTER);
    *can = doc_ != nullptr && doc_->CanRedo() ? 1 : 0;
    return S_OK;
}

HRESULT _DocumentI::get_UndoText(BSTR* text) {
    if (text == nullptr) return Error(E_POINTER);
    // Without a document the handle has no text, and the host gets an empty string instead of an
    // error.
    const STRHANDLE caption = doc_ != nullptr ? doc_->GetUndoText() : STRHANDLE();
    return AnswerText(caption.Text() != nullptr ? caption.Text() : u"", text);
}

HRESULT _DocumentI::get_RedoText(BSTR* text) {
    if (text == nullptr) return Error(E_POINTER);
    const STRHANDLE caption = doc_ != nullptr ? doc_->GetRedoText() : STRHANDLE();
    return AnswerText(caption.Text() != nullptr ? caption.Text() : u"", text);
}

// A host can hold one group at a time: a second call before EndUndoGroup fails with E_FAIL.
HRESULT _DocumentI::BeginUndoGroup(BSTR caption) {
    if (undoGroup_ != nullptr || doc_ == nullptr) return E_FAIL;
    const std::u16string text = Text(caption);
    auto* scope = new (std::nothrow) UndoGroupScope(doc_, STRHANDLE(text.c_str()), true);
    if (scope == nullptr) return Error(E_OUTOFMEMORY);
    // The group is the host's only when the document opened it for this scope: a document
    // that is not editable refuses it, and a group already running inside keeps its own.
    if (doc_->OpenGroup() != scope) {
        delete scope;
        // The refusal is answered with S_OK while undoGroup_ stays null, so the matching
        // EndUndoGroup will answer E_FAIL.
        return S_OK;
    }
    undoGroup_ = scope;
    return S_OK;
}

HRESULT _DocumentI::EndUndoGroup() {
    if (undoGroup_ == nullptr) return E_FAIL;
    // Deleting the scope closes its group and brings the layout up to date.
    delete undoGroup_;
    undoGroup_ = nullptr;
    return S_OK;
}

// May be called with no group open, since deleting null does nothing; clearing the pointer keeps a
// later call from deleting the scope twice.
void _DocumentI::CloseHostUndoGroup() {
    delete undoGroup_;
    undoGroup_ = nullptr;
}

// ----- layout

HRESULT _DocumentI::put_LayoutDetached(VARIANT_BOOL detached) {
    if (doc_ == nullptr) return Error(E_FAIL);
    // Any nonzero value counts as true, so both VARIANT_TRUE (-1) and a plain 1 detach.
    if (detached != 0)
        doc_->DetachLayout();
    else
        doc_->ReattachLayout();
    return S_OK;
}

// ----- the CSS style sheet

HRESULT _DocumentI::get_CssPath(BSTR* path, VARIANT_BOOL* written) {
    if (path == nullptr) return Error(E_POINTER);
    const std::string href = doc_ != nullptr ? doc_->StyleSheetPath(false) : std::string();
    // The flag is optional for the caller. It reports the status bit that ReloadStyleSheet sets
    // after a successful reload with write.
    if (written != nullptr)
        *written = doc_ != nullptr && (doc_->Status() & kStatusCssImported) != 0 ? 1 : 0;
    return AnswerText(Utf16Of(href), path);
}

HRESULT _DocumentI::ReloadStyleSheet(BSTR href, VARIANT_BOOL write) {
    if (doc_ == nullptr) return Error(E_FAIL);
    const std::u16string text = Text(href);
    // The bit is set only when the reload succeeded and was to be written; a reload without write
    // leaves it as it was.
    if (doc_->ResetCss(text.c_str(), write != 0, false) && write != 0)
        doc_->SetStatusBits(kStatusCssImported, true);
    return S_OK;
}

HRESULT _DocumentI::ResetStyleSheet() {
    if (doc_ == nullptr) return Error(E_FAIL);
    doc_->ResetCss(u"", false, true);
    return S_OK;
}

HRESULT _DocumentI::put_CssHref(BSTR href, VARIANT_BOOL write) {
    if (doc_ == nullptr) return Error(E_FAIL);
    const std::u16string text = Text(href);
    doc_->SetCssHref(text.c_str(), write != 0);
    doc_->BumpChangeCount(false);
    // Formatting comes last so that the layout is made with the new reference already in place.
    doc_->Format(nullptr, 18, 0, 0);
    return S_OK;
}

HRESULT _DocumentI::get_CssText(VARIANT* text) {
    if (text == nullptr) return Error(E_POINTER);
    // The variant is a pure output: it is initialised, not cleared, so earlier content is not
    // released. The caller frees the BSTR it receives.
    VariantInit(text);
    text->vt = VT_BSTR;
    text->bstrVal = SysAllocString(FromAnsi(doc_ != nullptr ? doc_->CssText() : nullptr).c_str());
    return text->bstrVal != nullptr ? S_OK : Error(E_OUTOFMEMORY);
}

HRESULT _DocumentI::put_CssText(VARIANT text) {
    if (doc_ == nullptr) return Error(E_FAIL);
    _variant_t asText;
    // Accepts whatever COM can turn into text, such as a number; a value it cannot convert is
    // reported as a type mismatch before the style sheet is touched.
    if (FAILED(VariantChangeType(&asText, &text, 0, VT_BSTR)))
        return Error(DISP_E_TYPEMISMATCH, u"The style sheet must be given as text");
    doc_->SetCssText(AnsiOf(Text(asText.bstrVal)).c_str());
    return S_OK;
}

// Loads the library for this one call, lets the dialog named by entry edit a copy of the CSS text,
// and takes the copy back when the dialog answers nonzero. A library or entry that cannot be found
// gives E_FAIL. Once the entries are found the answer is S_OK, so the host does not learn whether
// the text was taken over.
HRESULT _DocumentI::RunStyleDialog(const char* entry, BSTR item) {
    if (doc_ == nullptr) return E_FAIL;
    const std::u16string& path = StyleLibraryPath();
    // With an explicit path, the altered search order makes Windows look for the library's own
    // dependencies in that library's folder rather than the program's.
    HMODULE library = path.empty()
                          ? LoadLibraryBesideModule(u"Stylane.dll")
                          : LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) return E_FAIL;
    auto getMem = reinterpret_cast<GetMemEntry>(GetProcAddress(library, "GetMemX"));
    auto freeMem = reinterpret_cast<FreeMemEntry>(GetProcAddress(library, "FreeMemX"));
    auto dialog = reinterpret_cast<DialogEntry>(GetProcAddress(library, entry));
    if (getMem == nullptr || freeMem == nullptr || dialog == nullptr) {
        FreeLibrary(library);
        return E_FAIL;
    }
    const char* css = doc_->CssText();
    const size_t length = css != nullptr ? std::strlen(css) : 0;
    // Room for the text and its terminator: "abc" has length 3 and asks for 4 bytes. With no CSS,
    // 101 bytes are asked for and the copy below writes just the terminator.
    const int size = css != nullptr ? int(length + 1) : 101;
    char* buffer = nullptr;
    // The buffer comes from the library's own allocator because the dialog receives its address
    // and can exchange it; FreeMemX then releases whichever buffer is current.
    getMem(&buffer, size);
    if (buffer != nullptr) {
        std::memcpy(buffer, css != nullptr ? css : "", length + 1);
        const std::string argument = AnsiOf(Text(item));
        HWND owner = doc_->viewWindow != nullptr ? doc_->viewWindow->hwnd : doc_->window;
        // The pointer is tested again because the dialog could have changed it.
        if (dialog(owner, 0, &buffer, argument.c_str()) != 0 && buffer != nullptr) {
            doc_->SetCssText(buffer);
            doc_->SetStatusBit2(1);
        }
        // Must follow SetCssText, which reads from this buffer, and precede FreeLibrary, which may
        // unload the code of freeMem.
        freeMem(&buffer);
    }
    FreeLibrary(library);
    return S_OK;
}

HRESULT _DocumentI::FormatDialog(BSTR item) {
    return RunStyleDialog("FormatDlg", item);
}

HRESULT _DocumentI::FormatItemDialog(BSTR item) {
    return RunStyleDialog("FormatItemDlg", item);
}

// ----- validation against the schema

HRESULT _DocumentI::Validate() {
    // S_OK does not mean the document is valid; the host reads the outcome through
    // get_ValidationState and get_ValidationError.
    if (doc_ == nullptr) return Error(E_FAIL);
    doc_->ValidateAgainstSchema(false);
    return S_OK;
}

HRESULT _DocumentI::get_ValidationState(LONG* state) {
    if (state == nullptr) return Error(E_POINTER);
    *state = doc_ != nullptr ? doc_->GetValidationState() : 0;
    return S_OK;
}

HRESULT _DocumentI::get_ValidationError(BSTR* text) {
    if (text == nullptr) return Error(E_POINTER);
    std::u16string reason;
    if (doc_ != nullptr)
        if (IXMLDOMParseErrorPtr error = doc_->ValidationError()) {
            BSTR raw = nullptr;
            // The reason is copied before the BSTR is freed. A call that succeeds may still leave
            // raw null, and SysFreeString accepts null, so one release serves every path.
            if (SUCCEEDED(error->get_reason(&raw)) && raw != nullptr) reason = BstrText(raw);
            SysFreeString(raw);
        }
    return AnswerText(reason, text);
}

HRESULT _DocumentI::get_HasSchema(VARIANT_BOOL* has) {
    if (has == nullptr) return Error(E_POINTER);
    *has = doc_ != nullptr && doc_->schemaLocation.length() != 0 ? 1 : 0;
    return S_OK;
}

HRESULT _DocumentI::get_SchemaLocation(BSTR* location, VARIANT_BOOL* written) {
    if (location == nullptr) return Error(E_POINTER);
    if (written != nullptr)
        *written = doc_ != nullptr && (doc_->Status() & kStatusSchemaApplied) != 0 ? 1 : 0;
    return AnswerText(doc_ != nullptr ? BstrText(doc_->schemaLocation) : u"", location);
}

// With write, a location sets the status bit and an empty one clears it; without write the bit
// stays as it was. get_SchemaLocation reports that bit as its second answer.
HRESULT _DocumentI::put_SchemaLocation(BSTR location, VARIANT_BOOL write) {
    if (doc_ == nullptr) return Error(E_FAIL);
    const std::u16string text = Text(location);
    ApplySchemaLocations(doc_, text.c_str(), write != 0 ? 1 : 0);
    // The status tells whether the document itself names its schema.
    if (write != 0) doc_->SetStatusBits(kStatusSchemaApplied, !text.empty());
    return S_OK;
}

// The leading :: on the call reaches the free function; without it the name would resolve to this
// method itself.
HRESULT _DocumentI::LoadSchemaLocations(VARIANT xml) {
    if (doc_ == nullptr) return Error(E_FAIL);
    ::LoadSchemaLocations(doc_, xml);
    return S_OK;
}

HRESULT _DocumentI::get_IsNonFoDocument(VARIANT_BOOL* nonFo) {
    if (nonFo == nullptr) return Error(E_POINTER);
    *nonFo = doc_ != nullptr && !IsFoElementItem(doc_) ? 1 : 0;
    return S_OK;
}

HRESULT _DocumentI::get_IsNonFoDocument2(VARIANT_BOOL* nonFo) {
    return get_IsNonFoDocument(nonFo);
}
