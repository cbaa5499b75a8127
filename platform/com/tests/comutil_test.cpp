// The support classes: _bstr_t, _variant_t, _com_ptr_t and _com_error.
#include "platform/com.h"
#include "test_dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A dispatch object whose value property (DISPID 0) is 7, counting its references.
class Counted final : public TestDispatch {
public:
    // Refuses IClassFactory with a code other than E_NOINTERFACE, so that the smart pointer test
    // can tell a missing interface, which gives null, from a real failure, which raises. Other
    // interfaces go to the base class.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IClassFactory) {
            *out = nullptr;
            return E_ACCESSDENIED; // a failure other than "no such interface"
        }
        return TestDispatch::QueryInterface(riid, out);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        // Only the value property with a place for its result is served, which is what converting
        // a held object to a number asks for.
        if (id != DISPID_VALUE || !result) return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_I4;
        result->lVal = 7;
        return S_OK;
    }
};

TEST(BstrT, SharesConvertsAndCompares) {
    // Six bytes become five UTF-16 units, because the two bytes C3 A9 form the single unit 00E9 at
    // index 1.
    _bstr_t a("h\xC3\xA9llo"); // UTF-8 in, UTF-16 inside
    EXPECT_EQ(a.length(), 5u);
    EXPECT_EQ(static_cast<const WCHAR*>(a)[1], u'\u00e9');
    _bstr_t b = a;
    EXPECT_EQ(static_cast<const WCHAR*>(a), static_cast<const WCHAR*>(b)); // shared
    // Appending must give b a string of its own: a shared the same buffer until here and still has
    // length 5 afterwards.
    b += _bstr_t(u" world");
    EXPECT_EQ(a.length(), 5u);
    EXPECT_STREQ(static_cast<const char*>(b), "h\xC3\xA9llo world");
    EXPECT_TRUE(_bstr_t() == _bstr_t(u""));
    EXPECT_TRUE(!_bstr_t());
    EXPECT_TRUE(_bstr_t(u"a") < _bstr_t(u"b"));

    _bstr_t out;
    *out.GetAddress() = SysAllocString(u"filled");
    EXPECT_EQ(out, _bstr_t(u"filled"));
    // Detach hands the string to the caller and leaves the wrapper empty, so the caller has to
    // free it.
    BSTR detached = out.Detach();
    EXPECT_EQ(out.length(), 0u);
    EXPECT_EQ(SysStringLen(detached), 6u);
    SysFreeString(detached);
    // Surrogate pairs survive both directions.
    _bstr_t emoji("\xF0\x9F\x98\x80");
    // One character outside the basic plane takes four UTF-8 bytes but two UTF-16 units, and
    // length counts units.
    EXPECT_EQ(emoji.length(), 2u);
    EXPECT_STREQ(static_cast<const char*>(emoji), "\xF0\x9F\x98\x80");
}

TEST(VariantT, HoldsConvertsAndRaises) {
    _variant_t n(LONG(42));
    EXPECT_EQ(n.vt, VT_I4);
    EXPECT_EQ(_bstr_t(n), _bstr_t(u"42"));
    _variant_t t(u"3.5");
    EXPECT_EQ(static_cast<double>(t), 3.5);
    // The same text gives 3.5 as a double but is rounded, not cut, to 4 as a LONG.
    EXPECT_EQ(static_cast<LONG>(t), 4);
    _variant_t flag(true);
    EXPECT_EQ(flag.vt, VT_BOOL);
    EXPECT_EQ(flag.boolVal, VARIANT_TRUE);
    EXPECT_TRUE(static_cast<bool>(_variant_t(u"True")));

    _variant_t bad(u"x");
    // Caught by hand instead of with EXPECT_THROW so that the error code inside the exception can
    // be checked.
    try {
        (void)static_cast<LONG>(bad);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
    }

    Counted object;
    {
        _variant_t held(static_cast<IDispatch*>(&object));
        // The count goes from 1 to 2 for held and to 3 for copy, as each variant owns a reference.
        EXPECT_EQ(object.count, 2u);
        _variant_t copy = held;
        EXPECT_EQ(object.count, 3u);
        EXPECT_EQ(static_cast<LONG>(copy), 7); // through the value property
        // The reference moves to raw without a change in the count; VariantClear then drops it,
        // and copy, now empty, releases nothing at the end of the block.
        VARIANT raw = copy.Detach();
        EXPECT_EQ(copy.vt, VT_EMPTY);
        VariantClear(&raw);
    }
    EXPECT_EQ(object.count, 1u);
}

TEST(ComPtr, CountsQueriesAndRaises) {
    Counted object;
    {
        IDispatchPtr d(&object);
        EXPECT_EQ(object.count, 2u);
        IUnknownPtr u = d; // QueryInterface
        EXPECT_EQ(object.count, 3u);
        EXPECT_TRUE(u == d);
        IConnectionPointPtr none = d; // E_NOINTERFACE: null, no exception
        EXPECT_FALSE(none);
        // The object answers E_ACCESSDENIED here, and unlike E_NOINTERFACE that raises.
        EXPECT_THROW({ IClassFactoryPtr denied = d; }, _com_error);
        IDispatchPtr moved = std::move(d);
        EXPECT_FALSE(d);
        // Still 3: one reference for u and one for moved, because a move passes the reference on
        // without an AddRef.
        EXPECT_EQ(object.count, 3u);
        IDispatchPtr target;
        target = std::move(moved); // move assignment takes the reference over
        EXPECT_FALSE(moved);
        EXPECT_EQ(object.count, 3u);
        moved = std::move(target);
        // Taking the address first releases the held reference, so that an out parameter cannot
        // overwrite and leak it. The count falls to 2, leaving the object's own and the one in u.
        IDispatch** slot = &moved; // releases for an out parameter
        EXPECT_EQ(*slot, nullptr);
        EXPECT_EQ(object.count, 2u);
    }
    EXPECT_EQ(object.count, 1u);

    // Reaching through an empty pointer raises before any call is made (the arrow alone,
    // so that no call through a null pointer is even written).
    IDispatchPtr empty;
    try {
        static_cast<void>(empty.operator->());
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
        EXPECT_EQ(std::u16string(e.ErrorMessage()), u"Invalid pointer");
    }
}

// The handler is a plain function pointer with no context argument, so it leaves its result in a
// global.
HRESULT lastReported = S_OK;
void Report(HRESULT hr, IErrorInfo*) {
    lastReported = hr;
}

TEST(ComError, CarriesErrorInfoAndHonoursTheHandler) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetSource(const_cast<LPOLESTR>(u"Tarvex"));
    create->SetDescription(const_cast<LPOLESTR>(u"Unknown error"));
    IErrorInfoPtr info;
    ASSERT_EQ(create->QueryInterface(IID_PPV_ARGS(&info)), S_OK);
    // info holds a reference of its own by now, so the creating interface can go.
    create->Release();
    // The last argument makes e take its own reference, since info releases the one it holds when
    // it leaves scope.
    _com_error e(E_FAIL, info, true);
    EXPECT_EQ(e.Description(), _bstr_t(u"Unknown error"));
    EXPECT_EQ(e.Source(), _bstr_t(u"Tarvex"));
    EXPECT_EQ(std::u16string(e.ErrorMessage()), u"Unspecified error");
    // Codes in this range are shown as their offset from 0x80040200: 0x80041234 gives 0x1034,
    // which is 4148.
    EXPECT_EQ(std::u16string(_com_error(static_cast<HRESULT>(0x80041234)).ErrorMessage()),
              u"IDispatch error #4148");
    EXPECT_EQ(std::u16string(_com_error(RPC_E_DISCONNECTED).ErrorMessage()),
              u"The object invoked has disconnected from its clients.");
    _com_error copy = e;
    EXPECT_EQ(copy.Source(), _bstr_t(u"Tarvex"));

    // The handler is global and replaces the throw. It must be set back to null, or later tests
    // that expect an exception would get none.
    _set_com_error_handler(&Report);
    _variant_t bad(u"x");
    EXPECT_EQ(static_cast<LONG>(bad), 0); // reported, empty result, no exception
    EXPECT_EQ(lastReported, DISP_E_TYPEMISMATCH);
    _set_com_error_handler(nullptr);
    EXPECT_THROW((void)static_cast<LONG>(bad), _com_error);
}

} // namespace
