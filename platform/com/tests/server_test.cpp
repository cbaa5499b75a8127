// End to end: the test server registered with regsvr into the test's store, created by
// its ProgID, called early and late bound, failing with error info, firing events, and
// unloaded after its last object is gone.
#include "platform/com.h"
#include "platform/com/tests/testserver/testserver.h"
#include "test_dispatch.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A null module stands for the running program. Everything from the last slash on is cut, so
// /a/b/test gives /a/b, the folder where the tests expect regsvr and the server library to lie.
std::string ProgramFolder() {
    WCHAR path[1024];
    DWORD n = GetModuleFileNameW(nullptr, path, 1024);
    std::string text;
    for (DWORD k = 0; k < n; ++k)
        text.push_back(static_cast<char>(path[k]));
    return text.substr(0, text.rfind('/'));
}

// Runs regsvr on the test server through the shell, with both paths in single quotes so that
// spaces in the folder do no harm. The options go in unquoted, so "/u /s" arrives as two
// arguments. Gives regsvr's exit code, or -1 when the command did not exit normally.
int Regsvr(const std::string& options) {
    std::string folder = ProgramFolder();
    std::string command =
        "'" + folder + "/regsvr' " + options + " '" + folder + "/libtestcomserver.so'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Copies by the BSTR's stored length, so embedded nulls survive, and turns a null BSTR into an
// empty string. The caller still has to free the BSTR.
std::u16string Text(BSTR b) {
    return b ? std::u16string(b, SysStringLen(b)) : std::u16string();
}

// An event sink that records what it was told and answers the yes/no question.
class Sink final : public TestDispatch {
public:
    // Passing the event interface's IID makes the base class's QueryInterface answer for it too,
    // besides IUnknown and IDispatch.
    Sink() : TestDispatch(_TestEvents::iid) {}
    std::vector<LONG> changed;
    int asked = 0;
    bool answer = true;

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT*) override {
        // Event 1 carries the changed value as its single argument.
        if (id == 1 && params->cArgs == 1) changed.push_back(params->rgvarg[0].lVal);
        if (id == 2) {
            ++asked;
            // The caller may pass no result when it does not want the answer; the question is
            // counted all the same.
            if (result) {
                result->vt = VT_BOOL;
                result->boolVal = answer ? VARIANT_TRUE : VARIANT_FALSE;
            }
        }
        return S_OK;
    }
};

// Registers the server before each test, so a test that unregisters it does not disturb the next
// one. The smart pointers in a test body are gone by the time TearDown runs, so the library can be
// unloaded there if no other reference is left.
class Server : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Regsvr("/s"), 0); }
    void TearDown() override { CoFreeUnusedLibraries(); }

    // A failure is recorded here but does not end the test, because this function returns a value;
    // callers therefore assert the pointer before using it.
    ITestObjectPtr Create() {
        ITestObjectPtr object;
        HRESULT hr = object.CreateInstance(TESTSERVER_PROGID);
        EXPECT_EQ(hr, S_OK);
        return object;
    }

    // Invoke by name with the arguments in declaration order.
    HRESULT Call(IDispatch* object, const char16_t* name, std::vector<VARIANT> args,
                 VARIANT* result, EXCEPINFO* exception = nullptr, UINT* argError = nullptr,
                 WORD flags = DISPATCH_METHOD) {
        DISPID id = 0;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        // An unknown name ends the call here, so its error code reaches the test without Invoke
        // being tried.
        HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
        if (FAILED(hr)) return hr;
        // DISPPARAMS wants the last argument first: {40, "2"} becomes rgvarg[0] = "2" and
        // rgvarg[1] = 40. These are plain copies of the VARIANT structures, so strings, arrays and
        // objects still belong to the caller.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        // The new value of a property has to be a named argument with this DISPID. The variable is
        // declared outside the if because params keeps its address until Invoke returns.
        DISPID put = DISPID_PROPERTYPUT;
        if (flags == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &put;
            params.cNamedArgs = 1;
        }
        return object->Invoke(id, IID_NULL, 0, flags, &params, result, exception, argError);
    }
};

VARIANT I4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
// A text argument; the temporary owns the BSTR until the end of the call's expression.
_variant_t Str(const char16_t* s) {
    return _variant_t(s);
}

TEST_F(Server, RegisteredAndCreatedByProgIdThenCalledEarlyBound) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(TESTSERVER_PROGID, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestObject);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), TESTSERVER_PROGID);
    CoTaskMemFree(progId);

    ITestObjectPtr object = Create();
    ASSERT_TRUE(object);
    _bstr_t name(u"first");
    EXPECT_EQ(object->put_Name(name), S_OK);
    BSTR got = nullptr;
    EXPECT_EQ(object->get_Name(&got), S_OK);
    EXPECT_EQ(Text(got), u"first");
    // get_Name gives out a copy, so the caller frees it.
    SysFreeString(got);
    LONG sum = 0;
    EXPECT_EQ(object->Add(40, 2, &sum), S_OK);
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(object->Add(1, 2, nullptr), E_POINTER); // a null out pointer, no crash

    // The server library is loaded once, from its registered path.
    EXPECT_NE(GetModuleHandleW(u"libtestcomserver.so"), nullptr);
    // The smart pointers compare the objects' IUnknown pointers, so this holds for any two
    // interfaces of one object.
    IUnknownPtr unknown = object;
    EXPECT_TRUE(unknown == object);
}

TEST_F(Server, LateBoundWithEveryVariantKind) {
    ITestObjectPtr object = Create();
    ASSERT_TRUE(object);
    IDispatch* d = object;
    VARIANT result;
    VariantInit(&result);

    ASSERT_EQ(Call(d, u"add", {I4(40), Str(u"2")}, &result),
              S_OK); // names ignore case; texts convert
    // The text "2" was converted to the LONG that Add declares, and the result has the declared
    // type as well.
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);

    VARIANT r8;
    VariantInit(&r8);
    r8.vt = VT_R8;
    r8.dblVal = 1.5;
    ASSERT_EQ(Call(d, u"Scale", {r8, I4(3)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_R8);
    // 1.5 times 3 is exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(result.dblVal, 4.5);

    VARIANT yes;
    VariantInit(&yes);
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    ASSERT_EQ(Call(d, u"Negate", {yes}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);

    VARIANT byte, uns, flt;
    VariantInit(&byte);
    VariantInit(&uns);
    VariantInit(&flt);
    byte.vt = VT_UI1, byte.bVal = 200;
    // 3000000000 is above the largest LONG, 2147483647, so a detour through a signed 32-bit value
    // would spoil the sum.
    uns.vt = VT_UINT, uns.uintVal = 3000000000u;
    flt.vt = VT_R4, flt.fltVal = 0.5f;
    ASSERT_EQ(Call(d, u"Mix", {byte, uns, flt}, &result), S_OK);
    // 200 + 3000000000 + 0.5, which a double holds exactly.
    EXPECT_EQ(result.dblVal, 3000000200.5);

    // VARIANT parameters receive what was passed: empty, null, text, by reference.
    _variant_t text(u"x");
    // The expected text is the type number followed by the value as text. The entry for text
    // copies just the VARIANT structure; the _variant_t above keeps owning the string, so the
    // table's entries must not be cleared.
    struct {
        VARIANT in;
        const char16_t* text;
    } described[] = {{I4(0), u"vt=3 0"}, {text, u"vt=8 x"}, {yes, u"vt=11 True"}};
    for (auto& c : described) {
        ASSERT_EQ(Call(d, u"Describe", {c.in}, &result), S_OK);
        EXPECT_EQ(Text(result.bstrVal), c.text);
        // Each answer is a new BSTR owned by result, so it is freed before the next call writes
        // there.
        VariantClear(&result);
    }
    VARIANT empty, null;
    VariantInit(&empty);
    VariantInit(&null);
    null.vt = VT_NULL;
    ASSERT_EQ(Call(d, u"Describe", {empty}, &result), S_OK);
    // An empty VARIANT converts to an empty string, which leaves the space with nothing after it.
    EXPECT_EQ(Text(result.bstrVal), u"vt=0 ");
    VariantClear(&result);
    ASSERT_EQ(Call(d, u"Describe", {null}, &result), S_OK);
    // VT_NULL has no conversion to text, so Describe stops after the type and adds no space.
    EXPECT_EQ(Text(result.bstrVal), u"vt=1");
    VariantClear(&result);
    LONG referred = 7;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_I4 | VT_BYREF;
    ref.plVal = &referred;
    ASSERT_EQ(Call(d, u"Echo", {ref}, &result), S_OK);
    // Echo follows the reference, so the result is a plain LONG that no longer points at the local
    // variable.
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 7);
    ASSERT_EQ(Call(d, u"Add", {ref, I4(1)}, &result), S_OK); // by reference into a LONG
    EXPECT_EQ(result.lVal, 8);

    // By-reference out parameters.
    LONG a = 1, b = 2;
    VARIANT ra, rb;
    VariantInit(&ra);
    VariantInit(&rb);
    ra.vt = rb.vt = VT_I4 | VT_BYREF;
    ra.plVal = &a;
    rb.plVal = &b;
    // Call copies the VARIANTs, but the copies still point at a and b, so the swap reaches the
    // test's own variables.
    ASSERT_EQ(Call(d, u"Swap", {ra, rb}, nullptr), S_OK);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);

    // Byte arrays.
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
    BYTE* data = nullptr;
    SafeArrayAccessData(bytes, reinterpret_cast<void**>(&data));
    data[0] = 1, data[1] = 2, data[2] = 250;
    SafeArrayUnaccessData(bytes);
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_UI1;
    array.parray = bytes;
    ASSERT_EQ(Call(d, u"Checksum", {array}, &result), S_OK);
    // 1 + 2 + 250; the last byte would count as negative if it were read as signed.
    EXPECT_EQ(result.lVal, 253);
    // The VARIANT owns the array, so clearing it destroys the array too.
    VariantClear(&array);

    // Objects out and in.
    ASSERT_EQ(Call(d, u"Self", {}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    EXPECT_TRUE(IUnknownPtr(result.pdispVal) == object);
    // Self added a reference for the caller, and clearing the result gives it back. The temporary
    // pointer in the comparison held one of its own.
    VariantClear(&result);

    // Properties: put with the named DISPID_PROPERTYPUT argument, get.
    ASSERT_EQ(Call(d, u"Count", {I4(5)}, nullptr, nullptr, nullptr, DISPATCH_PROPERTYPUT), S_OK);
    ASSERT_EQ(Call(d, u"Count", {}, &result, nullptr, nullptr, DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(result.lVal, 5);

    // An optional parameter may be left out.
    ASSERT_EQ(Call(d, u"Optional", {I4(5)}, &result), S_OK);
    // The left-out argument reaches the method as a VT_ERROR value with DISP_E_PARAMNOTFOUND, so
    // the method returns the first number alone. With both given, the sum is 5 + 6 = 11.
    EXPECT_EQ(result.lVal, 5);
    ASSERT_EQ(Call(d, u"Optional", {I4(5), I4(6)}, &result), S_OK);
    EXPECT_EQ(result.lVal, 11);

    // Through _variant_t and the value conversions of the wrappers.
    _variant_t wrapped(static_cast<IDispatch*>(object));
    EXPECT_EQ(wrapped.vt, VT_DISPATCH);
}

TEST_F(Server, WrongInputGivesThePublicErrorCodes) {
    ITestObjectPtr object = Create();
    ASSERT_TRUE(object);
    IDispatch* d = object;
    VARIANT result;
    VariantInit(&result);
    // A value no argument index here can have, so the checks below show that Invoke really wrote
    // the index.
    UINT argError = 99;

    DISPID id = 0;
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"NoSuchMember")};
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(d->Invoke(999, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // DISPID 3 is Add, a member that exists, so the null parameter block is what gets refused.
    EXPECT_EQ(d->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, nullptr, &result, nullptr, nullptr),
              E_INVALIDARG);
    // Add takes two arguments through Invoke. Its third parameter is the return value and travels
    // in result, so one argument is too few and three are too many.
    EXPECT_EQ(Call(d, u"Add", {I4(1)}, &result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(d, u"Add", {I4(1), I4(2), I4(3)}, &result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(d, u"Add", {I4(1), Str(u"two")}, &result, nullptr, &argError),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 0u); // the second argument is rgvarg[0]
    VARIANT big;
    VariantInit(&big);
    big.vt = VT_R8;
    big.dblVal = 1e12;
    // 1e12 is a number, but too large for a LONG, so the code is overflow and not type mismatch.
    EXPECT_EQ(Call(d, u"Add", {big, I4(0)}, &result, nullptr, &argError), DISP_E_OVERFLOW);
    // The first of two arguments lies at rgvarg[1], because the order is reversed.
    EXPECT_EQ(argError, 1u);
    EXPECT_EQ(Call(d, u"Checksum", {I4(1)}, &result), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Call(d, u"Swap", {I4(1), I4(2)}, nullptr),
              DISP_E_TYPEMISMATCH); // out needs a reference
    // None of the failed calls above left a value in result.
    EXPECT_EQ(result.vt, VT_EMPTY);

    // GetTypeInfo: index 0 only.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(d->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    EXPECT_EQ(info, nullptr);
}

TEST_F(Server, FailingCallsCarryErrorInfo) {
    ITestObjectPtr object = Create();
    ASSERT_TRUE(object);
    // Late bound: the exception info is filled from the error info.
    EXCEPINFO exception{};
    VARIANT result;
    VariantInit(&result);
    // The method's own HRESULT is not returned by Invoke. It moves to scode, and the caller sees
    // DISP_E_EXCEPTION.
    ASSERT_EQ(Call(object, u"Fail", {Str(u"It broke")}, &result, &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, static_cast<HRESULT>(0x80040201));
    EXPECT_EQ(Text(exception.bstrSource), u"PlatformTest");
    EXPECT_EQ(Text(exception.bstrDescription), u"It broke");
    // The caller owns the three strings of an EXCEPINFO. SysFreeString accepts null, so the unset
    // help file needs no test.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);

    // Early bound: the HRESULT, and the error info raised as a _com_error.
    HRESULT hr = object->Fail(_bstr_t(u"Early"));
    ASSERT_EQ(hr, static_cast<HRESULT>(0x80040201));
    try {
        // Asks the object through ISupportErrorInfo whether the interface sets error info, then
        // throws with the info the failing call left on this thread. No other COM call may come
        // between the two, as it could replace that info.
        _com_issue_errorex(hr, object, ITestObject::iid);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), hr);
        EXPECT_EQ(e.Description(), _bstr_t(u"Early"));
        EXPECT_EQ(e.Source(), _bstr_t(u"PlatformTest"));
        EXPECT_EQ(e.GUID(), ITestObject::iid);
    }
    ISupportErrorInfoPtr support = object;
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ITestObject::iid), S_OK);
    // The object vouches for error info on ITestObject alone, although calls through IDispatch
    // reach the same methods.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(Server, EventsReachEveryAdvisedSinkUntilUnadvised) {
    ITestObjectPtr object = Create();
    ASSERT_TRUE(object);
    IConnectionPointContainerPtr container = object;
    IConnectionPointPtr point;
    ASSERT_EQ(container->FindConnectionPoint(_TestEvents::iid, &point), S_OK);
    // The sinks live on the stack, so both must be unadvised before this test ends; the connection
    // point would otherwise hold pointers to dead objects.
    Sink first, second;
    DWORD cookie1 = 0, cookie2 = 0;
    ASSERT_EQ(point->Advise(&first, &cookie1), S_OK);
    ASSERT_EQ(point->Advise(&second, &cookie2), S_OK);
    // The cookie is what tells the connections apart when one of them is removed.
    EXPECT_NE(cookie1, cookie2);
    VARIANT_BOOL answer = VARIANT_FALSE;
    ASSERT_EQ(object->Fire(7, &answer), S_OK);
    EXPECT_EQ(answer, VARIANT_TRUE);
    EXPECT_EQ(first.changed, std::vector<LONG>{7});
    EXPECT_EQ(second.changed, std::vector<LONG>{7});
    second.answer = false; // the last sink's answer counts
    ASSERT_EQ(object->Fire(8, &answer), S_OK);
    // The first sink still says yes and the second says no, so a no here shows that the later
    // answer replaced the earlier one.
    EXPECT_EQ(answer, VARIANT_FALSE);

    ASSERT_EQ(point->Unadvise(cookie1), S_OK);
    // The cookie was used up by the first call, so a second removal finds no connection.
    EXPECT_EQ(point->Unadvise(cookie1), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(object->Fire(9, &answer), S_OK);
    // The first sink saw 7 and 8 but not 9, which was fired after it was unadvised.
    EXPECT_EQ(first.changed.size(), 2u);
    EXPECT_EQ(second.changed.back(), 9);
    ASSERT_EQ(point->Unadvise(cookie2), S_OK);
    ASSERT_EQ(object->Fire(10, &answer), S_OK);
    EXPECT_EQ(answer, VARIANT_TRUE); // nobody listening: yes
    // 7, 8 and 9; the 10 was fired with no sink left.
    EXPECT_EQ(second.changed.size(), 3u);
    // Each connection gave its references back, so the counts stand again at the 1 they started
    // with.
    EXPECT_EQ(first.count, 1u);
    EXPECT_EQ(second.count, 1u);
}

TEST_F(Server, TheLibraryUnloadsAfterTheLastRelease) {
    {
        ITestObjectPtr object = Create();
        ASSERT_TRUE(object);
        CoFreeUnusedLibraries(); // an object lives: the library stays
        EXPECT_NE(GetModuleHandleW(u"libtestcomserver.so"), nullptr);
        LONG sum = 0;
        // Calling into the server after the clean-up shows that its code is still mapped, not just
        // that the module is still listed.
        EXPECT_EQ(object->Add(1, 1, &sum), S_OK);
    }
    // The pointer went out of scope with the block above, so the server's count of live objects is
    // zero and DllCanUnloadNow agrees.
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleW(u"libtestcomserver.so"), nullptr);
    // And it comes back for the next object.
    ITestObjectPtr again = Create();
    EXPECT_TRUE(again);
}

TEST_F(Server, TypeLibraryFromTheRegistry) {
    ITypeLib* lib = nullptr;
    // Finds the library by its id and version 1.0, the version that DllRegisterServer writes under
    // the TypeLib key.
    ASSERT_EQ(LoadRegTypeLib(LIBID_TestServer, 1, 0, 0, &lib), S_OK);
    EXPECT_EQ(lib->GetTypeInfoCount(), 2u);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(ITestObject::iid, &info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->cFuncs, 18);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    // A dual interface starts with the 7 slots of IDispatch, 3 of them from IUnknown, and its own
    // 18 methods follow.
    EXPECT_EQ(attr->cbSizeVft, (7 + 18) * sizeof(void*));
    info->ReleaseTypeAttr(attr);
    FUNCDESC* f = nullptr;
    // The index counts functions from zero and is not the DISPID. The get and put of Name and
    // Count are separate functions and come first, so Add has index 4 but DISPID 3.
    ASSERT_EQ(info->GetFuncDesc(4, &f), S_OK); // Add
    EXPECT_EQ(f->memid, 3);
    // The offset is in bytes: slot 7 + 4 = 11, which is 88 with 8-byte pointers.
    EXPECT_EQ(f->oVft, static_cast<SHORT>((7 + 4) * sizeof(void*)));
    // Two inputs and the return value, which the type library keeps as a last out parameter.
    EXPECT_EQ(f->cParams, 3);
    EXPECT_EQ(f->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
    EXPECT_EQ(f->lprgelemdescParam[2].tdesc.vt, VT_I4 | VT_BYREF);
    info->ReleaseFuncDesc(f);
    ASSERT_EQ(info->GetFuncDesc(16, &f), S_OK);
    EXPECT_EQ(f->wFuncFlags, FUNCFLAG_FHIDDEN);
    info->ReleaseFuncDesc(f);
    BSTR names[4];
    UINT count = 0;
    // GetNames takes the DISPID, 3, not the index. It gives the method's name first and then a and
    // b; the return value's name is not among them, hence a count of 3.
    ASSERT_EQ(info->GetNames(3, names, 4, &count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(Text(names[0]), u"Add");
    EXPECT_EQ(Text(names[2]), u"b");
    // Each name is a BSTR that the caller owns.
    for (UINT k = 0; k < count; ++k)
        SysFreeString(names[k]);
    info->Release();
    ASSERT_EQ(lib->GetTypeInfoOfGuid(_TestEvents::iid, &info), S_OK);
    ASSERT_EQ(info->GetFuncDesc(1, &f), S_OK);
    // The event interface is called through Invoke alone, so its functions are dispatch functions
    // without a place in a vtable.
    EXPECT_EQ(f->funckind, FUNC_DISPATCH);
    EXPECT_EQ(f->memid, 2);
    info->ReleaseFuncDesc(f);
    info->Release();
    lib->Release();

    // Version 1.0 is registered, but a different major version does not match it. The failed call
    // also clears the out pointer, which still held the released library.
    EXPECT_EQ(LoadRegTypeLib(LIBID_TestServer, 2, 0, 0, &lib), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(lib, nullptr);
}

TEST_F(Server, UnregisteredOrUnknownClassesAreReported) {
    // Each later check relies on this removal; the other tests are not affected, as SetUp
    // registers the server again.
    ASSERT_EQ(Regsvr("/u /s"), 0);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(TESTSERVER_PROGID, &clsid), CO_E_CLASSSTRING);
    // A junk value again, to show that a failed creation sets the out pointer to null.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
        REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    ITestObjectPtr none;
    EXPECT_EQ(none.CreateInstance(u"No.Such.ProgID"), CO_E_CLASSSTRING);
    // The constructor has no return value for the error, so it throws where CreateInstance returns
    // the code.
    EXPECT_THROW(ITestObjectPtr thrown(u"No.Such.ProgID"), _com_error);
    EXPECT_EQ(
        CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
        E_POINTER);
    // An unknown option gives exit code 1. A library that is not there gives 3, checked below, so
    // a script can tell the two apart.
    EXPECT_EQ(Regsvr("/s /nonsense"), 1);
    EXPECT_EQ(Regsvr("/s"), 0); // registered again
    std::string missing =
        "'" + ProgramFolder() + "/regsvr' /s '" + ProgramFolder() + "/nothing.so'";
    int status = std::system(missing.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 3);
}

} // namespace
