/*
 * Sends a panel's document to a web address or SOAP service by calling the core's COM object. Both
 * functions fetch the document, hold a ProxyOption during the call and pass the result to
 * CheckCoreCall. A missing panel or document ends them quietly with nothing sent. Strings travel
 * as temporary BSTR holders that free themselves.
 */
#include "websend.h"

#include "corecall.h"
#include "proxysettings.h"
#include "submitoptions.h"
#include "xmlpanel.h"

namespace {

// A BSTR for one call, freed with the holder.
class Text {
public:
    // SysAllocString makes its own copy, so the temporary string may vanish after this line.
    explicit Text(const QString& text) : bstr_(SysAllocString(text.toStdU16String().c_str())) {}
    ~Text() { SysFreeString(bstr_); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    // A holder created in an argument list lives until the whole call expression ends, so the BSTR
    // stays valid during the core call.
    operator BSTR() const { return bstr_; }

private:
    BSTR bstr_;
};

// Option 24 holds the proxy address while it lives, and its default afterwards (also
// when the send raises).
class ProxyOption {
public:
    ProxyOption(_XMLVrnDocument* document, const QString& address) : document_(document) {
        VARIANT value = TextVariant(address);
        const HRESULT hr = document_->put_Option(kOptionProxy, value);
        // Cleared before the check, which may raise and skip what follows.
        VariantClear(&value);
        CheckCoreCall(hr);
    }
    ~ProxyOption() {
        VARIANT empty;
        VariantInit(&empty);
        // The result is not checked: a destructor may run while an exception is already under way,
        // and a second one would end the program.
        document_->put_Option(kOptionProxy, empty);
    }
    ProxyOption(const ProxyOption&) = delete;
    ProxyOption& operator=(const ProxyOption&) = delete;

private:
    // Not counted as a reference. The senders declare their smart pointer before the option, so it
    // is released after the option's destructor has used the document.
    _XMLVrnDocument* document_;
};

// Empty unless a proxy is set and its authentication is on; ProxyPassword follows the same rule.
QString ProxyUser() {
    return Proxy().proxySet && Proxy().authentication ? Proxy().user : QString();
}

QString ProxyPassword() {
    return Proxy().proxySet && Proxy().authentication ? Proxy().password : QString();
}

} // namespace

void SendDataToWeb(TXMLPanel* panel, const QString& url, const QString& user,
                   const QString& password) {
    _com_ptr_t<_XMLVrnDocument> document = panel != nullptr ? panel->GetDocument() : nullptr;
    if (!document) return;
    const QString proxy = GetProxyURL();
    // The option is set even without a proxy, then with an empty address.
    ProxyOption option(document, proxy);
    VARIANT target = TextVariant(url);
    HRESULT hr;
    if (!proxy.isEmpty())
        hr = document->SendToUrlEx(&target, Text(user), Text(password), Text(ProxyUser()),
                                   Text(ProxyPassword()));
    else
        hr = document->SendToUrl(&target, Text(user), Text(password));
    // Frees the address before a failing result can raise.
    VariantClear(&target);
    CheckCoreCall(hr);
}

void SendDataToSoap(TXMLPanel* panel, const QString& url, const QString& action,
                    const QString& user, const QString& password) {
    _com_ptr_t<_XMLVrnDocument> document = panel != nullptr ? panel->GetDocument() : nullptr;
    if (!document) return;
    ProxyOption option(document, GetProxyURL());
    // One call serves both cases here: without proxy authentication the last two texts are simply
    // empty.
    CheckCoreCall(document->SendSoapData(Text(url), Text(action), Text(user), Text(password),
                                         Text(ProxyUser()), Text(ProxyPassword())));
}
