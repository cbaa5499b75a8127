// Loading a document from an object that answers IStream.
#include "platform/msxml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

template <class I> using Ptr = _com_ptr_t<I>;
using Doc = Ptr<IXMLDOMDocument2>;

// A read-only stream over bytes that hands them out in small pieces and can fail once a
// given number of bytes has gone out.
class TestStream final : public IStream {
public:
    // The reference count starts at 1, so whoever calls new owns one reference and must release
    // it. A failAfter of SIZE_MAX lies beyond the position of a test document, so such a stream
    // does not fail.
    TestStream(std::string bytes, size_t failAfter)
        : bytes_(std::move(bytes)), failAfter_(failAfter) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied to a local because the object, and the counter with it, may be gone
        // after delete this.
        ULONG left = --references_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
        // The limit is tested before a piece is copied, so the failing call is the first one that
        // starts at or past it. With 1024 and reads that get 100 bytes each, the eleventh read
        // still succeeds and ends at 1100, and the twelfth fails.
        if (position_ >= failAfter_) return STG_E_READFAULT;
        size_t n = std::min<size_t>({count, 100, bytes_.size() - position_});
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        if (read) *read = static_cast<ULONG>(n);
        // A short piece in the middle also answers S_FALSE: a request for 4096 bytes gets 100 and
        // S_FALSE. A reader must therefore go by the byte count and take zero bytes as the end.
        return n < count ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    // The private destructor rules out stack objects, leaving Release as the way to destroy a
    // stream.
    ~TestStream() = default;
    std::atomic<ULONG> references_{1};
    std::string bytes_;
    size_t position_ = 0;
    size_t failAfter_;
};

Doc NewDoc() {
    Doc doc;
    EXPECT_EQ(CreateDOMDocument40(false, IXMLDOMDocument2::iid, reinterpret_cast<void**>(&doc)),
              S_OK);
    // With asynchronous loading off, load returns after parsing, so the tests can look at the tree
    // and the result flag at once.
    doc->put_async(VARIANT_FALSE);
    return doc;
}

std::string Xml(IXMLDOMNode* node) {
    BSTR b = nullptr;
    node->get_xml(&b);
    // Passing false makes the _bstr_t take over the BSTR instead of copying it. The std::string is
    // built before that temporary frees the text.
    return static_cast<const char*>(_bstr_t(b, false));
}

_variant_t Unknown(IUnknown* object) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = object;
    // The _variant_t takes over the VARIANT and releases the object when it is destroyed. This
    // AddRef pays for that release, so the caller's own reference is untouched.
    object->AddRef();
    return _variant_t(v, false);
}

// A form of a few kilobytes with a declaration, an encoding and non-ASCII text.
std::string Form() {
    std::string form = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<form xmlns=\"urn:f\">";
    // The hundred fields bring the form to a little over 4000 bytes, so it takes many pieces of
    // 100 and is well past the 1024 bytes at which the failing stream stops. The two-byte letters
    // let a piece end inside a character.
    for (int i = 0; i < 100; ++i)
        form += "<field n=\"" + std::to_string(i) + "\">Žluťoučký kůň</field>";
    return form + "</form>";
}

_variant_t Bytes(const std::string& bytes) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = array;
    // The variant now owns the array and destroys it with itself.
    return _variant_t(v, false);
}

} // namespace

TEST(DomStreamLoad, FormFromStreamEqualsFormFromItsBytes) {
    std::string form = Form();
    Doc fromBytes = NewDoc();
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(fromBytes->load(Bytes(form), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);

    TestStream* stream = new TestStream(form, SIZE_MAX);
    Doc fromStream = NewDoc();
    ok = VARIANT_FALSE;
    ASSERT_EQ(fromStream->load(Unknown(stream), &ok), S_OK);
    // Gives up the reference from new; the one held by the temporary variant ended with the load
    // statement.
    stream->Release();
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(Xml(fromStream), Xml(fromBytes));
}

TEST(DomStreamLoad, MemoryStreamLoadsAsWell) {
    std::string form = Form();
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(stream->Write(form.data(), static_cast<ULONG>(form.size()), nullptr), S_OK);
    LARGE_INTEGER start{};
    // Writing left the position at the end of the stream, where a load would find no bytes.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    Doc doc = NewDoc();
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(doc->load(Unknown(stream), &ok), S_OK);
    stream->Release();
    EXPECT_EQ(ok, VARIANT_TRUE);
}

TEST(DomStreamLoad, StreamFailingAfterAKilobyteGivesAParseError) {
    Doc doc = NewDoc();
    TestStream* stream = new TestStream(Form(), 1024);
    // Starting from true proves that load itself writes the false expected below.
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(doc->load(Unknown(stream), &ok), S_FALSE);
    stream->Release();
    EXPECT_EQ(ok, VARIANT_FALSE);
    Ptr<IXMLDOMParseError> error;
    ASSERT_EQ(doc->get_parseError(&error), S_OK);
    LONG code = 0;
    error->get_errorCode(&code);
    EXPECT_NE(code, 0);
    Ptr<IXMLDOMElement> root;
    doc->get_documentElement(&root);
    EXPECT_EQ(root, nullptr);
}

TEST(DomStreamLoad, ObjectWithoutStreamIsRefused) {
    Doc doc = NewDoc();
    // An object that answers neither a node nor a stream is refused.
    struct Plain final : IUnknown {
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // The object lives on the stack, so the counts are constants and nothing is deleted when a
        // holder releases it.
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
    } plain;
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(doc->load(Unknown(&plain), &ok), E_INVALIDARG);
}
