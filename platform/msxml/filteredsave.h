// Saving a document of this layer to a file without some of its attributes, leaving the
// open document as it is: the attributes are left out while the text is written (no copy of
// the document is made), so that saving a large form costs about one write of it.
#pragma once

#include "platform/msxml/interfaces.h"

#include <string>
#include <string_view>
#include <vector>

struct XmlSaveFilter {
    // Attributes with these qualified names (as removeAttribute takes them) are left out of
    // every element.
    std::vector<std::u16string_view> dropped;
    // The root element's attribute of this qualified name ("xml:space") is written with
    // rootValue, or left out when rootValue is null.
    std::u16string_view rootAttribute;
    const std::u16string* rootValue = nullptr;
    // When any element carries an attribute of this name, nothing is written: the caller
    // saves such a document its own way.
    std::u16string_view declineOn;
};

// Writes the document to the path as save(path) does (through a temporary file beside it),
// as if the filter's attributes were removed and the root's set first. Answers S_OK, S_FALSE
// when an element carries the filter's declineOn attribute (nothing written), E_NOINTERFACE
// when dom is no document of this layer, or the failure of the write (with its error info,
// as save sets it).
HRESULT SaveXmlFiltered(IXMLDOMDocument* dom, const std::string& path, const XmlSaveFilter& filter);
