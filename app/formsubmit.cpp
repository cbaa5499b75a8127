/*
 * Answers where and how a form's data is sent, drawing either on a core submission object or on
 * the form's own parameters, settings and document properties. The factory functions pick the
 * source once, and the queries then branch on core_: when it is set they ask the object, otherwise
 * they use the parameter side. The document is fetched anew through the panel for each query that
 * needs it, while parameterText_ is read once, at creation. With a data model but no matching
 * submission core_ stays null, so the queries take the parameter branch with an empty
 * parameterText_.
 */
#include "formsubmit.h"

#include "corecall.h"
#include "coretext.h"
#include "xmlpanel.h"

namespace {

// The keywords a form's settings use; compared exactly, case and all.
const QString kSignIfDocument = QStringLiteral("signifdocument");
const QString kSignAlways = QStringLiteral("signalways");
// A misspelling older forms carry in their parameters.
const QString kSignAlwaysMisspelt = QStringLiteral("signallways");
const QString kTrue = QStringLiteral("true");
const char16_t* const kGovTalkSection = u"govtalk";
// The form parameter that says whether saved data is signed, the fallback of every
// channel's own signing parameter.
const char16_t* const kSaveSignParameter = u"psaveformdatasigned";

// The enumerator's value is the index, so the rows of kSubmitChannels must keep the order of
// SubmitChannel: Disk is 3 and picks the fourth row, "file".
const SubmitChannelRow& RowOf(SubmitChannel channel) {
    return kSubmitChannels[size_t(channel)];
}

QString Str(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Without a panel the result is a null pointer, which the readers below turn into empty text or a
// null submission.
_com_ptr_t<_XMLVrnDocument> DocumentOf(TXMLPanel* panel) {
    return panel != nullptr ? panel->GetDocument() : nullptr;
}

QString FormParameter(_XMLVrnDocument* document, const char16_t* name) {
    if (document == nullptr) return QString();
    BSTR key = SysAllocString(name);
    BSTR value = nullptr;
    const HRESULT hr = document->get_FormParameter(key, &value);
    // Freed before the result is checked, so the key does not leak however CheckCoreCall leaves on
    // a failure.
    SysFreeString(key);
    CheckCoreCall(hr);
    return TakeCoreText(value);
}

QString FormSetting(_XMLVrnDocument* document, const char16_t* section, const char16_t* name) {
    if (document == nullptr) return QString();
    BSTR sectionKey = SysAllocString(section);
    BSTR nameKey = SysAllocString(name);
    VARIANT value;
    // Starts the value as VT_EMPTY, so it is well defined even if the call writes nothing into it.
    VariantInit(&value);
    const HRESULT hr = document->get_FormSetting(sectionKey, nameKey, &value);
    SysFreeString(sectionKey);
    SysFreeString(nameKey);
    CheckCoreCall(hr);
    return TakeVariantText(value);
}

template <class Getter> QString DocumentText(_XMLVrnDocument* document, Getter getter) {
    return document != nullptr ? CoreText(document, getter) : QString();
}

// The submission must not be null. The flag is compared with VARIANT_FALSE because VARIANT_TRUE is
// -1, not 1.
template <class Getter> bool SubmissionFlag(XMLVrnFormSubmit* submission, Getter getter) {
    VARIANT_BOOL on = VARIANT_FALSE;
    CheckCoreCall((submission->*getter)(&on));
    return on != VARIANT_FALSE;
}

// The document's submission of that id (a new reference; null when none).
XMLVrnFormSubmit* GetCoreSubmission(_XMLVrnDocument* document, const QString& id) {
    if (document == nullptr) return nullptr;
    VARIANT key = TextVariant(id);
    XMLVrnFormSubmit* submission = nullptr;
    const HRESULT hr = document->GetSubmission(key, &submission);
    VariantClear(&key);
    CheckCoreCall(hr);
    return submission;
}

} // namespace

// ----- the table lookups

QString GetDefaultSubmitName(SubmitChannel channel) {
    return Str(RowOf(channel).defaultName);
}

// The match is exact: "soap" gives Soap, while "SOAP" matches no row and ends as Web.
SubmitChannel ParseSubmitMethod(const QString& keyword) {
    for (const SubmitChannelRow& row : kSubmitChannels)
        if (keyword == Str(row.method)) return row.channel;
    return SubmitChannel::Web;
}

// Only the beginning of the text is looked at. "C:\Forms\a.fo" is a local file by its second
// character, while a relative path such as "a.fo" or an unlisted scheme such as "ftp:" is tkOther.
TargetKind ClassifyTarget(const QString& text) {
    if (text.isEmpty()) return tkOther;
    const QString lower = text.toLower();
    if (lower.startsWith(QStringLiteral("http:"))) return tkHttp;
    if (lower.startsWith(QStringLiteral("https:"))) return tkHttps;
    if (lower.startsWith(QStringLiteral("mailto:"))) return tkMailto;
    if (lower.startsWith(QStringLiteral("file:"))) return tkLocalFile;
    // A drive letter and its colon, or a path from the file system's root.
    if ((lower.size() > 1 && lower[1] == u':') || lower.startsWith(u'/')) return tkLocalFile;
    return tkOther;
}

QString ReadSubmitParamText(TXMLPanel* panel, SubmitChannel channel) {
    _com_ptr_t<_XMLVrnDocument> document = DocumentOf(panel);
    // The gateway's row has an empty parameter name, so its text has to come from the settings
    // instead.
    if (channel != SubmitChannel::Gateway) return FormParameter(document, RowOf(channel).parameter);
    if (FormSetting(document, kGovTalkSection, u"id").isEmpty()) return QString();
    return FormSetting(document, kGovTalkSection, u"params");
}

// With a data model the channel is offered when a submission with its default id exists. Without
// one, empty text offers every channel but the gateway, and non-empty text must contain "prefer":
// for mail, "" and "prefer complet" give true, "complet" gives false.
bool HasSubmitParam(TXMLPanel* panel, SubmitChannel channel, bool useFormModel) {
    if (useFormModel) {
        XMLVrnFormSubmit* submission =
            GetCoreSubmission(DocumentOf(panel), GetDefaultSubmitName(channel));
        if (submission == nullptr) return false;
        // The lookup handed over a reference, and only its existence mattered here.
        submission->Release();
        return true;
    }
    const QString text = ReadSubmitParamText(panel, channel);
    const bool prefers = text.contains(QStringLiteral("prefer"));
    if (channel == SubmitChannel::Gateway) return !text.isEmpty() && prefers;
    return text.isEmpty() || prefers;
}

// ----- construction

TFormSubmit::TFormSubmit(TXMLPanel* panel, SubmitChannel channel)
    : channel_(channel), panel_(panel) {}

// Gives back the one reference the object owns, taken over in Create or added in CreateFromCore.
TFormSubmit::~TFormSubmit() {
    if (core_ != nullptr) core_->Release();
}

std::unique_ptr<TFormSubmit> TFormSubmit::Create(TXMLPanel* panel, bool useFormModel,
                                                 SubmitChannel channel) {
    std::unique_ptr<TFormSubmit> submit(new TFormSubmit(panel, channel));
    if (useFormModel) {
        // The reference from the lookup passes straight to core_ and is not released here. It is
        // stored before the id is read, so the destructor already covers it.
        submit->core_ = GetCoreSubmission(DocumentOf(panel), GetDefaultSubmitName(channel));
        if (submit->core_ != nullptr)
            submit->name_ = CoreText(submit->core_, &XMLVrnFormSubmit::get_Id);
    } else {
        submit->parameterText_ = ReadSubmitParamText(panel, channel);
        submit->name_ = GetDefaultSubmitName(channel);
    }
    return submit;
}

// A null submission is accepted and gives a Web object with an empty name and no core_.
std::unique_ptr<TFormSubmit> TFormSubmit::CreateFromCore(TXMLPanel* panel,
                                                         XMLVrnFormSubmit* submission) {
    SubmitChannel channel = SubmitChannel::Web;
    QString name;
    if (submission != nullptr) {
        channel = ParseSubmitMethod(CoreText(submission, &XMLVrnFormSubmit::get_Method));
        name = CoreText(submission, &XMLVrnFormSubmit::get_Id);
    }
    std::unique_ptr<TFormSubmit> submit(new TFormSubmit(panel, channel));
    // The caller keeps its own reference, so the object needs a second one for its destructor to
    // release.
    if (submission != nullptr) submission->AddRef();
    submit->core_ = submission;
    submit->name_ = name;
    return submit;
}

std::unique_ptr<TFormSubmit> TFormSubmit::CreateByName(TXMLPanel* panel, bool useFormModel,
                                                       const QString& name) {
    if (useFormModel) {
        if (XMLVrnFormSubmit* submission = GetCoreSubmission(DocumentOf(panel), name)) {
            std::unique_ptr<TFormSubmit> submit = CreateFromCore(panel, submission);
            // Drops the reference from the lookup; the new object holds its own.
            submission->Release();
            return submit;
        }
        // This looks up "http_send", so Name() is then that id or empty, not the name asked for.
        return Create(panel, true, SubmitChannel::Web);
    }
    for (const SubmitChannelRow& row : kSubmitChannels)
        if (name == Str(row.defaultName)) return Create(panel, false, row.channel);
    return Create(panel, false, SubmitChannel::Web);
}

// ----- the queries

_com_ptr_t<_XMLVrnDocument> TFormSubmit::Document() const {
    return DocumentOf(panel_);
}

// Calls through core_ without a test, so each query checks core_ before coming here.
QString TFormSubmit::Attribute(const char16_t* name) const {
    BSTR key = SysAllocString(name);
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = core_->GetAttribute(key, &value);
    SysFreeString(key);
    CheckCoreCall(hr);
    return TakeVariantText(value);
}

// A plain substring test: "complet" is also found inside "complete".
bool TFormSubmit::ParameterHas(const char16_t* word) const {
    return parameterText_.contains(Str(word));
}

// Empty parameter text means that a complete form is required, except on the disk channel, where
// the word must be present.
bool TFormSubmit::RequiresComplete() const {
    if (core_ != nullptr) return SubmissionFlag(core_, &XMLVrnFormSubmit::get_Validate);
    if (channel_ == SubmitChannel::Disk) return ParameterHas(u"complet");
    return parameterText_.isEmpty() || ParameterHas(u"complet");
}

// Without a core submission the channel's own parameter is asked first, then the saving one, and
// defaultValue decides when both are empty or the word found is "signifdocument". With an empty
// "pmailformdatasigned" and "psaveformdatasigned" set to "signalways", mail data is signed. Any
// other word means unsigned, whatever the default; the misspelt keyword counts only on this path.
bool TFormSubmit::SignData(bool defaultValue) const {
    if (channel_ == SubmitChannel::Soap) return false;
    if (core_ != nullptr) {
        const QString sign = Attribute(u"sign");
        if (sign.isEmpty() || sign == kSignIfDocument) return defaultValue;
        return sign == kSignAlways;
    }
    // The gateway has no signing parameter of its own: only the saving one counts.
    _com_ptr_t<_XMLVrnDocument> document = Document();
    const char16_t* own = RowOf(channel_).signParameter;
    QString sign = *own != 0 ? FormParameter(document, own) : QString();
    if (sign.isEmpty()) sign = FormParameter(document, kSaveSignParameter);
    if (sign.isEmpty() || sign == kSignIfDocument) return defaultValue;
    return sign == kSignAlways || sign == kSignAlwaysMisspelt;
}

QString TFormSubmit::GetAction() const {
    if (core_ != nullptr) return CoreText(core_, &XMLVrnFormSubmit::get_Action);
    _com_ptr_t<_XMLVrnDocument> document = Document();
    switch (channel_) {
    case SubmitChannel::Web: {
        const QString target = DocumentText(document, &_XMLVrnDocument::get_DataSaveTarget);
        const TargetKind kind = ClassifyTarget(target);
        // The web, mail and disk channels share the one save target, so each takes only the kinds
        // that suit it. A target of kind tkOther is still returned for the web.
        return kind == tkLocalFile || kind == tkMailto ? QString() : target;
    }
    case SubmitChannel::Soap:
        return DocumentText(document, &_XMLVrnDocument::get_SoapDataDest);
    case SubmitChannel::Mail: {
        const QString address = FormParameter(document, u"MailDataAddr");
        if (!address.isEmpty()) return address;
        const QString target = DocumentText(document, &_XMLVrnDocument::get_DataSaveTarget);
        // 7 is the length of "mailto:". Cutting by length works for any letter case of the scheme,
        // and whatever follows it is kept. The "MailDataAddr" parameter wins over this target.
        return ClassifyTarget(target) == tkMailto ? target.mid(7) : QString();
    }
    case SubmitChannel::Disk: {
        const QString target = DocumentText(document, &_XMLVrnDocument::get_DataSaveTarget);
        // The target comes back as written, so a "file:" URL keeps its scheme.
        return ClassifyTarget(target) == tkLocalFile ? target : QString();
    }
    case SubmitChannel::Gateway:
        return FormSetting(document, kGovTalkSection, u"url");
    }
    return QString();
}

// The attribute must be exactly "true"; on the parameter side the mere presence of the word is
// enough.
bool TFormSubmit::IsActionFixed() const {
    if (core_ != nullptr) return Attribute(u"fixaction") == kTrue;
    return ParameterHas(u"fixaddress");
}

QString TFormSubmit::GetMailSubject() const {
    if (core_ != nullptr) return Attribute(u"MailDataSubj");
    return FormParameter(Document(), u"MailDataSubj");
}

QString TFormSubmit::GetMailFileName() const {
    if (core_ != nullptr) return Attribute(u"MailDataFile");
    return FormParameter(Document(), u"MailDataFile");
}

QString TFormSubmit::GetSoapAction() const {
    if (core_ != nullptr) return Attribute(u"soapaction");
    return DocumentText(Document(), &_XMLVrnDocument::get_SoapDataAction);
}

bool TFormSubmit::SendsWholeForm() const {
    if (core_ != nullptr) return Attribute(u"sendform") == kTrue;
    // The word as older forms write it.
    return ParameterHas(u"incudeform");
}

QString TFormSubmit::GetGovTalkId() const {
    if (core_ != nullptr) return Attribute(u"govtalk");
    return FormSetting(Document(), kGovTalkSection, u"id");
}

// This query and the three after it have no counterpart in the form parameters, so without a core
// submission they answer false or empty text.
bool TFormSubmit::CutNamespaces() const {
    return core_ != nullptr && SubmissionFlag(core_, &XMLVrnFormSubmit::get_CutNamespaces);
}

bool TFormSubmit::UsesPkcs7() const {
    return core_ != nullptr && Attribute(u"signalgorithm") == QStringLiteral("pkcs7");
}

QString TFormSubmit::GetReplace() const {
    return core_ != nullptr ? CoreText(core_, &XMLVrnFormSubmit::get_Replace) : QString();
}

bool TFormSubmit::NoReplaceQuestion() const {
    return core_ != nullptr && Attribute(u"noreplaceq") == kTrue;
}
