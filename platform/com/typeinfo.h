// Type information: ITypeInfo and ITypeLib, the descriptions they are made from, type
// library files, and the dispatch helpers (DispGetIDsOfNames, DispInvoke) that serve
// IDispatch from type information.
//
// An interface is declared once (platform/com/dispatch.h); its description (a
// ComTypeDesc) gives the type info, and a library of such descriptions is the type
// library, in memory or written to a file in the runtime's own text format. Invoke
// calls the vtable slot of the described operation with the arguments converted to the
// declared types.
#pragma once

#include "platform/com/unknwn.h"

#include <string>
#include <vector>

using HREFTYPE = DWORD;
using LPTYPEINFO = ITypeInfo*;
struct ITypeLib;
struct ITypeComp;

#define MEMBERID_NIL DISPID_UNKNOWN

enum TYPEKIND {
    TKIND_ENUM,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION
};
enum INVOKEKIND {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8
};
enum FUNCKIND { FUNC_VIRTUAL, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
enum CALLCONV { CC_FASTCALL = 0, CC_CDECL = 1, CC_STDCALL = 4 };
enum SYSKIND { SYS_WIN16, SYS_WIN32, SYS_MAC, SYS_WIN64 };

#define TYPEFLAG_FHIDDEN 0x10
#define TYPEFLAG_FDUAL 0x40
#define TYPEFLAG_FNONEXTENSIBLE 0x80
#define TYPEFLAG_FOLEAUTOMATION 0x100
#define TYPEFLAG_FDISPATCHABLE 0x1000

#define FUNCFLAG_FRESTRICTED 0x1
#define FUNCFLAG_FSOURCE 0x2
#define FUNCFLAG_FBINDABLE 0x4
#define FUNCFLAG_FHIDDEN 0x40

#define PARAMFLAG_NONE 0
#define PARAMFLAG_FIN 0x1
#define PARAMFLAG_FOUT 0x2
#define PARAMFLAG_FRETVAL 0x8
#define PARAMFLAG_FOPT 0x10

// The type of a parameter or result. By-reference types carry VT_BYREF in vt (rather
// than a VT_PTR chain); an interface type is VT_DISPATCH or VT_UNKNOWN with the IID of
// the declared interface in the PARAMDESC's iid.
struct TYPEDESC {
    VARTYPE vt;
};
struct PARAMDESC {
    void* pparamdescex; // default values are not kept (always null)
    USHORT wParamFlags;
    IID iid; // the interface of an interface-typed parameter, else GUID_NULL
};
struct ELEMDESC {
    TYPEDESC tdesc;
    PARAMDESC paramdesc;
};
struct FUNCDESC {
    MEMBERID memid;
    SCODE* lprgscode;
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft; // byte offset of the slot in the vtable
    SHORT cScodes;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
};
struct TYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};
struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};
using LPTYPEATTR = TYPEATTR*;
using LPFUNCDESC = FUNCDESC*;

struct ITypeInfo : IUnknown {
    static constexpr IID iid = GuidFromText("{00020401-0000-0000-C000-000000000046}");
    virtual HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) = 0; // E_NOTIMPL
    virtual HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, void** desc) = 0; // no variables
    // The member's name followed by its parameters' names (the result is not named).
    virtual HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* names, UINT maxNames,
                                               UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* ref) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(void* instance, MEMBERID memid, WORD flags,
                                             DISPPARAMS* params, VARIANT* result,
                                             EXCEPINFO* exception, UINT* argError) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc,
                                                       DWORD* helpContext, BSTR* helpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID memid, INVOKEKIND kind, BSTR* dll,
                                                  BSTR* name, WORD* ordinal) = 0; // E_NOTIMPL
    virtual HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID memid, INVOKEKIND kind,
                                                      void** address) = 0; // E_NOTIMPL
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid,
                                                     void** object) = 0;       // E_NOTIMPL
    virtual HRESULT STDMETHODCALLTYPE GetMops(MEMBERID memid, BSTR* mops) = 0; // E_NOTIMPL
    virtual HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
    virtual void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) = 0;
    virtual void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* desc) = 0;
    virtual void STDMETHODCALLTYPE ReleaseVarDesc(void* desc) = 0;

protected:
    ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
    static constexpr IID iid = GuidFromText("{00020402-0000-0000-C000-000000000046}");
    virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) = 0; // E_NOTIMPL
    // Index -1 is the library itself.
    virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* doc,
                                                       DWORD* helpContext, BSTR* helpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsName(LPOLESTR name, ULONG hash, BOOL* found) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindName(LPOLESTR name, ULONG hash, ITypeInfo** infos,
                                               MEMBERID* ids, USHORT* found) = 0; // E_NOTIMPL
    virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attr) = 0;

protected:
    ~ITypeLib() = default;
};

inline constexpr IID IID_ITypeInfo = ITypeInfo::iid;
inline constexpr IID IID_ITypeLib = ITypeLib::iid;

// ---------------------------------------------------------------------------------------
// Descriptions

struct ComParamDesc {
    std::string name;
    VARTYPE vt = VT_EMPTY; // with VT_BYREF for out parameters
    USHORT flags = PARAMFLAG_FIN;
    IID iid = GUID_NULL; // for VT_DISPATCH / VT_UNKNOWN parameters of a specific interface
};

struct ComFuncDesc {
    std::string name; // the dispatch name (a property's name without get_/put_)
    DISPID dispid = 0;
    INVOKEKIND kind = INVOKE_FUNC;
    WORD flags = 0; // FUNCFLAG_*
    std::vector<ComParamDesc> params;
};

struct ComTypeDesc {
    std::string name;
    IID iid = GUID_NULL;
    bool dual = true;            // false: a dispatch-only interface (events), which has no vtable
    WORD flags = 0;              // TYPEFLAG_FHIDDEN
    IID baseIid = IID_IDispatch; // IID_IDispatch or another described interface
    const ComTypeDesc* base = nullptr; // the described base, when it is not IDispatch
    std::vector<ComFuncDesc> funcs;    // in slot order
};

struct ComLibraryDesc {
    std::string name;
    std::string helpString;
    GUID libid = GUID_NULL;
    WORD major = 1;
    WORD minor = 0;
    std::vector<const ComTypeDesc*> types; // bases are added when not listed
};

// A type library over the descriptions.
HRESULT CreateTypeLibFromDescription(const ComLibraryDesc& library, ITypeLib** lib);
// The type info of one described interface (in a library of its own with its bases).
HRESULT CreateTypeInfoFromDescription(const ComTypeDesc& type, ITypeInfo** info);
// Writes the type library file (atomically: a new file that replaces the old).
HRESULT WriteTypeLibFile(const ComLibraryDesc& library, LPCOLESTR path);

// Loads a type library file. A bare name is looked for beside the calling module, then
// beside the program, then in the current folder. TYPE_E_CANTLOADLIBRARY when there is
// no such file, TYPE_E_INVDATAREAD when it is not a type library.
HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** lib);
// The library registered under HKEY_CLASSES_ROOT\TypeLib\{libid}\<major>.<minor>\0\win32
// (a higher minor version of the same major version is accepted);
// TYPE_E_LIBNOTREGISTERED when there is none.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** lib);

// IDispatch served from type information: names to DISPIDs, and calls of the
// described operation on `object` (the interface pointer the type info describes).
// Invoke answers DISP_E_MEMBERNOTFOUND for an unknown DISPID or call kind,
// DISP_E_BADPARAMCOUNT for a wrong count, DISP_E_TYPEMISMATCH (with *argError) for an
// argument that does not convert, DISP_E_PARAMNOTOPTIONAL for a missing one; a failing
// operation gives DISP_E_EXCEPTION with *exception filled from the thread's error info
// when exception is given, else its own HRESULT.
HRESULT DispGetIDsOfNames(ITypeInfo* info, LPOLESTR* names, UINT count, DISPID* ids);
HRESULT DispInvoke(void* object, ITypeInfo* info, DISPID id, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, UINT* argError);
