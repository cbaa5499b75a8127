// Interfaces declared once: their vtable, their type info, type library files and
// late-bound calls through a base interface, with named arguments.
#include "platform/com.h"
#include "platform/win32/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// clang-format off
#define IShapeSlots(X)                                                   \
    X(PROPGET, 1, Width, 0, (LONG * value))                              \
    X(METHOD, 2, Resize, 0, (LONG width, LONG height, LONG * area))
// Both accessors of Side share DISPID 10, so the kind of call decides between them.
// COM_OPTIONAL(1) marks one parameter as optional, suffix, not counting the returned text.
#define ISquareSlots(X)                                                  \
    X(PROPGET, 10, Side, 0, (LONG * value))                              \
    X(PROPPUT, 10, Side, 0, (LONG value))                                \
    X(METHOD, 11, Label, COM_OPTIONAL(1), (BSTR prefix, VARIANT suffix, BSTR * text))
// clang-format on
COM_INTERFACE(IShape, IDispatch, "{0B1A7E10-5C3D-4E2F-8A9B-0C1D2E3F4A51}", IShapeSlots);
// Derives from IShape, so the slots of Width and Resize come before its own, and a call through
// either interface has to land in the right one.
COM_INTERFACE(ISquare, IShape, "{0B1A7E10-5C3D-4E2F-8A9B-0C1D2E3F4A52}", ISquareSlots);

// Implements only the declared operations and the IUnknown methods; ComDispatchImpl supplies the
// IDispatch part from the declaration. The reference counts are constants because the tests keep
// the object on the stack.
class Square final : public ComDispatchImpl<ISquare> {
public:
    LONG side = 2;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        *object = nullptr;
        // One pointer serves all four interfaces, since they form a single line of inheritance.
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IShape::iid &&
            riid != ISquare::iid)
            return E_NOINTERFACE;
        *object = static_cast<ISquare*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE get_Width(LONG* value) override {
        *value = side;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Resize(LONG width, LONG height, LONG* area) override {
        // Only the width is stored, so the tests can see from side which argument arrived as the
        // width.
        side = width;
        *area = width * height;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Side(LONG* value) override { return get_Width(value); }
    HRESULT STDMETHODCALLTYPE put_Side(LONG value) override {
        side = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Label(BSTR prefix, VARIANT suffix, BSTR* text) override {
        std::u16string out(prefix, SysStringLen(prefix));
        // An optional argument left out by the caller does not arrive as VT_BSTR, so just the
        // prefix is returned then.
        if (suffix.vt == VT_BSTR)
            out += std::u16string(suffix.bstrVal, SysStringLen(suffix.bstrVal));
        *text = SysAllocString(out.c_str());
        return S_OK;
    }
};

// Looks up one name; the const is cast away only because the interface asks for a non-const
// string.
DISPID IdOf(IDispatch* d, const char16_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    d->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    return id;
}

TEST(Dispatch, DescriptionFollowsTheDeclaration) {
    const ComTypeDesc& square = ISquare::Description();
    EXPECT_EQ(square.name, "ISquare");
    EXPECT_EQ(square.iid, ISquare::iid);
    EXPECT_EQ(square.baseIid, IShape::iid);
    // Compared by address: a base is described by one shared object, not by a copy.
    ASSERT_EQ(square.base, &IShape::Description());
    // Only the three operations ISquare declares itself; those of IShape are reached through base.
    ASSERT_EQ(square.funcs.size(), 3u);
    // The functions keep the order of the slot list, so index 1 is the put of Side, after its get.
    EXPECT_EQ(square.funcs[1].kind, INVOKE_PROPERTYPUT);
    const ComFuncDesc& label = square.funcs[2];
    ASSERT_EQ(label.params.size(), 3u);
    EXPECT_EQ(label.params[0].name, "prefix");
    EXPECT_EQ(label.params[1].flags, PARAMFLAG_FIN | PARAMFLAG_FOPT);
    // The pointer in the declaration becomes VT_BYREF, and being last it is marked as the return
    // value. That is why callers of Invoke leave it out and read it from the result.
    EXPECT_EQ(label.params[2].vt, VT_BSTR | VT_BYREF);
    EXPECT_EQ(label.params[2].flags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
}

TEST(Dispatch, LateBoundThroughTheBaseAndByNamedArguments) {
    Square square;
    IDispatch* d = &square;
    // An operation of the base interface, found and called at its own vtable slot.
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    // Positional arguments are passed in reverse, so the first parameter sits at the highest
    // index: width 3 in args[1], height 4 in args[0], area 12.
    args[1].vt = VT_I4, args[1].lVal = 3; // width (first)
    args[0].vt = VT_I4, args[0].lVal = 4; // height (last)
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(d->Invoke(IdOf(d, u"Resize"), IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr,
                        nullptr),
              S_OK);
    EXPECT_EQ(result.lVal, 12);
    EXPECT_EQ(square.side, 3);

    // Named arguments: their DISPIDs are the parameters' positions.
    DISPID ids[3];
    // The first name is the method and the others are its parameters. The odd letter case shows
    // that lookup ignores case.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"resize"), const_cast<LPOLESTR>(u"HEIGHT"),
                        const_cast<LPOLESTR>(u"width")};
    ASSERT_EQ(d->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);
    // Pairs with args by index: args[0] is position 1, the height, and args[1] is position 0, the
    // width. The area of 30 would be the same if they were swapped, so side, which must be 6,
    // settles it.
    DISPID named[] = {ids[1], ids[2]};
    args[0].lVal = 5; // height, named
    args[1].lVal = 6; // width, named
    DISPPARAMS byName{args, named, 2, 2};
    ASSERT_EQ(d->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &byName, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.lVal, 30);
    EXPECT_EQ(square.side, 6);
    // Resize has no parameter at position 7. The error index refers to args, where the bad name is
    // entry 0.
    DISPID wrong[] = {7, 0};
    DISPPARAMS badName{args, wrong, 2, 2};
    // Starts at 9 so that the expected 0 can only come from the call.
    UINT argError = 9;
    EXPECT_EQ(
        d->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &badName, &result, nullptr, &argError),
        DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(argError, 0u);

    // A property put and get of the derived interface.
    VARIANT value;
    VariantInit(&value);
    // Passed as text on purpose: Invoke has to convert "9" to the LONG that put_Side takes.
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"9");
    // A property put carries its new value as an argument named DISPID_PROPERTYPUT, so the counts
    // are one argument, one of them named.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS putParams{&value, &put, 1, 1};
    ASSERT_EQ(
        d->Invoke(10, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(square.side, 9);
    VariantClear(&value);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A method called as a property get, and a property get called as a method.
    ASSERT_EQ(d->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
    // Width and Side read the same field, so the value put through DISPID 10 comes back through
    // DISPID 1.
    EXPECT_EQ(result.lVal, 9);
    // A put with no argument lacks its new value and is refused for its count before any accessor
    // runs.
    EXPECT_EQ(d->Invoke(10, IID_NULL, 0, DISPATCH_PROPERTYPUT, &none, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);

    ITypeInfo* info = nullptr;
    ASSERT_EQ(d->GetTypeInfo(0, 0, &info), S_OK);
    ITypeInfo* base = nullptr;
    // Handle 1 resolves to the base interface, as the name read from it shows.
    ASSERT_EQ(info->GetRefTypeInfo(1, &base), S_OK);
    BSTR baseName = nullptr;
    base->GetDocumentation(MEMBERID_NIL, &baseName, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::u16string(baseName), u"IShape");
    SysFreeString(baseName);
    base->Release();
    info->Release();
}

// Writes a library to a file, loads it and calls an object through the loaded type info, then
// checks that a missing and a malformed file fail with different codes.
TEST(Dispatch, TypeLibraryFilesRoundTripAndBadFilesAreRefused) {
    ComLibraryDesc library;
    library.name = "Shapes";
    library.helpString = "Shapes Type Library";
    library.libid = GuidFromText("{0B1A7E10-5C3D-4E2F-8A9B-0C1D2E3F4A50}");
    library.types = {&ISquare::Description()}; // the base comes along
    std::string folder = PlatformSettingsRoot();
    // Widens each char on its own, which is correct for a folder path in plain ASCII.
    std::u16string path(folder.begin(), folder.end());
    path += u"/shapes.tlb";
    ASSERT_EQ(WriteTypeLibFile(library, path.c_str()), S_OK);
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadTypeLib(path.c_str(), &lib), S_OK);
    // Two types although one was listed: ISquare and the base it needs.
    EXPECT_EQ(lib->GetTypeInfoCount(), 2u);
    BSTR name = nullptr, doc = nullptr;
    // Index -1 asks about the library itself rather than one of its types.
    lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
    EXPECT_EQ(std::u16string(name), u"Shapes");
    EXPECT_EQ(std::u16string(doc), u"Shapes Type Library");
    SysFreeString(name);
    SysFreeString(doc);
    // A type info from the file calls the same vtable as one made from the declaration.
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(ISquare::iid, &info), S_OK);
    Square square;
    VARIANT prefix;
    VariantInit(&prefix);
    prefix.vt = VT_BSTR;
    prefix.bstrVal = SysAllocString(u"side ");
    // One argument for a method with an optional second: suffix is left out, so the result is the
    // prefix alone.
    DISPPARAMS params{&prefix, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    // The cast matters: DispInvoke calls through the pointer it is given, so that must be the
    // interface the type info describes. 11 is the DISPID of Label.
    ASSERT_EQ(DispInvoke(static_cast<ISquare*>(&square), info, 11, DISPATCH_METHOD, &params,
                         &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(std::u16string(result.bstrVal), u"side ");
    VariantClear(&result);
    VariantClear(&prefix);
    info->Release();
    lib->Release();

    // lib still holds the address of the library released above, so the null check shows that a
    // failed load resets the output.
    EXPECT_EQ(LoadTypeLib(u"no-such-library.tlb", &lib), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(lib, nullptr);
    std::string damaged = folder + "/damaged.tlb";
    // The stream is a temporary, destroyed at the end of the statement, so the file is written and
    // closed before it is loaded. Its last line is a func with a single field and no type before
    // it.
    std::ofstream(damaged)
        << "pennet-typelib 1\nlibrary {0B1A7E10-5C3D-4E2F-8A9B-0C1D2E3F4A50} 1 0 X\nfunc x\n";
    std::u16string damagedPath(damaged.begin(), damaged.end());
    EXPECT_EQ(LoadTypeLib(damagedPath.c_str(), &lib), TYPE_E_INVDATAREAD);
    EXPECT_EQ(lib, nullptr);
}

// A property whose accessors sit in slots of their own, each with its slot as its DISPID:
// the name gives one of them, and both call kinds reach their accessor through it, as a
// script reads and writes the property by its name.
#define IRulerSlots(X)                                                                             \
    X(PROPPUT, 20, Length, 0, (LONG unit, LONG value))                                             \
    X(PROPGET, 21, Length, 0, (LONG unit, LONG * value))
// Length takes a unit as well as its value, so the put has two arguments and the get one.
COM_INTERFACE(IRuler, IDispatch, "{0B1A7E10-5C3D-4E2F-8A9B-0C1D2E3F4A53}", IRulerSlots);

// Stores the length in base units: putting 6 with unit 10 keeps 60, and reading with unit 10 gives
// 60 / 10 = 6. The unit must not be zero when reading.
class Ruler final : public ComDispatchImpl<IRuler> {
public:
    LONG length = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = static_cast<IRuler*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE put_Length(LONG unit, LONG value) override {
        length = unit * value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Length(LONG unit, LONG* value) override {
        *value = length / unit;
        return S_OK;
    }
};

TEST(Dispatch, PropertyAccessorsWithTheirOwnDispidsAreReachedByTheName) {
    Ruler ruler;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"length")};
    // Which of the two DISPIDs the name yields is left open; the calls below must work with
    // either.
    ASSERT_EQ(ruler.GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_I4; // the value (named DISPID_PROPERTYPUT), last in declaration order
    args[0].lVal = 6;
    args[1].vt = VT_I4; // the unit
    args[1].lVal = 10;
    DISPID put = DISPID_PROPERTYPUT;
    // Two arguments, one of them named. Named ones come first, so the value is args[0] and the
    // positional unit follows in args[1].
    DISPPARAMS putParams{args, &put, 2, 1};
    ASSERT_EQ(
        ruler.Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(ruler.length, 60);
    // Starts at the second element, so the get sees the unit as its only argument.
    DISPPARAMS getParams{&args[1], nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(
        ruler.Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &getParams, &result, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 6);
    // Through the other accessor's DISPID as well.
    ASSERT_EQ(
        ruler.Invoke(21, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr),
        S_OK);
}

} // namespace
