/*
 * Builds the XML documents sent to the gateway from templates held as string constants. Each
 * request parses a fresh template through Load, finds its nodes with gvt-prefixed XPath and writes
 * the caller's values into them. Submission and DataRequest share FillSender and then complete the
 * Body it returns, while Poll and DeleteRequest share PollOrDelete. A missing header or body block
 * ends in CMyException, but smaller nodes that are missing are skipped. The only state is the
 * namespace given at construction, so the requests can be built in any order.
 */
#include "gateway/envoyan/envelopes.h"

#include "gateway/envoyan/settings.h"
#include "gateway/envoyan/text.h"
#include "platform/win32/kernel.h"

#include <strings.h>

namespace {

// The templates: ASCII XML with a declaration and no encoding; comments stand where a
// request writes its values. "$NS$" is the envelope namespace.
constexpr const char16_t* kHead = u"<?xml version=\"1.0\"?>\n"
                                  u"<EnvoyanMessage xmlns=\"$NS$\">\n"
                                  u"  <EnvelopeVersion>2.0</EnvelopeVersion>\n"
                                  u"  <Header>\n"
                                  u"    <MessageDetails>\n"
                                  u"      <Class><!-- class of XML document in body --></Class>\n";

// Completes MessageDetails, which kHead leaves open after Class. Qualifier and function together
// tell the requests apart: request/submit for a submission, poll/submit for a poll, request/delete
// for a delete and request/list for a data request. With correlation true, CorrelationID holds a
// comment where PollOrDelete writes the id; otherwise it is empty.
std::u16string Details(const char16_t* qualifier, const char16_t* function, bool correlation) {
    std::u16string text = u"      <Qualifier>";
    text += qualifier;
    text += u"</Qualifier>\n      <Function>";
    text += function;
    text += u"</Function>\n      <CorrelationID>";
    if (correlation) text += u"<!-- value that was previously returned -->";
    text += u"</CorrelationID>\n      <Transformation>XML</Transformation>\n"
            u"    </MessageDetails>\n";
    return text;
}

// Closes the Header that kHead opened, so the sender block has to be added before this part and
// the Body after it. The empty Keys element is the parent that AddKeys looks for.
constexpr const char16_t* kTail = u"  </Header>\n"
                                  u"  <EnvoyanDetails>\n"
                                  u"    <Keys></Keys>\n"
                                  u"  </EnvoyanDetails>\n";

// Replaces each occurrence of from, which must not be empty. The search resumes behind the
// inserted text, so a replacement that itself contains from is not expanded again.
std::u16string Replace(std::u16string text, const std::u16string& from, const std::u16string& to) {
    for (size_t at = text.find(from); at != std::u16string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The records carry plain pointers that may be null; null becomes an empty text here, so it can be
// compared and written like the others.
std::u16string Wide(const WCHAR* text) {
    return text ? std::u16string(text) : std::u16string();
}

// "YYYY-MM-DDThh:mm:ss" -> "dd/mm/yyyy" and "hh:mm:ss"; parts that are not there stay
// empty.
void SplitTimestamp(const std::u16string& stamp, std::u16string& date, std::u16string& time) {
    // In "2024-03-05T09:07:01.250" the T separates the day "2024-03-05" from the time, which is
    // "09:07:01" once the fraction is cut. Without a T the whole text counts as the day and the
    // time is empty.
    size_t t = stamp.find(u'T');
    std::u16string day = stamp.substr(0, t);
    time = t == std::u16string::npos ? u"" : stamp.substr(t + 1);
    time = time.substr(0, time.find(u'.'));
    size_t first = day.find(u'-'), second = first == std::u16string::npos
                                                ? std::u16string::npos
                                                : day.find(u'-', first + 1);
    // Both hyphens are needed to reorder the date. "2024-03" has only one, so the date is emptied,
    // while a time found above is kept.
    if (second == std::u16string::npos) {
        date.clear();
        return;
    }
    // The parts are swapped as text and keep their leading zeros: "2024-03-05" has its hyphens at
    // 4 and 7 and becomes "05/03/2024".
    date = day.substr(second + 1) + u"/" + day.substr(first + 1, second - first - 1) + u"/" +
           day.substr(0, first);
}

} // namespace

EnvoyanEnvelopes::EnvoyanEnvelopes(std::u16string envelopeNamespace)
    : namespace_(std::move(envelopeNamespace)) {}

// XPath 1.0 does not apply a default namespace to names without a prefix, so the envelope's
// elements can be selected only through a bound prefix. The templates themselves do not use gvt.
std::u16string EnvoyanEnvelopes::SelectionNamespaces() const {
    return u"xmlns:gvt='" + namespace_ + u"'";
}

std::u16string EnvoyanEnvelopes::TemplateText(EnvelopeTemplate kind) const {
    std::u16string text = kHead;
    switch (kind) {
    case EnvelopeTemplate::Submission:
        text += Details(u"request", u"submit", false);
        text += u"    <SenderDetails>\n"
                u"      <IDAuthentication>\n"
                u"        <Authentication>\n"
                u"          <Method><!-- authentication method --></Method>\n"
                u"        </Authentication>\n"
                u"      </IDAuthentication>\n"
                u"    </SenderDetails>\n";
        text += kTail;
        text += u"  <Body><!-- document with single root element --></Body>\n";
        break;
    // Poll and delete differ only in qualifier and function. Their sender block and Body stay
    // empty; the class and the correlation id in the header say which submission is meant.
    case EnvelopeTemplate::Polling:
    case EnvelopeTemplate::DeleteRequest:
        text += kind == EnvelopeTemplate::Polling ? Details(u"poll", u"submit", true)
                                                  : Details(u"request", u"delete", true);
        text += u"    <SenderDetails></SenderDetails>\n";
        text += kTail;
        text += u"  <Body></Body>\n";
        break;
    case EnvelopeTemplate::DataRequest:
        text += Details(u"request", u"list", false);
        text += u"    <SenderDetails>\n"
                u"      <IDAuthentication>\n"
                u"        <SenderID><!-- account name --></SenderID>\n"
                u"        <Authentication>\n"
                u"          <Method>clear</Method>\n"
                u"          <Value><!-- password --></Value>\n"
                u"        </Authentication>\n"
                u"      </IDAuthentication>\n"
                u"    </SenderDetails>\n";
        text += kTail;
        text += u"  <Body>\n"
                u"    <StartDate><!-- valid date of the format dd/mm/yyyy --></StartDate>\n"
                u"    <EndDate><!-- valid date of the format dd/mm/yyyy --></EndDate>\n"
                u"    <StartTime><!-- valid time of the format hh:mm:ss --></StartTime>\n"
                u"    <EndTime><!-- valid time of the format hh:mm:ss --></EndTime>\n"
                u"  </Body>\n";
        break;
    }
    text += u"</EnvoyanMessage>\n";
    // The marker is replaced after the parts are joined, so it works in whichever part of a
    // template it stands.
    return Replace(text, u"$NS$", namespace_);
}

// The template is parsed anew on each call, so values filled into one document cannot turn up in
// the next request.
IXMLDOMDocument2Ptr EnvoyanEnvelopes::Load(EnvelopeTemplate kind) const {
    IXMLDOMDocument2Ptr document = NewGatewayDocument(SelectionNamespaces());
    LoadGatewayXml(document, TemplateText(kind));
    return document;
}

// A path that selects nothing is passed over without an error, so these paths and the templates
// have to be changed together.
void EnvoyanEnvelopes::SetHeaderValue(IXMLDOMNode* header, const std::u16string& path,
                                      const std::u16string& text) const {
    if (IXMLDOMNodePtr node = SelectNode(header, path)) SetNodeText(node, text);
}

// Writes the sender's proof according to the method, compared without regard to case. W3CSigned
// adds a Signature under Authentication and no sender id; MD5 and clear add SenderID beside
// Authentication and a Value inside it. A null record or another method returns before anything is
// written and leaves the template's sender block as it was.
void EnvoyanEnvelopes::AddAuthentication(IXMLDOMDocument2* document,
                                         const SenderAuthentication* a) const {
    if (!a) return;
    IXMLDOMNodePtr header = SelectNode(document, u"/gvt:EnvoyanMessage/gvt:Header");
    if (!header) throw CMyException(u"Header Block not found", 0);
    const bool signedW3c = EqualsNoCase(Wide(a->method), u"W3CSigned");
    const bool md5 = EqualsNoCase(Wide(a->method), u"MD5");
    const bool clear = EqualsNoCase(Wide(a->method), u"clear");
    if (!signedW3c && !md5 && !clear) return;
    const std::u16string base = u"gvt:SenderDetails/gvt:IDAuthentication";
    SetHeaderValue(header, base + u"/gvt:Authentication/gvt:Method", Wide(a->method));
    IXMLDOMNodePtr identity = SelectNode(header, base);
    IXMLDOMNodePtr authentication = SelectNode(header, base + u"/gvt:Authentication");
    if (!identity || !authentication) return;
    if (signedW3c) {
        // Signature belongs to the XML signature namespace, not to the envelope's, so it is
        // created with a namespace of its own.
        AppendElement(document, authentication, u"Signature", kXmlDsigNamespace,
                      Wide(a->signature));
        return;
    }
    AppendElement(document, identity, u"SenderID", namespace_, Wide(a->senderId));
    // For clear the Value is the password, which is already wide; for MD5 it is the narrow text in
    // value, which has to be widened first.
    AppendElement(document, authentication, u"Value", namespace_,
                  clear ? Wide(a->password) : FromAnsi(a->value));
}

// Adds one Key element per entry in array order, with the entry's value as its text and the
// entry's type as an attribute. keys must hold keyCount entries; null, or a count of zero or less,
// adds nothing.
void EnvoyanEnvelopes::AddKeys(IXMLDOMDocument2* document, const GatewayKey* keys,
                               long keyCount) const {
    if (!keys || keyCount <= 0) return;
    IXMLDOMNodePtr details = SelectNode(document, u"/gvt:EnvoyanMessage/gvt:EnvoyanDetails");
    if (!details) throw CMyException(u"Details block not found", 0);
    IXMLDOMNodePtr list = SelectNode(details, u"gvt:Keys");
    if (!list) return;
    for (long i = 0; i < keyCount; ++i) {
        IXMLDOMNodePtr key = AppendElement(document, list, u"Key", namespace_, Wide(keys[i].value));
        SetAttribute(key, u"Type", Wide(keys[i].type));
    }
}

IXMLDOMDocument2Ptr EnvoyanEnvelopes::Submission(const std::u16string& messageClass,
                                                 const SenderAuthentication* authentication,
                                                 const GatewayKey* keys, long keyCount,
                                                 const std::u16string& body) const {
    // The body goes in as a document of its own; one that does not parse would leave an
    // empty Body on its way to the service, so it is refused before anything is built.
    IXMLDOMDocument2Ptr bodyDocument;
    // An empty body skips the parsing and ends as an empty Body element.
    if (!body.empty()) {
        bodyDocument = NewGatewayDocument(u"");
        if (!LoadGatewayXml(bodyDocument, body))
            throw CMyException(u"The body is not well-formed XML", 0);
    }
    IXMLDOMDocument2Ptr document = Load(EnvelopeTemplate::Submission);
    IXMLDOMNodePtr bodyNode = FillSender(document, u"HeaderBlock not found", messageClass,
                                         authentication, keys, keyCount, u"Body block not found");
    // Removes the template's comment, which would otherwise stand beside the caller's root
    // element.
    RemoveChildren(bodyNode);
    if (bodyDocument) {
        IXMLDOMElementPtr root;
        if (FAILED(bodyDocument->get_documentElement(&root)) || !root)
            throw CMyException(u"The body is not well-formed XML", 0);
        IXMLDOMNodePtr appended;
        // Only the root element is appended, so the XML declaration of the body and anything else
        // outside its root do not get into the envelope.
        if (FAILED(bodyNode->appendChild(root, &appended))) throw DomFailure("append body");
    }
    return document;
}

// Does what a submission and a data request have in common, checking the header first so that a
// missing one is reported in the caller's own words. The Body comes back with its template
// content; Submission clears it, and DataRequest writes into its child elements.
IXMLDOMNodePtr EnvoyanEnvelopes::FillSender(IXMLDOMDocument2* document, const char16_t* noHeader,
                                            const std::u16string& messageClass,
                                            const SenderAuthentication* authentication,
                                            const GatewayKey* keys, long keyCount,
                                            const char16_t* noBody) const {
    IXMLDOMNodePtr header = SelectNode(document, u"/gvt:EnvoyanMessage/gvt:Header");
    if (!header) throw CMyException(noHeader, 0);
    SetHeaderValue(header, u"gvt:MessageDetails/gvt:Class", messageClass);
    AddAuthentication(document, authentication);
    AddKeys(document, keys, keyCount);
    IXMLDOMNodePtr body = SelectNode(document, u"/gvt:EnvoyanMessage/gvt:Body");
    if (!body) throw CMyException(noBody, 0);
    return body;
}

// kind only selects the template and must be one of the two that carry a correlation id; the
// filling is the same for both.
IXMLDOMDocument2Ptr EnvoyanEnvelopes::PollOrDelete(EnvelopeTemplate kind,
                                                   const std::u16string& messageClass,
                                                   const std::u16string& correlationId) const {
    IXMLDOMDocument2Ptr document = Load(kind);
    IXMLDOMNodePtr header = SelectNode(document, u"/gvt:EnvoyanMessage/gvt:Header");
    if (!header) throw CMyException(u"Header block not found", 0);
    SetHeaderValue(header, u"gvt:MessageDetails/gvt:Class", messageClass);
    SetHeaderValue(header, u"gvt:MessageDetails/gvt:CorrelationID", correlationId);
    return document;
}

IXMLDOMDocument2Ptr EnvoyanEnvelopes::Poll(const std::u16string& messageClass,
                                           const std::u16string& correlationId) const {
    return PollOrDelete(EnvelopeTemplate::Polling, messageClass, correlationId);
}

IXMLDOMDocument2Ptr EnvoyanEnvelopes::DeleteRequest(const std::u16string& messageClass,
                                                    const std::u16string& correlationId) const {
    return PollOrDelete(EnvelopeTemplate::DeleteRequest, messageClass, correlationId);
}

IXMLDOMDocument2Ptr EnvoyanEnvelopes::DataRequest(const std::u16string& messageClass,
                                                  const SenderAuthentication* authentication,
                                                  const GatewayKey* keys, long keyCount,
                                                  const std::u16string& start,
                                                  const std::u16string& end) const {
    IXMLDOMDocument2Ptr document = Load(EnvelopeTemplate::DataRequest);
    IXMLDOMNodePtr body = FillSender(document, u"Header Block not found", messageClass,
                                     authentication, keys, keyCount, u"Body not found");
    std::u16string startDate, startTime, endDate, endTime;
    SplitTimestamp(start, startDate, startTime);
    SplitTimestamp(end, endDate, endTime);
    // A part that SplitTimestamp left empty is still written, as empty text. A start of
    // "2024-03-05T00:00:00" gives StartDate "05/03/2024" and StartTime "00:00:00".
    for (auto [path, text] : {std::pair{u"gvt:StartDate", startDate},
                              {u"gvt:StartTime", startTime},
                              {u"gvt:EndDate", endDate},
                              {u"gvt:EndTime", endTime}})
        if (IXMLDOMNodePtr node = SelectNode(body, path)) SetNodeText(node, text);
    return document;
}

// Dumps are taken before the envelope is sent, so the Value elements are emptied in a deep clone;
// emptying them in the envelope itself would send it without its authentication. SenderID and
// Signature elements stay in the text.
std::u16string EnvoyanEnvelopes::DumpText(IXMLDOMDocument2* envelope) {
    IXMLDOMNodePtr copy;
    if (FAILED(envelope->cloneNode(VARIANT_TRUE, &copy)) || !copy) throw DomFailure("clone");
    IXMLDOMDocument2Ptr document(copy);
    _variant_t namespaces;
    envelope->getProperty(_bstr_t(u"SelectionNamespaces"), namespaces.GetAddress());
    if (document) {
        // The clone gets the query language and the namespace binding set explicitly, so that the
        // gvt path below resolves in it.
        document->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath"));
        document->setProperty(_bstr_t(u"SelectionNamespaces"), namespaces);
        IXMLDOMNodeListPtr values;
        if (SUCCEEDED(document->selectNodes(_bstr_t(u"//gvt:Authentication/gvt:Value"), &values)) &&
            values) {
            IXMLDOMNodePtr value;
            // At the end of the list nextNode succeeds with a null node, so both are tested. The
            // node is released at the end of each round, before its address is passed again.
            while (SUCCEEDED(values->nextNode(&value)) && value) {
                RemoveChildren(value);
                value = nullptr;
            }
        }
    }
    return NodeXml(copy);
}
