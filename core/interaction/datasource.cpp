/*
 * Answers OLE data requests from a single payload block, building a fresh global memory block for
 * each successful GetData and leaving the original untouched. The private format gets a byte copy;
 * the two text formats go through InnerMarkup, which cuts off the root tags with
 * StripClipboardEnvelope and relies on BlockText to stay within the block. The format table filled
 * in the constructor drives both Offers and the enumerator, which keeps deep copies and so does
 * not depend on the data object's lifetime. Advise calls pass to a holder that exists from the
 * first DAdvise on.
 */
#include "core/interaction/datasource.h"

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kEnvelopeOpen = 6; // "<clpb>"
constexpr std::u16string_view kEnvelopeClose = u"</clpb>";

// A FORMATETC whose target device is copied into task memory (the receiver owns it).
bool CopyFormatEtc(FORMATETC& to, const FORMATETC& from) {
    // This also copies the pointer to the source's device, so a non-null one has to be replaced
    // below; otherwise two owners would free the same memory. If the allocation fails, the pointer
    // is left null.
    to = from;
    if (from.ptd == nullptr) return true;
    to.ptd = static_cast<DVTARGETDEVICE*>(CoTaskMemAlloc(from.ptd->tdSize));
    if (to.ptd == nullptr) return false;
    std::memcpy(to.ptd, from.ptd, from.ptd->tdSize);
    return true;
}

// The enumerator of a data object's formats, over copies of them.
class CEnumFmtEtc final : public IEnumFORMATETC {
public:
    CEnumFmtEtc(const FORMATETC* formats, size_t count, size_t index) : index_(index) {
        for (size_t i = 0; i < count; ++i) {
            FORMATETC copy{};
            // A format whose device cannot be copied is left out, so the list may be shorter than
            // count.
            if (CopyFormatEtc(copy, formats[i])) formats_.push_back(copy);
        }
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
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
        // The count is kept in a local because no member may be read after the delete.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
        if (out == nullptr) return E_INVALIDARG;
        ULONG n = 0;
        // The position advances only after a successful copy, so a format that failed is tried
        // again by the next call. With three formats and the position at 1, Next(5) delivers two
        // and returns S_FALSE.
        while (n < count && index_ < formats_.size()) {
            if (!CopyFormatEtc(out[n], formats_[index_])) break;
            ++n;
            ++index_;
        }
        if (fetched != nullptr) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        const size_t left = formats_.size() - index_;
        // Comparing with what is left, before adding, keeps the position from passing the end. At
        // position 1 of 3, Skip(5) moves by 2 to 3 and returns S_FALSE.
        index_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        index_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** copy) override {
        if (copy == nullptr) return E_INVALIDARG;
        // The clone takes over the current position, so it goes on from where this enumerator
        // stands.
        auto* clone = new (std::nothrow) CEnumFmtEtc(formats_.data(), formats_.size(), index_);
        *copy = clone;
        return clone != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~CEnumFmtEtc() {
        // Each stored device belongs to this enumerator, while the copies handed out by Next
        // belong to the receiver. CoTaskMemFree ignores the null of a format without a device.
        for (FORMATETC& format : formats_)
            CoTaskMemFree(format.ptd);
    }
    // Starts at 1, unlike CDataSource: EnumFormatEtc and Clone hand out the new object without an
    // AddRef, and this is the receiver's reference.
    ULONG references_ = 1;
    std::vector<FORMATETC> formats_;
    size_t index_;
};

// The text of a block of UTF-16, read no further than the block's size.
std::u16string_view BlockText(const WCHAR* text, SIZE_T bytes) {
    // An odd last byte is dropped: 7 bytes allow at most 3 characters.
    const size_t most = bytes / sizeof(WCHAR);
    size_t length = 0;
    while (length < most && text[length] != 0)
        ++length;
    return {text, length};
}

// Requires blockSize to be at least size. Bytes past the copied ones are zero because of
// GMEM_ZEROINIT, and the block is returned unlocked, for the caller to own.
HGLOBAL NewBlock(const void* bytes, SIZE_T size, SIZE_T blockSize) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, blockSize);
    if (block == nullptr) return nullptr;
    void* memory = GlobalLock(block);
    if (memory == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(memory, bytes, size);
    GlobalUnlock(block);
    return block;
}

// The payload's inner markup (empty for a missing or empty block).
std::u16string InnerMarkup(HGLOBAL block) {
    const SIZE_T size = block != nullptr ? GlobalSize(block) : 0;
    if (size == 0) return {};
    const auto* text = static_cast<const WCHAR*>(GlobalLock(block));
    if (text == nullptr) return {};
    size_t length = 0;
    const WCHAR* inner = StripClipboardEnvelope(text, size, &length);
    // The text is copied while the block is still locked, since inner points into its memory.
    std::u16string markup(inner, length);
    GlobalUnlock(block);
    return markup;
}

} // namespace

CLIPFORMAT VrnXmlClipboardFormat() {
    // Registered once per process; Windows gives the same id for the same name to other processes
    // in the session, which lets them recognise the format.
    static const CLIPFORMAT format = CLIPFORMAT(RegisterClipboardFormatW(u"VrnXML"));
    return format;
}

const WCHAR* StripClipboardEnvelope(const WCHAR* text, SIZE_T bytes, size_t* length) {
    const std::u16string_view whole = BlockText(text, bytes);
    const size_t tail = 2 * kEnvelopeOpen;
    // The last 12 characters are searched first, enough for the 7-character closing tag and up to
    // five characters behind it. For "<clpb>ab</clpb>", 15 characters long, the search starts at 3
    // and finds the tag at 8, so the inner length is 8 - 6 = 2. If nothing is found there, the
    // next line takes the first occurrence after the opening tag.
    size_t found = whole.find(kEnvelopeClose, whole.size() > tail ? whole.size() - tail : 0);
    if (found == std::u16string_view::npos) found = whole.find(kEnvelopeClose, kEnvelopeOpen);
    // A closing tag before position 6 leaves no room for an opening one, and the unsigned
    // subtraction below would wrap around, so the text is returned whole.
    if (found == std::u16string_view::npos || found < kEnvelopeOpen) {
        *length = whole.size();
        return text;
    }
    *length = found - kEnvelopeOpen;
    return text + kEnvelopeOpen;
}

HGLOBAL CopyHGlobal(HGLOBAL block) {
    const SIZE_T size = block != nullptr ? GlobalSize(block) : 0;
    if (size == 0) return nullptr;
    const void* bytes = GlobalLock(block);
    if (bytes == nullptr) return nullptr;
    // The size is that of the whole block, so bytes behind the text's terminator are copied too.
    HGLOBAL copy = NewBlock(bytes, size, size);
    GlobalUnlock(block);
    return copy;
}

HGLOBAL ClipboardUnicodeFromPayload(HGLOBAL block) {
    const std::u16string markup = InnerMarkup(block);
    if (markup.empty()) return nullptr;
    const SIZE_T bytes = (markup.size() + 1) * sizeof(WCHAR);
    // The new block is at least as large as the payload's, with zeros after the text. The markup
    // "ab" needs 6 bytes, but a payload of "<clpb>ab</clpb>" with its terminator takes 32, so at
    // least 32 are allocated.
    return NewBlock(markup.c_str(), bytes, std::max(bytes, GlobalSize(block)));
}

HGLOBAL ClipboardAnsiFromPayload(HGLOBAL block) {
    const std::u16string markup = InnerMarkup(block);
    if (markup.empty()) return nullptr;
    // The first call only measures. As the length is passed explicitly, the result counts no
    // terminator, and the buffer below adds one byte for it.
    const int size = WideCharToMultiByte(CP_ACP, 0, markup.data(), int(markup.size()), nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) return nullptr;
    std::vector<char> ansi(size_t(size) + 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, markup.data(), int(markup.size()), ansi.data(), size, nullptr,
                        nullptr);
    return NewBlock(ansi.data(), ansi.size(), std::max<SIZE_T>(ansi.size(), GlobalSize(block)));
}

HGLOBAL AnsiGlobalToUnicode(HGLOBAL block) {
    const SIZE_T size = block != nullptr ? GlobalSize(block) : 0;
    if (size == 0) return nullptr;
    const auto* text = static_cast<const char*>(GlobalLock(block));
    if (text == nullptr) return nullptr;
    const size_t length = strnlen(text, size);
    HGLOBAL wide = nullptr;
    // Room for one UTF-16 unit per ANSI byte and two zero units: "abc" gives 10 bytes, or 5 units,
    // of which the conversion may fill 4, so the last one stays zero.
    const SIZE_T bytes = length * 2 + 4;
    std::vector<WCHAR> converted(bytes / sizeof(WCHAR), 0);
    // MultiByteToWideChar fails for a length of 0, so empty text skips it and yields a block of
    // zeros instead of null.
    if (length == 0 || MultiByteToWideChar(CP_ACP, 0, text, int(length), converted.data(),
                                           int(converted.size() - 1)) > 0)
        wide = NewBlock(converted.data(), bytes, bytes);
    GlobalUnlock(block);
    return wide;
}

CDataSource::CDataSource(HGLOBAL payload) : payload_(payload) {
    // The enumerator lists the formats in this order, the private one first.
    const CLIPFORMAT ids[3] = {VrnXmlClipboardFormat(), CF_UNICODETEXT, CF_TEXT};
    for (int i = 0; i < 3; ++i)
        formats_[i] = FORMATETC{ids[i], nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

CDataSource::~CDataSource() {
    if (payload_ != nullptr) GlobalFree(payload_);
    if (adviseHolder_ != nullptr) adviseHolder_->Release();
}

HRESULT CDataSource::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDataObject) {
        *object = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDataSource::AddRef() {
    return ++references_;
}

ULONG CDataSource::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

bool CDataSource::Offers(const FORMATETC* format) const {
    // The caller may accept several media; it is enough that global memory is among them.
    if (format == nullptr || (format->tymed & TYMED_HGLOBAL) == 0) return false;
    for (const FORMATETC& offered : formats_)
        if (offered.cfFormat == format->cfFormat) return true;
    return false;
}

HRESULT CDataSource::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (medium == nullptr) return E_INVALIDARG;
    // Cleared before the first check that can refuse the request, so a failed call leaves an empty
    // medium that is harmless to release.
    std::memset(medium, 0, sizeof(*medium));
    if (payload_ == nullptr || !Offers(format)) return DV_E_FORMATETC;
    HGLOBAL block = nullptr;
    if (format->cfFormat == VrnXmlClipboardFormat())
        block = CopyHGlobal(payload_);
    else if (format->cfFormat == CF_UNICODETEXT)
        block = ClipboardUnicodeFromPayload(payload_);
    else
        block = ClipboardAnsiFromPayload(payload_);
    // Null also comes back for a text format when the payload has no inner markup, so this code
    // does not always mean a lack of memory.
    if (block == nullptr) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    // With no release object set, ReleaseStgMedium frees the block itself, which makes the
    // receiver its owner.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT CDataSource::GetDataHere(FORMATETC*, STGMEDIUM*) {
    return DV_E_FORMATETC;
}

HRESULT CDataSource::QueryGetData(FORMATETC* format) {
    // A refusal is S_FALSE, which SUCCEEDED accepts, so callers must compare with S_OK, as
    // ClipboardHasData does.
    return Offers(format) ? S_OK : S_FALSE;
}

HRESULT CDataSource::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) {
    if (in == nullptr || out == nullptr) return E_INVALIDARG;
    *out = *in;
    // The data does not depend on a target device, so the canonical form has none.
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT CDataSource::SetData(FORMATETC*, STGMEDIUM*, BOOL) {
    return E_NOTIMPL;
}

HRESULT CDataSource::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
    if (formats == nullptr) return E_INVALIDARG;
    *formats = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    if (payload_ == nullptr) return E_FAIL;
    *formats = new (std::nothrow) CEnumFmtEtc(formats_, 3, 0);
    return *formats != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDataSource::DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) {
    if (adviseHolder_ == nullptr && FAILED(CreateDataAdviseHolder(&adviseHolder_))) {
        // Reset to null so that later calls see no holder and the next DAdvise tries again.
        adviseHolder_ = nullptr;
        return E_OUTOFMEMORY;
    }
    return adviseHolder_->Advise(this, format, advf, sink, connection);
}

HRESULT CDataSource::DUnadvise(DWORD connection) {
    // Without a holder nobody has subscribed, so there is no connection to end.
    return adviseHolder_ != nullptr ? adviseHolder_->Unadvise(connection) : E_FAIL;
}

HRESULT CDataSource::EnumDAdvise(IEnumSTATDATA** advises) {
    return adviseHolder_ != nullptr ? adviseHolder_->EnumAdvise(advises) : E_FAIL;
}
