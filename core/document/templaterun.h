// One run of a form's own style sheet (an fm:template of the form parameters) through the
// XML layer's XSLT processor: over the whole form or over a copy of one node, with the
// acting element's fm:xslparam parameters and fm:xslobject automation objects, the
// parameters "formNodeXPath" and "currentNode", and a start mode. The element's XSLT
// action (DOC::Transform) and the form functions that run a template both go through it,
// so that every form style sheet reads under the same policy: local files in the form's
// own folder or below, no script, and a refused or failed run places nothing.
#pragma once

#include "platform/msxml.h"

#include <string>

class DOC;

struct TEMPLATERUN {
    // The acting element: its children give the parameters and objects, and it is the
    // context of the input XPath.
    IXMLDOMNode* context = nullptr;
    std::u16string templateName;
    // Selects the input node from the context node; empty, or selecting nothing: the
    // whole form.
    std::u16string inputXPath;
    std::u16string startMode, startModeUri;
    // fm:xslparam with type "node" passes the first node its value selects in the form
    // (the root element when none), other non-empty types pass nothing; otherwise every
    // parameter passes its value as text.
    bool typedParameters = false;
    // A style sheet without a top-level xsl:output ends the run with an error; otherwise it
    // is a text transformation.
    bool outputElementRequired = false;
    // Log texts of the form functions ("XSLT: name nenalezen" for a missing template,
    // the create-processor text for a refused one) instead of the XSLT action's (the
    // other way round).
    bool functionLogTexts = false;
};

struct TEMPLATERESULT {
    bool completed = false;     // the transformation ran to its end
    bool xmlOutput = false;     // xsl:output method "xml"
    _bstr_t text{u""};          // the text output of a text transformation
    IXMLDOMDocument2Ptr output; // the output document of an XML transformation
    IXMLDOMNodePtr inputNode;   // the node transformed (the root element for the whole form)
};

// Runs the template; a missing template, a refused style sheet, a failed transformation
// and errors of the XML layer all give a result that did not complete (the user is told
// of refused and failed ones; the debug log says the rest).
TEMPLATERESULT RunFormTemplate(DOC* doc, const TEMPLATERUN& run);
