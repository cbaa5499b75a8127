// The form's submissions: the channel table's lookups, the targets' kinds, whether a form
// offers a channel, and every question a submission answers, over the stand-in core
// (scripted parameters, settings and fm:submit attributes) and over the real core on
// fixture forms with and without a data model.
#include "bycasename.h"
#include "corecall.h"
#include "corestore.h"
#include "fakescript.h"
#include "formsubmit.h"
#include "xmlpanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ch = SubmitChannel;

// ----- the lookups

struct TargetCase {
    // Becomes the visible part of the test's name, so keep it to letters, digits and underscores
    // and don't repeat it within one instantiation; gtest rejects other parameter names.
    std::string name;
    // A UTF-16 literal, so the pointer stays valid for the whole run and the table can copy the
    // struct freely.
    const char16_t* text;
    TargetKind kind;
};

class Targets : public ::testing::TestWithParam<TargetCase> {};

// Classification looks only at the text, so the paths and addresses in the table need not exist.
TEST_P(Targets, AreClassifiedByTheirStart) {
    EXPECT_EQ(ClassifyTarget(QString::fromUtf16(GetParam().text)), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    FormSubmit, Targets,
    ::testing::Values(TargetCase{"Empty", u"", tkOther},
                      TargetCase{"DriveLetterPath", u"C:\\data\\form.xml", tkLocalFile},
                      TargetCase{"BareDrive", u"d:", tkLocalFile},
                      TargetCase{"AbsolutePosixPath", u"/home/jana/form.xml", tkLocalFile},
                      TargetCase{"FileUrl", u"file:///tmp/form.xml", tkLocalFile},
                      TargetCase{"Http", u"http://office.example/in", tkHttp},
                      TargetCase{"HttpsInUpperCase", u"HTTPS://office.example/in", tkHttps},
                      TargetCase{"Mailto", u"mailto:office@example.org", tkMailto},
                      TargetCase{"MailtoMixedCase", u"MailTo:office@example.org", tkMailto},
                      TargetCase{"FtpUrl", u"ftp://files.example/in", tkOther},
                      TargetCase{"RelativePath", u"data/form.xml", tkOther},
                      TargetCase{"SchemeWithoutColon", u"https", tkOther}),
    ByCaseName());

// Unlike the target schemes, method keywords are neither trimmed nor folded in case. Whatever is
// not one of the known words, the empty text included, means Web, so SOAP in capitals gives Web
// and not Soap.
TEST(FormSubmit, MethodKeywordsAreComparedExactly) {
    const std::pair<const char16_t*, Ch> cases[] = {
        {u"http", Ch::Web},  {u"soap", Ch::Soap},       {u"email", Ch::Mail},
        {u"file", Ch::Disk}, {u"govtalk", Ch::Gateway}, {u"SOAP", Ch::Web},
        {u"Email", Ch::Web}, {u" file", Ch::Web},       {u"", Ch::Web}};
    // The keyword is streamed into the failure message because the loop runs within one test, and
    // the channel values alone would not show which entry broke.
    for (const auto& [keyword, channel] : cases)
        EXPECT_EQ(ParseSubmitMethod(QString::fromUtf16(keyword)), channel)
            << QString::fromUtf16(keyword).toStdString();
    // These names are also the ids under which a form's data model is searched for a channel's
    // submission, so changing one changes which fm:submit a channel finds.
    EXPECT_EQ(GetDefaultSubmitName(Ch::Web), QStringLiteral("http_send"));
    EXPECT_EQ(GetDefaultSubmitName(Ch::Gateway), QStringLiteral("govtalk_send"));
    EXPECT_EQ(GetDefaultSubmitName(Ch::Disk), QStringLiteral("file_save"));
}

// ----- over the stand-in core

// What a case scripts: form parameters, "govtalk" settings, the document's own targets
// ("Document.X") and fm:submit objects ("Submit(id).X"), each under its key; a number
// stands for a value that is no text.
struct Scripted {
    // The full path of the value as the fake core spells it, for example
    // Submit(http_send).Attribute(sign). The helpers below build these keys, so a change in the
    // fake's spelling has to be followed there.
    std::string key;
    std::u16string text;
    // Decides which of the two values counts: when set, Use scripts the number and leaves the text
    // alone.
    bool isNumber = false;
    LONG number = 0;
};

// A form parameter, keyed by its name: senddataparam becomes
// Document.FormParameter(senddataparam).
Scripted Param(const std::string& name, const char16_t* text) {
    return {"Document.FormParameter(" + name + ")", text};
}
// The group is fixed to govtalk, since the gateway is the channel whose id, url and params come
// from settings and not from form parameters.
Scripted Setting(const std::string& name, const char16_t* text) {
    return {"Document.FormSetting(govtalk," + name + ")", text};
}
// Puts a number where the code expects text, to show that such a setting counts as absent: a
// numeric id of 17 does not make the gateway offered.
Scripted SettingNumber(const std::string& name, LONG number) {
    return {"Document.FormSetting(govtalk," + name + ")", u"", true, number};
}
Scripted Doc(const std::string& property, const char16_t* text) {
    return {"Document." + property, text};
}
// Reads as an attribute of an fm:submit object. It takes effect only if the submission itself is
// scripted too, which is why the cases join it to the result of Submission.
Scripted Attr(const std::string& id, const std::string& name, const char16_t* text) {
    return {"Submit(" + id + ").Attribute(" + name + ")", text};
}
// Takes the whole key, unlike the helpers above, so it serves both properties such as Validate and
// attributes that are to hold something other than text.
Scripted Number(const std::string& key, LONG number) {
    return {key, u"", true, number};
}
// A submission of the form's data model with its id and method.
std::vector<Scripted> Submission(const std::string& id, const char16_t* method) {
    // Method decides the channel when a submission is fetched by name, and Id supplies its name.
    // The id is widened character by character, which is right for ASCII ids only.
    return {{"Submit(" + id + ").Method", method},
            {"Submit(" + id + ").Id", std::u16string(id.begin(), id.end())}};
}

// Gives each test a panel with a document open over the fake core. The document is an empty form
// element; what the tests read from it comes from the values they script with Use.
class FakeForm : public ::testing::Test {
protected:
    // The fake core is registered before the panel is made, so that the panel's client finds it. A
    // failed assertion here makes gtest skip the test body, so the tests may use core_ and panel_
    // without checking them.
    void SetUp() override {
        core_ = RegisterFakeCore();
        ASSERT_TRUE(core_);
        panel_ = std::make_unique<TXMLPanel>();
        VARIANT form = TextVariant(QStringLiteral("<form/>"));
        ASSERT_TRUE(panel_->Client().OpenDocument(form));
        VariantClear(&form);
    }
    // The panel goes first, since it works on the core, and then the scripted values and failures
    // are wiped so they can't leak into the next test. gtest calls this even after a failed SetUp,
    // hence the check of core_.
    void TearDown() override {
        panel_.reset();
        if (core_) core_->Reset();
    }
    // Adds to what is scripted already, so a test may call it several times, as the construction
    // test does.
    void Use(const std::vector<Scripted>& values) {
        for (const Scripted& s : values)
            if (s.isNumber)
                ScriptNumber(core_, s.key.c_str(), s.number);
            else
                ScriptText(core_, s.key.c_str(), s.text.c_str());
    }

    FakeCore* core_ = nullptr;
    std::unique_ptr<TXMLPanel> panel_;
};

// Takes the first list by value and appends to that copy, so the shared kWebSubmit and kSoapSubmit
// stay unchanged when a case extends them.
std::vector<Scripted> Join(std::vector<Scripted> a, const std::vector<Scripted>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One form, described by its scripted values, and whether it offers the channel. useFormModel
// chooses the source of the answer: the data model's submissions when true, parameters and
// settings when false.
struct OfferCase {
    std::string name;
    Ch channel;
    bool useFormModel;
    std::vector<Scripted> values;
    bool offered;
};

// Uses WithParamInterface and not TestWithParam, because FakeForm already derives from
// testing::Test and a second Test base would make the class ambiguous.
class Offers : public FakeForm, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(Offers, FollowTheFormsParametersOrItsSubmissions) {
    Use(GetParam().values);
    EXPECT_EQ(HasSubmitParam(panel_.get(), GetParam().channel, GetParam().useFormModel),
              GetParam().offered);
}

// For the web and mail an absent parameter means offered. Once senddataparam has text it must
// contain prefer in lower case: fixaddress alone refuses the web, prefer fixaddress offers it. The
// gateway is the other way round: without settings it is not offered, and it needs both a
// non-empty text id and prefer in params. With the data model only the presence of the channel's
// own submission counts, so Mail without one is refused even though no parameter forbids it.
INSTANTIATE_TEST_SUITE_P(
    FormSubmit, Offers,
    ::testing::Values(
        OfferCase{"WebWithoutParameter", Ch::Web, false, {}, true},
        OfferCase{
            "WebFixedAddressOnly", Ch::Web, false, {Param("senddataparam", u"fixaddress")}, false},
        OfferCase{
            "WebPreferred", Ch::Web, false, {Param("senddataparam", u"prefer fixaddress")}, true},
        OfferCase{
            "WebPreferInUpperCase", Ch::Web, false, {Param("senddataparam", u"Prefer")}, false},
        OfferCase{"MailWithoutParameter", Ch::Mail, false, {}, true},
        OfferCase{"GatewayWithoutSettings", Ch::Gateway, false, {}, false},
        OfferCase{"GatewayPreferredWithoutId",
                  Ch::Gateway,
                  false,
                  {Setting("id", u""), Setting("params", u"prefer")},
                  false},
        OfferCase{"GatewayPreferred",
                  Ch::Gateway,
                  false,
                  {Setting("id", u"G-17"), Setting("params", u"prefer")},
                  true},
        OfferCase{"GatewayWithIdOnly", Ch::Gateway, false, {Setting("id", u"G-17")}, false},
        OfferCase{"GatewayIdNoText",
                  Ch::Gateway,
                  false,
                  {SettingNumber("id", 17), Setting("params", u"prefer")},
                  false},
        OfferCase{"GatewayParamsNoText",
                  Ch::Gateway,
                  false,
                  {Setting("id", u"G-17"), SettingNumber("params", 1)},
                  false},
        OfferCase{"ModelWithTheChannelsSubmission", Ch::Web, true, Submission("http_send", u"http"),
                  true},
        OfferCase{"ModelWithAnotherChannelsSubmission", Ch::Soap, true,
                  Submission("http_send", u"http"), false},
        OfferCase{"ModelIgnoresParameters", Ch::Mail, true, {}, false}),
    ByCaseName());

// A question put to the submission of a channel, and its answer as text.
struct QueryCase {
    std::string name;
    Ch channel;
    // When true but the model has no submission for the channel, the object is still created, and
    // its action comes from the document, as ModelWithoutTheSubmission shows.
    bool useFormModel;
    std::vector<Scripted> values;
    // Every question is brought to a QString, yes and no included, so that one test body can serve
    // questions of different result types.
    std::function<QString(const TFormSubmit&)> query;
    QString answer;
};

// Turns a flag into the text that the query tables and the sample lines compare.
QString Yes(bool on) {
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

const auto kAction = [](const TFormSubmit& s) { return s.GetAction(); };
const auto kComplete = [](const TFormSubmit& s) { return Yes(s.RequiresComplete()); };
// The argument is the answer to give when the form says nothing. A case passes the default
// opposite to its expected answer where it has to prove that the form's word, and not the default,
// decided.
const auto kSignByDefault = [](const TFormSubmit& s) { return Yes(s.SignData(true)); };
const auto kSignNotByDefault = [](const TFormSubmit& s) { return Yes(s.SignData(false)); };

// One fixture for four tables, instantiated as Targets, Completeness, Signing and Settings. The
// first prefix has nothing to do with the Targets fixture above; it only starts the names of the
// tests.
class Queries : public FakeForm, public ::testing::WithParamInterface<QueryCase> {};

// The values have to be scripted before Create, which looks up the channel's submission and
// parameter text at that point.
TEST_P(Queries, AnswerFromTheSubmissionOrTheDocument) {
    Use(GetParam().values);
    auto submit = TFormSubmit::Create(panel_.get(), GetParam().useFormModel, GetParam().channel);
    ASSERT_TRUE(submit);
    EXPECT_EQ(GetParam().query(*submit), GetParam().answer);
}

// The id is the web channel's default name, so Create finds this submission when it asks the model
// for Ch::Web. A case with another id would silently test the fallback to the document.
const std::vector<Scripted> kWebSubmit = Submission("http_send", u"http");
const std::vector<Scripted> kSoapSubmit = Submission("soap_send", u"soap");

INSTANTIATE_TEST_SUITE_P(
    Targets, Queries,
    ::testing::Values(
        QueryCase{"WebToTheDataTarget",
                  Ch::Web,
                  false,
                  {Doc("DataSaveTarget", u"https://office.example/in")},
                  kAction,
                  "https://office.example/in"},
        QueryCase{"WebNotToAFileUrl",
                  Ch::Web,
                  false,
                  {Doc("DataSaveTarget", u"file:///tmp/d.xml")},
                  kAction,
                  ""},
        QueryCase{
            "WebNotToAPath", Ch::Web, false, {Doc("DataSaveTarget", u"/tmp/d.xml")}, kAction, ""},
        QueryCase{"WebNotToMail",
                  Ch::Web,
                  false,
                  {Doc("DataSaveTarget", u"mailto:a@b.org")},
                  kAction,
                  ""},
        QueryCase{"SoapToItsDestination",
                  Ch::Soap,
                  false,
                  {Doc("SoapDataDest", u"https://soap.example/svc")},
                  kAction,
                  "https://soap.example/svc"},
        QueryCase{"MailToItsAddress",
                  Ch::Mail,
                  false,
                  {Param("MailDataAddr", u"office@example.org"),
                   Doc("DataSaveTarget", u"mailto:other@example.org")},
                  kAction,
                  "office@example.org"},
        QueryCase{"MailToTheMailtoTargetWithoutScheme",
                  Ch::Mail,
                  false,
                  {Doc("DataSaveTarget", u"MAILTO:other@example.org")},
                  kAction,
                  "other@example.org"},
        QueryCase{"MailNotToAWebTarget",
                  Ch::Mail,
                  false,
                  {Doc("DataSaveTarget", u"http://office.example/in")},
                  kAction,
                  ""},
        QueryCase{"DiskToAPath",
                  Ch::Disk,
                  false,
                  {Doc("DataSaveTarget", u"C:\\d.xml")},
                  kAction,
                  "C:\\d.xml"},
        QueryCase{"DiskNotToAWebTarget",
                  Ch::Disk,
                  false,
                  {Doc("DataSaveTarget", u"http://office.example/in")},
                  kAction,
                  ""},
        QueryCase{"GatewayToItsUrl",
                  Ch::Gateway,
                  false,
                  {Setting("url", u"https://gateway.example")},
                  kAction,
                  "https://gateway.example"},
        QueryCase{"GatewayUrlNoText", Ch::Gateway, false, {SettingNumber("url", 3)}, kAction, ""},
        QueryCase{"CoreSubmissionsAction", Ch::Web, true,
                  Join(kWebSubmit, {{"Submit(http_send).Action", u"https://model.example/in"},
                                    Doc("DataSaveTarget", u"https://other.example")}),
                  kAction, "https://model.example/in"},
        QueryCase{"ModelWithoutTheSubmission",
                  Ch::Web,
                  true,
                  {Doc("DataSaveTarget", u"https://office.example/in")},
                  kAction,
                  "https://office.example/in"}),
    ByCaseName());

// The default depends on the channel: with no parameter the disk does not ask for a complete form,
// while the web does. As soon as the parameter has text, only complete in lower case gives yes, so
// prefer alone turns the web's yes into no. A core submission answers by its Validate flag
// instead, where -1 is COM's true.
INSTANTIATE_TEST_SUITE_P(
    Completeness, Queries,
    ::testing::Values(
        QueryCase{"DiskWithoutParameter", Ch::Disk, false, {}, kComplete, "no"},
        QueryCase{"DiskComplete",
                  Ch::Disk,
                  false,
                  {Param("diskdataparam", u"complete")},
                  kComplete,
                  "yes"},
        QueryCase{"WebWithoutParameter", Ch::Web, false, {}, kComplete, "yes"},
        QueryCase{"WebParameterWithoutComplete",
                  Ch::Web,
                  false,
                  {Param("senddataparam", u"prefer")},
                  kComplete,
                  "no"},
        QueryCase{"WebCompleteInUpperCase",
                  Ch::Web,
                  false,
                  {Param("senddataparam", u"prefer COMPLETE")},
                  kComplete,
                  "no"},
        QueryCase{"CoreValidates", Ch::Web, true,
                  Join(kWebSubmit, {Number("Submit(http_send).Validate", -1)}), kComplete, "yes"},
        QueryCase{"CoreDoesNotValidate", Ch::Disk, true,
                  Join(Submission("file_save", u"file"), {Number("Submit(file_save).Validate", 0)}),
                  kComplete, "no"}),
    ByCaseName());

// Soap answers no whatever the form says. Core attributes are compared exactly: SignAlways and
// signallways both give no even with a default of yes, so unknown text does not fall back to the
// default. Parameters differ, as there the spelling signallways does count as always. The
// channel's own parameter is read first and psaveformdatasigned only when that is empty: for mail,
// signnever beats signalways in the save parameter. With nothing said, the caller's default is
// returned.
INSTANTIATE_TEST_SUITE_P(
    Signing, Queries,
    ::testing::Values(QueryCase{"SoapNeverWithCoreSignAlways", Ch::Soap, true,
                                Join(kSoapSubmit, {Attr("soap_send", "sign", u"signalways")}),
                                kSignByDefault, "no"},
                      QueryCase{"SoapNeverWithParameterSignAlways",
                                Ch::Soap,
                                false,
                                {Param("psoapformdatasigned", u"signalways")},
                                kSignByDefault,
                                "no"},
                      QueryCase{"CoreSignAlways", Ch::Web, true,
                                Join(kWebSubmit, {Attr("http_send", "sign", u"signalways")}),
                                kSignNotByDefault, "yes"},
                      QueryCase{"CoreSignNever", Ch::Web, true,
                                Join(kWebSubmit, {Attr("http_send", "sign", u"signnever")}),
                                kSignByDefault, "no"},
                      QueryCase{"CoreSignAlwaysInOtherCase", Ch::Web, true,
                                Join(kWebSubmit, {Attr("http_send", "sign", u"SignAlways")}),
                                kSignByDefault, "no"},
                      QueryCase{"CoreMisspeltSignAlways", Ch::Web, true,
                                Join(kWebSubmit, {Attr("http_send", "sign", u"signallways")}),
                                kSignByDefault, "no"},
                      QueryCase{"CoreSignIfDocument", Ch::Web, true,
                                Join(kWebSubmit, {Attr("http_send", "sign", u"signifdocument")}),
                                kSignByDefault, "yes"},
                      QueryCase{"CoreSignNotText", Ch::Web, true,
                                Join(kWebSubmit, {Number("Submit(http_send).Attribute(sign)", 1)}),
                                kSignNotByDefault, "no"},
                      QueryCase{"ParameterMisspeltSignAlways",
                                Ch::Web,
                                false,
                                {Param("phttpformdatasigned", u"signallways")},
                                kSignNotByDefault,
                                "yes"},
                      QueryCase{"SaveParameterWhenTheChannelsIsEmpty",
                                Ch::Mail,
                                false,
                                {Param("psaveformdatasigned", u"signalways")},
                                kSignNotByDefault,
                                "yes"},
                      QueryCase{"ChannelsParameterFirst",
                                Ch::Mail,
                                false,
                                {Param("pmailformdatasigned", u"signnever"),
                                 Param("psaveformdatasigned", u"signalways")},
                                kSignByDefault,
                                "no"},
                      QueryCase{"DiskSignIfDocument",
                                Ch::Disk,
                                false,
                                {Param("pdiskformdatasigned", u"signifdocument")},
                                kSignByDefault,
                                "yes"},
                      QueryCase{"GatewayTakesTheSaveParameter",
                                Ch::Gateway,
                                false,
                                {Param("psaveformdatasigned", u"signalways")},
                                kSignNotByDefault,
                                "yes"},
                      QueryCase{
                          "NothingSaidGivesTheDefault", Ch::Web, false, {}, kSignByDefault, "yes"}),
    ByCaseName());

// Each remaining question: its core answer, and its answer without a core submission.
INSTANTIATE_TEST_SUITE_P(
    Settings, Queries,
    ::testing::Values(
        QueryCase{"FixedActionCore", Ch::Web, true,
                  Join(kWebSubmit, {Attr("http_send", "fixaction", u"true")}),
                  [](const TFormSubmit& s) { return Yes(s.IsActionFixed()); }, "yes"},
        QueryCase{"FixedActionCoreTrueInUpperCase", Ch::Web, true,
                  Join(kWebSubmit, {Attr("http_send", "fixaction", u"TRUE")}),
                  [](const TFormSubmit& s) { return Yes(s.IsActionFixed()); }, "no"},
        QueryCase{"FixedActionParameter",
                  Ch::Web,
                  false,
                  {Param("senddataparam", u"prefer,fixaddress")},
                  [](const TFormSubmit& s) { return Yes(s.IsActionFixed()); },
                  "yes"},
        QueryCase{"MailSubjectCore", Ch::Mail, true,
                  Join(Submission("email_send", u"email"),
                       {Attr("email_send", "MailDataSubj", u"Stall 12"),
                        Param("MailDataSubj", u"other")}),
                  [](const TFormSubmit& s) { return s.GetMailSubject(); }, "Stall 12"},
        QueryCase{"MailSubjectParameter",
                  Ch::Mail,
                  false,
                  {Param("MailDataSubj", u"Stall 12")},
                  [](const TFormSubmit& s) { return s.GetMailSubject(); },
                  "Stall 12"},
        QueryCase{"MailFileCore", Ch::Mail, true,
                  Join(Submission("email_send", u"email"),
                       {Attr("email_send", "MailDataFile", u"stall.xml")}),
                  [](const TFormSubmit& s) { return s.GetMailFileName(); }, "stall.xml"},
        QueryCase{"MailFileParameter",
                  Ch::Mail,
                  false,
                  {Param("MailDataFile", u"stall.xml")},
                  [](const TFormSubmit& s) { return s.GetMailFileName(); },
                  "stall.xml"},
        QueryCase{"SoapActionCore", Ch::Soap, true,
                  Join(kSoapSubmit, {Attr("soap_send", "soapaction", u"urn:submit")}),
                  [](const TFormSubmit& s) { return s.GetSoapAction(); }, "urn:submit"},
        QueryCase{"SoapActionDocument",
                  Ch::Soap,
                  false,
                  {Doc("SoapDataAction", u"urn:old")},
                  [](const TFormSubmit& s) { return s.GetSoapAction(); },
                  "urn:old"},
        QueryCase{"WholeFormCore", Ch::Web, true,
                  Join(kWebSubmit, {Attr("http_send", "sendform", u"true")}),
                  [](const TFormSubmit& s) { return Yes(s.SendsWholeForm()); }, "yes"},
        QueryCase{"WholeFormParameterAsOlderFormsSpellIt",
                  Ch::Web,
                  false,
                  {Param("senddataparam", u"incudeform")},
                  [](const TFormSubmit& s) { return Yes(s.SendsWholeForm()); },
                  "yes"},
        QueryCase{"WholeFormParameterSpeltRight",
                  Ch::Web,
                  false,
                  {Param("senddataparam", u"includeform")},
                  [](const TFormSubmit& s) { return Yes(s.SendsWholeForm()); },
                  "no"},
        QueryCase{"GovTalkIdCore", Ch::Gateway, true,
                  Join(Submission("govtalk_send", u"govtalk"),
                       {Attr("govtalk_send", "govtalk", u"G-17")}),
                  [](const TFormSubmit& s) { return s.GetGovTalkId(); }, "G-17"},
        QueryCase{"GovTalkIdSetting",
                  Ch::Gateway,
                  false,
                  {Setting("id", u"G-18")},
                  [](const TFormSubmit& s) { return s.GetGovTalkId(); },
                  "G-18"},
        QueryCase{"CutNamespacesCore", Ch::Web, true,
                  Join(kWebSubmit, {Number("Submit(http_send).CutNamespaces", -1)}),
                  [](const TFormSubmit& s) { return Yes(s.CutNamespaces()); }, "yes"},
        QueryCase{"CutNamespacesWithoutCore",
                  Ch::Web,
                  false,
                  {},
                  [](const TFormSubmit& s) { return Yes(s.CutNamespaces()); },
                  "no"},
        QueryCase{"Pkcs7Core", Ch::Web, true,
                  Join(kWebSubmit, {Attr("http_send", "signalgorithm", u"pkcs7")}),
                  [](const TFormSubmit& s) { return Yes(s.UsesPkcs7()); }, "yes"},
        QueryCase{"Pkcs7InUpperCase", Ch::Web, true,
                  Join(kWebSubmit, {Attr("http_send", "signalgorithm", u"PKCS7")}),
                  [](const TFormSubmit& s) { return Yes(s.UsesPkcs7()); }, "no"},
        QueryCase{"ReplaceCore", Ch::Web, true,
                  Join(kWebSubmit, {{"Submit(http_send).Replace", u"instance"}}),
                  [](const TFormSubmit& s) { return s.GetReplace(); }, "instance"},
        QueryCase{"ReplaceWithoutCore",
                  Ch::Web,
                  false,
                  {},
                  [](const TFormSubmit& s) { return s.GetReplace(); },
                  ""},
        QueryCase{"NoReplaceQuestionCore", Ch::Web, true,
                  Join(kWebSubmit, {Attr("http_send", "noreplaceq", u"true")}),
                  [](const TFormSubmit& s) { return Yes(s.NoReplaceQuestion()); }, "yes"}),
    ByCaseName());

// Covers how the name, channel and parameter text are settled on each way of creating a
// submission, including the ways that find nothing.
TEST_F(FakeForm, ConstructionTakesNameAndChannelFromWhatTheFormHas) {
    Use(Join(Submission("s1", u"email"), Submission("loud", u"SOAP")));
    // Scripted next to the model's submissions to show that the parameter text is read only when
    // the model is not used: the rows created with true expect it empty.
    Use({Param("sendsoapdataparam", u"prefer")});
    struct Made {
        const char* name;
        // Owned by the row, so each submission lives until the checks are over, while the panel it
        // was made from lives longer in the fixture.
        std::unique_ptr<TFormSubmit> submit;
        Ch channel;
        const char* submitName;
        const char* parameterText;
        bool core;
    };
    // A miss in the model leaves the name empty; Create keeps the channel it was asked for, while
    // CreateByName falls to Web, even for soap_send. Without the model, CreateByName compares with
    // the default names exactly: soap_send gives Soap, but Soap_send gives Web under the name
    // http_send. It has to be a plain array, because a row holds a unique_ptr and could not be
    // copied out of an initializer list into a vector.
    Made made[] = {
        {"model, no such submission", TFormSubmit::Create(panel_.get(), true, Ch::Soap), Ch::Soap,
         "", "", false},
        {"parameters", TFormSubmit::Create(panel_.get(), false, Ch::Soap), Ch::Soap, "soap_send",
         "prefer", false},
        {"by name from the model", TFormSubmit::CreateByName(panel_.get(), true, "s1"), Ch::Mail,
         "s1", "", true},
        {"method in upper case", TFormSubmit::CreateByName(panel_.get(), true, "loud"), Ch::Web,
         "loud", "", true},
        {"model without the name", TFormSubmit::CreateByName(panel_.get(), true, "soap_send"),
         Ch::Web, "", "", false},
        {"by default name", TFormSubmit::CreateByName(panel_.get(), false, "soap_send"), Ch::Soap,
         "soap_send", "prefer", false},
        {"unknown name", TFormSubmit::CreateByName(panel_.get(), false, "Soap_send"), Ch::Web,
         "http_send", "", false},
    };
    for (const Made& m : made) {
        // Puts the row's description into every failure of this pass, since the checks below are
        // the same lines for all rows.
        SCOPED_TRACE(m.name);
        // Stops the whole test on a null result, before the row is dereferenced.
        ASSERT_TRUE(m.submit);
        EXPECT_EQ(m.submit->Channel(), m.channel);
        EXPECT_EQ(m.submit->Name(), QString::fromUtf8(m.submitName));
        EXPECT_EQ(m.submit->ParameterText(), QString::fromUtf8(m.parameterText));
        EXPECT_EQ(m.submit->CoreSubmission() != nullptr, m.core);
    }
}

// A panel with no document must behave like a form that says nothing: creation still succeeds and
// the questions asked here get empty or negative answers instead of a failure.
TEST_F(FakeForm, WithoutADocumentTheAnswersAreThoseWithoutASubmission) {
    // Replaces the panel from SetUp, which has a document open, with a fresh one that never opened
    // any.
    panel_ = std::make_unique<TXMLPanel>();
    ASSERT_FALSE(panel_->GetDocument());
    // True for the same reason as in WebWithoutParameter: a missing parameter does not refuse the
    // web. The model variant needs a submission to be found, and there is none.
    EXPECT_TRUE(HasSubmitParam(panel_.get(), Ch::Web, false));
    EXPECT_FALSE(HasSubmitParam(panel_.get(), Ch::Web, true));
    auto submit = TFormSubmit::Create(panel_.get(), true, Ch::Mail);
    EXPECT_EQ(submit->Name(), QString());
    EXPECT_EQ(submit->GetAction(), QString());
    EXPECT_FALSE(submit->SignData(false));
    EXPECT_FALSE(submit->UsesPkcs7() || submit->CutNamespaces() || submit->IsActionFixed());
}

// An error inside the core must not be mistaken for an absent value. If GetAction swallowed it and
// fell back to the document's target, data could go to an address the submission did not name.
TEST_F(FakeForm, AFailingCoreCallReachesTheCaller) {
    Use(kWebSubmit);
    auto submit = TFormSubmit::Create(panel_.get(), true, Ch::Web);
    // The failure is attached to this one getter of this one submission and set after Create, so
    // creation is not disturbed and only the GetAction call meets it.
    core_->Fail("Submit(http_send).get_Action", E_FAIL, u"The submission is gone");
    EXPECT_THROW(submit->GetAction(), _com_error);
}

// ----- over the real core

const char* const kFormHead = "<fo:root xmlns:fo='http://www.w3.org/1999/XSL/Format' "
                              "xmlns:fm='http://www.velmaris.org/2004/forms'";
// The least a form needs to be laid out: one page master, one page sequence and a block of text.
// It also closes the root element that kFormHead leaves open.
const char* const kFormBody =
    "<fo:layout-master-set><fo:simple-page-master master-name='p' page-width='100mm' "
    "page-height='80mm'><fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
    "<fo:page-sequence master-reference='p'><fo:flow flow-name='xsl-region-body'>"
    "<fo:block>Stall</fo:block></fo:flow></fo:page-sequence></fo:root>";

// Runs the same questions against the built core, so that the attribute names in the markup are
// tested along with the reading of them. SetUp opens no document; each test opens its own form
// first.
class RealForm : public ::testing::Test {
protected:
    // As with the fake, the core has to be registered before the panel is created.
    void SetUp() override {
        RegisterCore(BuiltCore());
        panel_ = std::make_unique<TXMLPanel>();
    }
    // Builds the form as head, root attributes, closing bracket, parameters and body. kFormHead
    // ends right after an attribute's quote, so rootAttributes must be empty or begin with a
    // space, or the XML is not well formed.
    void Open(const std::string& rootAttributes, const std::string& params) {
        VARIANT form =
            TextVariant(QString::fromUtf8(kFormHead + rootAttributes + ">" + params + kFormBody));
        ASSERT_TRUE(panel_->Client().OpenDocument(form));
        VariantClear(&form);
    }
    std::unique_ptr<TXMLPanel> panel_;
};

// Repeats the parameter rules on real markup, where savedatato on the root is the document's
// target and fm:govtalk under fm:formsettings holds the gateway's settings.
TEST_F(RealForm, AFormWithoutDataModelKeepsItsSubmissionsInParametersAndSettings) {
    Open(" savedatato='mailto:office@example.org'",
         "<fm:formparams senddataparam='fixaddress' maildataparam='prefer complete' "
         "pmailformdatasigned='signallways' MailDataSubj='Stall 12'>"
         "<fm:formsettings><fm:govtalk id='G-17' params='prefer' url='https://gateway.example'/>"
         "</fm:formsettings></fm:formparams>");
    // The web's parameter is fixaddress without prefer, so it is refused. Soap below has no
    // parameter at all and is therefore offered.
    EXPECT_FALSE(HasSubmitParam(panel_.get(), Ch::Web, false));
    EXPECT_TRUE(HasSubmitParam(panel_.get(), Ch::Mail, false));
    EXPECT_TRUE(HasSubmitParam(panel_.get(), Ch::Soap, false));
    EXPECT_TRUE(HasSubmitParam(panel_.get(), Ch::Gateway, false));
    auto mail = TFormSubmit::Create(panel_.get(), false, Ch::Mail);
    EXPECT_EQ(mail->GetAction(), QStringLiteral("office@example.org"));
    EXPECT_TRUE(mail->RequiresComplete());
    // The default is no, so the yes can only come from pmailformdatasigned, whose spelling
    // signallways is accepted in a parameter.
    EXPECT_TRUE(mail->SignData(false));
    EXPECT_EQ(mail->GetMailSubject(), QStringLiteral("Stall 12"));
    auto web = TFormSubmit::Create(panel_.get(), false, Ch::Web);
    EXPECT_TRUE(web->IsActionFixed());
    // senddataparam has text but lacks complete, which turns off the web's default of yes.
    EXPECT_FALSE(web->RequiresComplete());
    EXPECT_EQ(web->GetAction(), QString()) << "a mailto target is not the web's";
    auto gateway = TFormSubmit::Create(panel_.get(), false, Ch::Gateway);
    // The gateway's parameter text is the params setting of fm:govtalk, not one of the form
    // parameters.
    EXPECT_EQ(gateway->ParameterText(), QStringLiteral("prefer"));
    EXPECT_EQ(gateway->GetGovTalkId(), QStringLiteral("G-17"));
    EXPECT_EQ(gateway->GetAction(), QStringLiteral("https://gateway.example"));
}

// Declares one submission under a default name and one under a name of its own, so both the lookup
// by channel and the lookup by name are exercised.
TEST_F(RealForm, AFormWithADataModelDeclaresItsSubmissions) {
    Open("", "<fm:formparams><fm:model><fm:instance><stall><name/></stall></fm:instance>"
             "<fm:submit id='http_send' method='http' action='https://office.example/in' "
             "replace='instance' noreplaceq='true' sign='signalways' signalgorithm='pkcs7' "
             "fixaction='true'/>"
             "<fm:submit id='archive' method='file' action='/tmp/stall.xml' validate='false'/>"
             "</fm:model></fm:formparams>");
    EXPECT_TRUE(HasSubmitParam(panel_.get(), Ch::Web, true));
    // The model declares no submission with the id email_send, and with the model in use the
    // missing mail parameter does not count as an offer.
    EXPECT_FALSE(HasSubmitParam(panel_.get(), Ch::Mail, true));
    auto web = TFormSubmit::Create(panel_.get(), true, Ch::Web);
    // Makes sure the answers below come from the fm:submit element; without it they would be the
    // fallbacks, and the failures that follow would mislead.
    ASSERT_TRUE(web->CoreSubmission());
    EXPECT_EQ(web->Name(), QStringLiteral("http_send"));
    EXPECT_EQ(web->GetAction(), QStringLiteral("https://office.example/in"));
    EXPECT_EQ(web->GetReplace(), QStringLiteral("instance"));
    EXPECT_TRUE(web->NoReplaceQuestion());
    EXPECT_TRUE(web->SignData(false));
    EXPECT_TRUE(web->UsesPkcs7());
    EXPECT_TRUE(web->IsActionFixed());
    // archive is no channel's default name, so only CreateByName reaches it, and its channel comes
    // from method='file'.
    auto archive = TFormSubmit::CreateByName(panel_.get(), true, "archive");
    EXPECT_EQ(archive->Channel(), Ch::Disk);
    EXPECT_EQ(archive->Name(), QStringLiteral("archive"));
    // The no comes from validate='false' on the element.
    EXPECT_FALSE(archive->RequiresComplete());
    EXPECT_EQ(ClassifyTarget(archive->GetAction()), tkLocalFile);
}

// Every answer of a submission in one line: name, action, complete, signing by a default
// of no / of yes, PKCS#7, cut namespaces, replace, no question, fixed action, mail subject
// and file, SOAP action, whole form, gateway id.
std::string Answers(const TFormSubmit& s) {
    // The order here is the order of the fields in the expected lines of the sample cases, so a
    // question added or moved here means editing every one of those lines.
    const QStringList parts = {s.Name(),
                               s.GetAction(),
                               Yes(s.RequiresComplete()),
                               Yes(s.SignData(false)),
                               Yes(s.SignData(true)),
                               Yes(s.UsesPkcs7()),
                               Yes(s.CutNamespaces()),
                               s.GetReplace(),
                               Yes(s.NoReplaceQuestion()),
                               Yes(s.IsActionFixed()),
                               s.GetMailSubject(),
                               s.GetMailFileName(),
                               s.GetSoapAction(),
                               Yes(s.SendsWholeForm()),
                               s.GetGovTalkId()};
    // Empty answers keep their place between the bars, so a line has 14 bars for its 15 answers. A
    // bar inside an answer is not escaped.
    return parts.join(u'|').toStdString();
}

struct SampleCase {
    std::string name;
    Ch channel;
    // The whole line that Answers must produce, so a change in any single answer shows as a
    // difference in one string.
    std::string answers;
};

// Takes the real core from RealForm but not its Open, as the form comes from a file.
class SampleSubmissions : public RealForm, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleSubmissions, AnswerAsTheSampleFormDeclares) {
    // Here the variant holds a path, whereas the other tests hand over the XML text itself;
    // OpenDocument takes both. PROJECT_SOURCE_ROOT must be a string literal, as it is joined to
    // the rest of the path at compile time.
    VARIANT path =
        TextVariant(QStringLiteral(PROJECT_SOURCE_ROOT "/samples/forms/stall-submissions.fo"));
    ASSERT_TRUE(panel_->Client().OpenDocument(path));
    VariantClear(&path);
    EXPECT_TRUE(HasSubmitParam(panel_.get(), GetParam().channel, true));
    auto submit = TFormSubmit::Create(panel_.get(), true, GetParam().channel);
    ASSERT_TRUE(submit->CoreSubmission());
    EXPECT_EQ(Answers(*submit), GetParam().answers);
    // Goes back by the name just found and must reach the same channel, which ties the
    // submission's id and its method in the sample form together.
    auto byName = TFormSubmit::CreateByName(panel_.get(), true, submit->Name());
    EXPECT_EQ(byName->Channel(), GetParam().channel);
}

// The fourth and fifth fields are signing by a default of no and of yes: the web signs either way,
// soap and the disk never, while mail and the gateway follow the default. The disk's line reads
// file_save, then an empty action, five times no, an empty replace, twice no, three empty texts
// for mail subject, mail file and SOAP action, no for the whole form and an empty gateway id.
INSTANTIATE_TEST_SUITE_P(
    FormSubmit, SampleSubmissions,
    ::testing::Values(
        SampleCase{"Web", Ch::Web,
                   "http_send|https://office.example/stalls/submit|yes|yes|yes|yes|yes|instance|"
                   "yes|yes||||no|"},
        SampleCase{"Soap", Ch::Soap,
                   "soap_send|https://office.example/stalls/soap|yes|no|no|no|yes|none|no|no|||"
                   "urn:velmaris:stalls:submit|no|"},
        SampleCase{"Mail", Ch::Mail,
                   "email_send|stalls@office.example|yes|no|yes|no|yes||no|no|Market stall "
                   "application|stall-application.xml||yes|"},
        SampleCase{"Disk", Ch::Disk, "file_save||no|no|no|no|no||no|no||||no|"},
        SampleCase{"Gateway", Ch::Gateway,
                   "govtalk_send|https://gateway.example/submission|yes|no|yes|no|yes|all|no|no|"
                   "|||no|STALL-01"}),
    ByCaseName());

} // namespace
