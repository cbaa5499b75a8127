#include "core/data/schemacache.h"

#include <mutex>

namespace {

std::mutex lock;
// Kept until the application object ends (never released during static destruction, when
// the XML layer may be gone already).
IXMLDOMSchemaCollection* collection = nullptr;

} // namespace

IXMLDOMSchemaCollectionPtr SchemaCollection() {
    std::lock_guard<std::mutex> guard(lock);
    if (!collection) {
        IXMLDOMSchemaCollectionPtr made;
        if (SUCCEEDED(made.CreateInstance(u"Msxml2.XMLSchemaCache.4.0")) && made)
            collection = made.Detach();
    }
    return IXMLDOMSchemaCollectionPtr(collection);
}

void ReleaseSchemaCollection() {
    IXMLDOMSchemaCollection* released = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        released = collection;
        collection = nullptr;
    }
    if (released) released->Release();
}
