// The XML document layer of the platform: the MSXML 4.0 object model (DOM documents and
// nodes, XPath selection, XSLT, the XML Schema cache and schema object model) over
// libxml2 and libxslt, registered under the ProgIDs "Msxml2.DOMDocument.4.0",
// "Msxml2.FreeThreadedDOMDocument.4.0", "Msxml2.XSLTemplate.4.0" and
// "Msxml2.XMLSchemaCache.4.0".
#pragma once

#include "platform/com.h"
#include "platform/msxml/interfaces.h"

#if __has_include("platform/msxml/registration.h")
#include "platform/msxml/registration.h"
#endif
