// Parsing with parse errors, reading sources (paths, file and http(s) URLs) and the
// guard against external entities.
#include "platform/msxml/xmlcore.h"
#include "platform/crypt/trust.h"

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// ----- read limits ------------------------------------------------------------------------

namespace {
std::mutex g_limitsMutex;
XmlReadLimits g_limits;
} // namespace

XmlReadLimits GetXmlReadLimits() {
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    return g_limits;
}

void SetXmlReadLimits(const XmlReadLimits& limits) {
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    g_limits = limits;
}

namespace msxml_core {

namespace {

thread_local LoadPolicy* t_policy = nullptr;
xmlExternalEntityLoader g_defaultLoader = nullptr;

// ----- entity expansion budget ------------------------------------------------------------

uint64_t AddCapped(uint64_t a, uint64_t b) {
    constexpr uint64_t cap = UINT64_MAX / 4;
    return a >= cap || b >= cap - a ? cap : a + b;
}

// Bytes of text and markup under an entity's parsed content (an external entity once
// loaded).
uint64_t SubtreeSize(xmlNodePtr first) {
    uint64_t size = 0;
    std::vector<xmlNodePtr> stack;
    for (xmlNodePtr n = first; n; n = n->next)
        stack.push_back(n);
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        size = AddCapped(size, n->name ? xmlStrlen(n->name) + 2 : 1);
        if (n->type != XML_ELEMENT_NODE && n->type != XML_ENTITY_REF_NODE && n->content)
            size = AddCapped(size, xmlStrlen(n->content));
        if (n->type == XML_ELEMENT_NODE) {
            for (xmlNodePtr c = n->children; c; c = c->next)
                stack.push_back(c);
        }
    }
    return size;
}

// The size of an entity's replacement text with the references inside it replaced in
// turn; remembered per entity, so that nested declarations are measured once each.
uint64_t ExpandedSize(EntityBudget& budget, xmlEntityPtr ent, int depth) {
    if (!ent || depth > 64) return 0;
    if (ent->etype == XML_INTERNAL_PREDEFINED_ENTITY) return 1;
    auto known = budget.sizes.find(ent);
    if (known != budget.sizes.end() && known->second.content == ent->content)
        return known->second.size;
    if (ent->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY) {
        // Its text was counted as read when it was loaded; its copies count here.
        return ent->children ? SubtreeSize(ent->children) : 0;
    }
    if (!ent->content) return 0;
    budget.sizes[ent] = {ent->content, 0}; // a reference loop measures as nothing
    uint64_t size = 0;
    const xmlChar* text = ent->content;
    for (int i = 0; i < ent->length; ++i) {
        if (text[i] == '&' && text[i + 1] != '#') {
            int end = i + 1;
            while (end < ent->length && text[end] != ';')
                ++end;
            if (end < ent->length) {
                std::string name(reinterpret_cast<const char*>(text + i + 1), end - i - 1);
                xmlEntityPtr inner = xmlGetDocEntity(ent->doc, X(name));
                size = AddCapped(size, inner ? ExpandedSize(budget, inner, depth + 1) : 1);
                i = end;
                continue;
            }
        }
        size = AddCapped(size, 1);
    }
    budget.sizes[ent] = {ent->content, size};
    return size;
}

// The replacement text of an internal entity when it is plain character data once its
// references are replaced (no markup, nothing that parsing as content would change: a CR,
// "]]>"); null otherwise. Remembered per entity.
const std::string* PlainText(EntityBudget& budget, xmlEntityPtr ent, int depth) {
    if (ent->etype != XML_INTERNAL_GENERAL_ENTITY || !ent->content || depth > 64) return nullptr;
    auto known = budget.plain.find(ent);
    if (known != budget.plain.end())
        return known->second.content == ent->content && known->second.plain ? &known->second.text
                                                                            : nullptr;
    EntityBudget::Plain& entry = budget.plain[ent];
    entry.content = ent->content; // a reference loop is not plain
    std::string text;
    for (const xmlChar* c = ent->content; *c; ++c) {
        if (*c == '<' || *c == '\r' || *c == ']') return nullptr;
        if (*c != '&') {
            text += static_cast<char>(*c);
            continue;
        }
        const xmlChar* end = xmlStrchr(c, ';');
        if (!end || c[1] == '#') return nullptr; // character references stay with the parser
        std::string name(reinterpret_cast<const char*>(c + 1), end - c - 1);
        xmlEntityPtr inner = xmlGetDocEntity(ent->doc, X(name));
        if (!inner) return nullptr;
        if (inner->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
            text += Cstr(inner->content);
        } else {
            const std::string* nested = PlainText(budget, inner, depth + 1);
            if (!nested) return nullptr;
            text += *nested;
        }
        c = end;
    }
    EntityBudget::Plain& done = budget.plain[ent];
    done.text = std::move(text);
    done.plain = true;
    return &done.text;
}

// An entity referenced in content whose text is plain character data is handed to the
// parser as a predefined one: its text then goes through the parser's character handling,
// which appends to a buffer that grows by doubling. Parsed as an entity, every reference
// would copy its text node and merge it into the one before, measuring and reallocating
// the whole text each time (quadratic in the length of the text).
xmlEntityPtr AsCharacters(EntityBudget& budget, xmlEntityPtr ent) {
    EntityBudget::Plain& entry = budget.plain[ent];
    if (!entry.stand) {
        auto copy = std::make_shared<xmlEntity>(*ent);
        copy->etype = XML_INTERNAL_PREDEFINED_ENTITY;
        copy->content = BAD_CAST entry.text.data();
        copy->length = static_cast<int>(entry.text.size());
        entry.stand = copy;
    }
    return static_cast<xmlEntityPtr>(entry.stand.get());
}

// Entity look-up of the parsers the layer runs: every reference is charged to the
// budget of the running operation; past the limit the parse stops.
xmlEntityPtr BudgetedGetEntity(void* ctx, const xmlChar* name) {
    xmlEntityPtr ent = xmlSAX2GetEntity(ctx, name);
    LoadPolicy* policy = t_policy;
    if (!ent || !policy) return ent;
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    EntityBudget& budget = policy->entities;
    budget.expanded = AddCapped(budget.expanded, ExpandedSize(budget, ent, 0));
    uint64_t factor = GetXmlReadLimits().maxEntityExpansion;
    if (budget.expanded <= AddCapped(0, budget.sourceBytes * factor) && !budget.exceeded) {
        if (ctxt->instate == XML_PARSER_CONTENT && !ctxt->inSubset && ctxt->replaceEntities &&
            PlainText(budget, ent, 0))
            return AsCharacters(budget, ent);
        return ent;
    }
    budget.exceeded = true;
    xmlStopParser(ctxt);
    return nullptr;
}

void BudgetEntities(xmlParserCtxtPtr ctxt) {
    if (ctxt && ctxt->sax && ctxt->sax->getEntity == xmlSAX2GetEntity)
        ctxt->sax->getEntity = BudgetedGetEntity;
}

// ----- external entity policy ------------------------------------------------------------

xmlParserInputPtr PolicyLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    LoadPolicy* policy = t_policy;
    if (!policy) return g_defaultLoader ? g_defaultLoader(url, id, ctxt) : nullptr;
    // Parsers that libxml2 starts itself (schema imports) get the same entity budget.
    BudgetEntities(ctxt);
    std::string bytes, resolved;
    if (policy->provided && url) {
        auto it = policy->provided->find(url);
        if (it != policy->provided->end()) {
            bytes = it->second;
            policy->entities.sourceBytes += bytes.size();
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
    policy->entities.sourceBytes += bytes.size();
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
std::string SourceLine(std::string_view bytes, int line, size_t* lineStart) {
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
    std::string text(bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.size() > 1000) text.resize(1000);
    return text;
}

// The raw data of the XML declaration at the start of the source, if any.
bool DeclarationOf(std::string_view bytes, std::string* data) {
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

// Whether the source may give an element an xml:space attribute: in an encoding where
// ASCII stays ASCII the name must occur in the text (in the element, or in the internal
// subset for a default or an entity). Searching the bytes is much cheaper than reading
// the attributes of every element.
constexpr std::string_view kSpaceName = "xml:space";

bool AsciiCompatible(std::string_view head) {
    auto byte = [&](size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 1; };
    return byte(0) && byte(1) && byte(2) && byte(3) && !(byte(0) == 0xFE && byte(1) == 0xFF) &&
           !(byte(0) == 0xFF && byte(1) == 0xFE) &&
           !(byte(0) == 0x4C && byte(1) == 0x6F); // EBCDIC "<?"
}

bool Contains(std::string_view text, std::string_view what) {
    return memmem(text.data(), text.size(), what.data(), what.size()) != nullptr;
}

// The bytes a declaration can take at the start of a source (UTF-16 included).
constexpr size_t kHeadBytes = 1100;

// The input of one parse: bytes in memory, or a file that the parser reads as it goes.
class ParseInput {
public:
    virtual ~ParseInput() = default;
    virtual uint64_t Size() const = 0;
    virtual xmlDocPtr Read(xmlParserCtxtPtr ctxt, const char* url, const char* encoding,
                           int flags) = 0;
    // The start of the source (its declaration); whether it may hold an xml:space
    // attribute; a failure of the input itself (code 0: none); the whole text (only for
    // the failing line of a parse error).
    virtual std::string_view Head() const = 0;
    virtual bool MayHoldSpaceAttribute() const = 0;
    virtual void InputFailure(ParseError*) const {}
    virtual std::string Text() const = 0;
};

class MemoryInput : public ParseInput {
public:
    explicit MemoryInput(const std::string& bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    xmlDocPtr Read(xmlParserCtxtPtr ctxt, const char* url, const char* encoding,
                   int flags) override {
        return xmlCtxtReadMemory(ctxt, bytes_.data(), static_cast<int>(bytes_.size()), url,
                                 encoding, flags);
    }
    std::string_view Head() const override {
        return std::string_view(bytes_).substr(0, kHeadBytes);
    }
    bool MayHoldSpaceAttribute() const override {
        return !AsciiCompatible(Head()) || Contains(bytes_, kSpaceName);
    }
    std::string Text() const override { return bytes_; }

private:
    const std::string& bytes_;
};

// A regular file read by the parser in its own pieces: no copy of the whole file is made.
class FileInput : public ParseInput {
public:
    FileInput(std::string location, std::string path, int fd, uint64_t size, uint64_t limit)
        : location_(std::move(location)), path_(std::move(path)), fd_(fd), size_(size),
          limit_(limit) {}
    ~FileInput() override { close(fd_); }
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    uint64_t Size() const override { return size_; }
    xmlDocPtr Read(xmlParserCtxtPtr ctxt, const char* url, const char* encoding,
                   int flags) override {
        return xmlCtxtReadIO(ctxt, ReadPiece, nullptr, this, url, encoding, flags);
    }
    std::string_view Head() const override { return head_; }
    bool MayHoldSpaceAttribute() const override { return sawSpaceName_ || !AsciiCompatible(head_); }
    void InputFailure(ParseError* error) const override;
    std::string Text() const override;

private:
    // Fills the read-ahead buffer: false after a failure (noted).
    bool ReadAhead() {
        ssize_t got;
        do {
            got = read(fd_, ahead_.data(), ahead_.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            failed_ = true;
            return false;
        }
        read_ += static_cast<uint64_t>(got);
        if (read_ > limit_) {
            tooLarge_ = true; // the file grew past the limit while it was read
            return false;
        }
        aheadAt_ = 0;
        aheadEnd_ = static_cast<size_t>(got);
        return true;
    }

    // The parser asks for a few kilobytes at a time: the file is read in larger pieces.
    static int ReadPiece(void* context, char* buffer, int length) {
        auto* self = static_cast<FileInput*>(context);
        if (self->ahead_.empty())
            self->ahead_.resize(
                static_cast<size_t>(std::min<uint64_t>(self->size_ + 1, kReadAheadBytes)));
        if (self->aheadAt_ == self->aheadEnd_ && !self->ReadAhead()) return -1;
        const size_t got = std::min(static_cast<size_t>(length), self->aheadEnd_ - self->aheadAt_);
        std::memcpy(buffer, self->ahead_.data() + self->aheadAt_, got);
        self->aheadAt_ += got;
        std::string_view piece(buffer, got);
        if (self->head_.size() < kHeadBytes)
            self->head_.append(piece.substr(0, kHeadBytes - self->head_.size()));
        if (!self->sawSpaceName_) {
            // The name may straddle two pieces: the end of the last one is kept.
            std::string seam = self->tail_;
            seam.append(piece.substr(0, kSpaceName.size()));
            self->sawSpaceName_ = Contains(seam, kSpaceName) || Contains(piece, kSpaceName);
            self->tail_.append(
                piece.substr(piece.size() - std::min(piece.size(), kSpaceName.size())));
            if (self->tail_.size() > kSpaceName.size())
                self->tail_.erase(0, self->tail_.size() - kSpaceName.size());
        }
        return static_cast<int>(got);
    }

    std::string location_, path_;
    int fd_;
    uint64_t size_, limit_;
    uint64_t read_ = 0;
    bool failed_ = false;
    bool tooLarge_ = false;
    bool sawSpaceName_ = false;
    std::string head_, tail_;
    static constexpr size_t kReadAheadBytes = 64 * 1024;
    std::vector<char> ahead_;
    size_t aheadAt_ = 0, aheadEnd_ = 0;
};

xmlDocPtr ParseInputWith(ParseInput& input, const ParseOptions& options, ParseError* error);

} // namespace

xmlDocPtr ParseBytes(const std::string& bytes, const ParseOptions& options, ParseError* error) {
    error->Clear();
    MemoryInput input(bytes);
    return ParseInputWith(input, options, error);
}

namespace {

xmlDocPtr ParseInputWith(ParseInput& input, const ParseOptions& options, ParseError* error) {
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
    policy.entities.sourceBytes = input.Size();
    BudgetEntities(ctxt);
    xmlSetStructuredErrorFunc(&capture, CaptureError);
    int flags = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;
    if (options.resolveExternals) flags |= XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR;
    const char* encoding = nullptr;
    if (options.textInput) {
        flags |= XML_PARSE_IGNORE_ENC;
        encoding = "UTF-8";
    }
    const char* url = options.url.empty() ? nullptr : options.url.c_str();
    xmlDocPtr doc = input.Read(ctxt, url, encoding, flags);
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

    bool failed = !doc || !wellFormed || capture.have || policy.refused || policy.entities.exceeded;
    if (!failed && !xmlDocGetRootElement(doc)) {
        failed = true;
        capture.have = true;
        capture.message = "XML document must have a top level element.";
        capture.code = -1;
    }
    if (failed) {
        if (doc) xmlFreeDoc(doc);
        error->url = options.url;
        input.InputFailure(error);
        if (error->errorCode) return nullptr;
        if (policy.entities.exceeded) {
            error->errorCode = kErrTooLarge;
            error->reason = "The entity references of the document expand to more than " +
                            std::to_string(GetXmlReadLimits().maxEntityExpansion) +
                            " times its size; the document is refused.\r\n";
        } else if (policy.refused) {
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
            error->srcText = SourceLine(input.Text(), capture.line, &start);
            error->filepos = static_cast<int32_t>(start) + std::max(0, capture.column - 1);
        }
        return nullptr;
    }

    if (!options.preserveWhiteSpace) {
        StripBlankText(reinterpret_cast<xmlNodePtr>(doc), false,
                       options.resolveExternals || input.MayHoldSpaceAttribute());
    }
    std::string decl;
    if (DeclarationOf(input.Head(), &decl)) {
        xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", X(decl));
        if (doc->children)
            xmlAddPrevSibling(doc->children, pi);
        else
            xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), pi);
    }
    if (!options.url.empty() && !doc->URL) doc->URL = xmlStrdup(X(options.url));
    return doc;
}

} // namespace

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

std::string LocalPathOf(const std::string& location) {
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

namespace {

struct Download {
    std::string* bytes;
    uint64_t limit;
    bool tooLarge = false;
};

size_t CurlWrite(char* data, size_t size, size_t count, void* user) {
    auto* download = static_cast<Download*>(user);
    if (download->bytes->size() + size * count > download->limit) {
        download->tooLarge = true;
        return 0;
    }
    download->bytes->append(data, size * count);
    return size * count;
}

// A server's certificate counts when it chains to the platform's trust anchors (the
// "ROOT" store and the CA bundle), as for every other transfer of the platform.
int VerifyWithPlatformAnchors(X509_STORE_CTX* store, void*) {
    std::vector<X509*> held;
    STACK_OF(X509)* anchors = PlatformTrustAnchors(held);
    X509_STORE_CTX_set0_trusted_stack(store, anchors);
    const int verified = X509_verify_cert(store);
    sk_X509_free(anchors);
    for (X509* certificate : held)
        X509_free(certificate);
    return verified > 0 ? 1 : 0;
}

CURLcode PrepareTls(CURL*, void* context, void*) {
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(context), VerifyWithPlatformAnchors,
                                     nullptr);
    return CURLE_OK;
}

bool Refuse(ParseError* error, int32_t code, const std::string& location,
            const std::string& reason) {
    error->errorCode = code;
    error->reason = reason + "\r\n";
    error->url = location;
    return false;
}

// Opens a local file for reading without blocking (a FIFO would wait for a writer) and
// checks that it is a regular file within the limit.
bool OpenLocalFile(const std::string& location, const std::string& path, uint64_t limit, int* fd,
                   uint64_t* size, ParseError* error) {
    *fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (*fd < 0) {
        if (errno == EACCES || errno == EPERM)
            return Refuse(error, kErrForbidden, location, "Access is denied: " + path + ".");
        return Refuse(error, kErrResourceNotFound, location,
                      "The system cannot locate the object specified.");
    }
    struct stat info {};
    if (fstat(*fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(*fd);
        return Refuse(error, kErrForbidden, location,
                      "Only regular files can be read as documents: " + path + ".");
    }
    if (static_cast<uint64_t>(info.st_size) > limit) {
        close(*fd);
        return Refuse(error, kErrTooLarge, location, TooLargeReason(limit));
    }
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

// One read of a local file into a buffer sized from the file.
bool ReadLocalFile(const std::string& location, const std::string& path, uint64_t limit,
                   std::string* bytes, ParseError* error) {
    int fd = -1;
    uint64_t size = 0;
    if (!OpenLocalFile(location, path, limit, &fd, &size, error)) return false;
    bytes->resize(static_cast<size_t>(size));
    size_t have = 0;
    bool failed = false;
    for (;;) {
        if (have == bytes->size()) {
            // The file grew since it was measured: read on, within the limit.
            if (bytes->size() >= limit + 1) break;
            bytes->resize(std::min<uint64_t>(limit + 1, have + (have >> 1) + 65536));
        }
        ssize_t got = read(fd, bytes->data() + have, bytes->size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    close(fd);
    bytes->resize(have);
    if (failed)
        return Refuse(error, kErrResourceNotFound, location,
                      "The file " + path + " cannot be read.");
    if (have > limit) {
        bytes->clear();
        return Refuse(error, kErrTooLarge, location, TooLargeReason(limit));
    }
    return true;
}

void FileInput::InputFailure(ParseError* error) const {
    if (tooLarge_) Refuse(error, kErrTooLarge, location_, TooLargeReason(limit_));
    if (failed_)
        Refuse(error, kErrResourceNotFound, location_, "The file " + path_ + " cannot be read.");
}

std::string FileInput::Text() const {
    std::string bytes;
    ParseError ignored;
    ReadLocalFile(location_, path_, limit_, &bytes, &ignored);
    return bytes;
}

} // namespace

std::string TooLargeReason(uint64_t limit) {
    return "The document is larger than the limit of " + std::to_string(limit) + " bytes.";
}

bool FetchSource(const std::string& location, std::string* bytes, std::string* resolvedUrl,
                 ParseError* error) {
    error->Clear();
    bytes->clear();
    *resolvedUrl = location;
    const XmlReadLimits limits = GetXmlReadLimits();
    auto notFound = [&](const std::string& detail) {
        return Refuse(error, kErrResourceNotFound, location,
                      detail.empty()
                          ? "The system cannot locate the object specified."
                          : "The system cannot locate the object specified: " + detail + ".");
    };
    if (location.empty()) return notFound("");
    if (!IsNetworkLocation(location))
        return ReadLocalFile(location, LocalPathOf(location), limits.maxDocumentBytes, bytes,
                             error);

    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return notFound("");
    Download download{bytes, limits.maxDocumentBytes};
    curl_easy_setopt(curl, CURLOPT_URL, location.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // A secure read never continues over plain HTTP, and no read is sent on to FTP or files.
    const bool secure = strncasecmp(location.c_str(), "https://", 8) == 0;
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, PrepareTls);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.transferTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective) *resolvedUrl = effective;
    std::string detail = rc != CURLE_OK ? curl_easy_strerror(rc) : "";
    curl_easy_cleanup(curl);
    if (download.tooLarge) {
        bytes->clear();
        return Refuse(error, kErrTooLarge, location, TooLargeReason(download.limit));
    }
    if (rc != CURLE_OK) return notFound(detail);
    if (status >= 400) return notFound("HTTP status " + std::to_string(status));
    return true;
}

xmlDocPtr ParseFile(const std::string& location, const ParseOptions& options, ParseError* error) {
    error->Clear();
    uint64_t limit = GetXmlReadLimits().maxDocumentBytes;
    std::string path = LocalPathOf(location);
    int fd = -1;
    uint64_t size = 0;
    if (!OpenLocalFile(location, path, limit, &fd, &size, error)) return nullptr;
    FileInput input(location, path, fd, size, limit);
    return ParseInputWith(input, options, error);
}

std::string ResolveLocation(const std::string& base, const std::string& ref) {
    if (base.empty() || ref.empty()) return ref;
    xmlChar* built = xmlBuildURI(X(ref), X(base));
    std::string s = built ? Cstr(built) : ref;
    xmlFree(built);
    return s;
}

} // namespace msxml_core
