// Validating an XML text against schemas in a separate document that validates while it
// parses (no external resources, white space preserved): the form's own background check
// and the check of a locked form share it.
#pragma once

#include "platform/msxml.h"

#include <string>

struct ValidationOutcome {
    LONG state = 0; // 0 no schema, 1 valid, 2 invalid
    IXMLDOMParseErrorPtr error;
    bool valid = false;
    bool parsed = false; // the text parsed (a failure then is the schemas' verdict)
};

// Validates the text against the schemas (null: none).
ValidationOutcome ValidateText(const std::u16string& text, IXMLDOMSchemaCollection* schemas);
