// The submissions of the open form: where and how its data is delivered over one channel
// (web, SOAP, mail, a file on disk or the social-security gateway). A form with a data
// model declares them as fm:submit elements, which the core hands out as submission
// objects; an older form keeps them in named form parameters and in the "govtalk" form
// settings. A TFormSubmit answers the send commands, dialogs and the form's own "submit"
// call from whichever the form has, reading the document again on every question.
#pragma once

#include "core/automation/application.h"
#include "platform/com.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class TXMLPanel;

enum class SubmitChannel : uint8_t { Web = 0, Soap = 1, Mail = 2, Disk = 3, Gateway = 4 };

// One channel's row: the fm:submit "method" keyword, the submission's default name, the
// form parameter holding the channel's settings and the one saying whether its data is
// signed (forms without a data model; the gateway's settings are the "govtalk" form
// settings and it has no signing parameter).
struct SubmitChannelRow {
    SubmitChannel channel;
    const char16_t* method;
    const char16_t* defaultName;
    const char16_t* parameter;
    const char16_t* signParameter;
};

inline constexpr std::array<SubmitChannelRow, 5> kSubmitChannels = {{
    {SubmitChannel::Web, u"http", u"http_send", u"senddataparam", u"phttpformdatasigned"},
    {SubmitChannel::Soap, u"soap", u"soap_send", u"sendsoapdataparam", u"psoapformdatasigned"},
    {SubmitChannel::Mail, u"email", u"email_send", u"maildataparam", u"pmailformdatasigned"},
    {SubmitChannel::Disk, u"file", u"file_save", u"diskdataparam", u"pdiskformdatasigned"},
    {SubmitChannel::Gateway, u"govtalk", u"govtalk_send", u"", u""},
}};

// What kind of place a submission's target names.
enum TargetKind { tkOther = 0, tkLocalFile = 1, tkHttp = 2, tkHttps = 3, tkMailto = 4 };

class TFormSubmit {
public:
    // The submission of the channel: with `useFormModel` the form's fm:submit whose id is
    // the channel's default name (none: name and parameter text stay empty); without,
    // the channel's parameter text under the default name.
    static std::unique_ptr<TFormSubmit> Create(TXMLPanel* panel, bool useFormModel,
                                               SubmitChannel channel);
    // Over a submission object of the core: its channel by its "method" keyword (the web
    // channel when none matches), its name its id.
    static std::unique_ptr<TFormSubmit> CreateFromCore(TXMLPanel* panel,
                                                       XMLVrnFormSubmit* submission);
    // The submission of that name: the form's fm:submit with that id, else the channel
    // whose default name it is (the web channel when none is, and always when the form
    // has a data model but no such submission). The caller compares Name() with the
    // name asked for.
    static std::unique_ptr<TFormSubmit> CreateByName(TXMLPanel* panel, bool useFormModel,
                                                     const QString& name);

    ~TFormSubmit();
    TFormSubmit(const TFormSubmit&) = delete;
    TFormSubmit& operator=(const TFormSubmit&) = delete;

    SubmitChannel Channel() const { return channel_; }
    const QString& Name() const { return name_; }
    const QString& ParameterText() const { return parameterText_; }
    XMLVrnFormSubmit* CoreSubmission() const { return core_; }

    bool RequiresComplete() const;
    // Whether the data goes signed; `defaultValue` (the sign-on-save preference) when
    // the form leaves it to the document. Never on the SOAP channel.
    bool SignData(bool defaultValue) const;
    QString GetAction() const;
    bool IsActionFixed() const;
    QString GetMailSubject() const;
    QString GetMailFileName() const;
    QString GetSoapAction() const;
    bool SendsWholeForm() const;
    QString GetGovTalkId() const;
    bool CutNamespaces() const;
    bool UsesPkcs7() const;
    QString GetReplace() const;
    bool NoReplaceQuestion() const;

private:
    TFormSubmit(TXMLPanel* panel, SubmitChannel channel);
    _com_ptr_t<_XMLVrnDocument> Document() const;
    // The core submission's attribute as text (empty when it is no text).
    QString Attribute(const char16_t* name) const;
    // Case-sensitive: whether the parameter text holds the word.
    bool ParameterHas(const char16_t* word) const;

    QString parameterText_;
    XMLVrnFormSubmit* core_ = nullptr; // held: released with the object
    SubmitChannel channel_;
    TXMLPanel* panel_;
    QString name_;
};

// Whether the form offers the channel (its send commands are shown by it).
bool HasSubmitParam(TXMLPanel* panel, SubmitChannel channel, bool useFormModel);
// The channel's settings text of a form without a data model: its form parameter, for
// the gateway the "govtalk" settings' "params" when their "id" is a non-empty text.
QString ReadSubmitParamText(TXMLPanel* panel, SubmitChannel channel);
// 0 other, 1 a local file (a "file:" URL, a drive-letter path or an absolute path),
// 2 "http:", 3 "https:", 4 "mailto:"; the scheme in any letter case.
TargetKind ClassifyTarget(const QString& text);
QString GetDefaultSubmitName(SubmitChannel channel);
// The channel whose method keyword is exactly the text; the web channel when none is.
SubmitChannel ParseSubmitMethod(const QString& keyword);
