// Class objects of the XML document classes, registered with the COM runtime when the
// platform library loads.
#include "platform/msxml/registration.h"
#include "platform/com.h"
#include "platform/msxml/interfaces.h"

#include <mutex>

namespace {

using Creator = HRESULT (*)(REFIID, void**);

// A class object of the process: never freed, so its reference count does not matter.
class Factory : public IClassFactory {
public:
    explicit Factory(Creator create) : create_(create) {}
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IUnknown::iid || riid == IClassFactory::iid) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return create_(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    Creator create_;
};

HRESULT CreateRental(REFIID riid, void** object) {
    return CreateDOMDocument40(false, riid, object);
}
HRESULT CreateFreeThreaded(REFIID riid, void** object) {
    return CreateDOMDocument40(true, riid, object);
}

struct ClassEntry {
    const CLSID* clsid;
    const char16_t* progId;
    Factory* factory;
};

// Class objects of the process: never freed.
Factory rental(CreateRental), freeThreaded(CreateFreeThreaded), schemaCache(CreateXMLSchemaCache40),
    xslTemplate(CreateXSLTemplate40);
const ClassEntry classes[] = {
    {&CLSID_DOMDocument40, u"Msxml2.DOMDocument.4.0", &rental},
    {&CLSID_FreeThreadedDOMDocument40, u"Msxml2.FreeThreadedDOMDocument.4.0", &freeThreaded},
    {&CLSID_XMLSchemaCache40, u"Msxml2.XMLSchemaCache.4.0", &schemaCache},
    {&CLSID_XSLTemplate40, u"Msxml2.XSLTemplate.4.0", &xslTemplate},
};

} // namespace

HRESULT RegisterXmlDocumentClasses() {
    static std::once_flag once;
    HRESULT result = S_FALSE;
    std::call_once(once, [&] {
        result = S_OK;
        for (const ClassEntry& c : classes) {
            DWORD cookie = 0;
            HRESULT hr = CoRegisterClassObject(*c.clsid, c.factory, CLSCTX_INPROC_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie);
            if (SUCCEEDED(hr)) hr = PlatformRegisterProgID(c.progId, *c.clsid);
            if (FAILED(hr)) result = hr;
        }
    });
    return result;
}

void SetXmlEngineHiddenForTesting(bool hidden) {
    for (const ClassEntry& c : classes) {
        PlatformRevokeProgID(c.progId);
        if (!hidden) PlatformRegisterProgID(c.progId, *c.clsid);
    }
}

namespace {
// The classes are there as soon as the platform library is loaded, as an installed
// component would be.
const HRESULT registered = RegisterXmlDocumentClasses();
} // namespace
