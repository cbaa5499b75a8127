#include "core/data/schemacache.h"

#include <mutex>

IXMLDOMSchemaCollectionPtr SchemaCollection() {
    static std::mutex lock;
    // Kept for the life of the process (never released during static destruction, when
    // the XML layer may be gone already).
    static IXMLDOMSchemaCollection* collection = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (!collection) {
        IXMLDOMSchemaCollectionPtr made;
        if (SUCCEEDED(made.CreateInstance(u"Msxml2.XMLSchemaCache.4.0")) && made)
            collection = made.Detach();
    }
    return IXMLDOMSchemaCollectionPtr(collection);
}
