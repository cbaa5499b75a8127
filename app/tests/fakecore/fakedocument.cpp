// The stand-in core's document: its answers come from the scripted state, its view is the
// stand-in's painted view, and its connection point fires whatever the test asks.
#include "fakeobjects.h"

// Answers the form document calls of the programs under test from FakeState instead of from a real
// form. Nearly every operation goes through Call, which records it, runs the test's hook and
// returns the scripted failure or S_OK; Get and Put then read or store the value under a
// "Document." key. Only the path and the current view live in the object itself. The constructor
// registers the document as the state's last one, through which tests fire events, and the
// destructor withdraws it.
class FakeDocument final : public FakeEventSource<_XMLVrnDocumentUnused> {
public:
    explicit FakeDocument(const VARIANT& source)
        : FakeEventSource("Document", _XMLVrnDocumentEvents::iid) {
        VariantInit(&fullName_);
        // A path or URL names the document; XML text and a new document have no name.
        VARIANT text;
        VariantInit(&text);
        // An empty source, as for an added document, gives no text here and leaves fullName_ at
        // VT_EMPTY. "C:\forms\a.xml" becomes the name, while "<form/>" is taken as XML because of
        // its first character.
        if (SUCCEEDED(VariantChangeType(&text, &source, 0, VT_BSTR)) && text.bstrVal &&
            SysStringLen(text.bstrVal) > 0 && text.bstrVal[0] != u'<')
            VariantCopy(&fullName_, &text);
        VariantClear(&text);
        // A plain pointer without a reference, so the state doesn't keep the document alive; the
        // destructor has to clear it.
        FakeState::Get().lastDocument = this;
    }

    // Views and documents.
    HRESULT STDMETHODCALLTYPE CreateView(HWND parent, _XMLVrnView** view) override {
        if (!view) return E_POINTER;
        *view = nullptr;
        const HRESULT hr = Call("CreateView", parent);
        if (FAILED(hr)) return hr;
        // Checked after Call, so an attempt with a bad window still appears in the record and a
        // scripted failure takes precedence.
        if (!IsWindow(parent)) return E_INVALIDARG;
        // Drops only the document's own reference to the earlier view; a client that still holds
        // that view keeps it alive.
        if (view_) view_->Release();
        view_ = NewFakeView(parent);
        *view = view_;
        // The reference from NewFakeView stays with the document, and this second one belongs to
        // the caller.
        view_->AddRef();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_View(_XMLVrnView** view) override {
        // Before the first CreateView this succeeds with a null view.
        return HandOut("get_View", view_, view);
    }
    // Only recorded: the view, the name and the event sinks stay until the last reference is
    // released.
    HRESULT STDMETHODCALLTYPE Close(LONG flags) override { return Call("Close", flags); }
    HRESULT STDMETHODCALLTYPE get_FullName(VARIANT* path) override {
        if (!path) return E_POINTER;
        const HRESULT hr = Call("get_FullName");
        FillOut(&fullName_, path);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE put_FullName(BSTR path) override {
        return Rename("put_FullName", path);
    }
    HRESULT STDMETHODCALLTYPE get_Name(VARIANT* name) override {
        if (!name) return E_POINTER;
        const HRESULT hr = Call("get_Name");
        std::string path = FakeKeyText(fullName_);
        // An unnamed document must give an empty name, whatever text FakeKeyText has for an empty
        // VARIANT.
        if (fullName_.vt == VT_EMPTY) path.clear();
        // Either slash separates. For "C:\forms\a.xml" the cut is 8 and the name "a.xml"; a path
        // without a slash is the name as a whole.
        const size_t cut = path.find_last_of("/\\");
        const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
        VariantInit(name);
        name->vt = VT_BSTR;
        std::u16string wide(file.begin(), file.end());
        name->bstrVal = SysAllocString(wide.c_str());
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SaveAs(BSTR path) override { return Rename("SaveAs", path); }
    HRESULT STDMETHODCALLTYPE Load(BSTR source) override { return Call("Load", source); }
    HRESULT STDMETHODCALLTYPE LoadFormData(VARIANT source) override {
        return Call("LoadFormData", source);
    }
    HRESULT STDMETHODCALLTYPE Undo(LONG count) override { return Call("Undo", count); }
    HRESULT STDMETHODCALLTYPE Redo(LONG count) override { return Call("Redo", count); }
    FAKE_DO(CleanForm)
    FAKE_DO(PageSetup)
    FAKE_DO(PrintWithDialog)
    FAKE_DO(RecalcExternal)
    FAKE_DO(Reload)
    HRESULT STDMETHODCALLTYPE PrintOut(BSTR driver, BSTR device, LONG first, LONG last,
                                       LONG copies) override {
        return Call("PrintOut", driver, device, first, last, copies);
    }
    HRESULT STDMETHODCALLTYPE CheckForm(VARIANT_BOOL* passed) override {
        // Get adds its prefix to methods too, so this is recorded, and must be failed or hooked,
        // as "Document.get_CheckForm", while its answer is scripted under "Document.CheckForm".
        return Get("CheckForm", passed);
    }
    HRESULT STDMETHODCALLTYPE ValidateFormFields(BSTR* message) override {
        return Get("ValidateFormFields", message);
    }
    HRESULT STDMETHODCALLTYPE ResolveUrl(BSTR url, BSTR* resolved) override {
        // The out parameter comes first for Get; the inputs after it form the key, as in
        // "Document.ResolveUrl(a.xml)".
        return Get("ResolveUrl", resolved, url);
    }
    HRESULT STDMETHODCALLTYPE GetSubmission(VARIANT key, XMLVrnFormSubmit** submission) override {
        if (!submission) return E_POINTER;
        *submission = nullptr;
        const HRESULT hr = Call("GetSubmission", key);
        // A submission exists when the test scripted its method.
        const std::string id = FakeKeyText(key);
        // For the key "send" the test must have set "Submit(send).Method"; otherwise the call
        // succeeds with a null submission.
        if (SUCCEEDED(hr) && FakeState::Get().Has("Submit(" + id + ").Method"))
            *submission = NewFakeSubmit(id);
        return hr;
    }

    // Sending and signing.
    HRESULT STDMETHODCALLTYPE SendToUrl(VARIANT* url, BSTR user, BSTR password) override {
        return Call("SendToUrl", url, user, password);
    }
    HRESULT STDMETHODCALLTYPE SendToUrlEx(VARIANT* url, BSTR user, BSTR password, BSTR proxyUser,
                                          BSTR proxyPassword) override {
        return Call("SendToUrlEx", url, user, password, proxyUser, proxyPassword);
    }
    HRESULT STDMETHODCALLTYPE SendSoapData(BSTR url, BSTR action, BSTR user, BSTR password,
                                           BSTR proxyUser, BSTR proxyPassword) override {
        return Call("SendSoapData", url, action, user, password, proxyUser, proxyPassword);
    }
    HRESULT STDMETHODCALLTYPE ShowCertificate(HWND owner, LONG index) override {
        return Call("ShowCertificate", owner, index);
    }
    HRESULT STDMETHODCALLTYPE Sign(BSTR certificate) override { return Call("Sign", certificate); }
    HRESULT STDMETHODCALLTYPE get_CertificateProperty(LONG index, LONG kind, LONG value,
                                                      VARIANT* property) override {
        return Get("CertificateProperty", property, index, kind, value);
    }
    HRESULT STDMETHODCALLTYPE get_CssPath(BSTR* path, VARIANT_BOOL* written) override {
        // Get checks only path, so written is tested first, before anything is recorded.
        if (!written) return E_POINTER;
        const HRESULT hr = Get("CssPath", path);
        *written = VARIANT_FALSE;
        return hr;
    }

    // Options and properties.
    HRESULT STDMETHODCALLTYPE put_Option(LONG id, VARIANT value) override {
        // The id goes into the key and the value is recorded after it. Option 19 is kept under
        // "Document.Option(19)", the first place get_Option looks.
        return Put("Option", value, id);
    }
    HRESULT STDMETHODCALLTYPE get_Option(LONG id, VARIANT* value) override {
        if (!value) return E_POINTER;
        // Get would look under one key only, so the lookup is spelled out here.
        const HRESULT hr = Call("get_Option", id);
        if (FAILED(hr)) return hr;
        // The document's own, else the collection's, else the application's.
        FakeState& state = FakeState::Get();
        const std::string index = "Option(" + std::to_string(id) + ")";
        const VARIANT* found = state.Find("Document." + index);
        if (!found) found = state.Find("Documents." + index);
        if (!found) found = state.Find("Application." + index);
        // With no value at any of the three levels, found is null and FillOut gives the empty
        // value.
        FillOut(found, value);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_FormParameter(BSTR name, BSTR* value) override {
        return Get("FormParameter", value, name);
    }
    HRESULT STDMETHODCALLTYPE get_FormSetting(BSTR section, BSTR name, VARIANT* value) override {
        return Get("FormSetting", value, section, name);
    }
    // Each of these reads the key of its own name, so CanUndo answers from "Document.CanUndo".
    // Saved and ReadOnly also have a put, and a successful put changes what the next read answers.
    FAKE_GET(CanUndo, LONG)
    FAKE_GET(CanRedo, LONG)
    FAKE_GET(UndoText, BSTR)
    FAKE_GET(RedoText, BSTR)
    FAKE_GET(DataSaveTarget, BSTR)
    FAKE_GET(Encoding, BSTR)
    FAKE_GET(ErrorFieldsText, BSTR)
    FAKE_GET(FormData, BSTR)
    FAKE_GET(FormId, BSTR)
    FAKE_GET(CreationDate, BSTR)
    FAKE_GET(UpdateUrl, BSTR)
    FAKE_GET(HelpText, BSTR)
    FAKE_GET(HelpUrl, BSTR)
    FAKE_GET(LastSendResponse, BSTR)
    FAKE_GET(LastSendStatus, LONG)
    FAKE_GET(LastSendStatusText, BSTR)
    FAKE_GET(ModelInactive, VARIANT_BOOL)
    FAKE_GET(SignatureCount, LONG)
    FAKE_GET(PageCount, LONG)
    FAKE_GET(Saved, VARIANT_BOOL)
    FAKE_PUT(Saved, VARIANT_BOOL)
    FAKE_GET(SignatureState, LONG)
    FAKE_GET(SignatureText, BSTR)
    FAKE_GET(SoapDataDest, BSTR)
    FAKE_GET(SoapDataAction, BSTR)
    FAKE_GET(XslFoXml, BSTR)
    FAKE_PUT(CssText, VARIANT)
    FAKE_PUT(FormFillMode, VARIANT_BOOL)
    FAKE_PUT(ReadOnly, VARIANT_BOOL)
    FAKE_GET(ReadOnly, VARIANT_BOOL)

private:
    ~FakeDocument() override {
        if (view_) view_->Release();
        VariantClear(&fullName_);
        // Only when it is still this one: if A and then B were opened, releasing A must leave B as
        // the last document.
        if (FakeState::Get().lastDocument == this) FakeState::Get().lastDocument = nullptr;
    }
    // An operation that gives the document a new path when it succeeds.
    HRESULT Rename(const char* operation, BSTR path) {
        // Runs first, so a scripted failure leaves the old path in place, and a hook still sees
        // the old name.
        const HRESULT hr = Call(operation, path);
        if (SUCCEEDED(hr)) {
            VariantClear(&fullName_);
            fullName_ = ToVariant(path);
        }
        return hr;
    }
    // VT_EMPTY while the document has no name, which get_Name tests for.
    VARIANT fullName_;
    // Holds one reference, null until CreateView succeeds.
    _XMLVrnView* view_ = nullptr;
};

FakeDocument* NewFakeDocument(const VARIANT& source) {
    // The count starts at one, and that reference belongs to the caller.
    return new FakeDocument(source);
}

// Other files see FakeDocument only as a forward declaration, so conversions that need its bases
// are made here. No reference is added.
_XMLVrnDocument* AsInterface(FakeDocument* document) {
    return document;
}

IConnectionPoint* DocumentEvents(FakeDocument* document) {
    return document->Events();
}

FakeDocument* AsFake(_XMLVrnDocument* document) {
    return static_cast<FakeDocument*>(document);
}
