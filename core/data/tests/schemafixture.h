// Schemas for the tests of the element trees and choices: schema texts around a body,
// trees built from them through a collection of their own, and an entry as a short text.
#pragma once

#include "core/data/schemasources.h"
#include "core/data/schematree.h"
#include "core/document/tests/xmlfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace schematests {

constexpr const char* kXs = "http://www.w3.org/2001/XMLSchema";

// A schema for a target namespace (none for an empty one) holding `body`.
inline std::string Xsd(const std::string& body, const std::string& ns = "urn:t",
                       const std::string& more = "") {
    std::string head = std::string("<xs:schema xmlns:xs='") + kXs + "'";
    if (!ns.empty())
        head += " targetNamespace='" + ns + "' xmlns='" + ns + "' elementFormDefault='qualified'";
    return head + more + ">" + body + "</xs:schema>";
}

inline _variant_t TextVariant(const std::string& text) {
    return _variant_t(Wide(text).c_str());
}

// The collection's schema of a namespace.
inline ISchemaPtr SchemaIn(IXMLDOMSchemaCollection* collection, const std::string& ns) {
    IXMLDOMSchemaCollection2Ptr schemas(collection);
    ISchemaPtr schema;
    if (schemas) schemas->getSchema(_bstr_t(Wide(ns).c_str()), &schema);
    return schema;
}

// A tree of the namespace from schemas added to a new collection in order.
inline std::unique_ptr<schemaTree> TreeFrom(const std::vector<std::string>& schemas,
                                            const std::string& ns = "urn:t") {
    IXMLDOMSchemaCollectionPtr collection;
    for (const std::string& schema : schemas) {
        std::u16string message;
        AddSchemaToCollection(collection, TextVariant(schema), &message);
        EXPECT_EQ(Narrow(message), "") << schema;
    }
    schemaTree* tree = nullptr;
    BuildSchemaTree(SchemaIn(collection, ns), tree);
    return std::unique_ptr<schemaTree>(tree);
}

// An entry as "<content> : <children> ; <attributes>": content O (elements only), E
// (empty), T (text only) or M (mixed, or a simple type); each child as name, group (S
// sequence, C choice, A all, - none), minimum..maximum (n: unbounded) and * when it opens
// a group; "(none)" for a name the tree lacks.
inline std::string Describe(const schemaTree& tree, const char* name) {
    const ELEMENT* entry = tree.Find(Wide(name));
    if (!entry) return "(none)";
    std::string text = entry->flags & kSchemaElementOnly ? "O"
                       : entry->flags & kSchemaEmpty     ? "E"
                       : entry->flags & kSchemaTextOnly  ? "T"
                                                         : "M";
    text += " :";
    for (const SchemaChildRef& child : entry->children) {
        const char group = child.groupKind == kSchemaGroupSequence ? 'S'
                           : child.groupKind == kSchemaGroupChoice ? 'C'
                           : child.groupKind == kSchemaGroupAll    ? 'A'
                                                                   : '-';
        text += " " + Narrow(tree.At(child.element).name) + " " + group +
                std::to_string(child.minOccurs) + ".." +
                (child.maxOccurs == -1 ? std::string("n") : std::to_string(child.maxOccurs)) +
                (child.groupStart ? "*" : "");
    }
    text += " ;";
    for (const std::u16string& attribute : entry->attributes)
        text += " " + Narrow(attribute);
    return text;
}

} // namespace schematests
