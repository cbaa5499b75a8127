// The form functions that reach beyond the form: saving and signing, the file dialogs and
// the Base64 export, the message and text boxes, printing, checking and loading the data
// through the automation document, sending them through the document's HTTP send, the
// host's own event, closing, and the form or its data as XML text, signed with the
// certificate the user chooses.
//
// A save, send or load that fails ends the evaluation with the stop signal, so that a
// form's later steps (closing, a success message) never run after a failure.
#include "core/forms/formfunctionset.h"

#include "core/automation/application.h"
#include "core/automation/inputbox.h"
#include "core/data/certificates.h"
#include "core/data/formdata.h"
#include "core/data/sendform.h"
#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/document/domread.h"
#include "core/document/saving.h"
#include "core/forms/xslfunctions.h"
#include "core/foundation/base64.h"
#include "core/foundation/uitext.h"
#include "core/foundation/urlpaths.h"
#include "core/foundation/utilities.h"
#include "core/layout/paintctx.h"
#include "platform/win32.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/replacefile.h"

#include <string>
#include <vector>

namespace {

// The automation document that owns the form (a reference the caller releases), or null.
_XMLVrnDocument* AutomationDocument(DOC* doc) {
    if (doc == nullptr || doc->Owner() == nullptr) return nullptr;
    IDispatch* object = doc->Owner()->AutomationObject(u"curdocument");
    return object != nullptr ? static_cast<_XMLVrnDocument*>(object) : nullptr;
}

// Runs an operation of the automation document; a document without one, or a failure,
// ends the evaluation.
template <class Operation> void RequireDocumentCall(DOC* doc, Operation operation) {
    _XMLVrnDocument* document = AutomationDocument(doc);
    if (document == nullptr) throw FormExpressionStop{int(E_FAIL)};
    const HRESULT hr = operation(document);
    document->Release();
    if (FAILED(hr)) throw FormExpressionStop{int(hr)};
}

void SetFileName(DOC* doc, std::u16string_view name) {
    doc->filePath = _variant_t(std::u16string(name).c_str());
}

void SaveOrStop(DOC* doc, bool sign) {
    const HRESULT hr = doc->SaveDocument(sign, false);
    if (FAILED(hr)) throw FormExpressionStop{int(hr)};
}

// A filter list of the file dialogs: pairs of display text and pattern, each ended by a
// terminator, the list by one more.
std::u16string FilterPair(std::u16string_view display, std::u16string_view pattern) {
    std::u16string list(display);
    list += u'\0';
    list += pattern;
    list += u'\0';
    return list;
}

// "Data|*.dat|All|*.*" as the dialogs' list (a display text without a pattern gets its own
// text as pattern).
std::u16string SplitParamList(std::u16string_view text, std::u16string* secondEntry) {
    std::vector<std::u16string_view> entries;
    for (size_t start = 0;;) {
        const size_t bar = text.find(u'|', start);
        entries.push_back(text.substr(start, bar == std::u16string_view::npos ? bar : bar - start));
        if (bar == std::u16string_view::npos) break;
        start = bar + 1;
    }
    if (secondEntry != nullptr && entries.size() > 1) *secondEntry = std::u16string(entries[1]);
    std::u16string list;
    for (size_t i = 0; i < entries.size(); i += 2)
        list += FilterPair(entries[i], i + 1 < entries.size() ? entries[i + 1] : entries[i]);
    return list;
}

// The extension a pattern such as "*.xml" stands for ("xml"); empty for "*.*" and others.
std::u16string DefaultExtension(std::u16string_view pattern) {
    if (pattern.size() <= 2 || pattern.substr(0, 2) != u"*.") return std::u16string();
    const std::u16string_view extension = pattern.substr(2);
    return extension.find_first_of(u"*?;") == std::u16string_view::npos ? std::u16string(extension)
                                                                        : std::u16string();
}

// An open or save dialog owned by the document's window; the chosen path, empty after
// Cancel.
std::u16string FileDialog(DOC* doc, bool save, const std::u16string& filter,
                          const std::u16string& extension, std::u16string_view initialName,
                          DWORD flags) {
    std::u16string list = filter;
    list += u'\0';
    std::vector<WCHAR> file(std::max<size_t>(MAX_PATH, initialName.size() + 1) + MAX_PATH, 0);
    std::copy(initialName.begin(), initialName.end(), file.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = doc != nullptr ? doc->window : nullptr;
    dialog.lpstrFilter = list.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = flags;
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    return chosen ? std::u16string(file.data()) : std::u16string();
}

void FileNameDialog(FORMCALL& call, bool save) {
    std::u16string filter = FilterPair(u"*.fo", u"");
    std::u16string extension;
    if (call.Has(0)) {
        const std::u16string_view pattern = call.Optional(0);
        filter = FilterPair(pattern, pattern);
        extension = DefaultExtension(pattern);
    }
    call.SetValue(FileDialog(call.Document(), save, filter, extension, call.Optional(1),
                             save ? 0 : OFN_HIDEREADONLY));
}

// The source as the XML signature envelope of a certificate the user chooses; null when
// none was chosen or the data check refused it.
IXMLDOMDocument2Ptr SignedSource(DOC* doc, IXMLDOMDocument2* source, bool checkCertificate) {
    HWND owner = doc->window;
    // No subject named: the user chooses in the certificate dialog, and exactly the chosen
    // certificate signs.
    PCCERT_CONTEXT certificate = FindCertificateBySubject(owner, CoreModule(), u"");
    if (certificate == nullptr) return nullptr;
    if (checkCertificate && !CheckSigningCertificate(owner, certificate)) {
        FreeCertificate(certificate);
        return nullptr;
    }
    const std::u16string signer = BstrText(CertificateSubjectName(certificate));
    FreeCertificate(certificate);
    HRESULT result = S_OK;
    IXMLDOMDocument2Ptr envelope =
        BuildSignatureEnvelope(source, _variant_t(u"none"), signer, &result);
    if (FAILED(result)) _com_issue_error(result);
    return envelope;
}

void FormXml(FORMCALL& call, bool data) {
    DOC* doc = call.Document();
    if (doc == nullptr) return;
    IXMLDOMDocument2Ptr source =
        data ? BuildFormDataDocument(doc, doc->GetEffectiveOptions().Get(31) == 1) : doc->dom;
    if (!source) return;
    if (call.Optional(0) == u"signed") {
        source = SignedSource(doc, source, data);
        if (!source) return;
    }
    call.SetValue(NodeXml(source));
}

} // namespace

namespace formfn {

void Save(FORMCALL& call) {
    DOC* doc = call.Document();
    if (doc == nullptr) return;
    if (call.Has(0)) SetFileName(doc, call.Optional(0));
    SaveOrStop(doc, false);
}

void SaveAs(FORMCALL& call) {
    DOC* doc = call.Document();
    if (doc == nullptr || (call.Has(0) && call.Optional(0).empty())) return;
    if (call.Has(0)) SetFileName(doc, call.Optional(0));
    call.SetValue(DocumentFileName(doc));
    SaveOrStop(doc, false);
}

void SaveAsSigned(FORMCALL& call) {
    DOC* doc = call.Document();
    if (doc == nullptr) return;
    if (call.Has(0)) SetFileName(doc, call.Optional(0));
    call.SetValue(DocumentFileName(doc));
    SaveOrStop(doc, true);
}

void SaveSigned(FORMCALL& call) {
    DOC* doc = call.Document();
    if (doc == nullptr) return;
    if (call.Has(0)) SetFileName(doc, call.Optional(0));
    const bool continueIfCancelled = call.Optional(1) == u"ContinueIfCancelSign";
    const HRESULT hr = doc->SaveDocument(true, continueIfCancelled);
    if (hr == HRESULT(-1)) throw FormExpressionMessage{GetUIString("DocumentSigningError")};
    if (FAILED(hr)) throw FormExpressionStop{int(hr)};
}

void GetOpenFileNameDialog(FORMCALL& call) {
    FileNameDialog(call, false);
}

void GetSaveFileNameDialog(FORMCALL& call) {
    FileNameDialog(call, true);
}

void SaveBase64data(FORMCALL& call) {
    const std::u16string& expression = call.Required(0);
    std::u16string filter = FilterPair(u"*.*", u"*.*");
    std::u16string secondEntry;
    if (call.Has(2)) filter = SplitParamList(call.Optional(2), &secondEntry);
    const std::u16string path =
        FileDialog(call.Document(), true, filter, DefaultExtension(secondEntry), u"", 0);
    if (path.empty()) return;
    // The value is computed before the file is touched: an error text or anything else
    // that is not Base64 writes nothing.
    const std::u16string value =
        CallXslFunction(call.Document(), call.Context(), expression, call.Optional(1));
    Base64Coder coder;
    const std::string text = Utf8Of(value);
    if (value.empty() || !coder.DecodeText(text.c_str())) return;
    if (!ReplaceFileContents(Utf8Of(path), coder.Data(), coder.DataLength())) return;
    call.SetValue(value);
}

void MessageBoxFunction(FORMCALL& call) {
    const std::u16string& text = call.Required(0);
    const std::u16string caption = call.Has(1) ? std::u16string(call.Optional(1)) : u"VrnXML";
    DOC* doc = call.Document();
    const int pressed = MessageBoxW(doc != nullptr ? doc->window : nullptr, text.c_str(),
                                    caption.c_str(), MB_OKCANCEL);
    call.SetValue(pressed == IDOK ? u"true" : u"false");
}

void QueryTextDialog(FORMCALL& call) {
    const std::u16string& caption = call.Required(0);
    std::u16string text;
    DOC* doc = call.Document();
    const bool confirmed = ShowInputBox(doc != nullptr ? doc->window : nullptr, caption,
                                        std::u16string(call.Optional(1)), text);
    call.SetValue(confirmed ? text : std::u16string());
}

void Print(FORMCALL& call) {
    _XMLVrnDocument* document = AutomationDocument(call.Document());
    if (document == nullptr) return;
    document->PrintWithDialog();
    document->Release();
}

void CheckData(FORMCALL& call) {
    VARIANT_BOOL passed = VARIANT_FALSE;
    RequireDocumentCall(call.Document(),
                        [&](_XMLVrnDocument* document) { return document->CheckForm(&passed); });
    if (passed != VARIANT_TRUE) throw FormExpressionStop{};
}

void LoadFormData(FORMCALL& call) {
    if (!call.Has(0)) throw FormFunctionFailure{"missing parameter"};
    const _variant_t source(call.Required(0).c_str());
    RequireDocumentCall(call.Document(),
                        [&](_XMLVrnDocument* document) { return document->LoadFormData(source); });
}

// The form data go out through the document's HTTP send. Whatever delivered nothing (a
// failed post, no data, no address or certificate, a repeated send the user declined, a
// file that could not be written) ends the evaluation, so that a form never goes on as if
// its data had been sent.
void SaveData(FORMCALL& call) {
    DOC* doc = call.Document();
    if (doc == nullptr) throw FormExpressionStop{int(E_FAIL)};
    const std::u16string target(call.Optional(0));
    auto text = [&](size_t index) { return _bstr_t(std::u16string(call.Optional(index)).c_str()); };
    const HRESULT hr =
        SendFormToUrl(doc, _variant_t(target.c_str()), text(1), text(2), text(3), text(4));
    if (hr != S_OK) throw FormExpressionStop{int(FAILED(hr) ? hr : E_FAIL)};
    // A post answers S_OK with an outcome of its own; without one the user declined it.
    if (!IsLocalPath(Utf8Of(target).c_str()) && LastSendResult(doc) == etNoSend)
        throw FormExpressionStop{int(E_ABORT)};
}

// The host hears the first six arguments in order, missing ones as empty texts; its answer
// is not used.
void SendAppEvent(FORMCALL& call) {
    if (call.Count() == 0 || call.Document() == nullptr) return;
    std::u16string texts[6];
    for (size_t i = 0; i < 6; ++i)
        texts[i] = call.Optional(i);
    call.Document()->FireAppCall(texts[0].c_str(), texts[1].c_str(), texts[2].c_str(),
                                 texts[3].c_str(), texts[4].c_str(), texts[5].c_str());
    call.SetValue(u"true");
}

// The saved state is left alone: the host's close asks about unsaved changes as usual.
void CloseApp(FORMCALL& call) {
    DOC* doc = call.Document();
    if (doc == nullptr || doc->window == nullptr) return;
    HWND top = GetAncestor(doc->window, GA_ROOT);
    PostMessageW(top != nullptr ? top : doc->window, WM_CLOSE, 0, 0);
}

void GetFormDataXML(FORMCALL& call) {
    FormXml(call, true);
}

void GetFormXML(FORMCALL& call) {
    FormXml(call, false);
}

} // namespace formfn
