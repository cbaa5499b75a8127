// Schemas read from where they are given (XML text, bytes, a file or a URL) into schema
// collections, a form's schema location with its xsi attributes, and XML checked against
// the schemas of the process-wide collection. The element trees of the loaded schemas are
// in core/data/schematree.h.
#pragma once

#include "platform/msxml.h"

#include <cstdint>
#include <string>

class DOC;

// The largest schema that is read (bytes of its text or file); a larger one is refused
// with a message that says so. Process-wide.
constexpr uint64_t kDefaultSchemaSizeLimit = 4ull << 20;
uint64_t SchemaSizeLimit();
void SetSchemaSizeLimit(uint64_t bytes);

// Reads a schema (a text holding XML, any other text as a path or URL, or a byte array)
// and adds the loaded schema document to the collection in the holder (made when the
// holder is empty) under its target namespace, which it answers. Nothing is added and
// the answer is empty for an empty source and when the schema cannot be read or added;
// then, with `message` the reason is put there, without it a schema that does not parse
// or is too large is shown in the parse-error message box.
std::u16string AddSchemaToCollection(IXMLDOMSchemaCollectionPtr& holder, const VARIANT& source,
                                     std::u16string* message = nullptr);
// The top-level elements of a schema given directly (nothing is cached), as
// SchemaElementList gives them; empty when the schema cannot be read.
std::u16string SchemaElementListFromSource(const VARIANT& source);
// Puts a schema (text or bytes) into the process-wide collection and its element tree
// into the cache; the reason when it could not be, else the empty text.
std::u16string RegisterSchemaText(const VARIANT& source);
// Loads XML (text or bytes) into the process-wide last validated document, checking it
// against the process-wide collection; the parse or validation message, else the empty
// text.
std::u16string LoadXmlWithSchemas(const VARIANT& xml);
// That document (null before the first load).
IXMLDOMDocument2Ptr LastValidatedDocument();

// Loads the schema at a location for the form: one for the root's namespace goes to the
// process-wide collection (and its tree to the cache), one for a root without a
// namespace to the form's own collection and tree. An empty location takes the form's
// schema away. Whether a schema for the root's namespace is now at hand.
bool LoadSchemaLocations(DOC* doc, const VARIANT& location);
// The form's schema location becomes `location`: the host is asked first (the
// application's event 21), then the location, resolved against the form's URL, is
// loaded; with `writeAttributes` the root's xsi:schemaLocation (a root in a namespace) or
// xsi:noNamespaceSchemaLocation follows it.
void ApplySchemaLocation(DOC* doc, const WCHAR* location, bool writeAttributes);
