// The namespace URIs of the system, defined once: the published ones of XSL-FO, XSLT, XML
// Schema, Schema instance and XML-DSig, and the system's own form namespace (prefix
// "fm"), which samples, tests and saved forms all use.
#pragma once

#include "platform/win32/types.h"

struct IXMLDOMNode;

inline constexpr WCHAR kFoNamespace[] = u"http://www.w3.org/1999/XSL/Format";
inline constexpr WCHAR kFormNamespace[] = u"http://www.velmaris.org/2004/forms";
inline constexpr WCHAR kXslNamespace[] = u"http://www.w3.org/1999/XSL/Transform";
inline constexpr WCHAR kXsdNamespace[] = u"http://www.w3.org/2001/XMLSchema";
inline constexpr WCHAR kXsiNamespace[] = u"http://www.w3.org/2001/XMLSchema-instance";
inline constexpr WCHAR kDsigNamespace[] = u"http://www.w3.org/2000/09/xmldsig#";

// The prefixes the core's own queries use, with their URIs, in the order they are
// declared: fo, fm, xsl, xsi, xsd and xs (the last two both XML Schema).
struct STANDARDPREFIX {
    const WCHAR* prefix;
    const WCHAR* uri;
};
inline constexpr STANDARDPREFIX kStandardPrefixes[] = {
    {u"fo", kFoNamespace},   {u"fm", kFormNamespace}, {u"xsl", kXslNamespace},
    {u"xsi", kXsiNamespace}, {u"xsd", kXsdNamespace}, {u"xs", kXsdNamespace},
};
inline constexpr int kStandardPrefixCount = 6;

// The six standard prefixes as the text of the "SelectionNamespaces" property:
// xmlns:prefix='URI' each, separated by single spaces.
const WCHAR* StandardSelectionNamespaces();

// The node's namespace URI is exactly the XSL-FO or the form namespace URI. False for a
// null node or a failed call.
bool IsFoOrFormNamespace(IXMLDOMNode* node);
