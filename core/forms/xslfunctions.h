// The style-sheet helpers of the form functions: an XPath expression evaluated for one
// node through a small style sheet of the core's own (XpathExpr, SaveBase64data and the
// "xpath-expr" computed fields), and a form template run with the acting element's
// parameters and objects (Transform, DataTransform).
#pragma once

#include "platform/msxml.h"

#include <string>
#include <string_view>

class DOC;

// The value of the XPath expression for the reference node (the first node the reference
// XPath selects from the context node; with an empty reference, the form's root element),
// evaluated over a copy of that node. The expression stands in the style sheet as an
// attribute value, whatever its length and characters. Failures become the value: "the
// reference selects no node" for a reference that selects nothing, the XML layer's
// message for an expression it refuses or a run that fails; an empty expression gives
// the empty text.
std::u16string CallXslFunction(DOC* doc, IXMLDOMNode* context, std::u16string_view expression,
                               std::u16string_view referenceXPath);

// The output of the form's template over the node the input XPath selects from the
// context node (the whole form when empty or when it selects nothing): the text of a text
// transformation, the XML of the output document of an "xml" one; empty when the
// template is missing, refused, has no xsl:output or fails.
std::u16string RunXsltWithParams(DOC* doc, IXMLDOMNode* context, std::u16string_view templateName,
                                 std::u16string_view inputXPath, std::u16string_view startMode,
                                 std::u16string_view startModeUri);
