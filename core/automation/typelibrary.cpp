// The core's type library and the type info its objects serve IDispatch from.
#include "core/automation/typelibrary.h"

#include <mutex>
#include <utility>
#include <vector>

// Builds a static description of the type library on first use and answers type-info requests by
// IID from it. TarvexTypeInfo goes through one process-wide cache, which turns the description
// into an in-memory library and prefers the registered library's type info where SameLayout finds
// the two alike. The cache owns one reference per entry and lends out bare pointers, so a caller
// must not use one after ReleaseTypeInfos.
const ComLibraryDesc& TarvexTypeLibrary() {
    static const ComLibraryDesc library = [] {
        ComLibraryDesc made;
        made.name = "TarvexVrn";
        made.helpString = "TarvexVrn Type Library";
        made.libid = LIBID_Tarvex;
        made.major = 1;
        made.minor = 0;
// Stores addresses, not copies, so what Description() returns has to outlive this static library.
#define XMLVRN_LIBRARY_TYPE(Name) made.types.push_back(&Name::Description());
        XMLVRN_INTERFACES(XMLVRN_LIBRARY_TYPE)
#undef XMLVRN_LIBRARY_TYPE
        made.types.push_back(&_XMLVrnDocumentEvents::Description());
        made.types.push_back(&_XMLVrnApplicationEvents::Description());
        return made;
    }();
    return library;
}

namespace {

// True when both describe the same operations at the same vtable offsets with the same
// parameter types: only then may calls through one be made with the other.
bool SameLayout(ITypeInfo* a, ITypeInfo* b) {
    TYPEATTR* attrA = nullptr;
    TYPEATTR* attrB = nullptr;
    bool same = SUCCEEDED(a->GetTypeAttr(&attrA)) && SUCCEEDED(b->GetTypeAttr(&attrB)) &&
                attrA->typekind == attrB->typekind && attrA->cFuncs == attrB->cFuncs &&
                attrA->cbSizeVft == attrB->cbSizeVft;
    // The count is copied out because the attributes are released before the loop runs.
    WORD funcs = same ? attrA->cFuncs : 0;
    if (attrA) a->ReleaseTypeAttr(attrA);
    if (attrB) b->ReleaseTypeAttr(attrB);
    for (WORD k = 0; same && k < funcs; ++k) {
        FUNCDESC* fa = nullptr;
        FUNCDESC* fb = nullptr;
        // The && chain stops at the first failure, so fb may still be null; the null checks below
        // release just what was obtained.
        same = SUCCEEDED(a->GetFuncDesc(k, &fa)) && SUCCEEDED(b->GetFuncDesc(k, &fb)) &&
               fa->memid == fb->memid && fa->invkind == fb->invkind && fa->cParams == fb->cParams &&
               fa->oVft == fb->oVft && fa->elemdescFunc.tdesc.vt == fb->elemdescFunc.tdesc.vt;
        for (SHORT p = 0; same && p < fa->cParams; ++p)
            same = fa->lprgelemdescParam[p].tdesc.vt == fb->lprgelemdescParam[p].tdesc.vt &&
                   fa->lprgelemdescParam[p].paramdesc.wParamFlags ==
                       fb->lprgelemdescParam[p].paramdesc.wParamFlags;
        if (fa) a->ReleaseFuncDesc(fa);
        if (fb) b->ReleaseFuncDesc(fb);
    }
    return same;
}

struct TypeInfoCache {
    std::mutex mutex;
    bool triedRegistered = false;
    ITypeLib* registered = nullptr;
    ITypeLib* compiled = nullptr;
    std::vector<std::pair<IID, ITypeInfo*>> infos;

    ITypeInfo* Find(REFIID iid) {
        // Held for the whole lookup, so two threads cannot both build the library or add the same
        // IID twice.
        std::lock_guard lock(mutex);
        for (auto& [known, info] : infos)
            if (known == iid) return info;
        if (!compiled && FAILED(CreateTypeLibFromDescription(TarvexTypeLibrary(), &compiled)))
            compiled = nullptr;
        ITypeInfo* own = nullptr;
        // An IID outside the compiled library ends here, uncached and before the registry is
        // consulted.
        if (!compiled || FAILED(compiled->GetTypeInfoOfGuid(iid, &own)) || !own) return nullptr;
        if (!triedRegistered) {
            // Set before the attempt, so a failed load is not repeated until Clear resets it.
            triedRegistered = true;
            // The version numbers match major 1, minor 0 in the description above.
            if (FAILED(LoadRegTypeLib(LIBID_Tarvex, 1, 0, 0, &registered))) registered = nullptr;
        }
        ITypeInfo* chosen = own;
        ITypeInfo* fromFile = nullptr;
        if (registered && SUCCEEDED(registered->GetTypeInfoOfGuid(iid, &fromFile)) && fromFile) {
            if (SameLayout(fromFile, own)) {
                chosen = fromFile;
                own->Release();
            } else {
                fromFile->Release();
            }
        }
        // The reference held by chosen passes to the cache; the rejected candidate has already
        // been released.
        infos.emplace_back(iid, chosen);
        return chosen;
    }

    void Clear() {
        std::lock_guard lock(mutex);
        for (auto& entry : infos)
            entry.second->Release();
        infos.clear();
        if (registered) registered->Release();
        if (compiled) compiled->Release();
        registered = compiled = nullptr;
        // Lets a later Find start afresh, including another try at the registered library.
        triedRegistered = false;
    }
};

TypeInfoCache& Cache() {
    static TypeInfoCache cache;
    return cache;
}

} // namespace

ITypeInfo* TarvexTypeInfo(REFIID iid) {
    return Cache().Find(iid);
}

void ReleaseTypeInfos() {
    Cache().Clear();
}

std::u16string TypeLibPathFor(const std::u16string& modulePath) {
    // Only a '.' of the file name counts: one in a folder name is no extension. A name
    // without one gets ".tlb" added, so that the type library never replaces the library.
    size_t slash = modulePath.find_last_of(u"/\\");
    size_t dot = modulePath.rfind(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return modulePath + u".tlb";
    // Keeps the dot: "core.dll" has it at 4, so substr(0, 5) gives "core." and the result is
    // "core.tlb".
    return modulePath.substr(0, dot + 1) + u"tlb";
}
