// The process-wide XML Schema collection: the schemas of the forms' namespaces, which the
// data model fills and against which forms in a namespace are validated.
#pragma once

#include "platform/msxml.h"

// The collection ("Msxml2.XMLSchemaCache.4.0"), made on first use; null when the class
// cannot be made. Callable from any thread.
IXMLDOMSchemaCollectionPtr SchemaCollection();
// Lets go of the collection (when the application object ends); the next use makes a new
// one.
void ReleaseSchemaCollection();
