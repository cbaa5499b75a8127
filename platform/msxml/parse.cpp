// Parsing with parse errors, reading sources (paths, file and http(s) URLs) and the
// guard against external entities.
#include "platform/msxml/xmlcore.h"

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace msxml_core {

// ----- external entity policy ------------------------------------------------------------

namespace {

thread_local LoadPolicy* t_policy = nullptr;
xmlExternalEntityLoader g_defaultLoader = nullptr;

xmlParserInputPtr PolicyLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    LoadPolicy* policy = t_policy;
    if (!policy) return g_defaultLoader ? g_defaultLoader(url, id, ctxt) : nullptr;
    std::string bytes, resolved;
    if (policy->provided && url) {
        auto it = policy->provided->find(url);
        if (it != policy->provided->end()) {
            bytes = it->second;
            xmlParserInputBufferPtr buf = xmlParserInputBufferCreateMem(
                bytes.data(), static_cast<int>(bytes.size()), XML_CHAR_ENCODING_NONE);
            xmlParserInputPtr input =
                buf ? xmlNewIOInputStream(ctxt, buf, XML_CHAR_ENCODING_NONE) : nullptr;
            if (input) input->filename = reinterpret_cast<char*>(xmlStrdup(BAD_CAST url));
            return input;
        }
    }
    if (!policy->allowExternal || !url) {
        policy->refused = true;
        policy->refusedUrl = url ? url : (id ? id : "");
        return nullptr;
    }
    ParseError err;
    if (!FetchSource(url, &bytes, &resolved, &err)) return nullptr;
    xmlParserInputBufferPtr buf = xmlParserInputBufferCreateMem(
        bytes.data(), static_cast<int>(bytes.size()), XML_CHAR_ENCODING_NONE);
    if (!buf) return nullptr;
    xmlParserInputPtr input = xmlNewIOInputStream(ctxt, buf, XML_CHAR_ENCODING_NONE);
    if (input) input->filename = reinterpret_cast<char*>(xmlStrdup(BAD_CAST url));
    return input;
}

} // namespace

void InstallLoader() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        g_defaultLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(PolicyLoader);
    });
}

PolicyScope::PolicyScope(LoadPolicy* policy) : previous_(t_policy) {
    InstallLoader();
    t_policy = policy;
}

PolicyScope::~PolicyScope() {
    t_policy = previous_;
}

// ----- error capture --------------------------------------------------------------------

namespace {

struct Capture {
    bool have = false;
    xmlErrorLevel level = XML_ERR_NONE;
    int code = 0;
    std::string message;
    int line = 0;
    int column = 0;
    std::string file;
};

void CaptureError(void* data, xmlErrorPtr error) {
    auto* capture = static_cast<Capture*>(data);
    if (!error || error->level < XML_ERR_ERROR || capture->have) return;
    capture->have = true;
    capture->level = error->level;
    capture->code = error->code;
    capture->message = Trim(error->message ? error->message : "");
    capture->line = error->line;
    capture->column = error->int2;
    capture->file = error->file ? error->file : "";
}

// Text of one line of the source (1-based) and the byte offset of its start.
std::string SourceLine(const std::string& bytes, int line, size_t* lineStart) {
    size_t pos = 0;
    for (int l = 1; l < line && pos < bytes.size(); ++l) {
        size_t nl = bytes.find('\n', pos);
        if (nl == std::string::npos) {
            pos = bytes.size();
            break;
        }
        pos = nl + 1;
    }
    *lineStart = pos;
    size_t end = bytes.find('\n', pos);
    std::string text = bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.size() > 1000) text.resize(1000);
    return text;
}

// The raw data of the XML declaration at the start of the source, if any.
bool DeclarationOf(const std::string& bytes, std::string* data) {
    std::string head;
    if (bytes.size() >= 2 && ((unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE)) {
        std::u16string wide;
        for (size_t i = 2; i + 1 < bytes.size() && wide.size() < 512; i += 2)
            wide +=
                static_cast<char16_t>((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8));
        head = ToUtf8(wide);
    } else if (bytes.size() >= 2 &&
               ((unsigned char)bytes[0] == 0xFE && (unsigned char)bytes[1] == 0xFF)) {
        std::u16string wide;
        for (size_t i = 2; i + 1 < bytes.size() && wide.size() < 512; i += 2)
            wide +=
                static_cast<char16_t>(((unsigned char)bytes[i] << 8) | (unsigned char)bytes[i + 1]);
        head = ToUtf8(wide);
    } else {
        size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        head = bytes.substr(skip, 1024);
    }
    if (head.compare(0, 5, "<?xml") != 0 || head.size() < 6 || !IsXmlSpace(head[5])) return false;
    size_t end = head.find("?>");
    if (end == std::string::npos) return false;
    *data = Trim(head.substr(6, end - 6));
    return true;
}

} // namespace

xmlDocPtr ParseBytes(const std::string& bytes, const ParseOptions& options, ParseError* error) {
    error->Clear();
    LoadPolicy policy;
    policy.allowExternal = options.resolveExternals;
    PolicyScope scope(&policy);

    Capture capture;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        error->errorCode = static_cast<int32_t>(0x8007000E);
        error->reason = "Not enough storage is available to complete this operation.\r\n";
        return nullptr;
    }
    xmlSetStructuredErrorFunc(&capture, CaptureError);
    int flags = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;
    if (options.resolveExternals) flags |= XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR;
    const char* encoding = nullptr;
    if (options.textInput) {
        flags |= XML_PARSE_IGNORE_ENC;
        encoding = "UTF-8";
    }
    const char* url = options.url.empty() ? nullptr : options.url.c_str();
    xmlDocPtr doc =
        xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), url, encoding, flags);
    bool wellFormed = ctxt->wellFormed != 0;
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!capture.have && !wellFormed && ctxt->lastError.code) {
        capture.have = true;
        capture.code = ctxt->lastError.code;
        capture.message = Trim(ctxt->lastError.message ? ctxt->lastError.message : "");
        capture.line = ctxt->lastError.line;
        capture.column = ctxt->lastError.int2;
    }
    xmlFreeParserCtxt(ctxt);

    bool failed = !doc || !wellFormed || capture.have || policy.refused;
    if (!failed && !xmlDocGetRootElement(doc)) {
        failed = true;
        capture.have = true;
        capture.message = "XML document must have a top level element.";
        capture.code = -1;
    }
    if (failed) {
        if (doc) xmlFreeDoc(doc);
        error->url = options.url;
        if (policy.refused) {
            error->errorCode = kErrForbidden;
            error->reason = "Resolving external references is switched off; the reference to '" +
                            policy.refusedUrl + "' is refused.\r\n";
        } else if (capture.code == -1) {
            error->errorCode = kErrNoRoot;
            error->reason = capture.message + "\r\n";
        } else {
            error->errorCode = kErrMalformed;
            error->reason =
                (capture.message.empty() ? std::string("The document is not well-formed.")
                                         : capture.message) +
                "\r\n";
        }
        error->line = capture.line;
        error->linepos = capture.column;
        if (capture.line > 0) {
            size_t start = 0;
            error->srcText = SourceLine(bytes, capture.line, &start);
            error->filepos = static_cast<int32_t>(start) + std::max(0, capture.column - 1);
        }
        return nullptr;
    }

    if (!options.preserveWhiteSpace) StripBlankText(reinterpret_cast<xmlNodePtr>(doc), false);
    std::string decl;
    if (DeclarationOf(bytes, &decl)) {
        xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", X(decl));
        if (doc->children)
            xmlAddPrevSibling(doc->children, pi);
        else
            xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), pi);
    }
    if (!options.url.empty() && !doc->URL) doc->URL = xmlStrdup(X(options.url));
    return doc;
}

// ----- sources --------------------------------------------------------------------------

bool IsNetworkLocation(std::string_view location) {
    auto starts = [&](std::string_view p) {
        if (location.size() < p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(location[i])) != p[i]) return false;
        }
        return true;
    };
    return starts("http://") || starts("https://") || starts("ftp://");
}

static std::string Unescape(const std::string& text) {
    char* raw = xmlURIUnescapeString(text.c_str(), 0, nullptr);
    std::string s = raw ? raw : text;
    xmlFree(raw);
    return s;
}

static std::string PathOf(const std::string& location) {
    std::string path = location;
    if (path.size() >= 7 && strncasecmp(path.c_str(), "file://", 7) == 0) {
        path = path.substr(7);
        if (path.compare(0, 9, "localhost") == 0) path = path.substr(9);
        path = Unescape(path);
    }
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

static size_t CurlWrite(char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    // Documents larger than this are refused rather than held in memory.
    if (out->size() + size * count > (512u << 20)) return 0;
    out->append(data, size * count);
    return size * count;
}

bool FetchSource(const std::string& location, std::string* bytes, std::string* resolvedUrl,
                 ParseError* error) {
    error->Clear();
    *resolvedUrl = location;
    auto notFound = [&](const std::string& detail) {
        error->errorCode = kErrResourceNotFound;
        error->reason = "The system cannot locate the object specified.\r\n";
        if (!detail.empty())
            error->reason = "The system cannot locate the object specified: " + detail + ".\r\n";
        error->url = location;
        return false;
    };
    if (location.empty()) return notFound("");
    if (IsNetworkLocation(location)) {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        CURL* curl = curl_easy_init();
        if (!curl) return notFound("");
        bytes->clear();
        curl_easy_setopt(curl, CURLOPT_URL, location.c_str());
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, bytes);
        CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective) *resolvedUrl = effective;
        std::string detail = rc != CURLE_OK ? curl_easy_strerror(rc) : "";
        curl_easy_cleanup(curl);
        if (rc != CURLE_OK) return notFound(detail);
        if (status >= 400) return notFound("HTTP status " + std::to_string(status));
        return true;
    }
    std::string path = PathOf(location);
    std::ifstream in(path, std::ios::binary);
    if (!in) return notFound("");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *bytes = std::move(buffer).str();
    return true;
}

std::string ResolveLocation(const std::string& base, const std::string& ref) {
    if (base.empty() || ref.empty()) return ref;
    xmlChar* built = xmlBuildURI(X(ref), X(base));
    std::string s = built ? Cstr(built) : ref;
    xmlFree(built);
    return s;
}

} // namespace msxml_core
