// Type libraries and type infos made from interface descriptions, and their files.
#include "platform/com/typeinfo.h"

#include "platform/com/dispatch.h"
#include "platform/com/typeinfo_internal.h"
#include "platform/win32/kernel.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>

// ---------------------------------------------------------------------------------------
// Descriptions from declarations

namespace platform_com_detail {

namespace {

// The parameter names of a declaration's text "(BSTR * value, LONG index)".
std::vector<std::string> ParamNames(const char* declaration) {
    // Keeps the last identifier before each comma, so the example above gives value and index.
    // Null text or missing parentheses give an empty list.
    std::vector<std::string> names;
    std::string text = declaration ? declaration : "";
    size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open) return names;
    std::string inner = text.substr(open + 1, close - open - 1);
    size_t start = 0;
    // The comparison includes the end so that the last piece, which has no comma after it, is
    // handled too. Its start then moves past the end and stops the loop. For an empty list such as
    // () the single pass finds no name.
    while (start <= inner.size()) {
        size_t comma = inner.find(',', start);
        if (comma == std::string::npos) comma = inner.size();
        std::string part = inner.substr(start, comma - start);
        // Trims blanks on the right, then walks left over letters, digits and underscores. In
        // SAFEARRAY * bytes it starts at the final s and stops at the blank before b. The cast is
        // needed because isalnum is undefined for negative char values.
        size_t end = part.find_last_not_of(" \t\n");
        if (end != std::string::npos) {
            size_t begin = end;
            while (begin > 0 && (std::isalnum(static_cast<unsigned char>(part[begin - 1])) ||
                                 part[begin - 1] == '_'))
                --begin;
            names.push_back(part.substr(begin, end - begin + 1));
        }
        start = comma + 1;
    }
    return names;
}

} // namespace

// Builds one function description from a declaration row. The parameter kinds arrive in params,
// the names are cut from the declaration text and matched by position, and the directions are
// derived from the kinds. The low 16 bits of flags are kept as function flags, and bits 16 to 19
// give the number of optional parameters.
ComFuncDesc DescribeSlot(INVOKEKIND kind, DISPID dispid, const char* name, int flags,
                         const char* declaration, std::vector<ComParamDesc> params) {
    ComFuncDesc f;
    f.name = name;
    f.dispid = dispid;
    f.kind = kind;
    f.flags = static_cast<WORD>(flags & 0xFFFF);
    std::vector<std::string> names = ParamNames(declaration);
    for (size_t k = 0; k < params.size(); ++k) {
        // A parameter without a name in the text gets an empty one, which the library file writes
        // as a dash.
        params[k].name = k < names.size() ? names[k] : std::string();
        params[k].flags =
            (params[k].vt & VT_BYREF) ? (PARAMFLAG_FIN | PARAMFLAG_FOUT) : PARAMFLAG_FIN;
    }
    // The last parameter is the return value if it is by reference and the function is a property
    // get, or a method not marked COM_NORETVAL. Swap carries that mark, so its second pointer
    // stays an in and out argument.
    bool hasResult =
        !params.empty() && (params.back().vt & VT_BYREF) &&
        (kind == INVOKE_PROPERTYGET || (kind == INVOKE_FUNC && !(flags & COM_NORETVAL)));
    // Replaces the flags set in the loop instead of adding to them, because a return value is not
    // an input.
    if (hasResult) params.back().flags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
    size_t optional = static_cast<size_t>((flags >> 16) & 0xF);
    // Optional parameters are counted back from the last one that is not the return value. For
    // (LONG a, VARIANT b, LONG * result) with one optional, plain is 2 and the loop marks index 1,
    // which is b. The min keeps a count larger than the list from running below zero.
    size_t plain = params.size() - (hasResult ? 1 : 0);
    for (size_t k = plain - std::min(optional, plain); k < plain; ++k)
        params[k].flags |= PARAMFLAG_FOPT;
    f.params = std::move(params);
    return f;
}

// Stores the base as a plain pointer, so the base description must stay alive as long as this one
// is used. A TypeLibrary made from it takes copies and does not depend on it later.
ComTypeDesc DescribeInterface(const char* name, const IID& iid, bool dual, const IID& baseIid,
                              const ComTypeDesc* base, std::vector<ComFuncDesc> funcs) {
    ComTypeDesc t;
    t.name = name;
    t.iid = iid;
    t.dual = dual;
    t.baseIid = baseIid;
    t.base = base;
    t.funcs = std::move(funcs);
    return t;
}

} // namespace platform_com_detail

// ---------------------------------------------------------------------------------------
// Helpers

namespace {

// Converts in two passes, one to measure and one to fill. Empty text skips the measuring, since
// MultiByteToWideChar fails on a length of 0, and gives an empty BSTR rather than null. The caller
// frees the result.
BSTR NewBstr(const std::string& text) {
    int n = text.empty() ? 0
                         : MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0);
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(n > 0 ? n : 0));
    if (result && n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result, n);
    return result;
}

// Null gives an empty string. The length -1 makes the count include the final zero, so the buffer
// is cut back to the text afterwards. A failed conversion leaves one zero character and so also
// ends as an empty string.
std::string Narrow(LPCOLESTR text) {
    if (!text) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Member names are matched without regard to case. The comparison runs over UTF-8 bytes, so texts
// of different byte length differ at once, and a null name matches only an empty one.
bool SameNameNoCase(const std::string& a, LPCOLESTR b) {
    std::string nb = Narrow(b);
    if (a.size() != nb.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) !=
            std::tolower(static_cast<unsigned char>(nb[k])))
            return false;
    return true;
}

// Used for the library file and for the registry key in LoadRegTypeLib, so both depend on this
// form. The text is 38 characters and a zero, which fits the buffer of 40.
std::string GuidText(const GUID& g) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buffer;
}

// The two classes refer to each other. The TypeInformation methods that call into the library are
// therefore defined after TypeLibrary is complete.
class TypeLibrary;

// A view of one type in a library: it holds only the library pointer and an index and reads
// everything else from there. AddRef and Release count on the library, so holding a type info
// keeps the whole library alive. The library owns these objects, and they must never be deleted
// through their interface pointer.
class TypeInformation final : public ITypeInfo {
public:
    TypeInformation(TypeLibrary* library, UINT index) : library_(library), index_(index) {}
    const ComTypeDesc& Type() const;
    const platform_com_detail::DispatchPlan& Plan() const;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
            *object = static_cast<ITypeInfo*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attr) override;
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override {
        if (comp) *comp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** desc) override;
    // The descriptions have no variables, so no index is ever found, and ReleaseVarDesc has
    // nothing to free.
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, void** desc) override {
        if (desc) *desc = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* names, UINT maxNames,
                                       UINT* count) override;
    // A type has one implemented type, at index 0, in line with the cImplTypes of 1 in
    // GetTypeAttr. The handle 1 has meaning only for GetRefTypeInfo, which turns it into the
    // base's type info if the library has one.
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
        if (!ref) return E_INVALIDARG;
        if (index != 0) return TYPE_E_ELEMENTNOTFOUND;
        *ref = 1; // the base interface
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) override {
        if (!flags) return E_INVALIDARG;
        *flags = 0;
        return index == 0 ? S_OK : TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
    // Hands the call on with the dispatch plan that Link prepared for this type when the library
    // was made.
    HRESULT STDMETHODCALLTYPE Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception,
                                     UINT* argError) override {
        return platform_com_detail::InvokePrepared(instance, Plan(), memid, flags, params, result,
                                                   exception, argError);
    }
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc,
                                               DWORD* helpContext, BSTR* helpFile) override;
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, void** address) override {
        if (address) *address = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR* mops) override {
        if (mops) *mops = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
    // The attributes come from a single CoTaskMemAlloc in GetTypeAttr, so one free is enough.
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override { CoTaskMemFree(attr); }
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* desc) override { CoTaskMemFree(desc); }
    void STDMETHODCALLTYPE ReleaseVarDesc(void*) override {}

private:
    // Deliberately not a counted reference: the library owns this object, and a count held here
    // would keep the library from ever reaching zero.
    TypeLibrary* library_;
    UINT index_;
};

// The type library owns copies of its descriptions and its type infos; the type infos
// share its reference count.
class TypeLibrary final : public ITypeLib {
public:
    explicit TypeLibrary(const ComLibraryDesc& desc)
        : name_(desc.name), helpString_(desc.helpString), libid_(desc.libid), major_(desc.major),
          minor_(desc.minor) {
        // Every type with the described bases that were not listed, each once.
        std::vector<const ComTypeDesc*> all;
        // The lambda receives itself as a parameter because it has to recurse. Bases go in before
        // the types derived from them, so listing only a derived type gives base, then derived.
        // Type indexes can thus differ from the positions in the description. Null bases and IIDs
        // already taken are skipped.
        auto add = [&](auto&& self, const ComTypeDesc* t) -> void {
            if (!t) return;
            for (const ComTypeDesc* known : all)
                if (known->iid == t->iid) return;
            self(self, t->base);
            all.push_back(t);
        };
        for (const ComTypeDesc* t : desc.types)
            add(add, t);
        for (const ComTypeDesc* t : all)
            types_.push_back(*t);
        // Until this call the copies still point at the caller's base descriptions, which may be
        // gone later.
        Link();
    }
    // Used for libraries read from a file, whose types know their base only by IID until Link
    // finds it.
    TypeLibrary(std::string name, std::string help, GUID libid, WORD major, WORD minor,
                std::vector<ComTypeDesc> types)
        : name_(std::move(name)), helpString_(std::move(help)), libid_(libid), major_(major),
          minor_(minor), types_(std::move(types)) {
        Link();
    }

    // There is no range check: the type infos pass the index that Link gave them, which stays
    // valid because the list does not change afterwards.
    const ComTypeDesc& TypeAt(UINT index) const { return types_[index]; }
    const platform_com_detail::DispatchPlan& PlanAt(UINT index) const { return *plans_[index]; }
    // Answers UINT(-1) when the library has no type with this IID; callers must test for it before
    // indexing.
    UINT IndexOf(const IID& iid) const {
        for (UINT k = 0; k < types_.size(); ++k)
            if (types_[k].iid == iid) return k;
        return UINT(-1);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_ITypeLib) return E_NOINTERFACE;
        *object = static_cast<ITypeLib*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    // Deleting the library also destroys its type infos. The remaining count is kept in a local
    // because the members are gone after the delete.
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }
    UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return static_cast<UINT>(types_.size()); }
    // The added reference goes to the library, which is what the type info's own Release gives
    // back.
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** info) override {
        if (!info) return E_INVALIDARG;
        *info = nullptr;
        if (index >= types_.size()) return TYPE_E_ELEMENTNOTFOUND;
        *info = infos_[index].get();
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) override {
        if (!kind) return E_INVALIDARG;
        if (index >= types_.size()) return TYPE_E_ELEMENTNOTFOUND;
        *kind = TKIND_DISPATCH;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
        if (!info) return E_INVALIDARG;
        *info = nullptr;
        UINT index = IndexOf(guid);
        return index == UINT(-1) ? TYPE_E_ELEMENTNOTFOUND : GetTypeInfo(index, info);
    }
    // The caller owns the block and returns it through ReleaseTLibAttr. The language is reported
    // as 0, that is neutral.
    HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attr) override {
        if (!attr) return E_INVALIDARG;
        *attr = static_cast<TLIBATTR*>(CoTaskMemAlloc(sizeof(TLIBATTR)));
        if (!*attr) return E_OUTOFMEMORY;
        **attr = TLIBATTR{libid_, 0, SYS_WIN64, major_, minor_, 0};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override {
        if (comp) *comp = nullptr;
        return E_NOTIMPL;
    }
    // Index -1 stands for the library itself, other indexes for its types. Only the library has a
    // help text, so doc is null for a type. Each output may be null if the caller does not want
    // it.
    HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext,
                                               BSTR* helpFile) override {
        if (index != -1 && (index < 0 || static_cast<size_t>(index) >= types_.size()))
            return TYPE_E_ELEMENTNOTFOUND;
        if (name) *name = NewBstr(index == -1 ? name_ : types_[static_cast<size_t>(index)].name);
        if (doc) *doc = index == -1 ? NewBstr(helpString_) : nullptr;
        if (helpContext) *helpContext = 0;
        if (helpFile) *helpFile = nullptr;
        return S_OK;
    }
    // Looks at type names and member names, but not at parameter names, and leaves the caller's
    // spelling as it is.
    HRESULT STDMETHODCALLTYPE IsName(LPOLESTR name, ULONG, BOOL* found) override {
        if (!name || !found) return E_INVALIDARG;
        *found = FALSE;
        for (const ComTypeDesc& t : types_) {
            if (SameNameNoCase(t.name, name)) *found = TRUE;
            for (const ComFuncDesc& f : t.funcs)
                if (SameNameNoCase(f.name, name)) *found = TRUE;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override {
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attr) override { CoTaskMemFree(attr); }

    // Writes the library in the runtime's file format.
    std::string Text() const;

private:
    // Points each type's base at this library's copy and makes the type infos.
    void Link() {
        // Bases are matched by IID and stay null when the library does not contain them. The
        // pointers lead into types_, so that vector must not grow or be reordered after this. A
        // type that names itself as its base is not linked to itself, which would make the walks
        // along the bases endless.
        for (ComTypeDesc& t : types_) {
            t.base = nullptr;
            for (ComTypeDesc& other : types_)
                if (&other != &t && other.iid == t.baseIid) t.base = &other;
        }
        // The infos and plans share the index of their type, so all three lists must keep the same
        // order. This loop comes second so that the base pointers are set when a plan is prepared.
        for (UINT k = 0; k < types_.size(); ++k) {
            infos_.push_back(std::make_unique<TypeInformation>(this, k));
            plans_.push_back(platform_com_detail::PrepareDispatch(types_[k]));
        }
    }

    // Starts at 1, the reference of whoever creates the library.
    std::atomic<ULONG> count_{1};
    std::string name_;
    std::string helpString_;
    GUID libid_;
    WORD major_, minor_;
    std::vector<ComTypeDesc> types_;
    // Declared after types_, so the infos are destroyed before the descriptions they read.
    std::vector<std::unique_ptr<TypeInformation>> infos_;
    std::vector<platform_com_detail::DispatchPlanPtr> plans_;
};

const ComTypeDesc& TypeInformation::Type() const {
    return library_->TypeAt(index_);
}
const platform_com_detail::DispatchPlan& TypeInformation::Plan() const {
    return library_->PlanAt(index_);
}
ULONG TypeInformation::AddRef() {
    return library_->AddRef();
}
ULONG TypeInformation::Release() {
    return library_->Release();
}

// The caller owns the returned block and gives it back with ReleaseTypeAttr. It is cleared first,
// so fields not set below, such as the number of variables, are 0.
HRESULT TypeInformation::GetTypeAttr(TYPEATTR** attr) {
    if (!attr) return E_INVALIDARG;
    *attr = static_cast<TYPEATTR*>(CoTaskMemAlloc(sizeof(TYPEATTR)));
    if (!*attr) return E_OUTOFMEMORY;
    const ComTypeDesc& t = Type();
    TYPEATTR& a = **attr;
    std::memset(&a, 0, sizeof a);
    a.guid = t.iid;
    a.memidConstructor = MEMBERID_NIL;
    a.memidDestructor = MEMBERID_NIL;
    a.typekind = TKIND_DISPATCH;
    a.cFuncs = static_cast<WORD>(t.funcs.size());
    a.cImplTypes = 1;
    // The size counts inherited slots as well. A dual type with 18 functions and no described base
    // has (7 + 18) * 8 = 200 bytes with 8-byte pointers. A type that is not dual has just the 7
    // slots of IDispatch.
    a.cbSizeVft = static_cast<WORD>(
        (t.dual ? platform_com_detail::FirstSlot(t) + t.funcs.size() : 7) * sizeof(void*));
    a.cbAlignment = alignof(void*);
    a.wTypeFlags =
        static_cast<WORD>(t.flags | TYPEFLAG_FDISPATCHABLE | (t.dual ? TYPEFLAG_FDUAL : 0));
    // A type has no version of its own and reports that of its library. If the attributes cannot
    // be had, the version stays 0.0 and the call still succeeds.
    TLIBATTR* lib = nullptr;
    if (SUCCEEDED(library_->GetLibAttr(&lib))) {
        a.wMajorVerNum = lib->wMajorVerNum;
        a.wMinorVerNum = lib->wMinorVerNum;
        library_->ReleaseTLibAttr(lib);
    }
    return S_OK;
}

HRESULT TypeInformation::GetFuncDesc(UINT index, FUNCDESC** desc) {
    if (!desc) return E_INVALIDARG;
    *desc = nullptr;
    const ComTypeDesc& t = Type();
    // The index covers the type's own functions only; inherited ones are reached through the
    // base's type info.
    if (index >= t.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    const ComFuncDesc& f = t.funcs[index];
    // One block: the FUNCDESC followed by its parameters, freed with ReleaseFuncDesc.
    size_t bytes = sizeof(FUNCDESC) + f.params.size() * sizeof(ELEMDESC);
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(bytes));
    if (!block) return E_OUTOFMEMORY;
    std::memset(block, 0, bytes);
    auto* fd = reinterpret_cast<FUNCDESC*>(block);
    auto* params = reinterpret_cast<ELEMDESC*>(block + sizeof(FUNCDESC));
    fd->memid = f.dispid;
    // Points into the same block, so it must not be freed on its own and is valid only as long as
    // the FUNCDESC.
    fd->lprgelemdescParam = f.params.empty() ? nullptr : params;
    fd->funckind = t.dual ? FUNC_PUREVIRTUAL : FUNC_DISPATCH;
    fd->invkind = f.kind;
    fd->callconv = CC_STDCALL;
    fd->cParams = static_cast<SHORT>(f.params.size());
    // A byte offset into the vtable, not a slot number: the second function of a dual type without
    // a described base is at (7 + 1) * 8 = 64 with 8-byte pointers.
    fd->oVft = static_cast<SHORT>(
        t.dual ? (platform_com_detail::FirstSlot(t) + index) * sizeof(void*) : 0);
    // Functions of a dual interface return an HRESULT through the vtable, and the value the user
    // sees is the parameter marked as return value.
    fd->elemdescFunc.tdesc.vt = t.dual ? VT_HRESULT : VT_VOID;
    fd->wFuncFlags = f.flags;
    for (size_t k = 0; k < f.params.size(); ++k) {
        params[k].tdesc.vt = f.params[k].vt;
        params[k].paramdesc.wParamFlags = f.params[k].flags;
        params[k].paramdesc.iid = f.params[k].iid;
        if (f.params[k].flags & PARAMFLAG_FOPT) ++fd->cParamsOpt;
    }
    *desc = fd;
    return S_OK;
}

HRESULT TypeInformation::GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) {
    if (!names || !count) return E_INVALIDARG;
    *count = 0;
    // Searches the type itself before its bases, and the first function with the DISPID wins. If a
    // property's get is listed before its put, the get answers: its one parameter is the return
    // value, so only the property name comes back.
    for (const ComTypeDesc* t = &Type(); t; t = t->base) {
        for (const ComFuncDesc& f : t->funcs) {
            if (f.dispid != memid) continue;
            // The member name comes first, then the parameters in declared order, so the positions
            // agree with those that GetIDsOfNames gives.
            std::vector<std::string> all{f.name};
            for (const ComParamDesc& p : f.params)
                if (!(p.flags & PARAMFLAG_FRETVAL)) all.push_back(p.name);
            // Stops at the caller's array size without an error, and count says how many were
            // written. The caller frees the BSTRs.
            for (UINT k = 0; k < all.size() && k < maxNames; ++k)
                names[(*count)++] = NewBstr(all[k]);
            return S_OK;
        }
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInformation::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    // Marks all as unknown first, so that the names not found keep this value when the call
    // returns early or fails in part.
    for (UINT k = 0; k < count; ++k)
        ids[k] = DISPID_UNKNOWN;
    const ComFuncDesc* found = nullptr;
    // The first name is the member. The type's own functions come before inherited ones, so a
    // derived member hides a base member of the same name.
    for (const ComTypeDesc* t = &Type(); t && !found; t = t->base)
        for (const ComFuncDesc& f : t->funcs)
            if (!found && SameNameNoCase(f.name, names[0])) found = &f;
    if (!found) return DISP_E_UNKNOWNNAME;
    ids[0] = found->dispid;
    HRESULT hr = S_OK;
    // Parameter names give their positions (for named arguments).
    for (UINT k = 1; k < count; ++k) {
        // Positions count from 0 at the left: for Add(a, b, sum), the names Add and b give 3 and
        // 1. An unknown parameter name makes the result an error, but the remaining names are
        // still looked up.
        for (size_t p = 0; p < found->params.size(); ++p)
            if (SameNameNoCase(found->params[p].name, names[k])) ids[k] = static_cast<DISPID>(p);
        if (ids[k] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT TypeInformation::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext,
                                          BSTR* helpFile) {
    std::string text;
    // MEMBERID_NIL asks about the type itself; other ids are searched here and then in the bases,
    // as in GetNames.
    if (memid == MEMBERID_NIL) {
        text = Type().name;
    } else {
        bool found = false;
        for (const ComTypeDesc* t = &Type(); t && !found; t = t->base)
            for (const ComFuncDesc& f : t->funcs)
                if (!found && f.dispid == memid) {
                    text = f.name;
                    found = true;
                }
        if (!found) return TYPE_E_ELEMENTNOTFOUND;
    }
    if (name) *name = NewBstr(text);
    if (doc) *doc = nullptr;
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
}

HRESULT TypeInformation::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    const ComTypeDesc& t = Type();
    // Only the handle from GetRefTypeOfImplType is known. A base that the library does not
    // describe has no type info to give, so the null pointer counts as not found.
    if (ref != 1 || !t.base) return TYPE_E_ELEMENTNOTFOUND;
    return library_->GetTypeInfoOfGuid(t.base->iid, info);
}

// Either output may be null. A returned library carries a reference of its own that the caller
// must release.
HRESULT TypeInformation::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
    if (lib) {
        *lib = library_;
        library_->AddRef();
    }
    if (index) *index = index_;
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// The file format
//
//   pennet-typelib 1
//   library {libid} major minor name help string to the end of the line
//   interface {iid} dual flags {base iid} name
//   func dispid kind flags name
//   param vt flags {iid} name

constexpr const char* kFileHeader = "pennet-typelib 1";

// The fields of a line are separated by blanks, so an empty name would vanish and shift the fields
// after it. ReadName turns the dash back into an empty name.
std::string NameOrDash(const std::string& name) {
    return name.empty() ? "-" : name;
}

// Functions follow their interface and parameters follow their function, because the reader
// attaches each line to the last one of the level above. Bases are written as IIDs and linked
// again after reading. The help text comes last on its line since it may contain blanks.
std::string TypeLibrary::Text() const {
    std::ostringstream out;
    out << kFileHeader << '\n';
    out << "library " << GuidText(libid_) << ' ' << major_ << ' ' << minor_ << ' '
        << NameOrDash(name_) << ' ' << helpString_ << '\n';
    for (const ComTypeDesc& t : types_) {
        out << "interface " << GuidText(t.iid) << ' ' << (t.dual ? 1 : 0) << ' ' << t.flags << ' '
            << GuidText(t.baseIid) << ' ' << NameOrDash(t.name) << '\n';
        for (const ComFuncDesc& f : t.funcs) {
            out << "func " << f.dispid << ' ' << static_cast<int>(f.kind) << ' ' << f.flags << ' '
                << NameOrDash(f.name) << '\n';
            for (const ComParamDesc& p : f.params)
                out << "param " << p.vt << ' ' << p.flags << ' ' << GuidText(p.iid) << ' '
                    << NameOrDash(p.name) << '\n';
        }
    }
    return out.str();
}

// Takes the next word of the line. A missing word and a malformed GUID both give false.
bool ReadGuid(std::istream& in, GUID& g) {
    std::string text;
    return static_cast<bool>(in >> text) && platform_com_detail::ParseGuid(text.c_str(), g);
}

bool ReadName(std::istream& in, std::string& name) {
    if (!(in >> name)) return false;
    if (name == "-") name.clear();
    return true;
}

// Reads line by line and rejects the file at the first line that is malformed or out of place. The
// library line must come before the interfaces and may occur once. The output is written only on
// success, which RegisteredLibraries relies on for its map entry.
HRESULT ParseTypeLib(std::istream& in, ITypeLib** lib) {
    std::string line;
    // The whole first line must match, so a file with another format number is refused before
    // anything else is read.
    if (!std::getline(in, line) || line != kFileHeader) return TYPE_E_INVDATAREAD;
    std::string name, help;
    GUID libid = GUID_NULL;
    int major = -1, minor = -1;
    std::vector<ComTypeDesc> types;
    bool haveLibrary = false;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "library" && !haveLibrary) {
            if (!ReadGuid(fields, libid) || !(fields >> major >> minor) ||
                !ReadName(fields, name) || major < 0 || major > 0xFFFF || minor < 0 ||
                minor > 0xFFFF)
                return TYPE_E_INVDATAREAD;
            // Takes the rest of the line and removes just the one separating blank, so further
            // leading blanks of the help text survive a write and a read.
            std::getline(fields, help);
            if (!help.empty() && help[0] == ' ') help.erase(0, 1);
            haveLibrary = true;
        } else if (tag == "interface" && haveLibrary) {
            ComTypeDesc t;
            int dual = 0, flags = 0;
            if (!ReadGuid(fields, t.iid) || !(fields >> dual >> flags) ||
                !ReadGuid(fields, t.baseIid) || !ReadName(fields, t.name))
                return TYPE_E_INVDATAREAD;
            t.dual = dual != 0;
            t.flags = static_cast<WORD>(flags);
            types.push_back(std::move(t));
        } else if (tag == "func" && !types.empty()) {
            ComFuncDesc f;
            int kind = 0, flags = 0;
            // The kind is checked against the four known values before the cast, so that no other
            // value gets into an INVOKEKIND.
            if (!(fields >> f.dispid >> kind >> flags) || !ReadName(fields, f.name) ||
                (kind != INVOKE_FUNC && kind != INVOKE_PROPERTYGET && kind != INVOKE_PROPERTYPUT &&
                 kind != INVOKE_PROPERTYPUTREF))
                return TYPE_E_INVDATAREAD;
            f.kind = static_cast<INVOKEKIND>(kind);
            f.flags = static_cast<WORD>(flags);
            types.back().funcs.push_back(std::move(f));
        } else if (tag == "param" && !types.empty() && !types.back().funcs.empty()) {
            ComParamDesc p;
            unsigned vt = 0, flags = 0;
            if (!(fields >> vt >> flags) || !ReadGuid(fields, p.iid) || !ReadName(fields, p.name) ||
                vt > 0xFFFF)
                return TYPE_E_INVDATAREAD;
            p.vt = static_cast<VARTYPE>(vt);
            p.flags = static_cast<USHORT>(flags);
            types.back().funcs.back().params.push_back(std::move(p));
        } else {
            // Reached by an unknown tag, a second library line, a function before the first
            // interface and a parameter before the first function.
            return TYPE_E_INVDATAREAD;
        }
    }
    // A file with only the header line, or with blank lines after it, is not a library.
    if (!haveLibrary) return TYPE_E_INVDATAREAD;
    auto* made = new (std::nothrow) TypeLibrary(name, help, libid, static_cast<WORD>(major),
                                                static_cast<WORD>(minor), std::move(types));
    if (!made) return E_OUTOFMEMORY;
    *lib = made;
    return S_OK;
}

// Asks for read permission and not just presence, so an unreadable file counts as missing and the
// search goes on to the next folder.
bool Exists(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

// A null module stands for the program itself. A path without a slash gives the current folder.
std::string FolderOfModule(HMODULE module) {
    WCHAR path[4096];
    DWORD n = GetModuleFileNameW(module, path, 4096);
    std::string text = Narrow(std::u16string(path, n).c_str());
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

// The file a type library name stands for: a path as it is; a bare name beside the
// calling module, then beside the program, then in the current folder. Empty when
// there is none.
std::string LocateTypeLib(LPCOLESTR file, const void* caller) {
    std::string name = Narrow(file);
    if (name.empty()) return {};
    // Lets names written with Windows separators work; it has to come before the test for a slash
    // below.
    for (char& c : name)
        if (c == '\\') c = '/';
    std::vector<std::string> candidates;
    // A name with a slash is tried just as given, without a search of the other folders.
    if (name.find('/') != std::string::npos) {
        candidates.push_back(name);
    } else {
        HMODULE callerModule = nullptr;
        // Finds the module that contains the caller's code address. The unchanged reference count
        // means that there is no handle to free afterwards.
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(caller), &callerModule);
        if (callerModule) candidates.push_back(FolderOfModule(callerModule) + "/" + name);
        candidates.push_back(FolderOfModule(nullptr) + "/" + name);
        candidates.push_back(name);
    }
    for (const std::string& candidate : candidates)
        if (Exists(candidate)) return candidate;
    return {};
}

// A file that cannot be opened and one with bad content give different codes:
// TYPE_E_CANTLOADLIBRARY here, TYPE_E_INVDATAREAD from the parser.
HRESULT ReadTypeLibFile(const std::string& path, ITypeLib** lib) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return TYPE_E_CANTLOADLIBRARY;
    return ParseTypeLib(in, lib);
}

// The caller's code address is passed in, because from here the return address would lie in this
// module and not in the one that asked.
HRESULT LoadTypeLibFrom(LPCOLESTR file, ITypeLib** lib, const void* caller) {
    if (!lib) return E_INVALIDARG;
    *lib = nullptr;
    std::string path = LocateTypeLib(file, caller);
    return path.empty() ? TYPE_E_CANTLOADLIBRARY : ReadTypeLibFile(path, lib);
}

// Registered libraries already read, by their registered path: as on Windows, every
// LoadRegTypeLib of the same library answers the same ITypeLib, which is kept for the
// life of the process.
class RegisteredLibraries {
public:
    HRESULT Load(const std::u16string& registered, ITypeLib** lib) {
        // The lock is held while the file is read, so two threads that ask for the same library
        // cannot both read it and end up with different objects.
        std::lock_guard guard(mutex_);
        // Looking up a new path inserts a null entry. If loading fails it stays null, and the next
        // call tries again.
        ITypeLib*& entry = entries_[registered];
        if (!entry) {
            std::string file = LocateTypeLib(registered.c_str(), nullptr);
            if (file.empty()) return TYPE_E_CANTLOADLIBRARY;
            HRESULT hr = ReadTypeLibFile(file, &entry);
            if (FAILED(hr)) return hr;
        }
        // The reference from creation stays with the map, and the caller gets an additional one. A
        // caller's Release therefore never destroys a library kept here.
        entry->AddRef();
        *lib = entry;
        return S_OK;
    }

private:
    std::mutex mutex_;
    std::map<std::u16string, ITypeLib*> entries_;
};

RegisteredLibraries& TheRegisteredLibraries() {
    static auto* libraries = new RegisteredLibraries; // kept for the life of the process
    return *libraries;
}

// Goes through a BSTR, which knows its length and is freed here. A failed allocation gives an
// empty string.
std::u16string Wide(const std::string& text) {
    BSTR b = NewBstr(text);
    std::u16string out(b ? b : u"", SysStringLen(b));
    SysFreeString(b);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Public entries

namespace platform_com_detail {

// Counts vtable slots from the root. The 7 are the three methods of IUnknown and the four of
// IDispatch. If a base without a further base has 3 functions, the derived type's own functions
// start at slot 7 + 3 = 10.
size_t FirstSlot(const ComTypeDesc& type) {
    return type.base ? FirstSlot(*type.base) + type.base->funcs.size() : 7;
}

} // namespace platform_com_detail

HRESULT CreateTypeLibFromDescription(const ComLibraryDesc& library, ITypeLib** lib) {
    if (!lib) return E_INVALIDARG;
    *lib = new (std::nothrow) TypeLibrary(library);
    return *lib ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateTypeInfoFromDescription(const ComTypeDesc& type, ITypeInfo** info) {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    // A type info cannot exist without a library, so a private one is built that holds this type
    // and its described bases.
    ComLibraryDesc library;
    library.name = type.name;
    library.types.push_back(&type);
    ITypeLib* lib = nullptr;
    HRESULT hr = CreateTypeLibFromDescription(library, &lib);
    if (FAILED(hr)) return hr;
    hr = lib->GetTypeInfoOfGuid(type.iid, info);
    // Gives up the creator's reference. On success the type info's reference keeps the library
    // alive; on failure this call deletes it.
    lib->Release();
    return hr;
}

HRESULT WriteTypeLibFile(const ComLibraryDesc& library, LPCOLESTR path) {
    std::string file = Narrow(path);
    if (file.empty()) return E_INVALIDARG;
    // This library lives on the stack and is used only for its text. Its interface must not be
    // given out, since a last Release would delete it.
    TypeLibrary lib(library);
    std::string text = lib.Text();
    // The text goes to a temporary file in the same folder and is then renamed, so a reader sees
    // the old file or the new one but no half-written one. The process id keeps two processes from
    // writing to the same temporary file.
    std::string temp = file + ".new." + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Pushes the data out so that errors such as a full disk show in the stream state before
        // the rename. The enclosing block closes the file before that step.
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            return TYPE_E_IOERROR;
        }
    }
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        std::remove(temp.c_str());
        return TYPE_E_IOERROR;
    }
    return S_OK;
}

HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** lib) {
    // The return address must be taken in this public function, where it lies in the code that
    // called LoadTypeLib. That module's folder is the first place searched for a bare name.
    return LoadTypeLibFrom(file, lib, __builtin_return_address(0));
}

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID, ITypeLib** lib) {
    if (!lib) return E_INVALIDARG;
    *lib = nullptr;
    HKEY key = nullptr;
    std::u16string base = u"TypeLib\\" + Wide(GuidText(libid));
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, base.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return TYPE_E_LIBNOTREGISTERED;
    // The exact version, else the highest minor version of the same major version.
    std::u16string best;
    int bestMinor = -1;
    WCHAR name[64];
    for (DWORD index = 0;; ++index) {
        // Must be set again on each pass, because the call replaces it with the length of the name
        // it found.
        DWORD length = 64;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        unsigned vMajor = 0, vMinor = 0;
        std::string text = Narrow(std::u16string(name, length).c_str());
        // Version keys are hexadecimal, so 1.a is major 1, minor 10. Keys that do not parse, have
        // another major version or a lower minor version than requested are passed over.
        if (std::sscanf(text.c_str(), "%x.%x", &vMajor, &vMinor) != 2 || vMajor != major ||
            vMinor < minor)
            continue;
        if (static_cast<int>(vMinor) > bestMinor) {
            bestMinor = static_cast<int>(vMinor);
            // Keeps the key's own spelling, since the path below must name the same key.
            best = std::u16string(name, length);
        }
    }
    RegCloseKey(key);
    if (best.empty()) return TYPE_E_LIBNOTREGISTERED;
    // Below the version come the language, where 0 is neutral, and the platform. The default value
    // of that key is the file's path.
    std::u16string sub = base + u"\\" + best + u"\\0\\win32";
    WCHAR path[4096];
    // Holds back one character so that the zero written at the end fits: of 8192 bytes at most
    // 8190 are filled, which puts the zero at index 4095 or lower.
    DWORD size = sizeof path - sizeof(WCHAR);
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return TYPE_E_LIBNOTREGISTERED;
    LONG status =
        RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return TYPE_E_LIBNOTREGISTERED;
    // Registry data need not end with a zero, so one is added after the bytes that were read.
    path[size / sizeof(WCHAR)] = 0;
    HRESULT hr = TheRegisteredLibraries().Load(path, lib);
    if (FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    if (SUCCEEDED((*lib)->GetLibAttr(&attr))) {
        // The registered path may lead to a file with a different library. Then the caller's
        // reference is given back and the output cleared, so that a failure never leaves a pointer
        // behind.
        bool same = attr->guid == libid;
        (*lib)->ReleaseTLibAttr(attr);
        if (!same) {
            (*lib)->Release();
            *lib = nullptr;
            return TYPE_E_LIBNOTREGISTERED;
        }
    }
    return S_OK;
}

HRESULT DispGetIDsOfNames(ITypeInfo* info, LPOLESTR* names, UINT count, DISPID* ids) {
    if (!info) return E_INVALIDARG;
    return info->GetIDsOfNames(names, count, ids);
}

// The object must be a pointer to the interface that the type info describes, because it is passed
// on as the instance without a check.
HRESULT DispInvoke(void* object, ITypeInfo* info, DISPID id, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    if (!info) return E_INVALIDARG;
    return info->Invoke(object, id, flags, params, result, exception, argError);
}
