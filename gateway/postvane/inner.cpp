/*
 * Builds the inner envelope from a template that depends on the message class. The constructor
 * loads the template into a DOM document, SetSignature and SetBody place short markers in it and
 * keep views of the Base64 texts, and Xml writes the document out with the markers replaced. The
 * borrowed texts must therefore outlive the call to Xml. FormDataToUtf8 stands apart and converts
 * form text to bytes.
 */
#include "gateway/postvane/inner.h"

#include "core/automation/version.h"
#include "gateway/envoyan/records.h"

#include <algorithm>
#include <cstring>

MessageClass MessageClassOf(const std::u16string& text) {
    if (text == u"CSSZ_RELDP") return MessageClass::Reldp;
    if (text == u"CSSZ_PRIHL") return MessageClass::Prihl;
    return MessageClass::None;
}

// Any class but Reldp gets the second template, None included, so the class has to be checked
// beforehand. The element names and nesting must match the XPath expressions in SetSignature and
// SetBody.
std::u16string InnerTemplateText(MessageClass kind, const GatewaySettings& settings) {
    if (kind == MessageClass::Reldp)
        return u"<RELDPMessage xmlns=\"" + settings.reldpNamespace +
               u"\">\n"
               u"  <EnvelopeVersion>1.0</EnvelopeVersion>\n"
               u"  <Header>\n"
               u"    <Encryption version=\"1.0\"></Encryption>\n"
               u"    <Signature version=\"1.0\"></Signature>\n"
               u"    <Vendor productName=\"VrnXML Pennet\" version=\"" +
               std::u16string(kCoreVersionText) +
               u"\"></Vendor>\n"
               u"  </Header>\n"
               u"  <Body></Body>\n"
               u"</RELDPMessage>\n";
    return u"<Message version=\"1.1\" xmlns=\"" + settings.empNamespace +
           u"\">\n"
           u"  <Header>\n"
           u"    <Signature></Signature>\n"
           u"    <Vendor productName=\"VrnXML Pennet\" version=\"" +
           std::u16string(kCoreVersionText) +
           u"\"></Vendor>\n"
           u"  </Header>\n"
           u"  <Body encrypted=\"yes\" contentEncoding=\"raw\"></Body>\n"
           u"</Message>\n";
}

// Decodes UTF-16 by hand so that an unpaired surrogate is refused rather than replaced. On false,
// out holds whatever was converted before the bad unit.
bool FormDataToUtf8(const std::u16string& text, std::string& out) {
    out.clear();
    out.reserve(text.size() + text.size() / 2);
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            // Joins the two halves, and ++i consumes the second: D83D DE00 gives 0x10000 + 0xF400
            // + 0x200 = 0x1F600, written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // Example: U+010D gives 0xC0 | 4 and 0x80 | 0x0D, the bytes C4 8D.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return true;
}

InnerEnvelope::InnerEnvelope(MessageClass kind, const GatewaySettings& settings) : kind_(kind) {
    std::u16string namespaces = kind == MessageClass::Reldp
                                    ? u"xmlns:reldp='" + settings.reldpNamespace + u"' xmlns:dt='" +
                                          kMsxmlDataTypesNamespace + u"'"
                                    : u"xmlns:emp='" + settings.empNamespace + u"'";
    document_ = NewGatewayDocument(namespaces);
    // The result is not checked here: if the template did not parse, the document is empty and
    // Fill reports the missing node.
    LoadGatewayXml(document_, InnerTemplateText(kind, settings));
}

namespace {

// Markers of the Base64 texts: characters that neither Base64 nor the templates hold.
constexpr const char16_t* kSignatureMarker = u"@@signature@@";
constexpr const char16_t* kBodyMarker = u"@@body@@";

} // namespace

void InnerEnvelope::Fill(const std::u16string& xpath, const char16_t* missing,
                         const char16_t* marker) {
    IXMLDOMNodePtr node = SelectNode(document_, xpath);
    if (!node) throw CMyException(missing, 0);
    SetNodeText(node, marker);
    SetAttribute(node, u"xmlns:dt", kMsxmlDataTypesNamespace);
    IXMLDOMNodePtr made;
    // The attribute is made with createNode because it must belong to the data types namespace,
    // and setAttribute takes no namespace. Its value bin.base64 declares the element's content as
    // Base64.
    if (FAILED(document_->createNode(_variant_t(LONG(NODE_ATTRIBUTE)), _bstr_t(u"dt:dt"),
                                     _bstr_t(kMsxmlDataTypesNamespace), &made)) ||
        !made)
        throw DomFailure("create dt:dt");
    IXMLDOMAttributePtr attribute(made);
    IXMLDOMElementPtr element(node);
    IXMLDOMAttributePtr replaced;
    if (!attribute || !element || FAILED(attribute->put_value(_variant_t(u"bin.base64"))) ||
        FAILED(element->setAttributeNode(attribute, &replaced)))
        throw DomFailure("set dt:dt");
}

void InnerEnvelope::SetSignature(const char* base64) {
    // A null pointer counts as empty text: the marker is still placed, and Xml replaces it with
    // nothing.
    signature_ = base64 ? std::string_view(base64) : std::string_view();
    Fill(kind_ == MessageClass::Reldp ? u"/reldp:RELDPMessage/reldp:Header/reldp:Signature"
                                      : u"/emp:Message/emp:Header/emp:Signature",
         u"Signature node not found", kSignatureMarker);
}

void InnerEnvelope::SetBody(const char* base64) {
    body_ = base64 ? std::string_view(base64) : std::string_view();
    Fill(kind_ == MessageClass::Reldp ? u"/reldp:RELDPMessage/reldp:Body"
                                      : u"/emp:Message/emp:Body",
         u"Body node not found", kBodyMarker);
}

std::u16string InnerEnvelope::Xml() const {
    std::u16string text = NodeXml(document_);
    std::u16string out;
    out.reserve(text.size() + signature_.size() + body_.size());
    size_t from = 0;
    while (true) {
        size_t signature = text.find(kSignatureMarker, from);
        size_t body = text.find(kBodyMarker, from);
        // npos is the largest size_t, so min picks the nearer marker that exists and gives npos
        // only when neither is left; then the rest of the text is copied and the loop ends.
        size_t at = std::min(signature, body);
        out.append(text, from, at == std::u16string::npos ? std::u16string::npos : at - from);
        if (at == std::u16string::npos) break;
        const bool isSignature = at == signature;
        std::string_view base64 = isSignature ? signature_ : body_;
        size_t start = out.size();
        out.resize(start + base64.size());
        for (size_t i = 0; i < base64.size(); ++i)
            out[start + i] = char16_t(static_cast<unsigned char>(base64[i]));
        // Continues after the marker in the source text, so inserted Base64 is never searched. In
        // "<S>@@signature@@</S>" the marker is at 3 and 13 long, so the next search starts at 16,
        // at "</S>".
        from =
            at + std::char_traits<char16_t>::length(isSignature ? kSignatureMarker : kBodyMarker);
    }
    return out;
}
