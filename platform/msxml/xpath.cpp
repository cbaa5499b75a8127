// XPath selection: "SelectionNamespaces", compiled expressions and the evaluation
// context kept per document, results in document order.
#include "platform/msxml/xmlcore.h"

#include <libxml/xpathInternals.h>

#include <algorithm>

namespace msxml_core {

bool ParseSelectionNamespaces(const std::string& text,
                              std::vector<std::pair<std::string, std::string>>* out) {
    out->clear();
    size_t i = 0, n = text.size();
    auto skipSpace = [&] {
        while (i < n && IsXmlSpace(text[i]))
            ++i;
    };
    while (true) {
        skipSpace();
        if (i >= n) return true;
        if (text.compare(i, 5, "xmlns") != 0) return false;
        i += 5;
        std::string prefix;
        if (i < n && text[i] == ':') {
            ++i;
            size_t start = i;
            while (i < n && text[i] != '=' && !IsXmlSpace(text[i]))
                ++i;
            prefix = text.substr(start, i - start);
        }
        skipSpace();
        if (i >= n || text[i] != '=') return false;
        ++i;
        skipSpace();
        if (i >= n || (text[i] != '\'' && text[i] != '"')) return false;
        char quote = text[i++];
        size_t end = text.find(quote, i);
        if (end == std::string::npos) return false;
        std::string uri = text.substr(i, end - i);
        i = end + 1;
        // A declaration without a prefix binds nothing for XPath.
        if (!prefix.empty()) out->emplace_back(prefix, uri);
    }
}

// ----- compiled expressions --------------------------------------------------------------

XPathCache::~XPathCache() {
    Clear();
}

void XPathCache::Clear() {
    for (auto& [text, comp] : compiled_)
        xmlXPathFreeCompExpr(comp);
    compiled_.clear();
    // The context names the tree it was made for: a new tree gets a new one.
    if (context_) xmlXPathFreeContext(context_);
    context_ = nullptr;
    registered_.clear();
    results_.clear();
}

namespace {

// A path whose result depends on the tree's structure alone: element name steps (with
// prefixes, "*", "." and ".."), "/" and "//", and position predicates of digits. No
// attribute, text, function, literal or comparison, whose results may change with values
// or attributes that leave the tree revision as it is.
bool IsStructuralPath(const std::string& expr) {
    if (expr.empty() || expr.size() > 512 || expr.find("::") != std::string::npos) return false;
    bool inPredicate = false;
    for (char c : expr) {
        if (inPredicate) {
            if (c == ']')
                inPredicate = false;
            else if (c < '0' || c > '9')
                return false;
            continue;
        }
        const bool nameChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' ||
                              c == ':' || static_cast<unsigned char>(c) >= 0x80;
        if (c == '[')
            inPredicate = true;
        else if (!nameChar && c != '/' && c != '*')
            return false;
    }
    return !inPredicate;
}

std::string ResultKey(xmlNodePtr context, const std::string& expr) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(context)) + ' ' + expr;
}

} // namespace

const std::vector<Selected>* XPathCache::KeptResult(std::uint64_t revision, xmlNodePtr context,
                                                    const std::string& expr) {
    if (revision != resultsRevision_) {
        results_.clear();
        resultsRevision_ = revision;
        return nullptr;
    }
    auto it = results_.find(ResultKey(context, expr));
    return it != results_.end() ? &it->second : nullptr;
}

void XPathCache::KeepResult(std::uint64_t revision, xmlNodePtr context, const std::string& expr,
                            const std::vector<Selected>& nodes) {
    if (revision != resultsRevision_) {
        results_.clear();
        resultsRevision_ = revision;
    }
    if (results_.size() >= 256) results_.clear();
    results_.emplace(ResultKey(context, expr), nodes);
}

xmlXPathContextPtr XPathCache::Context(xmlDocPtr doc, const DocSettings& settings) {
    if (context_ && context_->doc != doc) {
        xmlXPathFreeContext(context_);
        context_ = nullptr;
    }
    if (!context_) {
        context_ = xmlXPathNewContext(doc);
        if (!context_) return nullptr;
        registered_.clear();
    }
    if (registered_ != settings.prefixes) {
        xmlXPathRegisteredNsCleanup(context_);
        for (auto& [prefix, uri] : settings.prefixes)
            xmlXPathRegisterNs(context_, X(prefix), X(uri));
        registered_ = settings.prefixes;
    }
    return context_;
}

namespace {

struct XPathErrorCapture {
    std::string message;
};

void CaptureXPathError(void* data, xmlErrorPtr error) {
    auto* capture = static_cast<XPathErrorCapture*>(data);
    if (error && capture->message.empty() && error->message)
        capture->message = Trim(error->message);
}

} // namespace

xmlXPathCompExprPtr XPathCache::Get(const std::string& expr, std::string* error) {
    auto it = compiled_.find(expr);
    if (it != compiled_.end()) return it->second;
    XPathErrorCapture capture;
    xmlSetStructuredErrorFunc(&capture, CaptureXPathError);
    xmlXPathCompExprPtr comp = xmlXPathCompile(X(expr));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!comp) {
        *error = "Expression is not a valid XPath expression: " + expr +
                 (capture.message.empty() ? "" : " (" + capture.message + ")");
        return nullptr;
    }
    if (compiled_.size() >= 512) Clear();
    compiled_.emplace(expr, comp);
    return comp;
}

bool SelectNodes(DocCore* core, xmlNodePtr context, const std::string& expr,
                 std::vector<Selected>* out, std::string* error) {
    out->clear();
    // Paths of the tree's structure alone are evaluated once per tree revision: a data
    // instance's nodes are looked up by such paths again and again while only values change.
    const bool structural = IsStructuralPath(expr);
    if (structural) {
        if (const std::vector<Selected>* kept =
                core->xpath->KeptResult(core->treeRevision, context, expr)) {
            *out = *kept;
            return true;
        }
    }
    xmlXPathCompExprPtr comp = core->xpath->Get(expr, error);
    if (!comp) return false;
    xmlXPathContextPtr ctx = core->xpath->Context(core->doc, core->settings);
    if (!ctx) {
        *error = "Not enough storage is available to complete this operation.";
        return false;
    }
    // What an evaluation reads of the context besides the expression: set for each query.
    ctx->node = context;
    ctx->contextSize = -1;
    ctx->proximityPosition = -1;
    XPathErrorCapture capture;
    xmlSetStructuredErrorFunc(&capture, CaptureXPathError);
    xmlXPathObjectPtr result = xmlXPathCompiledEval(comp, ctx);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!result) {
        *error = capture.message.empty() ? "The XPath expression could not be evaluated: " + expr
                                         : capture.message;
        return false;
    }
    if (result->type != XPATH_NODESET) {
        xmlXPathFreeObject(result);
        *error = "Expression does not evaluate to a node-set: " + expr;
        return false;
    }
    xmlNodeSetPtr set = result->nodesetval;
    if (set && set->nodeNr > 1) xmlXPathNodeSetSort(set);
    for (int i = 0; set && i < set->nodeNr; ++i) {
        xmlNodePtr n = set->nodeTab[i];
        if (n->type == XML_NAMESPACE_DECL) {
            // A namespace node: the declaration made on the element itself; inherited
            // bindings and the xml prefix are not declarations of that element.
            auto* copy = reinterpret_cast<xmlNsPtr>(n);
            auto* owner = reinterpret_cast<xmlNodePtr>(copy->next);
            if (!owner || owner->type != XML_ELEMENT_NODE) continue;
            if (copy->prefix && xmlStrEqual(copy->prefix, BAD_CAST "xml")) continue;
            xmlNsPtr decl = FindDeclaration(owner, copy->prefix);
            if (!decl || !xmlStrEqual(decl->href, copy->href)) continue;
            bool seen = std::any_of(out->begin(), out->end(),
                                    [&](const Selected& s) { return s.ns == decl; });
            if (!seen) out->push_back({nullptr, decl, owner});
            continue;
        }
        out->push_back({n, nullptr, nullptr});
    }
    xmlXPathFreeObject(result);
    if (structural) core->xpath->KeepResult(core->treeRevision, context, expr, *out);
    return true;
}

} // namespace msxml_core
