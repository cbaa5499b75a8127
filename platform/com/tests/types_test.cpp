// Identifiers, BSTR, VARIANT conversions, SAFEARRAY and error info.
#include "platform/com.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Takes the length from the BSTR and not from the first zero, so embedded zeros take part in a
// comparison. A null BSTR gives an empty string, so null and empty look the same to tests that use
// this.
std::u16string Text(BSTR b) {
    return b ? std::u16string(b, SysStringLen(b)) : std::u16string();
}

TEST(Guid, TextRoundTripIsUpperCaseInBraces) {
    constexpr GUID g = GuidFromText("{ec2db7cf-f355-41ed-b67f-ddc04fe30f83}");
    // The text has 38 characters (32 digits, 4 hyphens, 2 braces), and the 39th place is for the
    // final zero, which the returned count includes.
    WCHAR text[39];
    ASSERT_EQ(StringFromGUID2(g, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{EC2DB7CF-F355-41ED-B67F-DDC04FE30F83}");
    // With one place too few the call answers 0 instead of a shortened text.
    EXPECT_EQ(StringFromGUID2(g, text, 38), 0);
    CLSID back;
    ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_EQ(back, g);
    IID iid;
    EXPECT_EQ(IIDFromString(text, &iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, g));
    // The last group has 11 digits instead of 12. Malformed text gives E_INVALIDARG here but
    // CO_E_CLASSSTRING from CLSIDFromString.
    EXPECT_EQ(IIDFromString(u"{EC2DB7CF-F355-41ED-B67F-DDC04FE30F8}", &iid), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromString(u"{EC2DB7CF-F355-41ED-B67F-DDC04FE30F83", &back), CO_E_CLASSSTRING);
    // The variable still held g from the earlier success, so this proves that a failed parse
    // resets the output.
    EXPECT_EQ(back, GUID_NULL);
    EXPECT_TRUE(GUID_NULL < g);
    EXPECT_EQ(IID_IDispatch.Data1, 0x00020400u);
}

TEST(Bstr, LengthPrefixedAndZeroTerminated) {
    BSTR s = SysAllocString(u"abc");
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s[3], 0);
    // Takes the address of s because the longer text may need a new block; the old pointer must
    // not be used afterwards.
    EXPECT_EQ(SysReAllocString(&s, u"longer text"), TRUE);
    EXPECT_EQ(Text(s), u"longer text");
    SysFreeString(s);

    // The explicit length counts the zero in the middle. SysAllocString would stop at it and give
    // a length of 1.
    BSTR embedded = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(SysStringLen(embedded), 3u);
    SysFreeString(embedded);

    // An odd byte count is kept as it is, while the character count rounds down: 3 bytes are 3 / 2
    // = 1 character. Reading the bytes as a char string works because a zero follows them.
    BSTR bytes = SysAllocStringByteLen("xyz", 3);
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    EXPECT_EQ(SysStringLen(bytes), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes)), "xyz");
    SysFreeString(bytes);

    // Null stays null instead of becoming an empty string, and the length and free calls accept
    // it.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

// One row of the conversion table. The row owns what its source VARIANT holds until the loop
// clears it. The expected text or number is looked at only when the expected result is S_OK.
struct Conversion {
    VARIANT from;
    VARTYPE to;
    HRESULT hr;
    const char16_t* text; // expected text for VT_BSTR results
    double number;        // expected value for the other kinds
};

// Stores the value through the widest integer member, and the narrower members then read its low
// bytes, which relies on little-endian order: -7 is read back as -7 from lVal. The kind is not
// checked, so tests can also build invalid VARIANTs.
VARIANT Make(VARTYPE vt, long long bits) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.llVal = bits;
    return v;
}
VARIANT MakeR8(double d) {
    VARIANT v = Make(VT_R8, 0);
    v.dblVal = d;
    return v;
}
// VARIANT_TRUE is -1, not 1, so the flag has to be translated and cannot be stored directly.
VARIANT MakeBool(bool b) {
    VARIANT v = Make(VT_BOOL, 0);
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
// The VARIANT owns the new BSTR, so the caller has to end it with VariantClear.
VARIANT MakeText(const char16_t* t) {
    VARIANT v = Make(VT_BSTR, 0);
    v.bstrVal = SysAllocString(t);
    return v;
}

// A kind that is not listed gives NAN, which equals nothing, so the comparison fails instead of
// passing by accident. A Boolean comes back as its raw value, which is why the table expects -1
// for true.
double NumberOf(const VARIANT& v) {
    switch (v.vt) {
    case VT_I2:
        return v.iVal;
    case VT_I4:
    case VT_INT:
        return v.lVal;
    case VT_UI1:
        return v.bVal;
    case VT_UINT:
        return v.uintVal;
    case VT_R8:
        return v.dblVal;
    case VT_BOOL:
        return v.boolVal;
    default:
        return NAN;
    }
}

TEST(Variant, ChangeTypeFollowsTheAutomationRules) {
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, and the text
    // 12.5 gives 12. A value outside the target's range is an overflow, while text that is no
    // number is a type mismatch.
    Conversion cases[] = {
        {Make(VT_I4, 42), VT_BSTR, S_OK, u"42", 0},
        {Make(VT_I4, -7), VT_R8, S_OK, nullptr, -7},
        {Make(VT_I4, 5), VT_BOOL, S_OK, nullptr, -1},
        {Make(VT_I4, 0), VT_BOOL, S_OK, nullptr, 0},
        {Make(VT_I4, 300), VT_UI1, DISP_E_OVERFLOW, nullptr, 0},
        {Make(VT_I4, 70000), VT_I2, DISP_E_OVERFLOW, nullptr, 0},
        {MakeR8(2.5), VT_I4, S_OK, nullptr, 2},
        {MakeR8(3.5), VT_I4, S_OK, nullptr, 4},
        {MakeR8(-2.5), VT_I4, S_OK, nullptr, -2},
        {MakeR8(1.5), VT_BSTR, S_OK, u"1.5", 0},
        {MakeR8(1e20), VT_BSTR, S_OK, u"1E+20", 0},
        {MakeR8(1.0 / 3), VT_BSTR, S_OK, u"0.333333333333333", 0},
        {MakeR8(3e9), VT_I4, DISP_E_OVERFLOW, nullptr, 0},
        {MakeBool(true), VT_I4, S_OK, nullptr, -1},
        {MakeBool(true), VT_BSTR, S_OK, u"-1", 0},
        {MakeBool(false), VT_R8, S_OK, nullptr, 0},
        {MakeText(u" 12 "), VT_I4, S_OK, nullptr, 12},
        {MakeText(u"12.5"), VT_I4, S_OK, nullptr, 12},
        {MakeText(u"-3.25e2"), VT_R8, S_OK, nullptr, -325},
        {MakeText(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
        {MakeText(u""), VT_R8, DISP_E_TYPEMISMATCH, nullptr, 0},
        {MakeText(u"99999999999"), VT_I4, DISP_E_OVERFLOW, nullptr, 0},
        {MakeText(u"True"), VT_BOOL, S_OK, nullptr, -1},
        {MakeText(u"false"), VT_BOOL, S_OK, nullptr, 0},
        {MakeText(u"2"), VT_BOOL, S_OK, nullptr, -1},
        {MakeText(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, nullptr, 0},
        {Make(VT_EMPTY, 0), VT_I4, S_OK, nullptr, 0},
        {Make(VT_EMPTY, 0), VT_BSTR, S_OK, u"", 0},
        {Make(VT_NULL, 0), VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
        {Make(VT_UI1, 200), VT_INT, S_OK, nullptr, 200},
        {Make(VT_I2, -5), VT_UINT, DISP_E_OVERFLOW, nullptr, 0},
        {Make(VT_I4, 1), VT_DISPATCH, DISP_E_TYPEMISMATCH, nullptr, 0},
    };
    // Iterates by reference because the end of the loop body clears the row's own source.
    for (Conversion& c : cases) {
        SCOPED_TRACE(testing::Message() << "from vt " << c.from.vt << " to " << c.to);
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(VariantChangeType(&out, &c.from, 0, c.to), c.hr);
        if (c.hr == S_OK) {
            EXPECT_EQ(out.vt, c.to);
            if (c.to == VT_BSTR)
                EXPECT_EQ(Text(out.bstrVal), c.text);
            else
                EXPECT_EQ(NumberOf(out), c.number);
        } else {
            // A failed conversion must leave the destination as VariantInit made it.
            EXPECT_EQ(out.vt, VT_EMPTY);
        }
        VariantClear(&out);
        VariantClear(&c.from);
    }
}

TEST(Variant, AlphaBoolInPlaceAndByReference) {
    VARIANT v = MakeBool(true);
    // Source and destination are the same VARIANT, so the source must be read before it is
    // overwritten. The flag selects the word True where the table above gets -1.
    ASSERT_EQ(VariantChangeType(&v, &v, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(Text(v.bstrVal), u"True");
    // In place from a text: the old BSTR is freed, the new value stays.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BOOL), S_OK);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);

    LONG target = 17;
    // A by-reference VARIANT only points at the LONG and does not own it, so target must outlive
    // ref and there is nothing to clear.
    VARIANT ref = Make(VT_I4 | VT_BYREF, 0);
    ref.plVal = &target;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Text(out.bstrVal), u"17");
    VariantClear(&out);
    VARIANT copy;
    VariantInit(&copy);
    // Follows the reference, so the copy holds the value 17 itself and no longer depends on
    // target.
    ASSERT_EQ(VariantCopyInd(&copy, &ref), S_OK);
    EXPECT_EQ(copy.vt, VT_I4);
    EXPECT_EQ(copy.lVal, 17);
    // A by-reference kind is refused as a target even when the source already has exactly that
    // kind.
    EXPECT_EQ(VariantChangeType(&out, &ref, 0, VT_I4 | VT_BYREF), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(nullptr, &ref, 0, VT_I4), E_INVALIDARG);
}

TEST(Variant, CopyIsDeep) {
    VARIANT a = MakeText(u"text");
    VARIANT b;
    VariantInit(&b);
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(Text(b.bstrVal), u"text");
    // Clearing the source first shows that the copy does not share its BSTR.
    VariantClear(&a);
    EXPECT_EQ(Text(b.bstrVal), u"text");
    VariantClear(&b);
    VARIANT bad = Make(static_cast<VARTYPE>(0x7F), 0);
    EXPECT_EQ(VariantCopy(&b, &bad), DISP_E_BADVARTYPE);
}

TEST(SafeArray, BytesAndVariants) {
    // Lower bound 0 and 4 elements, so the upper bound checked below is 3.
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 4);
    ASSERT_NE(bytes, nullptr);
    BYTE* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(bytes, reinterpret_cast<void**>(&data)), S_OK);
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<BYTE>(i * 10);
    // The array is locked between access and unaccess. The refused destroy must leave it intact,
    // since the rest of the test goes on using it.
    EXPECT_EQ(SafeArrayDestroy(bytes), DISP_E_ARRAYISLOCKED);
    SafeArrayUnaccessData(bytes);
    LONG lo = -1, hi = -1;
    EXPECT_EQ(SafeArrayGetLBound(bytes, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(bytes, 1, &hi), S_OK);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3);
    // Dimensions are numbered from 1 and a vector has just one.
    EXPECT_EQ(SafeArrayGetUBound(bytes, 2, &hi), DISP_E_BADINDEX);
    LONG index = 4;
    BYTE b;
    EXPECT_EQ(SafeArrayGetElement(bytes, &index, &b), DISP_E_BADINDEX);
    index = 2;
    EXPECT_EQ(SafeArrayGetElement(bytes, &index, &b), S_OK);
    EXPECT_EQ(b, 20);

    // A VT_ARRAY|VT_UI1 VARIANT owns its array.
    VARIANT v = Make(VT_ARRAY | VT_UI1, 0);
    // From here v owns the array. Clearing v frees it, so bytes must not be destroyed separately.
    v.parray = bytes;
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    EXPECT_NE(copy.parray, bytes);
    EXPECT_EQ(SafeArrayGetElement(copy.parray, &index, &b), S_OK);
    EXPECT_EQ(b, 20);
    VariantClear(&v);
    VariantClear(&copy);

    // This vector starts at 1, so its valid indexes are 1 and 2.
    SAFEARRAY* vars = SafeArrayCreateVector(VT_VARIANT, 1, 2);
    VARIANT text = MakeText(u"kept");
    index = 1;
    ASSERT_EQ(SafeArrayPutElement(vars, &index, &text), S_OK);
    // The array took a deep copy, so clearing the source does not affect the stored text.
    VariantClear(&text);
    VARIANT got;
    VariantInit(&got);
    ASSERT_EQ(SafeArrayGetElement(vars, &index, &got), S_OK);
    EXPECT_EQ(Text(got.bstrVal), u"kept");
    VariantClear(&got);
    // The element count comes first and the lower bound second: five elements from 1 on, so index
    // 5 becomes valid and the added elements are empty.
    SAFEARRAYBOUND grown{5, 1};
    ASSERT_EQ(SafeArrayRedim(vars, &grown), S_OK);
    index = 5;
    ASSERT_EQ(SafeArrayGetElement(vars, &index, &got), S_OK);
    EXPECT_EQ(got.vt, VT_EMPTY);
    EXPECT_EQ(SafeArrayDestroy(vars), S_OK);
    // A refused element kind shows as a null array, as this function has no HRESULT to return.
    EXPECT_EQ(SafeArrayCreateVector(static_cast<VARTYPE>(36), 0, 1), nullptr);
}

TEST(ErrorInfo, PerThreadAndHandedOverOnce) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetSource(const_cast<LPOLESTR>(u"Source"));
    create->SetDescription(const_cast<LPOLESTR>(u"Something failed"));
    create->SetGUID(IID_IDispatch);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(create->QueryInterface(IID_PPV_ARGS(&info)), S_OK);
    // The thread keeps a reference of its own, so both local references can be released before the
    // object is fetched again.
    SetErrorInfo(0, info);
    info->Release();
    create->Release();

    IErrorInfo* got = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    BSTR text = nullptr;
    got->GetDescription(&text);
    EXPECT_EQ(Text(text), u"Something failed");
    SysFreeString(text);
    GUID guid;
    got->GetGUID(&guid);
    EXPECT_EQ(guid, IID_IDispatch);
    got->Release();
    // Fetching moves the object out of the thread's slot, so a second fetch finds nothing and also
    // sets the output to null.
    EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
    EXPECT_EQ(got, nullptr);
}

} // namespace
