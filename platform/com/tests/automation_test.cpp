/*
 * Checks free functions of the COM layer against fixed expectations: comparing VARIANTs, copying
 * and converting one that holds a file time, reading the current time and running an object. The
 * comparison rows go through Compare to VarCmp, while the other tests call the API directly.
 * OleRun is given two stack objects, one that answers for IRunnableObject and one that refuses
 * every interface, so that both outcomes of its query are covered. The tests share no mutable
 * state and may run in any order.
 */
#include "platform/com.h"

#include <gtest/gtest.h>

namespace {

// The tag is set by hand because a default _variant_t is VT_EMPTY, which the table below expects
// to compare as zero or as empty text, not as null.
_variant_t Null() {
    _variant_t v;
    v.vt = VT_NULL;
    return v;
}

// VarCmp takes non-const pointers, hence the casts; the locale is fixed at 0 and only the flags
// vary.
HRESULT Compare(const _variant_t& a, const _variant_t& b, ULONG flags = 0) {
    return VarCmp(const_cast<VARIANT*>(static_cast<const VARIANT*>(&a)),
                  const_cast<VARIANT*>(static_cast<const VARIANT*>(&b)), 0, flags);
}

// Lives on the stack, so AddRef and Release return constants and nothing is ever deleted; runs
// records how often Run was called.
struct Runnable final : IRunnableObject {
    int runs = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IRunnableObject) {
            *object = static_cast<IRunnableObject*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetRunningClass(LPCLSID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Run(IBindCtx*) override { return ++runs, S_OK; }
    BOOL STDMETHODCALLTYPE IsRunning() override { return runs > 0; }
    HRESULT STDMETHODCALLTYPE LockRunning(BOOL, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetContainedObject(BOOL) override { return S_OK; }
};

struct Plain final : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

} // namespace

TEST(VarCmpTest, NullNumbersAndTexts) {
    // Operands are _variant_t so that the strings they allocate are freed with the table. The name
    // is printed on failure, since all rows share one EXPECT_EQ.
    struct Case {
        const char* name;
        _variant_t a, b;
        ULONG flags;
        HRESULT expected;
    } cases[] = {
        {"NullLeft", Null(), _variant_t("x"), 0, VARCMP_NULL},
        {"NullRight", _variant_t("x"), Null(), 0, VARCMP_NULL},
        {"NullBoth", Null(), Null(), 0, VARCMP_NULL},
        {"SameText", _variant_t("101"), _variant_t("101"), 0, VARCMP_EQ},
        {"TextOrder", _variant_t("abc"), _variant_t("abd"), 0, VARCMP_LT},
        {"TextCase", _variant_t("ABC"), _variant_t("abc"), 0, VARCMP_LT},
        {"TextIgnoringCase", _variant_t("ABC"), _variant_t("abc"), NORM_IGNORECASE, VARCMP_EQ},
        {"EmptyAsEmptyText", _variant_t(), _variant_t(""), 0, VARCMP_EQ},
        {"Integers", _variant_t(3L), _variant_t(static_cast<short>(7)), 0, VARCMP_LT},
        {"IntegerAndDouble", _variant_t(2L), _variant_t(1.5), 0, VARCMP_GT},
        {"EmptyAsZero", _variant_t(), _variant_t(0L), 0, VARCMP_EQ},
        {"NumberBelowText", _variant_t(5L), _variant_t("5"), 0, VARCMP_LT},
        {"TextAboveNumber", _variant_t("1"), _variant_t(99L), 0, VARCMP_GT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compare(c.a, c.b, c.flags), c.expected) << c.name;

    // By-reference values compare as the values they refer to.
    LONG four = 4;
    // A raw VARIANT that only points at the local four: it owns nothing, so it needs no
    // VariantClear.
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &four;
    _variant_t plainFour(4L);
    EXPECT_EQ(VarCmp(&byRef, &plainFour, 0, 0), VARCMP_EQ);
    EXPECT_EQ(VarCmp(nullptr, &plainFour, 0, 0), E_INVALIDARG);
}

TEST(FileTimeVariant, CopiesClearsAndRefusesConversion) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_FILETIME;
    // The 64-bit payload is written and compared through llVal, so a copy that kept only 32 bits
    // would fail.
    v.llVal = 0x01D2'3456'789A'BCDE;
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    EXPECT_EQ(copy.vt, VT_FILETIME);
    EXPECT_EQ(copy.llVal, v.llVal);
    VARIANT text;
    VariantInit(&text);
    // The refused conversions must leave the target untouched, which the VT_EMPTY check below
    // confirms.
    EXPECT_EQ(VariantChangeType(&text, &v, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&text, &v, 0, VT_I8), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(text.vt, VT_EMPTY);
    _variant_t number(5L);
    EXPECT_EQ(VariantChangeType(&text, &number, 0, VT_FILETIME), DISP_E_TYPEMISMATCH);
    VARIANT same;
    VariantInit(&same);
    // Converting to the type the value already has succeeds and keeps all 64 bits.
    EXPECT_EQ(VariantChangeType(&same, &v, 0, VT_FILETIME), S_OK);
    EXPECT_EQ(same.llVal, v.llVal);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);
    // A FILETIME by reference or in an array is no VARIANT kind.
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_FILETIME | VT_BYREF;
    byRef.byref = &v.llVal;
    EXPECT_EQ(VariantCopy(&copy, &byRef), DISP_E_BADVARTYPE);
}

TEST(CoFileTimeNowTest, IsTheSystemTime) {
    FILETIME before, now, after;
    GetSystemTimeAsFileTime(&before);
    ASSERT_EQ(CoFileTimeNow(&now), S_OK);
    GetSystemTimeAsFileTime(&after);
    // CompareFileTime gives -1, 0 or 1; allowing 0 keeps the test valid when two readings fall on
    // the same clock tick.
    EXPECT_LE(CompareFileTime(&before, &now), 0);
    EXPECT_LE(CompareFileTime(&now, &after), 0);
    EXPECT_EQ(CoFileTimeNow(nullptr), E_INVALIDARG);
}

TEST(OleRunTest, RunsRunnableObjects) {
    Runnable runnable;
    EXPECT_EQ(OleRun(&runnable), S_OK);
    EXPECT_EQ(runnable.runs, 1);
    // An object without IRunnableObject needs no running, so OleRun reports success for it; only a
    // null pointer is an error.
    Plain plain;
    EXPECT_EQ(OleRun(&plain), S_OK);
    EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
}
