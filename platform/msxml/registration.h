// Registration of the XML document classes with the COM runtime: class objects served
// from inside the process and their ProgIDs, so that CoCreateInstance and the smart
// pointers create them like any other class.
#pragma once

#include "platform/com/hresult.h"

// Registers the four classes and their ProgIDs ("Msxml2.DOMDocument.4.0",
// "Msxml2.FreeThreadedDOMDocument.4.0", "Msxml2.XSLTemplate.4.0",
// "Msxml2.XMLSchemaCache.4.0"). Done once when the platform library loads; further
// calls do nothing and answer S_FALSE.
HRESULT RegisterXmlDocumentClasses();

// Test hook: hides the ProgIDs of the four classes from CLSIDFromProgID, as on a machine
// without the XML engine (their class ids still create them), or brings them back.
void SetXmlEngineHiddenForTesting(bool hidden);
