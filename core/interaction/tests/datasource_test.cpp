// The clipboard's data object, its format enumerator and the payload helpers.
#include "core/interaction/datasource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Copies exactly the given bytes and adds no terminator, so a test can build a block whose text
// just stops at its end. The caller owns the handle.
HGLOBAL BlockOf(const void* bytes, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

// One more character than the text has, so the terminating zero is copied too.
HGLOBAL Payload(const std::u16string& text) {
    return BlockOf(text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

// Returns the whole block by its size, terminator and anything behind it included; a caller that
// wants the text cuts it at the first zero.
std::string BytesOf(HGLOBAL block) {
    const SIZE_T size = GlobalSize(block);
    std::string bytes(static_cast<const char*>(GlobalLock(block)), size);
    GlobalUnlock(block);
    return bytes;
}

// Reads up to the first zero, so it may be used only on blocks that hold a terminated UTF-16 text.
std::u16string TextOf(HGLOBAL block) {
    std::u16string text(static_cast<const char16_t*>(GlobalLock(block)));
    GlobalUnlock(block);
    return text;
}

FORMATETC Format(CLIPFORMAT format, DWORD tymed = TYMED_HGLOBAL) {
    return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, tymed};
}

// The data source starts with a count of 0: the first AddRef returns 1 and makes the fixture its
// owner, and the Release in TearDown ends it together with its payload.
class DataSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = new CDataSource(Payload(u"<clpb>a<b>\u0159</b></clpb>"));
        EXPECT_EQ(source_->AddRef(), 1u);
    }
    void TearDown() override { source_->Release(); }
    // A null pUnkForRelease means that the receiver frees the medium, so each block returned here
    // must be given to GlobalFree. When a failure is expected the result is null and nothing is to
    // be freed.
    HGLOBAL Get(CLIPFORMAT format, HRESULT expected = S_OK) {
        FORMATETC wanted = Format(format);
        STGMEDIUM medium{};
        EXPECT_EQ(source_->GetData(&wanted, &medium), expected);
        if (expected != S_OK) return nullptr;
        EXPECT_EQ(medium.tymed, DWORD(TYMED_HGLOBAL));
        EXPECT_EQ(medium.pUnkForRelease, nullptr);
        return medium.hGlobal;
    }
    CDataSource* source_ = nullptr;
};

} // namespace

TEST_F(DataSourceTest, OffersThePayloadAndItsMarkupAsText) {
    HGLOBAL own = Get(VrnXmlClipboardFormat());
    EXPECT_EQ(TextOf(own), u"<clpb>a<b>\u0159</b></clpb>");
    GlobalFree(own);
    HGLOBAL unicode = Get(CF_UNICODETEXT);
    EXPECT_EQ(TextOf(unicode), u"a<b>\u0159</b>");
    GlobalFree(unicode);
    HGLOBAL ansi = Get(CF_TEXT);
    const std::string text = BytesOf(ansi);
    // The byte text is UTF-8: U+0159 becomes the two bytes C5 99. Going through c_str() drops the
    // terminator that BytesOf brings along.
    EXPECT_EQ(std::string(text.c_str()), "a<b>\xC5\x99</b>");
    GlobalFree(ansi);
    Get(CLIPFORMAT(2), DV_E_FORMATETC);

    // CF_UNICODETEXT is offered, but only in global memory, so the same format asked for as a
    // stream is refused.
    FORMATETC stream = Format(CF_UNICODETEXT, TYMED_ISTREAM);
    STGMEDIUM medium{};
    EXPECT_EQ(source_->GetData(&stream, &medium), DV_E_FORMATETC);
    EXPECT_EQ(source_->QueryGetData(&stream), S_FALSE);
    FORMATETC text16 = Format(CF_UNICODETEXT);
    EXPECT_EQ(source_->QueryGetData(&text16), S_OK);
    EXPECT_EQ(source_->GetDataHere(&text16, &medium), DV_E_FORMATETC);
    EXPECT_EQ(source_->SetData(&text16, &medium, FALSE), E_NOTIMPL);
    FORMATETC canonical{};
    EXPECT_EQ(source_->GetCanonicalFormatEtc(&text16, &canonical), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(canonical.cfFormat, CF_UNICODETEXT);
    EXPECT_EQ(source_->DUnadvise(1), E_FAIL);
    IEnumSTATDATA* advises = nullptr;
    EXPECT_EQ(source_->EnumDAdvise(&advises), E_FAIL);
}

TEST_F(DataSourceTest, EnumeratesItsThreeFormatsInOrder) {
    IEnumFORMATETC* formats = nullptr;
    EXPECT_EQ(source_->EnumFormatEtc(DATADIR_SET, &formats), E_NOTIMPL);
    ASSERT_EQ(source_->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC got[4]{};
    ULONG fetched = 0;
    // Asking for four when there are three returns S_FALSE, yet the three are delivered and
    // counted.
    EXPECT_EQ(formats->Next(4, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    EXPECT_EQ(got[0].cfFormat, VrnXmlClipboardFormat());
    EXPECT_EQ(got[1].cfFormat, CF_UNICODETEXT);
    EXPECT_EQ(got[2].cfFormat, CF_TEXT);
    EXPECT_EQ(formats->Next(1, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(formats->Reset(), S_OK);
    EXPECT_EQ(formats->Skip(2), S_OK);
    IEnumFORMATETC* clone = nullptr;
    ASSERT_EQ(formats->Clone(&clone), S_OK);
    // The clone takes over the position: after Skip(2) its next format is the third.
    EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].cfFormat, CF_TEXT);
    // Only one format is left behind the first two, so skipping two more falls short.
    EXPECT_EQ(formats->Skip(2), S_FALSE);
    EXPECT_EQ(clone->Release(), 0u);
    EXPECT_EQ(formats->Release(), 0u);
}

// The last closing tag ends the content: an earlier one stays in it and text behind it is dropped.
// In the last row the block is 16 bytes, or 8 characters, so it ends after "<clpb>cu"; the closing
// tag lies outside and nothing is stripped.
TEST(ClipboardPayload, TheEnvelopeIsStrippedWithinTheBlock) {
    struct Case {
        std::u16string text;
        size_t bytes; // 0: the text and its terminator
        std::u16string inner;
    };
    const Case cases[] = {
        {u"<clpb>abc</clpb>", 0, u"abc"},
        {u"<clpb>a</clpb></clpb>x", 0, u"a</clpb>"},
        {u"<clpb/>", 0, u"<clpb/>"},
        {u"<clpb>no close", 0, u"<clpb>no close"},
        {u"<clpb>cut</clpb>", 8 * 2, u"<clpb>cu"},
    };
    for (const Case& c : cases) {
        size_t length = 0;
        const SIZE_T bytes = c.bytes != 0 ? c.bytes : (c.text.size() + 1) * 2;
        const WCHAR* inner = StripClipboardEnvelope(c.text.c_str(), bytes, &length);
        // The text is built from pointer and length, because the closing tag may follow the
        // content where no zero ends it.
        EXPECT_EQ(std::u16string(inner, length), c.inner);
    }
    EXPECT_NE(VrnXmlClipboardFormat(), 0);
    // Registered clipboard formats have ids from 0xC000 up, and registering the same name again
    // gives the same id.
    EXPECT_GE(VrnXmlClipboardFormat(), 0xC000);
    EXPECT_EQ(VrnXmlClipboardFormat(), CLIPFORMAT(RegisterClipboardFormatW(u"VrnXML")));
}

TEST(ClipboardPayload, AnsiTextBecomesUnicodeReadOnlyWithinItsBlock) {
    HGLOBAL ansi = BlockOf("abc", 4);
    HGLOBAL wide = AnsiGlobalToUnicode(ansi);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(TextOf(wide), u"abc");
    // Three characters of 2 bytes and 4 bytes more: 10.
    EXPECT_EQ(GlobalSize(wide), 3u * 2 + 4);
    GlobalFree(wide);
    GlobalFree(ansi);
    // No terminator: the block's size ends the text.
    HGLOBAL unterminated = BlockOf("xyz", 3);
    wide = AnsiGlobalToUnicode(unterminated);
    EXPECT_EQ(TextOf(wide), u"xyz");
    GlobalFree(wide);
    GlobalFree(unterminated);
    EXPECT_EQ(AnsiGlobalToUnicode(nullptr), nullptr);
    EXPECT_EQ(CopyHGlobal(nullptr), nullptr);
    EXPECT_EQ(ClipboardUnicodeFromPayload(nullptr), nullptr);
}

// The count goes 1 with AddRef, 2 with QueryInterface, then 1 and 0 with the releases. The refused
// interface in between must not add a reference, or the last Release would not return 0.
TEST(ClipboardPayload, TheDataObjectFreesItsPayloadWithItsLastReference) {
    HGLOBAL payload = Payload(u"<clpb>x</clpb>");
    auto* source = new CDataSource(payload);
    source->AddRef();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(source->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    void* other = nullptr;
    EXPECT_EQ(source->QueryInterface(IID_IEnumFORMATETC, &other), E_NOINTERFACE);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(source->Release(), 0u);
    // GlobalSize returns 0 for a handle that is no longer valid, which shows that the payload went
    // with the object.
    EXPECT_EQ(GlobalSize(payload), 0u) << "freed";
}
