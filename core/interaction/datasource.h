// The clipboard's data object and its payload: the selection's XML under a `clpb` root
// element as UTF-16 text, offered in the private format "VrnXML" and, as the markup
// between the root's tags, as Unicode and as ANSI text.
#pragma once

#include "platform/com.h"
#include "platform/win32.h"

// The private clipboard format's id, registered under the name "VrnXML" on first use.
CLIPFORMAT VrnXmlClipboardFormat();

// The markup inside the root's tags: a pointer into the text (characters from 6 on) and
// its length; the whole text up to its terminator (or the block's end) when "</clpb>"
// does not occur. `bytes` is the size of the block that holds the text.
const WCHAR* StripClipboardEnvelope(const WCHAR* text, SIZE_T bytes, size_t* length);

// New movable blocks (the caller frees them), none for a missing or empty block: a copy
// of the payload; its inner markup as zero-terminated UTF-16; the same in the ANSI code
// page; and an ANSI text (read up to its terminator or the block's end) as UTF-16.
HGLOBAL CopyHGlobal(HGLOBAL block);
HGLOBAL ClipboardUnicodeFromPayload(HGLOBAL block);
HGLOBAL ClipboardAnsiFromPayload(HGLOBAL block);
HGLOBAL AnsiGlobalToUnicode(HGLOBAL block);

// The data object over a payload block, which it owns (freed when it goes). It offers
// the private format, CF_UNICODETEXT and CF_TEXT, as global memory only. Reference
// counted from 0: the creator's first AddRef makes it 1.
class CDataSource final : public IDataObject {
public:
    explicit CDataSource(HGLOBAL payload);
    CDataSource(const CDataSource&) = delete;
    CDataSource& operator=(const CDataSource&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink,
                                      DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advises) override;

private:
    ~CDataSource();
    bool Offers(const FORMATETC* format) const;

    ULONG references_ = 0;
    HGLOBAL payload_;
    IDataAdviseHolder* adviseHolder_ = nullptr;
    FORMATETC formats_[3];
};
