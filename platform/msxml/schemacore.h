// XML Schema: a set of schemas by target namespace, validation (libxml2's) with errors
// in the parse-error form, and the schema object model read from the schema documents.
#pragma once

#include "platform/msxml/xmlcore.h"

#include <memory>

namespace msxml_core {

// One item of the schema object model.
struct SomItem {
    int itemType = 0; // SOMITEMTYPE
    std::string name;
    std::string ns;
    std::string id;
    const SomItem* schema = nullptr;
    // particles (elements, groups, any)
    int minOccurs = 1;
    int maxOccurs = 1; // -1 = unbounded
    // elements and attributes
    const SomItem* type = nullptr;
    bool isReference = false;
    bool isAbstract = false;
    bool isNillable = false;
    std::string defaultValue;
    std::string fixedValue;
    int use = 0; // SCHEMAUSE
    // complex types
    int contentType = 0; // SCHEMACONTENTTYPE
    const SomItem* contentModel = nullptr;
    std::vector<const SomItem*> attributes;
    // model groups
    std::vector<const SomItem*> particles;
    // schemas
    std::vector<const SomItem*> elements;
    std::vector<const SomItem*> types;
    std::vector<const SomItem*> schemaAttributes;
    std::vector<const SomItem*> modelGroups;
    std::vector<const SomItem*> attributeGroups;
    std::string version;
};

// All items built from one set of schema documents; shared by the objects that show them.
struct SomModel {
    std::vector<std::unique_ptr<SomItem>> items;
    std::map<std::string, const SomItem*> schemas; // by target namespace
};

class SchemaSet {
public:
    ~SchemaSet();
    // Adds (or replaces) the schema of a namespace from a schema document (copied). The
    // whole set must compile; otherwise nothing changes and error tells why.
    bool Add(const std::string& ns, xmlDocPtr schema, std::string* error);
    void Remove(const std::string& ns);
    bool Has(const std::string& ns);
    std::vector<std::string> Namespaces();
    // A copy of the schema document of a namespace (the caller owns it), or null.
    xmlDocPtr Copy(const std::string& ns);
    // Validates a document. Without a schema for its root's namespace the error is
    // 0xC00CE224. Returns true when valid.
    bool Validate(xmlDocPtr doc, ParseError* error);
    std::shared_ptr<SomModel> Model();

private:
    bool Compile(const std::map<std::string, xmlDocPtr>& docs, void** compiled, std::string* error);
    std::recursive_mutex mutex_;
    std::map<std::string, xmlDocPtr> docs_;
    void* compiled_ = nullptr; // xmlSchemaPtr
    std::shared_ptr<SomModel> model_;
};

// The error of a validation message, in the form the parse-error object reports.
ParseError ValidationError(const xmlError& error);

} // namespace msxml_core
