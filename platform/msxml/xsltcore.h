// XSLT over libxslt: compiled style sheets, parameters of every kind, extension objects
// called through their namespace, a start mode, msxsl:node-set, and the security rules
// (no file or network writes; reads follow the rules of load and the read policy).
#pragma once

#include "platform/msxml/xmlcore.h"

#include <memory>
#include <optional>

namespace msxml_core {

// A value crossing between XPath and an extension object or a parameter.
struct XValue {
    enum Kind { Empty, String, Number, Boolean, Nodes } kind = Empty;
    std::string text;
    double number = 0;
    bool boolean = false;
    std::vector<xmlNodePtr> nodes;
};

// An object whose methods a style sheet calls as ns:method(...).
class ExtensionObject {
public:
    virtual ~ExtensionObject() = default;
    virtual bool Call(const std::string& method, const std::vector<XValue>& args, XValue* result,
                      std::string* error) = 0;
};

// A compiled style sheet (shared by the processors of one template).
class CompiledStylesheet {
public:
    // Compiles from a document or an element (its document's copy is used). Returns null
    // with an error text when the style sheet is not valid or uses msxsl:script. With a
    // local folder, xsl:import and xsl:include resolve against it and may read only local
    // files in it or below (see DocumentReadPolicy::localFolder).
    static std::shared_ptr<CompiledStylesheet> Compile(xmlNodePtr source, std::string* error,
                                                       const std::optional<std::string>& localFolder = {});
    ~CompiledStylesheet();

    // A variant whose processing starts in the given mode.
    std::shared_ptr<CompiledStylesheet>
    WithStartMode(const std::string& mode, const std::string& modeUri, std::string* error);
    // The output method ("xml", "html", "text"; empty when none is given).
    std::string OutputMethod() const;

    void* style = nullptr; // xsltStylesheetPtr

private:
    xmlDocPtr source_ = nullptr; // a private copy the compiled form refers to
    std::optional<std::string> localFolder_; // what its imports were confined to
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<CompiledStylesheet>> modes_;
};

struct XsltParameter {
    std::string name;
    std::string ns;
    XValue value;
};

// What a style sheet's document() may read. Without allowDocumentFunction: the documents
// the caller hands in (the input, the documents of node-set parameters and those listed
// here, each matched by its URL and served without reading) and files in the style
// sheet's own folder or below it (for a style sheet from the network, locations under its
// folder's URL); any other location ends the transformation with an error. Every read
// keeps the limits of load (regular files only, size, network time-out).
//
// With localFolder (the style-sheet document's "LocalReadFolder" property, a local folder;
// once set, an empty value allows no file at all) the rule is stricter whatever
// allowDocumentFunction says: apart from the documents handed in, only local files in that
// folder or below are read (links are followed before
// the comparison); a network location or any other path ends the transformation with an
// error. libxslt's own read checks (XSLT_SECPREF_READ_FILE, XSLT_SECPREF_READ_NETWORK)
// apply the same rule.
struct DocumentReadPolicy {
    bool allowDocumentFunction = false; // any location (the "AllowDocumentFunction" property)
    std::optional<std::string> localFolder;
    std::vector<xmlDocPtr> handedIn;
};

// Whether location (a path or file URL) names a local file in folder or below it.
bool InsideLocalFolder(const std::string& folder, const std::string& location);

struct XsltRequest {
    DocumentReadPolicy reads;
    std::shared_ptr<CompiledStylesheet> stylesheet;
    xmlNodePtr input = nullptr; // a document or a node
    std::vector<XsltParameter> parameters;
    std::vector<std::pair<std::string, ExtensionObject*>> objects; // namespace URI -> object
};

struct XsltResult {
    xmlDocPtr document = nullptr; // when asked for a tree; the caller owns it
    std::string text;             // when asked for text (UTF-8)
    std::string error;            // empty on success
};

// Runs the transformation. asTree: the result stays a tree; otherwise it is serialised by
// the style sheet's xsl:output (UTF-8, the declaration without an encoding).
XsltResult RunTransform(const XsltRequest& request, bool asTree);

} // namespace msxml_core
