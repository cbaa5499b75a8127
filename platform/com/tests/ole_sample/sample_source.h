// A data source as the editor offers its selection: one UTF-16 payload block offered as a
// private format, and its text as CF_UNICODETEXT and CF_TEXT, each in a new block the
// receiver frees. Shared by the tests, the benchmark and the sample library.
#pragma once

#include "platform/com.h"
#include "platform/win32/kernel.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace olesample {

// Counts its own references, starting at 1 for whoever creates it, and deletes itself when the
// count reaches 0. The private destructor keeps it off the stack, so it has to be made with new
// and let go with Release.
class SampleSource final : public IDataObject {
public:
    // The payload is a block of bytes for the private format; text is the plain text.
    SampleSource(CLIPFORMAT privateFormat, std::vector<char> payload, std::u16string text,
                 std::atomic<int>* alive = nullptr)
        : private_(privateFormat), payload_(std::move(payload)), text_(std::move(text)),
          alive_(alive) {
        if (alive_) ++*alive_;
    }

    // Makes GetData of this format fail with this result.
    void FailFormat(CLIPFORMAT format, HRESULT hr) {
        // Holds one format at a time: a second call replaces the first. The initial 0 is the value
        // for no failing format.
        failing_ = format;
        failure_ = hr;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *object = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the object may be gone by the return. The atomic
        // decrement lets just one caller see 0 and delete.
        ULONG left = --references_;
        if (!left) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        *medium = STGMEDIUM{};
        // The medium has been reset by now, so every failure leaves it without a block.
        // QueryGetData refuses with S_FALSE, which counts as success for SUCCEEDED, so the result
        // has to be compared with S_OK.
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        if (format->cfFormat == failing_) return failure_;
        HGLOBAL block = nullptr;
        if (format->cfFormat == private_) {
            block = Block(payload_.data(), payload_.size());
        } else if (format->cfFormat == CF_UNICODETEXT) {
            // Two bytes per unit and one unit for the terminator: a text of two letters gives (2 +
            // 1) * 2 = 6 bytes.
            block = Block(text_.c_str(), (text_.size() + 1) * sizeof(char16_t));
        } else {
            // The first call has no buffer and only returns the size needed. A length of -1 takes
            // the text up to and including its terminator, so n already counts it.
            int n = WideCharToMultiByte(CP_ACP, 0, text_.c_str(), -1, nullptr, 0, nullptr, nullptr);
            std::vector<char> ansi(n);
            WideCharToMultiByte(CP_ACP, 0, text_.c_str(), -1, ansi.data(), n, nullptr, nullptr);
            block = Block(ansi.data(), ansi.size());
        }
        if (!block) return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        // The reset above left pUnkForRelease null, which makes the receiver the owner: its
        // ReleaseStgMedium frees the block.
        medium->hGlobal = block;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override {
        return DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        bool known = format->cfFormat == private_ || format->cfFormat == CF_UNICODETEXT ||
                     format->cfFormat == CF_TEXT;
        // The media are a set of bits, so a request for HGLOBAL or a stream is accepted too, and
        // GetData answers it with HGLOBAL.
        return known && (format->tymed & TYMED_HGLOBAL) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override {
        *out = *in;
        out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    // Defined below SampleFormats, because it creates one and needs the complete type.
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    ~SampleSource() {
        if (alive_) --*alive_;
    }
    static HGLOBAL Block(const void* bytes, size_t size) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
        if (!block) return nullptr;
        // A movable block is known by its handle, and only locking it gives an address to copy to.
        std::memcpy(GlobalLock(block), bytes, size);
        GlobalUnlock(block);
        return block;
    }

    std::atomic<ULONG> references_{1};
    CLIPFORMAT private_;
    std::vector<char> payload_;
    std::u16string text_;
    std::atomic<int>* alive_;
    CLIPFORMAT failing_ = 0;
    HRESULT failure_ = S_OK;
};

// Enumerates the three formats in the order the editor offers them.
class SampleFormats final : public IEnumFORMATETC {
public:
    explicit SampleFormats(CLIPFORMAT privateFormat) : private_(privateFormat) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IEnumFORMATETC) {
            *object = static_cast<IEnumFORMATETC*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* formats, ULONG* fetched) override {
        const CLIPFORMAT order[] = {private_, CF_UNICODETEXT, CF_TEXT};
        ULONG n = 0;
        // Stops at whichever ends first, the request or the list: Next(2) twice gives two entries
        // with S_OK, then one with S_FALSE.
        while (n < count && index_ < 3)
            formats[n++] = FORMATETC{order[index_++], nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        index_ += count;
        // Skip(3) from the start lands exactly on the end and is S_OK. Skip(4) goes past it and is
        // S_FALSE, and Next then gives nothing until Reset.
        return index_ <= 3 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        index_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC**) override { return E_NOTIMPL; }

private:
    ~SampleFormats() = default;
    std::atomic<ULONG> references_{1};
    CLIPFORMAT private_;
    ULONG index_ = 0;
};

inline HRESULT SampleSource::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    *formats = new (std::nothrow) SampleFormats(private_);
    // The allocation does not throw, so running out of memory reaches the caller as a result code
    // and a null pointer.
    return *formats ? S_OK : E_OUTOFMEMORY;
}

// The payload the editor puts in its private format: the UTF-16 text with its terminator.
inline std::vector<char> PayloadOf(const std::u16string& text) {
    // c_str guarantees the terminator that the length below includes, so an empty text still gives
    // two bytes.
    const char* bytes = reinterpret_cast<const char*>(text.c_str());
    return std::vector<char>(bytes, bytes + (text.size() + 1) * sizeof(char16_t));
}

} // namespace olesample
