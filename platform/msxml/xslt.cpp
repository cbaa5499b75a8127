// XSLT over libxslt.
#include "platform/msxml/xsltcore.h"

#include <libexslt/exslt.h>
#include <libxml/uri.h>
#include <libxml/xpathInternals.h>
#include <libxslt/documents.h>
#include <libxslt/extensions.h>
#include <libxslt/extra.h>
#include <libxslt/functions.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

namespace msxml_core {

namespace {

constexpr const char* kXslNs = "http://www.w3.org/1999/XSL/Transform";
constexpr const char* kMsxslNs = "urn:schemas-microsoft-com:xslt";

// Messages of libxslt go to the capture of the running thread.
thread_local std::string* t_messages = nullptr;

// Formats into a fixed buffer, so one message keeps at most 2047 characters. The size test comes
// before the append: a capture of 8191 characters still takes one more message and then stops
// growing at no more than 10238. Without a MessageScope on the thread the message is dropped.
void CollectMessage(void*, const char* format, ...) {
    if (!t_messages) return;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (t_messages->size() < 8192) *t_messages += buffer;
}

// Points the thread's capture at target for the lifetime of the scope and then puts the earlier
// one back, so scopes can nest when one run starts another on the same thread. The target string
// must outlive the scope.
class MessageScope {
public:
    explicit MessageScope(std::string* target) : previous_(t_messages) { t_messages = target; }
    ~MessageScope() { t_messages = previous_; }

private:
    std::string* previous_;
};

struct Run;
// The transformation running on this thread (document() reads are decided by its policy).
thread_local Run* t_run = nullptr;

// Frees the node for good, so it is only for trees this layer owns. A caller's tree goes through
// DeclarationAside, which puts the node back. A null document is accepted, which lets ReadDocument
// call it before looking at the parse result.
void DropDeclaration(xmlDocPtr doc) {
    xmlNodePtr first = doc ? doc->children : nullptr;
    if (first && first->type == XML_PI_NODE && xmlStrEqual(first->name, BAD_CAST "xml")) {
        xmlUnlinkNode(first);
        xmlFreeNode(first);
    }
}

void Message(const std::string& text) {
    if (t_messages) *t_messages += text + "\n";
}

// Reads and parses a style sheet module or a document as load does (within the read
// limits); the declaration is not part of the tree XSLT sees.
xmlDocPtr ReadDocument(const std::string& location, ParseError* error) {
    std::string bytes, resolved;
    if (!FetchSource(location, &bytes, &resolved, error)) return nullptr;
    ParseOptions parse;
    parse.preserveWhiteSpace = true;
    parse.url = location;
    xmlDocPtr doc = ParseBytes(bytes, parse, error);
    DropDeclaration(doc);
    return doc;
}

// A location that cannot be parsed as a URI counts as relative, an empty one does not. "lib/a.xsl"
// is relative; "/lib/a.xsl" and anything with a scheme are not.
bool IsRelative(const std::string& location) {
    if (location.empty() || location[0] == '/') return false;
    xmlURIPtr uri = xmlParseURI(location.c_str());
    bool relative = !uri || !uri->scheme;
    xmlFreeURI(uri);
    return relative;
}

// The folder that xsl:import and xsl:include of the style sheet being compiled on this
// thread are confined to (empty: the rules of load).
thread_local const std::optional<std::string>* t_importFolder = nullptr;

// Returns a document that libxslt then owns, or null after leaving the reason in the capture, from
// which CompileDoc builds its error text.
xmlDocPtr LoadImport(const std::string& location, xsltStylesheetPtr importer) {
    // The folder test comes before anything is read. A folder that is set but empty refuses every
    // location, because InsideLocalFolder is false for an empty folder.
    if (t_importFolder && *t_importFolder && !InsideLocalFolder(**t_importFolder, location)) {
        Message("'" + location +
                "' may not be read: a style sheet of a form reads only local "
                "files in the form's folder or below it.");
        return nullptr;
    }
    // Without a base URL libxslt has nothing to resolve a relative reference against, and the bare
    // name would be looked up wherever the process happens to run. So it is reported here and not
    // passed on to ReadDocument.
    const xmlChar* base = importer && importer->doc ? importer->doc->URL : nullptr;
    if ((!base || !*base) && IsRelative(location)) {
        Message("The style sheet has no location of its own, so '" + location +
                "' cannot be resolved.");
        return nullptr;
    }
    ParseError error;
    xmlDocPtr doc = ReadDocument(location, &error);
    if (!doc) Message("'" + location + "': " + Trim(error.reason));
    return doc;
}

xmlDocPtr LoadForDocumentFunction(const std::string& location, xsltTransformContextPtr ctxt);

// The document loader of libxslt for the whole process: style sheet modules
// (xsl:import, xsl:include) and document(). It never hands over to libxslt's own loader,
// which would read without the layer's limits.
xmlDocPtr LoadDocument(const xmlChar* uri, xmlDictPtr, int, void* ctxt, xsltLoadType type) {
    if (!uri) return nullptr;
    switch (type) {
    case XSLT_LOAD_STYLESHEET:
        return LoadImport(Cstr(uri), static_cast<xsltStylesheetPtr>(ctxt));
    case XSLT_LOAD_DOCUMENT:
        return LoadForDocumentFunction(Cstr(uri), static_cast<xsltTransformContextPtr>(ctxt));
    default:
        return nullptr;
    }
}

// These registrations are global to libxslt, hence the single run for the process. Both CompileDoc
// and RunTransform call it first, because a style sheet compiled before the loader is set would
// read its imports through libxslt's default one.
void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        exsltRegisterAll();
        // Serves node-set() in the msxsl namespace with libxslt's own implementation.
        // LookupFunction reaches it through the chained lookup.
        xsltRegisterExtModuleFunction(BAD_CAST "node-set", BAD_CAST kMsxslNs, xsltFunctionNodeSet);
        xsltSetGenericErrorFunc(nullptr, CollectMessage);
        xsltSetLoaderFunc(LoadDocument);
    });
}

std::string CleanMessage(std::string text) {
    text = Trim(text);
    if (text.empty()) text = "The style sheet could not be processed.";
    return text;
}

// Looks only at the direct children of the root element, the level at which msxsl:script is
// declared. The match is by namespace URI and local name, so the prefix used in the style sheet
// does not matter.
bool UsesScript(xmlNodePtr root) {
    for (xmlNodePtr c = root ? root->children : nullptr; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && c->ns && xmlStrEqual(c->ns->href, BAD_CAST kMsxslNs) &&
            xmlStrEqual(c->name, BAD_CAST "script"))
            return true;
    }
    return false;
}

// Takes the "xml" declaration instruction out of a document for the duration of a run.
class DeclarationAside {
public:
    explicit DeclarationAside(xmlDocPtr doc) : doc_(doc) {
        xmlNodePtr first = doc ? doc->children : nullptr;
        if (first && first->type == XML_PI_NODE && xmlStrEqual(first->name, BAD_CAST "xml")) {
            pi_ = first;
            xmlUnlinkNode(pi_);
        }
    }
    ~DeclarationAside() {
        if (!pi_) return;
        // A document whose only child was the declaration has no sibling left to insert before, so
        // the node is added as a child instead.
        if (doc_->children)
            xmlAddPrevSibling(doc_->children, pi_);
        else
            xmlAddChild(reinterpret_cast<xmlNodePtr>(doc_), pi_);
    }

private:
    xmlDocPtr doc_;
    xmlNodePtr pi_ = nullptr;
};

} // namespace

// ----- compiled style sheets -------------------------------------------------------------

static std::shared_ptr<CompiledStylesheet>
CompileDoc(xmlDocPtr copy, std::string* error, const std::optional<std::string>& localFolder = {}) {
    InitialiseOnce();
    xmlNodePtr root = xmlDocGetRootElement(copy);
    if (!root) {
        xmlFreeDoc(copy);
        *error = "The style sheet document is empty.";
        return nullptr;
    }
    // Checked before libxslt compiles anything, so the caller gets this specific message and not
    // whatever libxslt would make of the element.
    if (UsesScript(root)) {
        xmlFreeDoc(copy);
        *error = "msxsl:script is not supported: style sheets may not carry script code.";
        return nullptr;
    }
    std::string messages;
    MessageScope scope(&messages);
    LoadPolicy policy;
    policy.allowExternal = true; // xsl:import and xsl:include are read like load reads
    PolicyScope loads(&policy);
    const std::optional<std::string>* previousFolder = t_importFolder;
    // LoadImport runs inside xsltParseStylesheetDoc and receives no argument of ours, so the
    // folder travels through this thread variable. It points at the caller's optional and is valid
    // only for the parse; the former value goes back straight afterwards for an enclosing
    // compilation.
    t_importFolder = &localFolder;
    xsltStylesheetPtr style = xsltParseStylesheetDoc(copy);
    t_importFolder = previousFolder;
    // libxslt can return a style sheet that still counted errors, and that is treated as a failure
    // too. xsltFreeStylesheet also frees the document, while a null result leaves it with us;
    // freeing both would release the tree twice.
    if (!style || style->errors) {
        if (style)
            xsltFreeStylesheet(style);
        else
            xmlFreeDoc(copy);
        *error = CleanMessage(messages);
        return nullptr;
    }
    auto compiled = std::make_shared<CompiledStylesheet>();
    compiled->style = style;
    return compiled;
}

std::shared_ptr<CompiledStylesheet>
CompiledStylesheet::Compile(xmlNodePtr source, std::string* error,
                            const std::optional<std::string>& localFolder) {
    xmlDocPtr copy = nullptr;
    if (source->type == XML_DOCUMENT_NODE) {
        copy = xmlCopyDoc(reinterpret_cast<xmlDocPtr>(source), 1);
        xmlNodePtr first = copy ? copy->children : nullptr;
        if (first && first->type == XML_PI_NODE && xmlStrEqual(first->name, BAD_CAST "xml")) {
            xmlUnlinkNode(first);
            xmlFreeNode(first);
        }
    } else if (source->type == XML_ELEMENT_NODE) {
        copy = xmlNewDoc(BAD_CAST "1.0");
        xmlNodePtr root = xmlDocCopyNode(source, copy, 1);
        xmlDocSetRootElement(copy, root);
        // Carries the location over to the new document, since relative xsl:import and xsl:include
        // references are resolved against it.
        if (source->doc && source->doc->URL) copy->URL = xmlStrdup(source->doc->URL);
    } else {
        *error = "The style sheet must be a document or an element.";
        return nullptr;
    }
    if (!copy) {
        *error = "Not enough storage is available to complete this operation.";
        return nullptr;
    }
    if (localFolder && !localFolder->empty()) {
        // Relative references of the style sheet resolve against the folder it may read.
        std::string base = *localFolder;
        // Only the folder part of this URL counts when references are resolved. With the folder
        // "/forms/a" the base becomes "/forms/a/.stylesheet.xsl", and "lib/x.xsl" resolves to
        // "/forms/a/lib/x.xsl". Without the added slash "a" would be taken for a file name and
        // replaced.
        if (base.back() != '/') base += '/';
        if (copy->URL) xmlFree(const_cast<xmlChar*>(copy->URL));
        copy->URL = xmlStrdup(X(base + ".stylesheet.xsl"));
    }
    auto compiled = CompileDoc(copy, error, localFolder);
    // Kept so that WithStartMode compiles its variants under the same confinement.
    if (compiled) compiled->localFolder_ = localFolder;
    return compiled;
}

// Frees the style sheet's document as well, so nothing may keep pointers into that tree beyond the
// life of this object.
CompiledStylesheet::~CompiledStylesheet() {
    if (style) xsltFreeStylesheet(static_cast<xsltStylesheetPtr>(style));
}

// Empty when the style sheet names no output method.
std::string CompiledStylesheet::OutputMethod() const {
    auto* s = static_cast<xsltStylesheetPtr>(style);
    return s && s->method ? Cstr(s->method) : "";
}

// Compiles a second style sheet per start mode and caches it. An empty mode returns null without
// setting *error, so callers have to tell that case from a failure. Failed variants are not cached
// and are compiled again on the next call.
std::shared_ptr<CompiledStylesheet> CompiledStylesheet::WithStartMode(const std::string& mode,
                                                                      const std::string& modeUri,
                                                                      std::string* error) {
    if (mode.empty()) return nullptr;
    // Held through the compilation as well, so two threads asking for the same mode cannot build
    // it twice. Others asking this object for a mode wait meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    // The separator keeps the two parts apart: without it the URI "ab" with mode "c" and the URI
    // "a" with mode "bc" would share one key.
    std::string key = modeUri + "\x1f" + mode;
    if (auto it = modes_.find(key); it != modes_.end()) return it->second;
    // The variant starts with a root template that applies the templates of the mode.
    auto* s = static_cast<xsltStylesheetPtr>(style);
    xmlDocPtr copy = xmlCopyDoc(s->doc, 1);
    xmlNodePtr root = xmlDocGetRootElement(copy);
    // A root outside the XSLT namespace is a literal result element used as a style sheet, which
    // cannot hold the template added below.
    if (!root || !root->ns || !xmlStrEqual(root->ns->href, BAD_CAST kXslNs)) {
        xmlFreeDoc(copy);
        *error = "A start mode needs a style sheet with templates.";
        return nullptr;
    }
    xmlNodePtr tmpl = xmlNewDocNode(copy, root->ns, BAD_CAST "template", nullptr);
    xmlNewProp(tmpl, BAD_CAST "match", BAD_CAST "/");
    // Far above the default priorities, which lie between -0.5 and 0.5, so that this template wins
    // over the style sheet's own templates for "/".
    xmlNewProp(tmpl, BAD_CAST "priority", BAD_CAST "1000000");
    xmlNodePtr apply = xmlNewChild(tmpl, root->ns, BAD_CAST "apply-templates", nullptr);
    xmlNewProp(apply, BAD_CAST "select", BAD_CAST ".");
    std::string qname = mode;
    if (!modeUri.empty()) {
        xmlNewNs(tmpl, X(modeUri), BAD_CAST "startmode");
        // The prefix in mode means something only where the caller wrote it, so it is replaced by
        // one declared on the new template. The mode "a:list" with a URI becomes "startmode:list";
        // without a URI the name is used as given.
        size_t colon = mode.find(':');
        qname = "startmode:" + (colon == std::string::npos ? mode : mode.substr(colon + 1));
    }
    xmlNewProp(apply, BAD_CAST "mode", X(qname));
    xmlAddChild(root, tmpl);
    auto variant = CompileDoc(copy, error, localFolder_);
    if (variant) variant->localFolder_ = localFolder_;
    if (variant) modes_[key] = variant;
    return variant;
}

// ----- running --------------------------------------------------------------------------

namespace {

// State of one transformation, living on the stack of RunTransform. XPath functions reach it
// through the context's _private field, the document loader and the read checks through t_run.
struct Run {
    const XsltRequest* request = nullptr;
    // Entry i is what the generated function "msxml-parameter-i()" returns. RunTransform creates
    // the sets and frees them after the context.
    std::vector<xmlNodeSetPtr> params; // node-set parameters, by index
    std::vector<xmlDocPtr> handedIn;   // documents document() gets without reading
    // The first failure found by this layer. RunTransform reports it in preference to the messages
    // collected from libxslt.
    std::string error;
    xmlXPathFuncLookupFunc chained = nullptr; // libxslt's own lookup (extension modules)
    void* chainedData = nullptr;
};

class RunScope {
public:
    explicit RunScope(Run* run) : previous_(t_run) { t_run = run; }
    ~RunScope() { t_run = previous_; }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    Run* previous_;
};

// Empty when the path cannot be resolved, for instance because the file does not exist. Both
// folder tests read an empty result as "not inside".
std::string RealPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    std::string s = real ? real : "";
    free(real);
    return s;
}

// Whether location lies in the folder of the style sheet at sheetUrl or below it.
bool BesideStylesheet(const std::string& sheetUrl, const std::string& location) {
    if (sheetUrl.empty()) return false;
    bool sheetRemote = IsNetworkLocation(sheetUrl);
    // A local style sheet has no network neighbours and a remote one no local files, so a mismatch
    // ends the test before any paths are compared.
    if (sheetRemote != IsNetworkLocation(location)) return false;
    if (sheetRemote) {
        // Resolved URLs carry no ".." segments; the folder's URL must be a prefix.
        std::string folder = sheetUrl.substr(0, sheetUrl.rfind('/') + 1);
        return location.size() > folder.size() &&
               strncasecmp(location.c_str(), folder.c_str(), folder.size()) == 0 &&
               location.find("/../") == std::string::npos;
    }
    std::string sheet = LocalPathOf(sheetUrl);
    size_t slash = sheet.rfind('/');
    // A sheet path without a slash is a file in the current directory, hence ".".
    std::string folder = RealPath(slash == std::string::npos ? "." : sheet.substr(0, slash + 1));
    // Links are followed before the comparison, so a link cannot lead out of the folder.
    std::string target = RealPath(LocalPathOf(location));
    if (folder.empty() || target.empty()) return false;
    if (folder.back() != '/') folder += '/';
    return target.compare(0, folder.size(), folder) == 0;
}

} // namespace

// True only for an existing local path strictly below folder; the folder itself, network locations
// and empty arguments give false. LoadImport, CheckFolderRead and LoadForDocumentFunction all
// decide by this test, so a change here moves the boundary for all of them.
bool InsideLocalFolder(const std::string& folder, const std::string& location) {
    if (folder.empty() || location.empty() || IsNetworkLocation(location)) return false;
    std::string path = LocalPathOf(location);
    if (path.empty()) return false;
    std::string root = RealPath(folder);
    // Links are followed before the comparison, so a link cannot lead out of the folder.
    std::string target = RealPath(path);
    if (root.empty() || target.empty()) return false;
    // The closing slash makes the comparison end at a folder boundary. For "/forms/a" the prefix
    // is "/forms/a/", which "/forms/a/x.xml" has and "/forms/ab/x.xml" lacks.
    if (root.back() != '/') root += '/';
    return target.compare(0, root.size(), root) == 0;
}

namespace {

// The state makes libxslt end the run and makes RunTransform discard the result. The first error
// is kept, since later ones are often only consequences of it.
void StopRun(Run* run, xsltTransformContextPtr ctxt, const std::string& error) {
    if (run->error.empty()) run->error = error;
    ctxt->state = XSLT_STATE_STOPPED;
}

// libxslt's read checks under a local read folder.
int RefuseNetworkRead(xsltSecurityPrefsPtr, xsltTransformContextPtr ctxt, const char* value) {
    if (Run* run = t_run; run && ctxt)
        StopRun(run, ctxt,
                std::string("'") + (value ? value : "") +
                    "' may not be read: a style sheet of a form reads no network locations.");
    return 0;
}

// Returns 1 to allow the read and 0 to refuse it, as libxslt expects of a check. Documents handed
// in are matched by their exact URL first, because they need not lie in the folder:
// LoadForDocumentFunction copies them from memory.
int CheckFolderRead(xsltSecurityPrefsPtr, xsltTransformContextPtr ctxt, const char* value) {
    Run* run = t_run;
    if (!run || !value) return 0;
    for (xmlDocPtr doc : run->handedIn)
        if (doc->URL && std::string(value) == Cstr(doc->URL)) return 1;
    if (InsideLocalFolder(run->request->reads.localFolder.value_or(""), value)) return 1;
    if (ctxt)
        StopRun(run, ctxt,
                std::string("'") + value +
                    "' may not be read: a style sheet of a form reads only local files in the "
                    "form's folder or below it.");
    return 0;
}

xmlDocPtr LoadForDocumentFunction(const std::string& location, xsltTransformContextPtr ctxt) {
    Run* run = t_run;
    if (!run || !ctxt) return nullptr; // not a transformation of this layer: nothing is read
    for (xmlDocPtr doc : run->handedIn) {
        if (doc->URL && location == Cstr(doc->URL)) {
            // libxslt frees the documents it loads together with the context, so it gets a copy
            // and the caller keeps the original. The copy also lets the declaration be dropped
            // without changing the caller's tree.
            xmlDocPtr copy = xmlCopyDoc(doc, 1);
            DropDeclaration(copy);
            return copy;
        }
    }
    const std::optional<std::string>& localFolder = run->request->reads.localFolder;
    // A local folder takes the place of the other rules: when it is set, allowDocumentFunction and
    // the place of the style sheet are not consulted.
    if (localFolder) {
        if (!InsideLocalFolder(*localFolder, location)) {
            StopRun(run, ctxt,
                    "document() may not read '" + location +
                        "': a style sheet of a form reads only local files in the form's "
                        "folder or below it.");
            return nullptr;
        }
    } else if (const xmlChar* sheetUrl =
                   ctxt->style && ctxt->style->doc ? ctxt->style->doc->URL : nullptr;
               !run->request->reads.allowDocumentFunction &&
               !BesideStylesheet(Cstr(sheetUrl), location)) {
        StopRun(run, ctxt,
                "document() may not read '" + location +
                    "': a style sheet reads only the documents handed to it and the files "
                    "beside it unless AllowDocumentFunction is set.");
        return nullptr;
    }
    ParseError error;
    xmlDocPtr doc = ReadDocument(location, &error);
    // A document that is not there gives an empty node-set; a refused or broken one ends
    // the transformation.
    if (!doc && error.errorCode != kErrResourceNotFound)
        StopRun(run, ctxt, "document('" + location + "'): " + Trim(error.reason));
    return doc;
}

// Pushes exactly one object for any kind; kinds without a case become an empty string. Node-sets
// hold pointers to nodes that stay in their own trees, and a node listed twice goes in once.
void PushValue(xmlXPathParserContextPtr ctxt, const XValue& v) {
    switch (v.kind) {
    case XValue::String:
        valuePush(ctxt, xmlXPathNewString(X(v.text)));
        break;
    case XValue::Number:
        valuePush(ctxt, xmlXPathNewFloat(v.number));
        break;
    case XValue::Boolean:
        valuePush(ctxt, xmlXPathNewBoolean(v.boolean));
        break;
    case XValue::Nodes: {
        xmlXPathObjectPtr set = xmlXPathNewNodeSet(nullptr);
        for (xmlNodePtr n : v.nodes)
            xmlXPathNodeSetAdd(set->nodesetval, n);
        valuePush(ctxt, set);
        break;
    }
    default:
        valuePush(ctxt, xmlXPathNewString(BAD_CAST ""));
    }
}

// Takes one object off the stack and frees it. An empty stack gives a default XValue.
XValue PopValue(xmlXPathParserContextPtr ctxt) {
    XValue v;
    xmlXPathObjectPtr obj = valuePop(ctxt);
    if (!obj) return v;
    switch (obj->type) {
    case XPATH_NODESET:
    case XPATH_XSLT_TREE:
        v.kind = XValue::Nodes;
        for (int i = 0; obj->nodesetval && i < obj->nodesetval->nodeNr; ++i) {
            xmlNodePtr n = obj->nodesetval->nodeTab[i];
            // Namespace nodes in a node-set are xmlNs structures that belong to the set and not to
            // a tree. A pointer to one would dangle as soon as obj is freed below.
            if (n->type != XML_NAMESPACE_DECL) v.nodes.push_back(n);
        }
        break;
    case XPATH_NUMBER:
        v.kind = XValue::Number;
        v.number = obj->floatval;
        break;
    case XPATH_BOOLEAN:
        v.kind = XValue::Boolean;
        v.boolean = obj->boolval != 0;
        break;
    default: {
        v.kind = XValue::String;
        xmlChar* s = xmlXPathCastToString(obj);
        v.text = Cstr(s);
        xmlFree(s);
    }
    }
    // A result tree fragment must outlive the call: it is freed with the transformation.
    if (obj->type == XPATH_XSLT_TREE) obj->boolval = 0;
    xmlXPathFreeObject(obj);
    return v;
}

constexpr const char* kParamPrefix = "msxml-parameter-";

// Shared by all extension objects: the function's namespace URI selects the object, and its local
// name is passed to Call.
void CallObject(xmlXPathParserContextPtr ctxt, int nargs) {
    xsltTransformContextPtr tctxt = xsltXPathGetTransformContext(ctxt);
    auto* run = tctxt ? static_cast<Run*>(tctxt->_private) : nullptr;
    const char* name = Cstr(ctxt->context->function);
    const char* uri = Cstr(ctxt->context->functionURI);
    if (!run) {
        xmlXPathErr(ctxt, XPATH_UNKNOWN_FUNC_ERROR);
        return;
    }
    std::vector<XValue> args(nargs);
    // The last argument lies on top of the stack, so the array is filled from the end to give Call
    // the order in which they were written.
    for (int i = nargs - 1; i >= 0; --i)
        args[i] = PopValue(ctxt);
    for (auto& [ns, object] : run->request->objects) {
        if (ns != uri) continue;
        XValue result;
        std::string error;
        if (!object->Call(name, args, &result, &error)) {
            if (run->error.empty())
                run->error = error.empty()
                                 ? std::string("The extension function ") + name + " failed."
                                 : error;
            tctxt->state = XSLT_STATE_STOPPED;
            // XPath expects one result from every function, so a placeholder goes on the stack
            // even though the run is already stopped.
            valuePush(ctxt, xmlXPathNewString(BAD_CAST ""));
            return;
        }
        PushValue(ctxt, result);
        return;
    }
    xmlXPathErr(ctxt, XPATH_UNKNOWN_FUNC_ERROR);
}

void ParameterValue(xmlXPathParserContextPtr ctxt, int) {
    xsltTransformContextPtr tctxt = xsltXPathGetTransformContext(ctxt);
    auto* run = tctxt ? static_cast<Run*>(tctxt->_private) : nullptr;
    // The index is the rest of the function's name: "msxml-parameter-2" gives 2. An index outside
    // the list yields an empty node-set.
    size_t index =
        std::strtoul(Cstr(ctxt->context->function) + std::strlen(kParamPrefix), nullptr, 10);
    xmlXPathObjectPtr set = xmlXPathNewNodeSet(nullptr);
    // A new set is built on each call because XPath frees what it is given, while the one in
    // run->params is freed by RunTransform.
    if (run && index < run->params.size()) {
        for (int i = 0; i < run->params[index]->nodeNr; ++i)
            xmlXPathNodeSetAdd(set->nodesetval, run->params[index]->nodeTab[i]);
    }
    valuePush(ctxt, set);
}

// One half of a decimal-format pattern (prefix, integer digits, fraction digits, suffix),
// as the grammar of XSLT 1.0 (the JDK 1.1 DecimalFormat) allows it.
bool IsValidSubpattern(std::string_view p) {
    // The phase only moves forward, and that gives most of the checks. "#,##0.00" passes; "0#"
    // fails for a '#' after a zero among the integer digits, "0.#0" for a zero after a '#' in the
    // fraction, and "0 0" because the space has already begun the suffix. An empty half is valid.
    enum { Prefix, Integer, Fraction, Suffix } phase = Prefix;
    bool zeroInInteger = false, hashInFraction = false;
    int percents = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c == '\'') { // a quoted literal
            size_t end = p.find('\'', i + 1);
            if (end == std::string_view::npos) return false;
            if (phase == Integer || phase == Fraction) phase = Suffix;
            // Jumps to the closing quote, so special characters inside a literal are not examined.
            // An unclosed quote makes the pattern invalid.
            i = end;
            continue;
        }
        if (c == '#' || c == '0' || c == ',' || c == '.') {
            if (phase == Suffix) return false;
            if (phase == Prefix) phase = Integer;
            if (c == '.') {
                if (phase == Fraction) return false;
                phase = Fraction;
            } else if (c == ',') {
                if (phase == Fraction) return false;
            } else if (c == '#') {
                if (phase == Integer && zeroInInteger) return false;
                if (phase == Fraction) hashInFraction = true;
            } else {
                if (phase == Fraction && hashInFraction) return false;
                if (phase == Integer) zeroInInteger = true;
            }
            continue;
        }
        bool perMille = p.compare(i, 3, "\xE2\x80\xB0") == 0;
        if (c == '%' || perMille) {
            if (++percents > 1) return false;
            // The sign takes three bytes in UTF-8; the loop's own step skips the third.
            if (perMille) i += 2;
        }
        if (phase == Integer || phase == Fraction) phase = Suffix;
    }
    return true;
}

// At most two halves separated by an unquoted ';', each valid.
bool IsValidNumberPattern(std::string_view p) {
    size_t split = std::string_view::npos;
    bool quoted = false;
    for (size_t i = 0; i < p.size(); ++i) {
        // Tracks quotes so that "0.00';'" remains one half with a literal semicolon, while "0;(0)"
        // splits at index 1 into "0" and "(0)". An unclosed quote may hide a ';' here, but
        // IsValidSubpattern then rejects the pattern.
        if (p[i] == '\'') quoted = !quoted;
        if (p[i] == ';' && !quoted) {
            if (split != std::string_view::npos) return false;
            split = i;
        }
    }
    if (split == std::string_view::npos) return IsValidSubpattern(p);
    return IsValidSubpattern(p.substr(0, split)) && IsValidSubpattern(p.substr(split + 1));
}

// format-number() as the XML layer offers it: a pattern that the decimal-format grammar
// rejects fails the transformation, where libxslt alone would show the number unformatted.
void CheckedFormatNumber(xmlXPathParserContextPtr ctxt, int nargs) {
    if ((nargs == 2 || nargs == 3) && ctxt->valueNr >= nargs) {
        // The arguments are the top nargs entries and the pattern is the second of them. With 3
        // arguments and 5 values on the stack they are at 2, 3 and 4, so the pattern is at 5 - 3 +
        // 1 = 3. It is only read here, because libxslt's function still has to pop it.
        xmlXPathObjectPtr pattern = ctxt->valueTab[ctxt->valueNr - nargs + 1];
        xmlChar* text = xmlXPathCastToString(pattern);
        bool valid = IsValidNumberPattern(Cstr(text));
        std::string patternText = Cstr(text);
        xmlFree(text);
        if (!valid) {
            xsltTransformContextPtr tctxt = xsltXPathGetTransformContext(ctxt);
            auto* run = tctxt ? static_cast<Run*>(tctxt->_private) : nullptr;
            if (run && run->error.empty())
                run->error = "The format-number pattern '" + patternText + "' is not valid.";
            if (tctxt) tctxt->state = XSLT_STATE_STOPPED;
            // The arguments are consumed and one value is pushed, which leaves the stack as a
            // normal call would.
            for (int i = 0; i < nargs; ++i)
                xmlXPathFreeObject(valuePop(ctxt));
            valuePush(ctxt, xmlXPathNewString(BAD_CAST ""));
            return;
        }
    }
    xsltFormatNumberFunction(ctxt, nargs);
}

// libxml2 asks this lookup before its own function table, which is how format-number can be
// replaced. Names in no namespace arrive with a null uri.
xmlXPathFunction LookupFunction(void* data, const xmlChar* name, const xmlChar* uri) {
    auto* run = static_cast<Run*>(data);
    if (!uri && xmlStrEqual(name, BAD_CAST "format-number")) return CheckedFormatNumber;
    if (!uri && xmlStrncmp(name, BAD_CAST kParamPrefix, std::strlen(kParamPrefix)) == 0)
        return ParameterValue;
    if (uri) {
        for (auto& [ns, object] : run->request->objects) {
            if (ns == Cstr(uri)) return CallObject;
        }
    }
    // Registering this function displaced libxslt's lookup, so everything not handled above must
    // be passed on, or extension functions such as node-set() would no longer be found.
    return run->chained ? run->chained(run->chainedData, name, uri) : nullptr;
}

// Elements ordered by libxslt keep a negative index in their content field; the tree
// is edited afterwards, so the indexes are cleared again.
// A walk along the tree's own links (no allocation): it runs after every transformation,
// over the whole input.
void ClearOrderIndexes(xmlDocPtr doc) {
    const xmlNodePtr top = reinterpret_cast<xmlNodePtr>(doc);
    xmlNodePtr n = doc->children;
    while (n) {
        if (n->type == XML_ELEMENT_NODE) {
            // Element nodes have no text in content, so a negative value there can only be an
            // order index. Left in place, it would be taken for a pointer or for a valid position
            // after the tree has changed.
            if (reinterpret_cast<ptrdiff_t>(n->content) < 0) n->content = nullptr;
            if (n->children) {
                n = n->children;
                continue;
            }
        }
        // Climbs until an ancestor has a next sibling. Reaching the document node sets n to null,
        // which ends the outer loop.
        while (n && !n->next)
            n = n->parent == top ? nullptr : n->parent;
        if (n) n = n->next;
    }
}

// Writes the number as an XPath expression, since xsltEvalOneUserParam evaluates its argument.
// XPath 1.0 has no literals for NaN and the infinities, hence the expressions for them.
std::string NumberText(double d) {
    if (std::isnan(d)) return "number('NaN')";
    if (std::isinf(d)) return d > 0 ? "1 div 0" : "-1 div 0";
    char buf[64];
    // 17 significant digits are enough to read the same double back.
    snprintf(buf, sizeof buf, "%.17g", d);
    std::string s = buf;
    // XPath 1.0 numbers have no exponent. 1e20 is printed as "1e+20" at first and is then written
    // out in plain digits.
    if (s.find('e') != std::string::npos || s.find('E') != std::string::npos) {
        snprintf(buf, sizeof buf, "%.20f", d);
        s = buf;
    }
    return s;
}

} // namespace

// Runs the compiled style sheet and returns either the result tree or its serialised text. On
// failure out.error is set and neither is. The order of the clean-up matters: the context goes
// before its security preferences, and the parameter sets and the input go only after the context
// that used them.
XsltResult RunTransform(const XsltRequest& request, bool asTree) {
    InitialiseOnce();
    XsltResult out;
    auto* style = static_cast<xsltStylesheetPtr>(request.stylesheet->style);

    // The input: a document as it is, any other node as the root of a copy.
    xmlDocPtr input = nullptr;
    bool ownInput = false;
    if (request.input->type == XML_DOCUMENT_NODE) {
        input = reinterpret_cast<xmlDocPtr>(request.input);
    } else {
        input = xmlNewDoc(BAD_CAST "1.0");
        ownInput = true;
        xmlNodePtr copy = xmlDocCopyNode(request.input, input, 1);
        if (copy && copy->type == XML_ELEMENT_NODE)
            xmlDocSetRootElement(input, copy);
        else if (copy)
            xmlAddChild(reinterpret_cast<xmlNodePtr>(input), copy);
        // Keeps the location of the original, so that relative references resolved against the
        // input still work from the copy.
        if (request.input->doc && request.input->doc->URL)
            input->URL = xmlStrdup(request.input->doc->URL);
    }
    std::string messages;
    MessageScope scope(&messages);
    LoadPolicy policy;
    policy.allowExternal = true;
    PolicyScope loads(&policy);

    Run run;
    run.request = &request;
    run.handedIn = request.reads.handedIn;
    for (const XsltParameter& p : request.parameters) {
        for (xmlNodePtr n : p.value.nodes) {
            // The document of a node passed as a parameter also counts as handed in, so document()
            // with its URL is served from memory.
            if (n->doc) run.handedIn.push_back(n->doc);
        }
    }
    RunScope running(&run);
    xmlDocPtr result = nullptr;
    {
        DeclarationAside aside(input);
        xsltTransformContextPtr ctxt = xsltNewTransformContext(style, input);
        if (!ctxt) {
            out.error = "The transformation could not be started.";
        } else {
            ctxt->_private = &run;
            xsltSetTransformErrorFunc(ctxt, nullptr, CollectMessage);
            // Saved before the registration below overwrites both fields. LookupFunction must be
            // in place before the parameters are set, because node-set parameters are evaluated
            // through it.
            run.chained = ctxt->xpathCtxt->funcLookupFunc;
            run.chainedData = ctxt->xpathCtxt->funcLookupData;
            xmlXPathRegisterFuncLookup(ctxt->xpathCtxt, LookupFunction, &run);
            xsltSecurityPrefsPtr sec = xsltNewSecurityPrefs();
            xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
            xsltSetSecurityPrefs(sec, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
            xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
            // Without a local folder no read checks are installed, and the decision is left to
            // LoadForDocumentFunction.
            if (request.reads.localFolder) {
                xsltSetSecurityPrefs(sec, XSLT_SECPREF_READ_NETWORK, RefuseNetworkRead);
                xsltSetSecurityPrefs(sec, XSLT_SECPREF_READ_FILE, CheckFolderRead);
            }
            xsltSetCtxtSecurityPrefs(sec, ctxt);

            bool ok = true;
            for (const XsltParameter& p : request.parameters) {
                std::string name = p.name;
                if (!p.ns.empty()) {
                    xmlNodePtr sroot = xmlDocGetRootElement(style->doc);
                    xmlNsPtr ns = xmlSearchNsByHref(style->doc, sroot, X(p.ns));
                    if (!ns || !ns->prefix)
                        ns = xmlNewNs(sroot, X(p.ns),
                                      X("p" + std::to_string(run.params.size()) + "ns"));
                    if (!ns) {
                        ok = false;
                        out.error =
                            "The namespace of the parameter " + p.name + " cannot be declared.";
                        break;
                    }
                    // libxslt resolves a parameter's prefix against the root of the style sheet,
                    // so the caller's prefix is replaced by the one bound there. If the sheet
                    // binds the namespace to "a", the name "x:size" becomes "a:size".
                    size_t colon = name.find(':');
                    name = std::string(Cstr(ns->prefix)) + ":" +
                           (colon == std::string::npos ? name : name.substr(colon + 1));
                }
                int rc = 0;
                switch (p.value.kind) {
                case XValue::Nodes: {
                    xmlNodeSetPtr set = xmlXPathNodeSetCreate(nullptr);
                    for (xmlNodePtr n : p.value.nodes)
                        xmlXPathNodeSetAdd(set, n);
                    // Stored before the evaluation, as the expression refers to it by index: the
                    // first node-set parameter gets "msxml-parameter-0()".
                    run.params.push_back(set);
                    std::string expr = kParamPrefix + std::to_string(run.params.size() - 1) + "()";
                    rc = xsltEvalOneUserParam(ctxt, X(name), X(expr));
                    break;
                }
                case XValue::Number:
                    rc = xsltEvalOneUserParam(ctxt, X(name), X(NumberText(p.value.number)));
                    break;
                case XValue::Boolean:
                    rc = xsltEvalOneUserParam(ctxt, X(name),
                                              BAD_CAST(p.value.boolean ? "true()" : "false()"));
                    break;
                default:
                    // Passes the text as a plain string and not as an expression, so quotes in it
                    // need no escaping.
                    rc = xsltQuoteOneUserParam(ctxt, X(name), X(p.value.text));
                }
                if (rc != 0) {
                    ok = false;
                    out.error = "The parameter " + p.name + " could not be set.";
                    break;
                }
            }
            if (ok) {
                result = xsltApplyStylesheetUser(style, input, nullptr, nullptr, nullptr, ctxt);
                // A stopped or failed run can still return a partial tree, so the state is checked
                // as well and such a tree is freed.
                if (!result || ctxt->state == XSLT_STATE_ERROR ||
                    ctxt->state == XSLT_STATE_STOPPED) {
                    out.error = !run.error.empty() ? run.error : CleanMessage(messages);
                    if (result) xmlFreeDoc(result);
                    result = nullptr;
                }
            }
            xsltFreeTransformContext(ctxt);
            xsltFreeSecurityPrefs(sec);
        }
    }
    for (xmlNodeSetPtr set : run.params)
        xmlXPathFreeNodeSet(set);
    if (ownInput)
        xmlFreeDoc(input);
    else
        ClearOrderIndexes(input);
    // A set, so that a document supplying many parameter nodes is walked once. The input was dealt
    // with above.
    std::set<xmlDocPtr> parameterDocs;
    for (const XsltParameter& p : request.parameters) {
        for (xmlNodePtr n : p.value.nodes) {
            if (n->doc && n->doc != input) parameterDocs.insert(n->doc);
        }
    }
    for (xmlDocPtr doc : parameterDocs)
        ClearOrderIndexes(doc);
    if (!result) return out;
    if (asTree) {
        // The tree is handed over with the result and is not freed here.
        out.document = result;
        return out;
    }
    // Serialised by xsl:output, always as UTF-8 text.
    xmlChar* saved = style->encoding;
    style->encoding = nullptr;
    xmlChar* text = nullptr;
    int length = 0;
    xsltSaveResultToString(&text, &length, result, style);
    style->encoding = saved;
    // Without output text, length is 0 and the result is an empty string.
    out.text.assign(reinterpret_cast<const char*>(text ? text : BAD_CAST ""), length);
    xmlFree(text);
    xmlFreeDoc(result);
    return out;
}

} // namespace msxml_core

bool XmlLocationInsideFolder(const std::string& folder, const std::string& location) {
    return msxml_core::InsideLocalFolder(folder, location);
}
