// _ApplicationI, the one application object of a process (interface _XMLVrnApplication
// and a connection point for _XMLVrnApplicationEvents): the root from which a host
// reaches the documents collection, the bottom level of the options (every option
// present), and the process-wide settings of the core: the host window and its
// accelerators, the language of the user-interface texts, the trace window. Those
// settings outlive the object: a later application of the same process finds them as
// the earlier one left them.
#pragma once

#include "core/automation/base.h"
#include "core/automation/options.h"

class _DocumentsI;

class _ApplicationI final : public CDispatch<_XMLVrnApplication, CBaseCP>,
                            public IConnectionPointContainer {
public:
    // The live application, null when there is none (not counted).
    static _ApplicationI* Instance();

    const OPTIONSET& Options() const { return options_.Set(); }
    _DocumentsI* Documents() const { return documents_; }
    // The point of the application events (the load requests).
    ComConnectionPoint* EventPoint() const;

    // The screen resources every view shares (the off-screen bitmap and its context) and
    // the debug channel's window; made when the application object is. False when the
    // off-screen bitmap could not be made.
    static bool InitScreenResources();
    // When the application object ends: what the views, the data model, the style sheets
    // and the texts keep for the process is let go, and every library loaded for forms
    // gets its clean-up call and is freed.
    static void ReleaseResources();

    // ----- IUnknown, shared by both faces
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // ----- IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

    // ----- _XMLVrnApplication
    HRESULT STDMETHODCALLTYPE get_Documents(_XMLVrnDocuments** documents) override;
    HRESULT STDMETHODCALLTYPE Reserved8(VARIANT value) override;
    HRESULT STDMETHODCALLTYPE Reserved9(VARIANT value) override;
    HRESULT STDMETHODCALLTYPE CreateHistory(HWND parent, _XMLVrnHistory** history) override;
    HRESULT STDMETHODCALLTYPE SetHostWindow(HWND window, HACCEL accelerators) override;
    HRESULT STDMETHODCALLTYPE put_Option(LONG id, VARIANT value) override;
    HRESULT STDMETHODCALLTYPE get_Option(LONG id, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE ChooseCertificate(HWND parent, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE ValidateXml(VARIANT xml, BSTR* message) override;
    HRESULT STDMETHODCALLTYPE GetSchemaElementList(BSTR namespaceUri, BSTR* list) override;
    HRESULT STDMETHODCALLTYPE RegisterSchema(VARIANT schema, BSTR* message) override;
    HRESULT STDMETHODCALLTYPE Reserved18(VARIANT value) override;
    HRESULT STDMETHODCALLTYPE get_VersionMajor(LONG* major) override;
    HRESULT STDMETHODCALLTYPE get_VersionMinor(LONG* minor) override;
    HRESULT STDMETHODCALLTYPE get_Language(BSTR* code) override;
    HRESULT STDMETHODCALLTYPE put_Language(BSTR code) override;
    HRESULT STDMETHODCALLTYPE BrowseForFoFile(BSTR* path) override;
    HRESULT STDMETHODCALLTYPE IsValidQName(BSTR text, VARIANT_BOOL* valid) override;
    HRESULT STDMETHODCALLTYPE put_StartupParameter(BSTR text) override;
    // The command-line parameter the host handed in (form expressions read it).
    const _bstr_t& StartupParameter() const { return startup_; }
    HRESULT STDMETHODCALLTYPE get_DebugSink(HWND* window) override;
    HRESULT STDMETHODCALLTYPE put_DebugSink(HWND window) override;

private:
    friend HRESULT CreateApplicationObject(REFIID riid, void** object);
    _ApplicationI();
    ~_ApplicationI();

    ULONG count_ = 0;
    OptionLevel options_;
    _DocumentsI* documents_ = nullptr;
    _bstr_t startup_;
};

// The application object asked for riid (the live one again when there is one); the
// class factory creates through this.
HRESULT CreateApplicationObject(REFIID riid, void** object);
