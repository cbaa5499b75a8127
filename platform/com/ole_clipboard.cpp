// Clipboard formats, data objects over Qt MIME data, and the OLE clipboard over
// QClipboard.
#include "platform/com/ole_internal.h"
#include "platform/com/comobject.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

// "application/x-pennet-format-" followed by the lower-case name, percent-encoded: the same
// type in every process of the system for one name.
const QString kMimePrefix = QStringLiteral("application/x-pennet-format-");
// Registered ids run from here to 0xFFFF, the highest value a 16-bit CLIPFORMAT can hold. The
// first name gets 0xC000, the third 0xC002.
constexpr UINT kFirstPrivate = 0xC000;

// Both containers grow together under the lock and entries are not removed, so an id keeps its
// meaning for the life of the process.
struct FormatTable {
    std::mutex lock;
    std::map<QString, UINT> ids; // lower-case name -> id
    std::vector<QString> names;  // by id - 0xC000
};

FormatTable& Formats() {
    static FormatTable table;
    return table;
}

// The caller owns the block. With size 0 the bytes are not touched and may be null, which
// CopyBlock relies on.
HGLOBAL BlockOf(const void* bytes, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return nullptr;
    if (size) {
        void* at = GlobalLock(block);
        std::memcpy(at, bytes, size);
        GlobalUnlock(block);
    }
    return block;
}

HGLOBAL CopyBlock(HGLOBAL from) {
    size_t size = GlobalSize(from);
    const void* at = GlobalLock(from);
    // A source that can't be locked gives an empty block; null is left to mean that the allocation
    // failed.
    HGLOBAL block = BlockOf(at, at ? size : 0);
    if (at) GlobalUnlock(from);
    return block;
}

// Text as a zero-terminated block of UTF-16 (CF_UNICODETEXT) or of UTF-8 (CF_TEXT).
HGLOBAL TextBlock(const QString& text, CLIPFORMAT format) {
    if (format == CF_UNICODETEXT) {
        // Room for the terminator is counted in characters before scaling to bytes: "ab" takes (2
        // + 1) * 2 = 6 bytes.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
        if (!block) return nullptr;
        auto* at = static_cast<char16_t*>(GlobalLock(block));
        std::memcpy(at, text.utf16(), text.size() * sizeof(char16_t));
        at[text.size()] = 0;
        GlobalUnlock(block);
        return block;
    }
    // QByteArray keeps a zero behind its data, so copying size + 1 bytes brings the terminator
    // along.
    QByteArray bytes = text.toUtf8();
    return BlockOf(bytes.constData(), bytes.size() + 1); // with the terminator
}

// The text of a text block, up to its first zero (or its end).
QString TextOfBlock(HGLOBAL block, CLIPFORMAT format) {
    size_t size = GlobalSize(block);
    const void* at = GlobalLock(block);
    QString text;
    if (at && format == CF_UNICODETEXT) {
        auto* chars = static_cast<const char16_t*>(at);
        // The block need not hold a terminator, so its size bounds the search. An odd last byte is
        // left out: 5 bytes give at most 2 characters.
        size_t n = 0, max = size / sizeof(char16_t);
        while (n < max && chars[n])
            ++n;
        text = QString::fromUtf16(chars, static_cast<qsizetype>(n));
    } else if (at) {
        auto* bytes = static_cast<const char*>(at);
        size_t n = 0;
        while (n < size && bytes[n])
            ++n;
        text = QString::fromUtf8(bytes, static_cast<qsizetype>(n));
    }
    if (at) GlobalUnlock(block);
    return text;
}

// Text proper: Qt also calls a list of links text, but a file list is never CF_TEXT.
bool HasText(const QMimeData* mime) {
    return mime->hasFormat(QStringLiteral("text/plain"));
}

// The one shape in which this layer offers and requests data: the whole content (lindex -1), for
// no particular device, as global memory.
FORMATETC Format(CLIPFORMAT format) {
    return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

using FormatEnumerator =
    platform_com::ListEnumerator<IEnumFORMATETC, FORMATETC, platform_com::NothingToHold<FORMATETC>,
                                 platform_com::NothingToHold<FORMATETC>>;

// A read-only data object that stores no data itself. It asks source_ for the MIME data on each
// call, so its answers follow whatever the source currently returns; a null source result counts
// as having no formats.
class MimeDataObject final : public platform_com::ComObject<IDataObject> {
public:
    explicit MimeDataObject(std::function<const QMimeData*()> source)
        : source_(std::move(source)) {}

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_INVALIDARG;
        *medium = STGMEDIUM{};
        HRESULT hr = Check(format);
        if (hr != S_OK) return hr;
        const QMimeData* mime = source_();
        HGLOBAL block;
        try {
            // Either text format is produced from the same MIME text, in the encoding that was
            // asked for, even if the text was set by other code through Qt.
            if (format->cfFormat == CF_UNICODETEXT || format->cfFormat == CF_TEXT) {
                block = TextBlock(mime->text(), format->cfFormat);
            } else {
                QString type = platform_ole::MimeTypeOf(format->cfFormat);
                auto* ours = dynamic_cast<const platform_ole::BlockMimeData*>(mime);
                // Data put there by this layer is lent without copying: the medium gets the same
                // block and a reference that keeps it alive. MIME data of another class, or a type
                // with no block, goes through the byte copy below.
                if (ours && ours->Lend(type, medium)) return S_OK;
                QByteArray bytes = mime->data(type);
                block = BlockOf(bytes.constData(), bytes.size());
            }
        } catch (const std::bad_alloc&) {
            block = nullptr;
        }
        // Covers a failed allocation of a block as well as a bad_alloc caught above, which must
        // not leave a COM method as an exception.
        if (!block) return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return format ? Check(format) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override {
        if (!in || !out) return E_INVALIDARG;
        *out = *in;
        out->ptd = nullptr;
        // Target devices play no part in the data, so each format is its own canonical form.
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
        if (!formats) return E_INVALIDARG;
        *formats = nullptr;
        if (direction != DATADIR_GET) return E_NOTIMPL;
        std::vector<FORMATETC> list;
        if (const QMimeData* mime = source_()) {
            // Types without the private prefix map to 0 and are passed over. A prefixed name that
            // this process has not met yet is registered on the way, so that it gets an id to
            // enumerate.
            for (const QString& type : mime->formats())
                if (CLIPFORMAT id = platform_ole::FormatOfMime(type)) list.push_back(Format(id));
            // Plain text has no private prefix and was skipped by the loop; it is offered here in
            // both encodings, Unicode first.
            if (HasText(mime)) {
                list.push_back(Format(CF_UNICODETEXT));
                list.push_back(Format(CF_TEXT));
            }
        }
        *formats = new (std::nothrow) FormatEnumerator(std::move(list), 0);
        return *formats ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    ~MimeDataObject() override = default;

    // S_OK when the data has the format as global memory.
    HRESULT Check(const FORMATETC* format) {
        if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        // tymed is a set of flags, so a caller that also accepts a stream passes as long as global
        // memory is among its choices.
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        const QMimeData* mime = source_();
        if (!mime) return DV_E_FORMATETC;
        if (format->cfFormat == CF_UNICODETEXT || format->cfFormat == CF_TEXT)
            return HasText(mime) ? S_OK : DV_E_FORMATETC;
        QString type = platform_ole::MimeTypeOf(format->cfFormat);
        // The type is empty for an id that stands for no registered name.
        return !type.isEmpty() && mime->hasFormat(type) ? S_OK : DV_E_FORMATETC;
    }

    std::function<const QMimeData*()> source_;
};

// The MIME data the layer last put on the clipboard (owned by the clipboard).
QPointer<QMimeData>& OurClipboardData() {
    // A QPointer turns null when the clipboard deletes the object, so a later comparison can't
    // meet a dangling pointer.
    static QPointer<QMimeData> data;
    return data;
}

// Qt's clipboard may be used only from the thread of the application object. Without an
// application the answer is false, and the clipboard functions then report CLIPBRD_E_CANT_OPEN.
bool OnApplicationThread() {
    return qGuiApp && QThread::currentThread() == qGuiApp->thread();
}

} // namespace

UINT RegisterClipboardFormatW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Names are compared without regard to case, so "My Format" and "MY FORMAT" share one id.
    QString key = QString::fromUtf16(name).toLower();
    FormatTable& table = Formats();
    std::lock_guard guard(table.lock);
    if (auto it = table.ids.find(key); it != table.ids.end()) return it->second;
    // 0xC000 + 0x4000 is 0x10000, one more than a CLIPFORMAT can hold, so the table stops at
    // 0x4000 names.
    if (table.names.size() >= 0x4000) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    UINT id = kFirstPrivate + static_cast<UINT>(table.names.size());
    table.names.push_back(key);
    table.ids.emplace(key, id);
    return id;
}

void ReleaseStgMedium(LPSTGMEDIUM medium) {
    if (!medium) return;
    // A medium with an owner only gives back its reference; the block still belongs to the owner
    // and must not be freed here. Clearing the medium afterwards makes a second call harmless.
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
        GlobalFree(medium->hGlobal);
    } else if (medium->tymed == TYMED_ISTREAM && medium->pstm) {
        medium->pstm->Release();
    }
    *medium = STGMEDIUM{};
}

namespace platform_ole {

// The reverse of FormatOfMime. The name follows the prefix percent-encoded, so "Rich Text Format"
// ends in rich%20text%20format. An id with no MIME type gives an empty string, which callers test
// for.
QString MimeTypeOf(CLIPFORMAT format) {
    if (format == CF_UNICODETEXT || format == CF_TEXT) return QStringLiteral("text/plain");
    if (format < kFirstPrivate) return {};
    FormatTable& table = Formats();
    std::lock_guard guard(table.lock);
    size_t index = format - kFirstPrivate;
    if (index >= table.names.size()) return {};
    return kMimePrefix + QString::fromLatin1(QUrl::toPercentEncoding(table.names[index]));
}

CLIPFORMAT FormatOfMime(const QString& mime) {
    if (!mime.startsWith(kMimePrefix)) return 0;
    // The name travels in the type itself, so a type written by another process finds its format
    // here even though the two processes may number it differently. The table's lock is not held,
    // because registering takes it.
    QString name = QUrl::fromPercentEncoding(mime.mid(kMimePrefix.size()).toLatin1());
    if (name.isEmpty()) return 0;
    return static_cast<CLIPFORMAT>(
        RegisterClipboardFormatW(reinterpret_cast<LPCWSTR>(name.utf16())));
}

// Copies the data of a data object into MIME data in two steps: first collect the format ids, then
// fetch each. A format that can't be delivered is skipped; only lack of memory ends the work, and
// then mime may be partly filled and is still the caller's to delete.
HRESULT FillMimeData(IDataObject* data, BlockMimeData* mime) {
    std::vector<CLIPFORMAT> offered;
    IEnumFORMATETC* formats = nullptr;
    if (SUCCEEDED(data->EnumFormatEtc(DATADIR_GET, &formats)) && formats) {
        FORMATETC format;
        ULONG fetched = 0;
        while (formats->Next(1, &format, &fetched) == S_OK && fetched == 1) {
            // The receiver of an enumerated format owns its target device and has to free it.
            if (format.ptd) CoTaskMemFree(format.ptd);
            if ((format.tymed & TYMED_HGLOBAL) && !MimeTypeOf(format.cfFormat).isEmpty())
                offered.push_back(format.cfFormat);
        }
        formats->Release();
    } else {
        // The object can't list its formats, so text and every name registered so far are tried;
        // GetData refuses those it lacks. Only ids are gathered under the lock, since MimeTypeOf
        // and GetData further down may need to take it.
        offered = {CF_UNICODETEXT, CF_TEXT};
        std::lock_guard guard(Formats().lock);
        for (size_t i = 0; i < Formats().names.size(); ++i)
            offered.push_back(static_cast<CLIPFORMAT>(kFirstPrivate + i));
    }
    bool haveText = false;
    for (CLIPFORMAT id : offered) {
        if ((id == CF_TEXT || id == CF_UNICODETEXT) && haveText) continue;
        // Unicode text first, so that CF_TEXT is only asked for when it is the only text.
        if (id == CF_TEXT &&
            std::find(offered.begin(), offered.end(), CF_UNICODETEXT) != offered.end())
            continue;
        FORMATETC format = Format(id);
        STGMEDIUM medium{};
        HRESULT hr = data->GetData(&format, &medium);
        if (hr == E_OUTOFMEMORY) return hr;
        if (FAILED(hr)) continue;
        // An object may answer with another kind of medium than the one requested; it is released
        // all the same, or its contents would leak.
        if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
            ReleaseStgMedium(&medium);
            continue;
        }
        try {
            if (id == CF_UNICODETEXT || id == CF_TEXT) {
                // Text is stored as ordinary MIME text and not as a block, so that any Qt program
                // can paste it.
                mime->setText(TextOfBlock(medium.hGlobal, id));
                haveText = true;
            } else {
                QString type = MimeTypeOf(id);
                // A block without an owner is the receiver's to keep; one with an owner
                // stays its owner's (maybe a library about to go): keep a copy.
                HGLOBAL kept = medium.pUnkForRelease ? CopyBlock(medium.hGlobal)
                                                     : std::exchange(medium.hGlobal, nullptr);
                if (!kept) throw std::bad_alloc();
                // SetBlock owns the block from here on, even when it throws. For a block without
                // an owner the exchange has cleared the medium's handle, so releasing the medium
                // can't free it a second time.
                mime->SetBlock(type, kept);
            }
        } catch (const std::bad_alloc&) {
            ReleaseStgMedium(&medium);
            return E_OUTOFMEMORY;
        }
        ReleaseStgMedium(&medium);
    }
    return S_OK;
}

// A global memory block with a reference count: the MIME data that holds it and every
// medium it lent out each hold one reference; the last one frees the block.
class SharedBlock final : public platform_com::ComObject<IUnknown> {
public:
    // Takes over the block. Being a COM object, it can serve directly as the pUnkForRelease of a
    // lent medium.
    explicit SharedBlock(HGLOBAL block) : block(block) {}
    const HGLOBAL block;

private:
    ~SharedBlock() override { GlobalFree(block); }
};

// Drops only the references held by the map; a block that is still lent out lives on until its
// last medium is released.
BlockMimeData::~BlockMimeData() {
    for (auto& entry : blocks_)
        entry.second->Release();
}

// Takes ownership of the block in every case: it is freed on failure, so the caller must not touch
// it after an exception.
void BlockMimeData::SetBlock(const QString& type, HGLOBAL block) {
    auto* shared = new (std::nothrow) SharedBlock(block);
    if (!shared) {
        GlobalFree(block);
        throw std::bad_alloc();
    }
    try {
        auto [it, added] = blocks_.emplace(type, shared);
        // emplace leaves an existing entry alone, so for a type that is already there the old
        // block's reference is dropped and the new one is put in its place.
        if (!added) {
            it->second->Release();
            it->second = shared;
        }
    } catch (...) {
        shared->Release();
        throw;
    }
}

// The handle is borrowed: it stays the map's and may be gone once the type is set again.
HGLOBAL BlockMimeData::Block(const QString& type) const {
    auto it = blocks_.find(type);
    return it == blocks_.end() ? nullptr : it->second->block;
}

bool BlockMimeData::Lend(const QString& type, STGMEDIUM* medium) const {
    auto it = blocks_.find(type);
    if (it == blocks_.end()) return false;
    // The reference belongs to the medium, and ReleaseStgMedium gives it back. When the type is
    // not found, the medium is left untouched so that GetData can fill it another way.
    it->second->AddRef();
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = it->second->block;
    medium->pUnkForRelease = it->second;
    return true;
}

// Blocks are kept outside QMimeData's own storage, so this method and formats have to join the
// two.
bool BlockMimeData::hasFormat(const QString& type) const {
    return blocks_.count(type) || QMimeData::hasFormat(type);
}

QStringList BlockMimeData::formats() const {
    QStringList list;
    for (const auto& entry : blocks_)
        list.append(entry.first);
    return list + QMimeData::formats();
}

// QMimeData::data arrives here, which lets Qt code read a block like any other data. The bytes are
// copied, so the result doesn't depend on how long the block lives.
QVariant BlockMimeData::retrieveData(const QString& type, QMetaType metaType) const {
    HGLOBAL block = Block(type);
    if (!block) return QMimeData::retrieveData(type, metaType);
    size_t size = GlobalSize(block);
    const char* at = static_cast<const char*>(GlobalLock(block));
    QByteArray bytes(at, static_cast<qsizetype>(at ? size : 0));
    if (at) GlobalUnlock(block);
    return bytes;
}

IDataObject* NewMimeDataObject(std::function<const QMimeData*()> source) {
    return new (std::nothrow) MimeDataObject(std::move(source));
}

} // namespace platform_ole

// Fetches all the data at once, so the data object is not kept after the call and later changes to
// it don't reach the clipboard.
HRESULT OleSetClipboard(IDataObject* data) {
    if (!OnApplicationThread()) return CLIPBRD_E_CANT_OPEN;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!data) {
        QPointer<QMimeData>& ours = OurClipboardData();
        // Clears the clipboard only while it still holds what this layer put there; content set
        // since by someone else stays.
        if (ours && clipboard->mimeData() == ours) clipboard->clear();
        return S_OK;
    }
    auto* mime = new (std::nothrow) platform_ole::BlockMimeData;
    if (!mime) return E_OUTOFMEMORY;
    HRESULT hr = platform_ole::FillMimeData(data, mime);
    if (FAILED(hr)) {
        // The clipboard has not been given the MIME data yet, so it is still this function's to
        // delete, along with the blocks already in it.
        delete mime;
        return hr;
    }
    OurClipboardData() = mime;
    // Ownership passes to the clipboard, which deletes the object when it is replaced; only the
    // QPointer follows it from here.
    clipboard->setMimeData(mime);
    return S_OK;
}

HRESULT OleGetClipboard(IDataObject** data) {
    if (!data) return E_INVALIDARG;
    *data = nullptr;
    if (!OnApplicationThread()) return CLIPBRD_E_CANT_OPEN;
    *data = platform_ole::NewMimeDataObject([]() -> const QMimeData* {
        // Evaluated on each use, so the object shows the clipboard as it is then and not as it was
        // when fetched. The test covers an object that outlives the application.
        return qGuiApp ? QGuiApplication::clipboard()->mimeData() : nullptr;
    });
    return *data ? S_OK : E_OUTOFMEMORY;
}
