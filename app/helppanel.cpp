// The form's help beside the form: what the help view shows, its anchors, its events and
// the help panel's commands.
#include "helppanel.h"

#include "corecall.h"
#include "documentfiles.h"
#include "uistrings.h"
#include "xmlpanel.h"

#include <QWidget>

namespace {

DocumentKindSource& KindSource() {
    static DocumentKindSource source;
    return source;
}

// False means no AddRef: the pointer takes over the reference that a core call handed out and
// releases it at the end of its scope, also when a later call throws.
template <class I> _com_ptr_t<I> Held(I* pointer) {
    return _com_ptr_t<I>(pointer, false);
}

// The string is taken over before the result is checked, so an error raised by the check cannot
// leave it behind. The other readers here keep the same order.
QString CssPathOf(_XMLVrnDocument* document) {
    BSTR path = nullptr;
    VARIANT_BOOL written = VARIANT_FALSE;
    const HRESULT hr = document->get_CssPath(&path, &written);
    const QString text = TakeBstr(path);
    CheckCoreCall(hr);
    return text;
}

void SetHelpStyle(_XMLVrnDocument* document) {
    VARIANT css = TextVariant(HelpStyleText());
    const HRESULT hr = document->put_CssText(css);
    VariantClear(&css);
    CheckCoreCall(hr);
}

// The getter is passed as a member pointer, so the help URL, the help text and the XSL-FO text
// share one way of reading and checking.
QString DocumentText(_XMLVrnDocument* document, HRESULT (_XMLVrnDocument::*getter)(BSTR*)) {
    BSTR text = nullptr;
    const HRESULT hr = (document->*getter)(&text);
    const QString value = TakeBstr(text);
    CheckCoreCall(hr);
    return value;
}

// The document's path; empty for a document made from a text.
QString FullNameOf(_XMLVrnDocument* document) {
    VARIANT name;
    VariantInit(&name);
    const HRESULT hr = document->get_FullName(&name);
    QString path;
    // The variant is converted in place. A value that cannot become a string gives an empty path
    // and no error; only a failure of get_FullName itself is reported.
    if (SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&name, &name, 0, VT_BSTR)) && name.bstrVal)
        path = QString::fromUtf16(name.bstrVal, SysStringLen(name.bstrVal));
    VariantClear(&name);
    CheckCoreCall(hr);
    return path;
}

} // namespace

QString HelpStyleInstruction() {
    return QStringLiteral("<?xml-stylesheet type='text/css' href='internal'?>");
}

QString HelpStyleText() {
    return GetLangString(QStringLiteral("sCssHelp"));
}

void SetDocumentKindSource(DocumentKindSource source) {
    KindSource() = std::move(source);
}

// A null document or an unset source gives 0, the same answer as for plain XML, so callers that
// need a document test for it themselves.
int DocumentKindOf(_XMLVrnDocument* document) {
    return document && KindSource() ? KindSource()(document) : 0;
}

void ApplyHelpStyle(TXMLPanel* panel) {
    auto document = panel ? panel->GetDocument() : nullptr;
    if (!document || DocumentKindOf(document) != 0) return;
    const QString path = CssPathOf(document);
    // A document that names a style sheet of its own keeps it.
    if (path.isEmpty() || path == QLatin1String("internal")) SetHelpStyle(document);
}

TFieldHelp::TFieldHelp(TXMLPanel& xmlPanel, TXMLPanel& helpXml, QWidget& panelHelp,
                       TFieldHelpHost host)
    : xmlPanel_(xmlPanel), helpXml_(helpXml), panelHelp_(panelHelp), host_(std::move(host)) {
    // HelpXMLMouseLBDown dereferences this pointer without a test, so it must point somewhere even
    // when the host supplies no string. It then points into this object, and the handlers below
    // capture this, so the object has to stay at its address while the help view can raise events.
    if (!host_.pendingLink) host_.pendingLink = &ownPendingLink_;
    helpXml_.SetOnCreate([this](TXMLPanel*) { HelpXMLCreate(); });
    TXMLObject& client = helpXml_.Client();
    client.DocSink().Set(&TXMLDocEventHandlers::OnDocumentOpen,
                         TEvent([this](TEventSender*) { return HelpXMLDocumentOpen(); }));
    client.AppSink().Set(
        &TXMLAppEventHandlers::OnLoadStyleRequest,
        TDocUrlEvent([this](TEventSender*, _XMLVrnDocument* document, const std::u16string& url) {
            return HelpXMLLoadStyleRequest(document, QString::fromStdU16String(url));
        }));
    client.DocSink().Set(
        &TXMLDocEventHandlers::OnMouseLBDown,
        TXPathEvent([this](TEventSender*, unsigned char kind, const std::u16string& xpath) {
            return HelpXMLMouseLBDown(kind, QString::fromStdU16String(xpath));
        }));
    client.DocSink().Set(
        &TXMLDocEventHandlers::OnNeedToolTipText,
        TXPathEventS([this](TEventSender*, unsigned char kind, const std::u16string& xpath,
                            std::u16string& newValue) {
            QString value = QString::fromStdU16String(newValue);
            const VARIANT_BOOL answer =
                HelpXMLNeedToolTipText(kind, QString::fromStdU16String(xpath), value);
            // The text is written back whatever the answer is, so a change made by the host
            // reaches the event even with VARIANT_FALSE.
            newValue = value.toStdU16String();
            return answer;
        }));
}

// isHidden asks whether the panel itself was hidden, not whether it is on the screen. A panel in a
// window that is not shown yet can therefore already count as visible.
bool TFieldHelp::HelpPanelVisible() const {
    return !panelHelp_.isHidden();
}

void TFieldHelp::ShowHelpPanel(bool visible) {
    if (host_.showHelpPanel)
        host_.showHelpPanel(visible);
    else
        panelHelp_.setVisible(visible);
}

QString TFieldHelp::NoHelpText() const {
    // The text is markup in the program's string set; a set without it (or a translation
    // given as plain words) still has to make a document the help view can open.
    QString text = GetLangString(QStringLiteral("No help assigned"));
    // Text that does not begin with a tag is escaped and wrapped: "No help & more" becomes
    // <help><p>No help &amp; more</p></help>. Text that begins with one is used as it stands.
    if (!text.trimmed().startsWith(u'<'))
        text = QStringLiteral("<help><p>") + text.toHtmlEscaped() + QStringLiteral("</p></help>");
    return HelpStyleInstruction() + text;
}

// A failed open comes back as false, whether the panel answers so or throws a _com_error, so
// LoadFieldHelp has one test for its fallbacks.
bool TFieldHelp::OpenHelp(const QString& target) {
    VARIANT source = TextVariant(target);
    bool opened = false;
    try {
        opened = helpXml_.OpenDocument(source);
    } catch (const _com_error&) {
        opened = false; // the caller falls back to what the form itself holds
    }
    VariantClear(&source);
    return opened;
}

void TFieldHelp::OpenHelpText(const QString& text) {
    OpenHelp(text); // what is shown instead of help that cannot be opened; no further fallback
}

void TFieldHelp::LoadFieldHelp() {
    // Help once found is kept until RefreshHelpAfterOpen resets the state; -1 and 0 are determined
    // again on each call. The guard also ends the nested call when the help view's open event
    // leads through ShowFieldHelp back here.
    if (helpState_ >= kHelpText) return;
    helpState_ = kHelpNone;
    auto document = xmlPanel_.GetDocument();
    if (!document) return;
    QString target;
    if (host_.isForm && host_.isForm()) {
        // The URL comes first, and the form's help text is read only when there is none. A
        // document that is not a form gets the placeholder without either being asked for.
        const QString url = DocumentText(document, &_XMLVrnDocument::get_HelpUrl);
        if (!url.isEmpty()) {
            target = ResolveDocumentURL(&xmlPanel_, url);
            helpState_ = kHelpUrl;
        } else {
            const QString text = DocumentText(document, &_XMLVrnDocument::get_HelpText);
            if (!text.isEmpty()) {
                helpState_ = kHelpText;
                target = HelpStyleInstruction() + text;
            }
        }
    }
    if (target.isEmpty()) target = NoHelpText();
    if (OpenHelp(target)) return;
    // Only a failed URL has a second source, the form's help text. Where that is empty too, the
    // placeholder is opened and the state returns to kHelpNone.
    if (helpState_ == kHelpUrl) {
        const QString text = DocumentText(document, &_XMLVrnDocument::get_HelpText);
        if (!text.isEmpty()) {
            helpState_ = kHelpText;
            OpenHelpText(text);
            return;
        }
    }
    OpenHelpText(NoHelpText());
    helpState_ = kHelpNone;
}

void TFieldHelp::JumpInHelp(const QString& id) {
    auto mode = helpXml_.GetCurrentNode();
    if (!mode) return;
    BSTR target = NewBstr(id);
    const HRESULT hr = mode->JumpToTarget(target);
    // The string is freed before the check, which may leave the function.
    SysFreeString(target);
    CheckCoreCall(hr);
    if (auto text = helpXml_.GetCurrentElement()) CheckCoreCall(text->Activate(0));
}

void TFieldHelp::ShowFieldHelp() {
    LoadFieldHelp();
    if (helpState_ > kHelpNone) {
        QString anchor;
        if (auto mode = xmlPanel_.GetCurrentNode()) {
            VARIANT value;
            VariantInit(&value);
            const HRESULT hr = mode->get_SelectionProperty(100, &value);
            // An empty variant or one that cannot become a string leaves the anchor empty; the
            // panel is then shown without a jump.
            if (SUCCEEDED(hr) && value.vt != VT_EMPTY &&
                SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BSTR)))
                anchor = QString::fromUtf16(value.bstrVal, SysStringLen(value.bstrVal));
            VariantClear(&value);
            CheckCoreCall(hr);
        }
        if (!anchor.isEmpty()) {
            ShowHelpPanel(true);
            // The anchor is remembered only when the help view has a node to jump from, so a jump
            // that was not possible yet is tried again on the next call. While the caret stays at
            // the same anchor, the help is not moved.
            if (helpXml_.GetCurrentNode() && anchor != lastHelpAnchor_) {
                lastHelpAnchor_ = anchor;
                JumpInHelp(anchor);
            }
        }
    }
    // Reached without help or anchor as well, so that asking for help brings up the placeholder at
    // least.
    ShowHelpPanel(true);
}

void TFieldHelp::RefreshHelpAfterOpen() {
    // The undetermined state opens the guard in LoadFieldHelp, and the old anchor is dropped
    // because the same name in the new document is a different place.
    helpState_ = kHelpUndetermined;
    lastHelpAnchor_.clear();
    LoadFieldHelp();
    // The parameter can only open a hidden panel: "1" shows it, while an empty value or "0" leaves
    // it as it is.
    if (!HelpPanelVisible()) {
        QString showHelp;
        if (auto document = xmlPanel_.GetDocument()) {
            BSTR name = NewBstr(QStringLiteral("showhelp"));
            BSTR value = nullptr;
            const HRESULT hr = document->get_FormParameter(name, &value);
            SysFreeString(name);
            showHelp = TakeBstr(value);
            CheckCoreCall(hr);
        }
        if (!showHelp.isEmpty() && showHelp != QLatin1String("0")) ShowHelpPanel(true);
    }
    const bool isForm = host_.isForm && host_.isForm();
    // Without help the panel closes for a document that is not a form; a form keeps it open with
    // the placeholder.
    if (helpState_ <= kHelpNone && HelpPanelVisible() && !isForm) ShowHelpPanel(false);
}

void TFieldHelp::HelpXMLCreate() {
    if (helpState_ != kHelpUrl) {
        LoadFieldHelp();
        return;
    }
    auto shown = helpXml_.GetDocument();
    // A document with a path is one opened from the URL, and it stays: in this state LoadFieldHelp
    // returns at its guard.
    if (shown && !FullNameOf(shown).isEmpty()) {
        LoadFieldHelp();
        return;
    }
    // The view holds nothing from the URL, so the form's help text or the placeholder takes its
    // place. The state is set before each open because the open event reads it.
    auto document = xmlPanel_.GetDocument();
    const QString text =
        document ? DocumentText(document, &_XMLVrnDocument::get_HelpText) : QString();
    if (!text.isEmpty()) {
        helpState_ = kHelpText;
        OpenHelpText(HelpStyleInstruction() + text);
    } else {
        helpState_ = kHelpNone;
        OpenHelpText(NoHelpText());
    }
}

VARIANT_BOOL TFieldHelp::HelpXMLDocumentOpen() {
    if (auto document = helpXml_.GetDocument()) {
        // These are set on the document, not on the panel, so they are repeated for each one that
        // opens.
        CheckCoreCall(document->put_FormFillMode(VARIANT_FALSE));
        CheckCoreCall(document->put_ReadOnly(VARIANT_TRUE));
    }
    ApplyHelpStyle(&helpXml_);
    if (helpState_ > kHelpNone && HelpPanelVisible()) ShowFieldHelp();
    // The focus goes to the form view, so that opening help does not leave the keyboard in the
    // help panel.
    if (xmlPanel_.isVisible()) xmlPanel_.SetFocus();
    return VARIANT_TRUE;
}

VARIANT_BOOL TFieldHelp::HelpXMLLoadStyleRequest(_XMLVrnDocument* document, const QString& url) {
    // VARIANT_FALSE is answered only for "internal", whose style is put in place here.
    if (url != QLatin1String("internal")) return VARIANT_TRUE;
    if (document) SetHelpStyle(document);
    return VARIANT_FALSE;
}

VARIANT_BOOL TFieldHelp::HelpXMLMouseLBDown(int kind, const QString& xpath) {
    if (kind != 2) return VARIANT_TRUE;
    if (xpath.contains(QStringLiteral("//*"))) {
        const QString id = host_.extractLinkTargetId ? host_.extractLinkTargetId(xpath) : QString();
        if (!id.isEmpty()) JumpInHelp(id);
    } else if (xpath != *host_.pendingLink) {
        *host_.pendingLink = xpath;
        // The link is stored before the message is posted, since the window reads it later. A
        // second click on a link still waiting there posts nothing more.
        if (host_.postOpenLink) host_.postOpenLink();
    }
    return VARIANT_FALSE;
}

VARIANT_BOOL TFieldHelp::HelpXMLNeedToolTipText(int kind, const QString& xpath, QString& newValue) {
    if (kind != 2 || !host_.linkToolTip) return VARIANT_FALSE;
    return host_.linkToolTip(xpath, newValue) ? VARIANT_TRUE : VARIANT_FALSE;
}

void TFieldHelp::HelpContext() {
    // Forgetting the anchor forces the jump even when the caret has not moved, for instance after
    // the reader scrolled the help away from the field.
    lastHelpAnchor_.clear();
    ShowFieldHelp();
}

void TFieldHelp::LabelHelpClick() {
    if (!xmlPanel_.GetCurrentNode()) return;
    HelpContext();
}

void TFieldHelp::ViewFormFormHelp() {
    if (HelpPanelVisible()) {
        ShowHelpPanel(false);
        return;
    }
    HelpContext();
}

void TFieldHelp::HelpFilePrint() {
    auto help = helpXml_.GetDocument();
    auto application = xmlPanel_.GetApplication();
    if (!help || !application) return;
    _XMLVrnDocuments* rawDocuments = nullptr;
    CheckCoreCall(application->get_Documents(&rawDocuments));
    auto documents = Held(rawDocuments);
    _XMLVrnDocument* rawCopy = nullptr;
    CheckCoreCall(documents->Add(-1, &rawCopy));
    auto copy = Held(rawCopy);
    if (!copy) return;
    // Page setup and printing work on a separate document loaded from the help's XSL-FO text, so
    // the one on view stays unchanged.
    BSTR text = NewBstr(DocumentText(help, &_XMLVrnDocument::get_XslFoXml));
    const HRESULT loaded = copy->Load(text);
    SysFreeString(text);
    CheckCoreCall(loaded);
    // The test looks at the help document, not at the copy, which was loaded from generated text.
    if (DocumentKindOf(help) == 0 && CssPathOf(help).isEmpty()) SetHelpStyle(copy);
    CheckCoreCall(copy->PageSetup());
    CheckCoreCall(copy->PrintWithDialog());
}
