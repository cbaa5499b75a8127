// Loading a form into the document: from a path or URL, from the form's text or bytes, or
// a new document from nothing. A form that cannot be read is replaced by the error
// document, and the user is told why.
#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/inlinespace.h"
#include "core/document/instructions.h"
#include "core/document/laterparts.h"
#include "core/document/nodeaddress.h"
#include "core/document/selectionns.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/namespaces.h"
#include "core/foundation/uitext.h"
#include "core/foundation/url.h"
#include "platform/win32.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Shown when the string set is missing, so that a failed load still shows a document and
// says what went wrong.
constexpr WCHAR kBuiltInErrorDocument[] =
    u"<?xml version=\"1.0\"?>"
    u"<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\"><fo:layout-master-set>"
    u"<fo:simple-page-master master-name=\"page\"><fo:region-body/></fo:simple-page-master>"
    u"</fo:layout-master-set><fo:page-sequence master-reference=\"page\">"
    u"<fo:flow flow-name=\"xsl-region-body\"><fo:block>The form could not be opened.</fo:block>"
    u"</fo:flow></fo:page-sequence></fo:root>";

// A UI text, or the built-in one when the string set has none.
std::u16string UIText(const char* key, const char16_t* fallback) {
    const WCHAR* text = GetUIString(key);
    return text[0] != 0 ? std::u16string(text) : std::u16string(fallback);
}

// Working attributes that only an open document holds; a form that arrives with them has
// them removed, so that no forged identity or relayout mark reaches the stream or layout.
constexpr const WCHAR* kWorkingAttributes[] = {u"di",    u"sel", u"smaz",
                                               u"reffl", u"vti", u"activated"};

void RemoveWorkingAttributes(IXMLDOMDocument* dom) {
    // One walk of the XML layer's tree; the selection below serves any other DOM.
    if (RemoveXmlAttributes(dom, {kWorkingAttributes[0], kWorkingAttributes[1],
                                  kWorkingAttributes[2], kWorkingAttributes[3],
                                  kWorkingAttributes[4], kWorkingAttributes[5]}) >= 0)
        return;
    const WCHAR* query = u"(//@di|//@sel|//@smaz|//@reffl|//@vti|//@activated)/..";
    for (const IXMLDOMNodePtr& node : SelectAll(dom, query)) {
        IXMLDOMElementPtr element(node);
        if (!element) continue;
        for (const WCHAR* name : kWorkingAttributes)
            XmlCall(element, element->removeAttribute(_bstr_t(name)));
    }
}

// The string is the form's XML text when its first character after white space and a
// byte-order mark is "<"; anything else names a file or URL.
bool IsXmlText(const std::u16string& text) {
    for (char16_t c : text) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF) continue;
        return c == u'<';
    }
    return false;
}

bool IsUrl(const std::string& name) {
    for (const char* scheme : {"file://", "https://", "http://", "ftp://"}) {
        if (name.compare(0, std::strlen(scheme), scheme) == 0) return true;
    }
    return false;
}

std::string ToAnsi(const std::u16string& text) {
    if (text.empty()) return {};
    int size =
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

std::u16string FromAnsi(const std::string& text) {
    if (text.empty()) return {};
    int size = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(std::max(size, 0)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out.data(), size);
    return out;
}

// The long form of a path when the system knows one, else the path as it was.
std::u16string LongPathOf(const std::u16string& path) {
    DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0) return path;
    std::vector<WCHAR> buffer(needed);
    DWORD written = GetLongPathNameW(path.c_str(), buffer.data(), needed);
    return written > 0 && written < needed ? std::u16string(buffer.data(), written) : path;
}

// How a source that names a form is loaded: the name itself, or why it cannot be.
struct NamedSource {
    std::u16string name;
    std::u16string error;
};

NamedSource PrepareName(const std::u16string& given) {
    NamedSource out;
    std::string name = ToAnsi(given);
    if (!IsUrl(name)) {
        // Folder separators of another system become ours where a path enters.
        for (char& c : name)
            if (c == '\\') c = '/';
        out.name = FromAnsi(name);
        return out;
    }
    const size_t length = UnescapeUrl(name.data());
    if (length != std::strlen(name.c_str())) {
        out.error =
            UIText("UrlZeroByte", u"The address holds an escaped zero byte (%00): ") + given;
        return out;
    }
    name.resize(length);
    char* escaped = EscapeUrl(name.c_str(), URL_ESCAPE_PATH);
    out.name = FromAnsi(escaped != nullptr ? escaped : "");
    free(escaped);
    return out;
}

// What the load is judged by: failed when the call failed, the parser reports an error or
// the document has no significant top-level node.
std::u16string LoadFailure(IXMLDOMDocument2* dom, bool loaded) {
    IXMLDOMParseErrorPtr error;
    XmlCall(dom, dom->get_parseError(&error));
    LONG code = 0;
    if (error) XmlCall(error, error->get_errorCode(&code));
    if (code != 0) {
        std::u16string text = ParseErrorText(error);
        return text.empty() ? UIText("ParseError", u"The form could not be read") : text;
    }
    if (!loaded) {
        std::u16string text = LastComErrorText();
        return text.empty() ? UIText("ParseError", u"The form could not be read") : text;
    }
    if (!FirstSignificantChild(dom))
        return UIText("NoEditableDocument", u"The document holds no content that can be shown.");
    return {};
}

void LoadErrorDocument(IXMLDOMDocument2* dom) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    const std::u16string text = UIText("errordocument", kBuiltInErrorDocument);
    if (XmlCall(dom, dom->loadXML(_bstr_t(text.c_str()), &ok)) && ok != VARIANT_FALSE &&
        FirstSignificantChild(dom))
        return;
    XmlCall(dom, dom->loadXML(_bstr_t(kBuiltInErrorDocument), &ok));
}

void PostComError(const _com_error& error) {
    char code[16];
    snprintf(code, sizeof code, "%08x",
             static_cast<unsigned>(static_cast<uint32_t>(error.Error())));
    std::u16string text = u"Error:\nCode = " + FromAnsi(code) + u"\nCode meaning = " +
                          std::u16string(error.ErrorMessage()) + u"\nSource = " +
                          BstrText(error.Source()) + u"\nError Description = " +
                          BstrText(error.Description()) + u"\n";
    PostDebugText(text.c_str(), 0);
}

} // namespace

bool DOC::LoadDocument(const VARIANT& given, std::u16string* failureText) {
    try {
        const VARIANT& source =
            given.vt == (VT_VARIANT | VT_BYREF) && given.pvarVal ? *given.pvarVal : given;
        ResetForLoad();
        if (source.vt == VT_EMPTY) return NewDocument();

        XmlCall(dom, dom->put_validateOnParse(VARIANT_FALSE));
        XmlCall(dom, dom->put_resolveExternals(VARIANT_FALSE));
        // White space is read whole; what only lays out the file goes below, while a word
        // space between two inline elements stays.
        XmlCall(dom, dom->put_preserveWhiteSpace(VARIANT_TRUE));
        XmlCall(dom, dom->put_async(VARIANT_FALSE));
        XmlCall(dom, dom->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));

        VARIANT_BOOL ok = VARIANT_FALSE;
        bool called = false;
        std::u16string failure;
        if (source.vt == VT_BSTR || source.vt == (VT_BSTR | VT_BYREF)) {
            const std::u16string text =
                BstrText(source.vt == VT_BSTR ? source.bstrVal : *source.pbstrVal);
            if (IsXmlText(text)) {
                called = XmlCall(dom, dom->loadXML(_bstr_t(text.c_str()), &ok));
            } else {
                NamedSource name = PrepareName(text);
                if (!name.error.empty()) {
                    failure = name.error;
                } else {
                    called = XmlCall(dom, dom->load(_variant_t(name.name.c_str()), &ok));
                    name.name = LongPathOf(name.name);
                }
                this->source = _variant_t(name.name.c_str());
                filePath = this->source;
            }
        } else {
            PostDebugText(u"open file:", 0);
            called = XmlCall(dom, dom->load(source, &ok));
        }
        if (failure.empty()) failure = LoadFailure(dom, called && ok != VARIANT_FALSE);
        if (!failure.empty()) {
            // The message quotes the source, which may hold any bytes: control characters
            // other than line breaks and tabs (a zero would end the text) are shown as
            // replacement characters.
            for (char16_t& c : failure)
                if (c < 0x20 && c != u'\n' && c != u'\r' && c != u'\t') c = 0xFFFD;
            loadErrorText = _bstr_t(failure.c_str());
            LoadErrorDocument(dom);
            filePath = _variant_t(u"");
        }

        IXMLDOMElementPtr root = DocumentElement(dom);
        if (root && NodeNamespaceUri(root) == kDsigNamespace) {
            IXMLDOMDocument2Ptr form = ReadSignatures(dom, source);
            if (form) {
                dom = form;
            } else {
                loadErrorText =
                    _bstr_t(UIText("SignedFormNotSupported", u"Signed forms cannot be opened yet.")
                                .c_str());
                LoadErrorDocument(dom);
                filePath = _variant_t(u"");
            }
            root = DocumentElement(dom);
        }
        DropBlankTextBetweenBlocks(root);
        RemoveWorkingAttributes(dom);

        const std::u16string rootUri = NodeNamespaceUri(root);
        if (!rootUri.empty() && NodePrefix(root).empty()) {
            rootNamespace = _bstr_t(rootUri.c_str());
            std::u16string text = BstrText(selectionNamespaces);
            AppendNamespaceDeclaration(text, u"", rootUri);
            selectionNamespaces = _bstr_t(text.c_str());
            // With the standard prefixes, once they were declared (the declaration without a
            // prefix binds nothing for XPath).
            ApplySelectionNamespaces();
        }

        bool schemaPresent = false;
        const std::u16string schemaLocation =
            AttributeText(root, u"xsi:schemaLocation", &schemaPresent);
        SetStatusBits(kStatusSchemaApplied, false);
        const int32_t option18 = GetEffectiveOptions().Get(18);
        if (option18 == 2) {
            SetFlags(kDocFormFilling);
            SetStatusBits(kStatusFormFillingAtLoad, true);
        }

        if (!AttributeText(root, u"root").empty() || !TakeFormInstruction(dom, false).empty()) {
            if (option18 == 0) SetFlags(kDocFormFilling);
            AddSelectionNamespace(u"fm", kFormNamespace);
            SetStatusBits(kStatusForm, true);
        }

        rootSpaceGiven = false;
        rootSpaceValue = root ? AttributeText(root, u"xml:space", &rootSpaceGiven) : u"";
        if (root) XmlCall(root, root->setAttribute(_bstr_t(u"xml:space"), _variant_t(u"preserve")));

        const std::u16string rootNs = BstrText(rootNamespace);
        if (schemaPresent && !rootNs.empty()) {
            if (schemaLocation.compare(0, rootNs.size(), rootNs) == 0) {
                const std::u16string rest = schemaLocation.size() > rootNs.size()
                                                ? schemaLocation.substr(rootNs.size() + 1)
                                                : std::u16string();
                ApplySchemaLocations(this, rest.c_str(), 0);
                SetStatusBits(kStatusSchemaApplied, true);
            }
        } else {
            bool present = false;
            const std::u16string location =
                AttributeText(root, u"xsi:noNamespaceSchemaLocation", &present);
            if (present) {
                ApplySchemaLocations(this, location.c_str(), 0);
                SetStatusBits(kStatusSchemaApplied, true);
            }
        }

        AddNamespacesOfNode(root);
        XmlCall(dom, dom->put_preserveWhiteSpace(VARIANT_TRUE));

        GetCharStream();
        PlaceSelectionAtStart(true);

        if (HasDataModel()) {
            LoadDataModel();
        } else {
            bool first = true;
            for (LONG i = std::min<LONG>(signatureCount, LONG(signatureData.size())); i >= 1; --i) {
                signatureDataIndex = i;
                IXMLDOMElementPtr data = signatureData[i - 1];
                if (!data) continue;
                IXMLDOMDocument2Ptr dataDom;
                if (!XmlCall(dom, dataDom.CreateInstance(u"Msxml2.DOMDocument.4.0")) || !dataDom)
                    continue;
                XmlCall(dataDom,
                        dataDom->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
                IXMLDOMNodePtr copy;
                XmlCall(data, data->cloneNode(VARIANT_TRUE, &copy));
                XmlCall(dataDom, dataDom->putref_documentElement(IXMLDOMElementPtr(copy)));
                if (first) SetStatusBits(kStatusSignatureDataLoaded, true);
                first = false;
                LoadFormDataTransform(this, dataDom);
            }
        }

        MarkSaved(false);
        if (IsFoElementItem(this)) displayKind = 1;
        if (TestFlags(kDocLayoutDetached))
            ReattachLayout();
        else
            StartFormat();

        if (loadErrorText.length() != 0) {
            const std::u16string text = BstrText(loadErrorText);
            loadErrorText = _bstr_t();
            if (failureText != nullptr) *failureText = text;
            const std::u16string caption = UIText("ParseError", u"The form could not be read");
            // No view update runs while the box is up.
            SetXmlBusy(true);
            MessageBoxW(window, text.c_str(), caption.c_str(),
                        MB_ICONHAND | MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST);
            SetXmlBusy(false);
            return false;
        }
        return true;
    } catch (const _com_error& error) {
        PostComError(error);
        return false;
    } catch (...) {
        return false;
    }
}

void DOC::ResetForLoad() {
    FreeItemChains();
    ClearPageMasters();
    for (DocPosition& end : positions) {
        end.cursor.SetItem(this, nullptr);
        end.cursor.offset = 0;
        end.ClearHit();
    }
    formParamsNode = nullptr;
    rootNamespace = _bstr_t();
    cssHref = _bstr_t();
    loadErrorText = _bstr_t();
    SetStatusBits(kStatusForm | kStatusFormFillingAtLoad | kStatusModelAbsent |
                      kStatusModelPresent | kStatusCssImported,
                  false);
    ClearFlags(kDocFormFilling);
}

bool DOC::NewDocument() {
    if (!dom) return false;
    IXMLDOMElementPtr node;
    if (!XmlCall(dom, dom->createElement(_bstr_t(u"Node1"), &node)) || !node) return false;
    // A document that held a form before starts empty.
    for (IXMLDOMNodePtr child; XmlCall(dom, dom->get_firstChild(&child)) && child;
         child = nullptr) {
        IXMLDOMNodePtr removed;
        if (!XmlCall(dom, dom->removeChild(child, &removed))) break;
    }
    XmlCall(node, node->put_text(_bstr_t(u"test")));
    IXMLDOMProcessingInstructionPtr declaration;
    XmlCall(dom, dom->createProcessingInstruction(_bstr_t(u"xml"), _bstr_t(u"version='1.0'"),
                                                  &declaration));
    IXMLDOMNodePtr appended;
    if (declaration) XmlCall(dom, dom->appendChild(declaration, &appended));
    XmlCall(dom, dom->putref_documentElement(node));
    GetCharStream();
    PlaceSelectionAtStart(false);
    if (IsFoElementItem(this)) displayKind = 1;
    StartFormat();
    return true;
}
