/*
 * Puts SampleSource objects on the clipboard with OleSetClipboard and checks what OleGetClipboard
 * and Qt's own clipboard give back, then goes the other way from Qt content to a data object. Read
 * and Offered turn a data object into plain vectors that can be compared with the expected bytes
 * and ids. The clipboard is shared by the whole program, so the fixture clears it around its
 * tests. The remaining tests use no clipboard content: they check format ids, the release of a
 * medium, and an advise holder with its sinks.
 */
#include "platform/com/tests/ole_sample/sample_source.h"
#include "platform/win32/module.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using olesample::SampleSource;

// Registering a known name gives its id again, so the tests and the sample library agree on the
// format without passing an id around. The id lies between 0xC000 and 0xFFFF, so the cast to the
// 16-bit type loses nothing.
CLIPFORMAT Private() {
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(u"VrnXML"));
}

// Index -1 with DVASPECT_CONTENT asks for the whole content, and the null pointer means no
// particular target device.
FORMATETC Format(CLIPFORMAT format) {
    return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// The bytes of a format as the data object gives them; empty with *hr on failure.
std::vector<char> Read(IDataObject* data, CLIPFORMAT id, HRESULT* hr = nullptr) {
    FORMATETC format = Format(id);
    STGMEDIUM medium{};
    HRESULT result = data->GetData(&format, &medium);
    if (hr) *hr = result;
    // A failed GetData hands over no medium, so there is nothing to lock or release. A caller that
    // passes no hr notices the failure only because the empty result differs from the bytes it
    // expects.
    if (FAILED(result)) return {};
    EXPECT_EQ(medium.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    const char* at = static_cast<const char*>(GlobalLock(medium.hGlobal));
    // The length comes from the block itself, so a block larger than its data would make a
    // comparison fail. The copy has to be made before the unlock and release, as the pointer is
    // not valid after them.
    std::vector<char> bytes(at, at + GlobalSize(medium.hGlobal));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return bytes;
}

// The size is in bytes, not characters: callers with UTF-16 text pass twice the number of units,
// with the terminator counted in.
std::vector<char> Bytes(const void* at, size_t size) {
    return std::vector<char>(static_cast<const char*>(at), static_cast<const char*>(at) + size);
}

std::vector<CLIPFORMAT> Offered(IDataObject* data) {
    std::vector<CLIPFORMAT> formats;
    IEnumFORMATETC* list = nullptr;
    // An enumerator that cannot be had gives the same empty list as one without entries.
    if (FAILED(data->EnumFormatEtc(DATADIR_GET, &list))) return formats;
    FORMATETC format;
    // The count of fetched entries may be left out only because one entry is asked for at a time;
    // S_OK then means that this one entry was filled.
    while (list->Next(1, &format, nullptr) == S_OK)
        formats.push_back(format.cfFormat);
    list->Release();
    return formats;
}

class OleClipboard : public ::testing::Test {
protected:
    // Cleared before as well as after each test, so content from outside this fixture cannot
    // satisfy or upset a check.
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

} // namespace

TEST(ClipboardFormats, OneIdPerNameInAnyCase) {
    UINT id = RegisterClipboardFormatW(u"VrnXML");
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
    EXPECT_EQ(RegisterClipboardFormatW(u"vrnxml"), id);
    EXPECT_EQ(RegisterClipboardFormatW(u"VRNXML"), id);
    EXPECT_NE(RegisterClipboardFormatW(u"Another Format"), id);
    EXPECT_EQ(RegisterClipboardFormatW(u""), 0u);
    EXPECT_EQ(RegisterClipboardFormatW(nullptr), 0u);
}

TEST_F(OleClipboard, ThreeFormatsReadBackByteForByte) {
    std::u16string text = u"<p>Žluťoučký kůň</p>";
    std::u16string payload = u"<clpb>" + text + u"</clpb>";
    // The source raises this to 1 in its constructor and lowers it to 0 in its destructor, so it
    // shows whether any reference is left after the test drops its own.
    std::atomic<int> alive{0};
    IDataObject* source = new SampleSource(Private(), olesample::PayloadOf(payload), text, &alive);
    ASSERT_EQ(OleSetClipboard(source), S_OK);
    source->Release();
    EXPECT_EQ(alive, 0); // the clipboard keeps copies, not the object

    IDataObject* clip = nullptr;
    ASSERT_EQ(OleGetClipboard(&clip), S_OK);
    EXPECT_EQ(Read(clip, Private()), olesample::PayloadOf(payload));
    // The text has 20 UTF-16 units, so with its terminator the block must be 21 * 2 = 42 bytes.
    EXPECT_EQ(Read(clip, CF_UNICODETEXT), Bytes(text.c_str(), (text.size() + 1) * 2));
    std::string utf8 = "<p>Žluťoučký kůň</p>";
    // The narrow text is expected as UTF-8: the six accented letters take two bytes each, so the
    // 20 units become 26 bytes, and 27 with the terminator.
    EXPECT_EQ(Read(clip, CF_TEXT), Bytes(utf8.c_str(), utf8.size() + 1));
    std::vector<CLIPFORMAT> offered = Offered(clip);
    EXPECT_EQ(offered, (std::vector<CLIPFORMAT>{Private(), CF_UNICODETEXT, CF_TEXT}));
    // The sum is 0xFFFF, the top of the range for registered ids, used as a format that is not on
    // the clipboard.
    FORMATETC other = Format(0xC000 + 0x3FFF);
    EXPECT_EQ(clip->QueryGetData(&other), DV_E_FORMATETC);
    // The format is there but the requested medium is not, which has to give a different error
    // from an unknown format.
    FORMATETC stream{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    EXPECT_EQ(clip->QueryGetData(&stream), DV_E_TYMED);
    clip->Release();

    // Another program sees text, and the private format's bytes under its MIME type.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdU16String(), text);
    std::vector<char> expected = olesample::PayloadOf(payload);
    // The MIME type ends in the format's name in lower case, in keeping with names that match in
    // any case.
    QByteArray mime = QGuiApplication::clipboard()->mimeData()->data(
        QStringLiteral("application/x-pennet-format-vrnxml"));
    EXPECT_EQ(Bytes(mime.constData(), mime.size()), expected);
}

// The clipboard lends the payload block it holds (no copy per read); a lent block stays
// valid while its medium is held, even after the clipboard has moved on, and goes with
// the last ReleaseStgMedium.
TEST_F(OleClipboard, LentPayloadLivesUntilItsMediumIsReleased) {
    std::vector<char> payload = olesample::PayloadOf(u"<clpb>lent</clpb>");
    IDataObject* source = new SampleSource(Private(), payload, u"lent");
    ASSERT_EQ(OleSetClipboard(source), S_OK);
    source->Release();

    IDataObject* clip = nullptr;
    ASSERT_EQ(OleGetClipboard(&clip), S_OK);
    FORMATETC format = Format(Private());
    STGMEDIUM first{}, second{};
    ASSERT_EQ(clip->GetData(&format, &first), S_OK);
    ASSERT_EQ(clip->GetData(&format, &second), S_OK);
    // The data object goes first, so from here on the two media alone keep the block alive.
    clip->Release();
    ASSERT_NE(first.pUnkForRelease, nullptr);
    EXPECT_EQ(second.hGlobal, first.hGlobal);

    QGuiApplication::clipboard()->setText(QStringLiteral("moved on")); // the old data goes
    auto bytesOf = [](HGLOBAL block) {
        const char* at = static_cast<const char*>(GlobalLock(block));
        // A block that cannot be locked gives an empty vector, so the comparison with the payload
        // fails instead of reading through a null pointer.
        std::vector<char> bytes = at ? Bytes(at, GlobalSize(block)) : std::vector<char>{};
        GlobalUnlock(block);
        return bytes;
    };
    // ReleaseStgMedium clears the handle in the medium, so a copy is kept to ask about the block
    // afterwards.
    HGLOBAL block = first.hGlobal;
    EXPECT_EQ(bytesOf(block), payload);
    ReleaseStgMedium(&first);
    EXPECT_EQ(first.hGlobal, nullptr);
    EXPECT_EQ(bytesOf(block), payload) << "still held by the second medium";
    ReleaseStgMedium(&second);
    EXPECT_EQ(GlobalSize(block), 0u) << "freed with the last medium";

    // Text is made for each reader, as a block the reader frees.
    ASSERT_EQ(OleGetClipboard(&clip), S_OK);
    FORMATETC text = Format(CF_UNICODETEXT);
    STGMEDIUM owned{};
    ASSERT_EQ(clip->GetData(&text, &owned), S_OK);
    EXPECT_EQ(owned.pUnkForRelease, nullptr);
    ReleaseStgMedium(&owned);
    clip->Release();
}

TEST_F(OleClipboard, PlainQtTextArrivesAsBothTextFormats) {
    QGuiApplication::clipboard()->setText(QStringLiteral("plain ř"));
    IDataObject* clip = nullptr;
    ASSERT_EQ(OleGetClipboard(&clip), S_OK);
    std::u16string wide = u"plain ř";
    EXPECT_EQ(Read(clip, CF_UNICODETEXT), Bytes(wide.c_str(), (wide.size() + 1) * 2));
    // Six bytes for "plain" and the space, two for the last letter in UTF-8 and one for the
    // terminator make 9.
    EXPECT_EQ(Read(clip, CF_TEXT), Bytes("plain \xC5\x99", 9));
    // Starts as success, so the error checked below must have come from GetData.
    HRESULT hr = S_OK;
    EXPECT_TRUE(Read(clip, Private(), &hr).empty());
    EXPECT_EQ(hr, DV_E_FORMATETC);
    clip->Release();
}

// QMimeData can also present a list of URLs as text, so a layer that relied on that would offer
// file names as a text format.
TEST_F(OleClipboard, FileListOffersNoText) {
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.xml"))});
    // The clipboard takes ownership of the QMimeData, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(mime);
    IDataObject* clip = nullptr;
    ASSERT_EQ(OleGetClipboard(&clip), S_OK);
    FORMATETC text = Format(CF_TEXT), unicode = Format(CF_UNICODETEXT);
    EXPECT_EQ(clip->QueryGetData(&text), DV_E_FORMATETC);
    EXPECT_EQ(clip->QueryGetData(&unicode), DV_E_FORMATETC);
    EXPECT_TRUE(Offered(clip).empty());
    clip->Release();
}

// The sample library beside the test program, by its full path (an intercepted dlopen,
// as under the sanitizers, does not search the program's run path).
std::string SampleLibraryPath() {
    std::error_code error;
    // If the link cannot be read, the path is empty and the result is the bare file name; dlopen
    // then searches for it in its usual places.
    return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() /
            "liboledatasample.so")
        .string();
}

TEST_F(OleClipboard, DataOutlivesItsSourceLibrary) {
    const std::string path = SampleLibraryPath();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<IDataObject* (*)(const char16_t*)>(
        dlsym(library, "CreateSampleDataObject"));
    ASSERT_NE(create, nullptr);
    IDataObject* source = create(u"from a library");
    ASSERT_EQ(OleSetClipboard(source), S_OK);
    // The last reference must go before dlclose, because the code of Release and of the destructor
    // lies in the library.
    source->Release();
    dlclose(library);
    // RTLD_NOLOAD returns a handle only for a library that is still loaded. Null shows that it is
    // really gone, without which the reads below would prove nothing.
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);

    IDataObject* clip = nullptr;
    ASSERT_EQ(OleGetClipboard(&clip), S_OK);
    std::u16string payload = u"<clpb>from a library</clpb>";
    EXPECT_EQ(Read(clip, Private()), olesample::PayloadOf(payload));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("from a library"));
    clip->Release();
}

TEST_F(OleClipboard, LargePayloadGoesThroughOrKeepsThePreviousContent) {
    QGuiApplication::clipboard()->setText(QStringLiteral("previous"));
    std::vector<char> big(64u << 20, 'x');
    IDataObject* source = new SampleSource(Private(), big, u"t");
    HRESULT hr = OleSetClipboard(source);
    source->Release();
    // Both outcomes are accepted for 64 MiB, but each has its own check below: the data arrives at
    // full size, or the earlier text is untouched.
    ASSERT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY);
    IDataObject* clip = nullptr;
    ASSERT_EQ(OleGetClipboard(&clip), S_OK);
    if (hr == S_OK)
        EXPECT_EQ(Read(clip, Private()).size(), big.size());
    else
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("previous"));
    clip->Release();

    // A source that runs out of memory part way leaves the clipboard as it was.
    QGuiApplication::clipboard()->setText(QStringLiteral("previous"));
    // The private format can still be read and the Unicode text, offered second, cannot, so the
    // failure comes after some data may already have been taken.
    auto* failing = new SampleSource(Private(), {'a'}, u"t");
    failing->FailFormat(CF_UNICODETEXT, E_OUTOFMEMORY);
    EXPECT_EQ(OleSetClipboard(failing), E_OUTOFMEMORY);
    failing->Release();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("previous"));
}

TEST_F(OleClipboard, NullEmptiesOnlyWhatTheLayerPut) {
    IDataObject* source = new SampleSource(Private(), {'a', 0}, u"mine");
    OleSetClipboard(source);
    source->Release();
    EXPECT_EQ(OleSetClipboard(nullptr), S_OK);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    QGuiApplication::clipboard()->setText(QStringLiteral("theirs"));
    // Null succeeds here as well, so the result does not tell whether anything was cleared; only
    // the text does.
    EXPECT_EQ(OleSetClipboard(nullptr), S_OK);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("theirs"));
}

TEST_F(OleClipboard, EnumeratorWalksAndClones) {
    QGuiApplication::clipboard()->setText(QStringLiteral("x"));
    IDataObject* clip = nullptr;
    ASSERT_EQ(OleGetClipboard(&clip), S_OK);
    IEnumFORMATETC* list = nullptr;
    EXPECT_EQ(clip->EnumFormatEtc(DATADIR_SET, &list), E_NOTIMPL);
    ASSERT_EQ(clip->EnumFormatEtc(DATADIR_GET, &list), S_OK);
    ASSERT_NE(list, nullptr);
    FORMATETC formats[3];
    ULONG fetched = 0;
    // Plain text gives two entries, CF_UNICODETEXT and then CF_TEXT, so a request for three fills
    // two and reports S_FALSE.
    EXPECT_EQ(list->Next(3, formats, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(list->Next(1, nullptr, nullptr), E_INVALIDARG);
    list->Reset();
    EXPECT_EQ(list->Skip(1), S_OK);
    IEnumFORMATETC* copy = nullptr;
    // The clone starts at the position of the original: after Reset and Skip(1) its first entry is
    // the second format, CF_TEXT.
    ASSERT_EQ(list->Clone(&copy), S_OK);
    EXPECT_EQ(copy->Next(1, formats, &fetched), S_OK);
    EXPECT_EQ(formats[0].cfFormat, CF_TEXT);
    EXPECT_EQ(list->Skip(5), S_FALSE);
    copy->Release();
    list->Release();
    FORMATETC canonical{};
    FORMATETC asked = Format(CF_TEXT);
    EXPECT_EQ(clip->GetCanonicalFormatEtc(&asked, &canonical), DATA_S_SAMEFORMATETC);
    clip->Release();
}

namespace {

// Stands in for the owner of a lent block and counts releases. It lives on the stack, so Release
// reports a fixed count and deletes nothing.
struct Releaser final : IUnknown {
    int released = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return ++released, 1; }
};

// The count starts at 1 for the test itself, so a return to 1 means that the holder and the
// enumerator have given back their references. The sink lives on the stack and does not delete
// itself at 0.
struct Sink final : IAdviseSink {
    std::vector<std::vector<char>> seen; // the data of each change (empty without data)
    int references = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM* medium) override {
        std::vector<char> bytes;
        // The medium belongs to the caller, so its bytes are copied and it is not released here. A
        // call without a block still adds an empty entry, which keeps the size of seen equal to
        // the number of calls.
        if (medium->tymed == TYMED_HGLOBAL) {
            const char* at = static_cast<const char*>(GlobalLock(medium->hGlobal));
            bytes.assign(at, at + GlobalSize(medium->hGlobal));
            GlobalUnlock(medium->hGlobal);
        }
        seen.push_back(bytes);
    }
    void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) override {}
    void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
    void STDMETHODCALLTYPE OnSave() override {}
    void STDMETHODCALLTYPE OnClose() override {}
};

} // namespace

TEST(StgMedium, ReleaseFreesTheBlockOrReleasesItsOwner) {
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    medium.hGlobal = block;
    ReleaseStgMedium(&medium);
    // GlobalFree returns the handle when it fails and null when it succeeds, so getting the handle
    // back shows that the block was gone.
    EXPECT_EQ(GlobalFree(block), block); // already freed
    Releaser owner;
    block = GlobalAlloc(GMEM_MOVEABLE, 4);
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = block;
    medium.pUnkForRelease = &owner;
    ReleaseStgMedium(&medium);
    EXPECT_EQ(owner.released, 1);
    EXPECT_EQ(GlobalFree(block), nullptr); // the owner frees it, not the call
    ReleaseStgMedium(nullptr);
}

TEST(DataAdviseHolder, SinksHearOfChanges) {
    IDataAdviseHolder* holder = nullptr;
    ASSERT_EQ(CreateDataAdviseHolder(&holder), S_OK);
    IDataObject* data = new SampleSource(Private(), {'a', 'b'}, u"t");
    Sink withData, without, once;
    FORMATETC format = Format(Private());
    DWORD c1 = 0, c2 = 0, c3 = 0;
    ASSERT_EQ(holder->Advise(data, &format, ADVF_PRIMEFIRST, &withData, &c1), S_OK);
    ASSERT_EQ(holder->Advise(data, &format, ADVF_NODATA, &without, &c2), S_OK);
    ASSERT_EQ(holder->Advise(data, &format, ADVF_ONLYONCE, &once, &c3), S_OK);
    EXPECT_EQ(withData.seen.size(), 1u); // primed at once

    IEnumSTATDATA* list = nullptr;
    ASSERT_EQ(holder->EnumAdvise(&list), S_OK);
    STATDATA items[4];
    ULONG fetched = 0;
    EXPECT_EQ(list->Next(4, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 3u);
    // Each entry comes with its own reference to the sink; without these releases the counts at
    // the end would stay above 1.
    for (ULONG i = 0; i < fetched; ++i)
        items[i].pAdvSink->Release();
    list->Release();

    ASSERT_EQ(holder->SendOnDataChange(data, 0, 0), S_OK);
    ASSERT_EQ(holder->SendOnDataChange(data, 0, 0), S_OK);
    // One call from ADVF_PRIMEFIRST and one for each of the two changes make three. The
    // ADVF_ONLYONCE sink hears just the first change, and its connection is then gone, so Unadvise
    // does not find it.
    EXPECT_EQ(withData.seen.size(), 3u);
    EXPECT_EQ(withData.seen.back(), (std::vector<char>{'a', 'b'}));
    EXPECT_EQ(without.seen, (std::vector<std::vector<char>>{{}, {}}));
    EXPECT_EQ(once.seen.size(), 1u);
    EXPECT_EQ(holder->Unadvise(c3), OLE_E_NOCONNECTION);
    EXPECT_EQ(holder->Unadvise(c2), S_OK);
    // The first sink is still connected here, so its count returns to 1 only if the holder drops
    // its sinks when it goes.
    holder->Release();
    data->Release();
    EXPECT_EQ(withData.references, 1);
    EXPECT_EQ(without.references, 1);
    EXPECT_EQ(once.references, 1);
}
