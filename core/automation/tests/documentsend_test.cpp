// The data model's schema and submissions, the form elements, the form's data and its
// sending to loopback servers through the transport, and the way to the first erroneous
// field, through the automation document.
#include "core/automation/formelementobject.h"
#include "core/automation/tests/dataobjectsfixture.h"
#include "core/data/sendform.h"
#include "core/data/tests/sendfixture.h"
#include "core/interaction/fieldeditor.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using dataobjects::Get;

_COM_SMARTPTR_TYPEDEF(XMLVrnFormElement, XMLVrnFormElement::iid);

namespace {

const char kInstance[] = "<order><name>Jana</name><count>2</count></order>";
// The second submission has the id 0 while the first one stands at index 0, so a text key and an
// integer key pick different entries. The schema has two named simple types and an anonymous one
// inside an element, which has no name to list.
const char kModel[] =
    "<fm:bind Id='name' nodeset='name'/><fm:bind Id='count' nodeset='count' type='xs:int'/>"
    "<fm:submit id='s1' action='http://a/'/><fm:submit id='0' action='http://b/'/>"
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
    "<xs:simpleType name='small'><xs:restriction base='xs:int'/></xs:simpleType>"
    "<xs:element name='x'><xs:simpleType><xs:restriction base='xs:string'/></xs:simpleType>"
    "</xs:element>"
    "<xs:simpleType name='code'><xs:restriction base='xs:string'/></xs:simpleType>"
    "</xs:schema>";

} // namespace

// Opens the order form and marks it saved before each test, so that a document found unsaved later
// was changed by the calls under test. The assertions in SetUp are fatal, and a form that fails to
// open keeps the test body from running.
class DocumentSendTest : public DataObjectsTest {
protected:
    void SetUp() override {
        DataObjectsTest::SetUp();
        ASSERT_TRUE(OpenModel(kInstance, kModel));
        ASSERT_EQ(document_->put_Saved(VARIANT_TRUE), S_OK);
    }
    // Despite the getter's name the tests expect a number of submissions, 2 for the model above,
    // and not a yes or no. The start value of -1 shows up if the getter writes nothing.
    LONG Submissions() {
        LONG has = -1;
        EXPECT_EQ(document_->get_HasSubmission(&has), S_OK);
        return has;
    }
};

TEST_F(DocumentSendTest, AddAndRemoveSubmissionsCountOnlyRealChanges) {
    EXPECT_EQ(Submissions(), 2);
    // The order matters, as each removal works on what the earlier ones left. The first four keys
    // match nothing and leave 2. The text 0 then takes the second submission, leaving s1, and the
    // integer 0 takes s1, leaving none.
    const struct {
        const char* name;
        _variant_t key;
        bool removed;
    } removals[] = {
        {"an id nobody has", _variant_t(u"none"), false},
        {"index -1", _variant_t(LONG(-1)), false},
        {"index 5", _variant_t(LONG(5)), false},
        {"a key of no number", _variant_t(static_cast<IUnknown*>(nullptr)), false},
        {"the text 0 is the id 0", _variant_t(u"0"), true},
        {"the integer 0 is the first", _variant_t(LONG(0)), true},
    };
    LONG left = 2;
    for (const auto& c : removals) {
        SCOPED_TRACE(c.name);
        // Resets the mark for each key, otherwise one real removal would make all later ones look
        // like changes too.
        ASSERT_EQ(document_->put_Saved(VARIANT_TRUE), S_OK);
        EXPECT_EQ(document_->RemoveSubmission(c.key), S_OK);
        if (c.removed) --left;
        EXPECT_EQ(Submissions(), left);
        EXPECT_EQ(Saved(), !c.removed);
    }
    XMLVrnFormSubmit* added = nullptr;
    EXPECT_EQ(document_->AddSubmission(_bstr_t(u"new"), &added), S_OK);
    ASSERT_NE(added, nullptr);
    // The false takes over the reference that AddSubmission returned without adding another, so it
    // is released once.
    XMLVrnFormSubmitPtr owned(added, false);
    EXPECT_EQ(Get(added, &XMLVrnFormSubmit::get_Id), "new");
    EXPECT_EQ(Submissions(), 1);
    EXPECT_FALSE(Saved());
    // The out pointer may be null when the caller does not want the new submission.
    EXPECT_EQ(document_->AddSubmission(_bstr_t(u"x"), nullptr), S_OK);
}

TEST_F(DocumentSendTest, ModelSchemaGenerationAndBinds) {
    // The names come in schema order, joined by a bar, and the anonymous type of the element x is
    // left out.
    EXPECT_EQ(Get(document_.GetInterfacePtr(), &_XMLVrnDocument::get_ModelSimpleTypes),
              "small|code");
    EXPECT_EQ(Get(document_.GetInterfacePtr(), &_XMLVrnDocument::get_FormGeneration), "2");
    EXPECT_EQ(document_->get_FormGeneration(nullptr), DISP_E_BADPARAMCOUNT);
    EXPECT_NE(Get(document_.GetInterfacePtr(), &_XMLVrnDocument::get_ModelSchemaXml).find("small"),
              std::string::npos);
    EXPECT_TRUE(Bind(u"name"));
    EXPECT_FALSE(Bind(u"Name")) << "ids compare exactly";

    // A form without a model, for contrast: its generation is 1, and a submission has nowhere to
    // go.
    _XMLVrnDocumentPtr plain = Open(_variant_t(Expand(FormText("<fo:block>x</fo:block>")).c_str()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(Get(plain.GetInterfacePtr(), &_XMLVrnDocument::get_FormGeneration), "1");
    // Starts as a non-null dummy, so the null check below proves that the call wrote to the
    // pointer even though it added nothing and answered S_OK.
    XMLVrnFormSubmit* none = reinterpret_cast<XMLVrnFormSubmit*>(1);
    EXPECT_EQ(plain->AddSubmission(_bstr_t(u"s"), &none), S_OK);
    EXPECT_EQ(none, nullptr);
}

TEST_F(DocumentSendTest, OnlyTheDocumentsOwnOption31KeepsNamespaces) {
    _DocumentI* automation = Automation();
    EXPECT_FALSE(automation->OptionOff31());
    ASSERT_EQ(host_.Documents()->put_Option(31, _variant_t(LONG(0)), 0), S_OK);
    EXPECT_FALSE(automation->OptionOff31()) << "the collection's level does not count";
    // The same value that had no effect on the collection's level switches the flag once it is the
    // document's own, and setting 1 below switches it back.
    ASSERT_EQ(document_->put_Option(31, _variant_t(LONG(0))), S_OK);
    EXPECT_TRUE(automation->OptionOff31());
    ASSERT_EQ(document_->put_Option(31, _variant_t(LONG(1))), S_OK);
    EXPECT_FALSE(automation->OptionOff31());
}

// ----- sending through the transport to loopback servers

namespace {

const char kReply[] = "<reply><status>done</status><message>filed as 42</message></reply>";

enum class Server { Http, Https, Refused, NotFound, Stalled, Garbage };
enum class Method { SendToUrl, SendToUrlEx, SendSoapData };

// One send and what must be seen of it afterwards: the method's answer and the three values that
// the LastSend getters keep.
struct SendCase {
    const char* name;
    Method method;
    Server server;
    bool pkcs7;        // options 12, 29 and 13 sign the data as a PKCS#7 message
    HRESULT answer;    // what the method answers
    LONG result;       // LastSendStatus
    const char* label; // LastSendStatusText
    const char* reply; // a part of LastSendResponse; null: any text but an empty one
};

// A send that fails on the network answers S_FALSE, not a failing HRESULT, so the kept status is
// what separates the causes. The SOAP rows expect an empty label, and a row with a null reply
// accepts any response text that is not empty.
const SendCase kSendCases[] = {
    {"plain HTTP by SendToUrl", Method::SendToUrl, Server::Http, false, S_OK, etHTTPSend_OK,
     "HTTP send", "filed as 42"},
    {"plain HTTPS by SendToUrlEx", Method::SendToUrlEx, Server::Https, false, S_OK, etHTTPSend_OK,
     "HTTP send", "filed as 42"},
    {"PKCS#7 under option 29", Method::SendToUrlEx, Server::Https, true, S_OK, etHTTPSend_PKCS7_OK,
     "HTTP send PKCS7 sign", "filed as 42"},
    {"a refused connection", Method::SendToUrlEx, Server::Refused, false, S_FALSE, etHTTPSend_Error,
     "HTTP send", nullptr},
    {"a PKCS#7 send refused", Method::SendToUrl, Server::Refused, true, S_FALSE,
     etHTTPSend_PKCS7_Error, "HTTP send PKCS7 sign", nullptr},
    {"a 404", Method::SendToUrl, Server::NotFound, false, S_FALSE, etHTTPSend_Error, "HTTP send",
     "404"},
    {"a stalled server", Method::SendToUrlEx, Server::Stalled, false, S_FALSE, etHTTPSend_Error,
     "HTTP send", nullptr},
    {"a garbage answer", Method::SendToUrlEx, Server::Garbage, false, S_FALSE, etHTTPSend_Error,
     "HTTP send", nullptr},
    {"SOAP over HTTPS", Method::SendSoapData, Server::Https, false, S_OK, etSOAPSend_OK, "",
     "<message>filed as 42</message>"},
    {"SOAP refused", Method::SendSoapData, Server::Refused, false, S_FALSE, etSOAPSend_Error, "",
     nullptr},
    {"SOAP to a 404", Method::SendSoapData, Server::NotFound, false, S_FALSE, etSOAPSend_Error, "",
     "404"},
    {"SOAP to a garbage answer", Method::SendSoapData, Server::Garbage, false, S_FALSE,
     etSOAPSend_Error, "", nullptr},
};

loopback::HttpReply Answer(Server server) {
    switch (server) {
    case Server::NotFound:
        return loopback::Respond(404, "Not Found", "no such form");
    case Server::Stalled:
        // The header promises 5000 bytes but only the 4 of "some" follow, so the client keeps
        // waiting for the rest until its receive timeout ends the send.
        return loopback::HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nsome", true};
    case Server::Garbage:
        // Has no HTTP status line, so the client cannot take it for a reply with a code.
        return loopback::HttpReply{std::string("\x16\x03\x01 binary \xff\xfe junk\r\n\r\n"), false};
    // Serves Http and Https alike. Refused does not get here, because StartServer returns before
    // it creates a server for it.
    default:
        return loopback::Respond(200, "OK", kReply);
    }
}

// A server of the kind (null for a refused port, which `refusing` then holds) and its URL.
std::unique_ptr<loopback::HttpServer> StartServer(Server kind, int* refusing, std::string* url) {
    // The socket behind the port passes to the caller, which has to close it after the send. In
    // the other cases `refusing` keeps its -1.
    if (kind == Server::Refused) {
        int port = 0;
        *refusing = loopback::RefusingPort(&port);
        *url = "http://127.0.0.1:" + std::to_string(port) + "/in";
        return nullptr;
    }
    // The handler captures the kind by value, as it runs after this function has returned. Only
    // Https gets a certificate, and the null makes a plain HTTP server.
    auto server = std::make_unique<loopback::HttpServer>(
        [kind](const loopback::HttpRequest&) { return Answer(kind); },
        kind == Server::Https ? sendtest::TrustedServerCertificate() : nullptr);
    *url = server->Url("/in");
    return server;
}

} // namespace

// Adds what real sends need to the opened order form: certificates, an answer to the password
// question and a short receive timeout.
class DocumentTransportTest : public DocumentSendTest {
protected:
    void SetUp() override {
        // Comes before everything else, so that a proxy set in the environment of the test run
        // cannot draw the loopback requests away.
        sendtest::ClearProxyEnvironment();
        DocumentSendTest::SetUp();
        testpki::InstallStandard();
        // A stalled server fails the send within a second.
        DWORD length = sizeof timeout_;
        // The null handle addresses the default of the whole process and not one session, so the
        // old value is kept here for TearDown to put back. Otherwise the one-second limit would
        // reach other tests in the same run.
        InternetQueryOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout_, &length);
        DWORD second = 1000;
        InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &second, sizeof second);
    }
    void TearDown() override {
        InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout_, sizeof timeout_);
        DocumentSendTest::TearDown();
    }
    // The order form with the SOAP templates among its parameters.
    bool OpenSoapForm() {
        std::string form = ModelForm(kInstance, kModel);
        // A replace of length 0 is an insertion, here just before the closing tag. The tag must be
        // present in the form, since a failed find would make replace throw.
        form.replace(form.find("</fm:formparams>"), 0, sendtest::kSoapTemplates);
        document_ = Open(_variant_t(Expand(form).c_str()));
        return bool(document_);
    }
    std::string Text(HRESULT (_XMLVrnDocument::*getter)(BSTR*)) {
        return Get(document_.GetInterfacePtr(), getter);
    }
    LONG Result() {
        LONG result = -1;
        EXPECT_EQ(document_->get_LastSendStatus(&result), S_OK);
        return result;
    }

    DWORD timeout_ = 0;
    // As a member the hook lives from before SetUp until after TearDown, and so covers each send
    // of a test.
    testpki::PasswordHook password_{testpki::GivePassword};
};

TEST_F(DocumentTransportTest, EachOutcomeIsAnsweredAndKeptForTheGetters) {
    for (const SendCase& c : kSendCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new document, so no outcome carries over from the row before and no
        // SOAP send counts as a repeat, which would ask the user first. SOAP rows need the form
        // with the templates.
        ASSERT_TRUE(c.method == Method::SendSoapData ? OpenSoapForm()
                                                     : bool(OpenModel(kInstance, kModel)));
        if (c.pkcs7) {
            ASSERT_EQ(document_->put_Option(12, _variant_t(LONG(1))), S_OK);
            ASSERT_EQ(document_->put_Option(29, _variant_t(LONG(1))), S_OK);
            ASSERT_EQ(document_->put_Option(13, _variant_t(u"Form Signer")), S_OK);
        }
        // Read before the send, so the body that arrives can be compared with what the document
        // offered at that time.
        const std::string data = Get(document_.GetInterfacePtr(), &_XMLVrnDocument::get_FormData);
        int refusing = -1;
        std::string address;
        std::unique_ptr<loopback::HttpServer> server = StartServer(c.server, &refusing, &address);
        const _bstr_t url(Wide(address).c_str());
        _variant_t target(url);

        const auto start = std::chrono::steady_clock::now();
        // No row expects this value, so a method without a branch in the switch fails the check
        // below.
        HRESULT hr = E_UNEXPECTED;
        switch (c.method) {
        case Method::SendToUrl:
            hr = document_->SendToUrl(&target, _bstr_t(u"user"), _bstr_t(u"secret"));
            break;
        case Method::SendToUrlEx:
            // The proxy password contains the word that the other method uses as its password, so
            // a single search for "secret" in the kept texts covers both.
            hr = document_->SendToUrlEx(&target, nullptr, nullptr, _bstr_t(u"proxy"),
                                        _bstr_t(u"proxy secret"));
            break;
        case Method::SendSoapData:
            hr = document_->SendSoapData(url, _bstr_t(u"urn:put"), nullptr, nullptr, nullptr,
                                         nullptr);
            break;
        }
        // Kept open until the send is over, so that no other process can take the port and accept
        // the connection.
        if (refusing >= 0) close(refusing);
        EXPECT_EQ(hr, c.answer);
        // A wide margin over the one-second receive timeout: it catches a send that hangs without
        // failing on a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(Text(&_XMLVrnDocument::get_LastSendStatusText), c.label);
        const std::string response = Text(&_XMLVrnDocument::get_LastSendResponse);
        if (c.reply != nullptr)
            EXPECT_NE(response.find(c.reply), std::string::npos) << response;
        else
            EXPECT_FALSE(response.empty());
        const std::string secrets = response + Text(&_XMLVrnDocument::get_LastSendStatusText);
        EXPECT_EQ(secrets.find("secret"), std::string::npos) << "credentials are never told";

        // The other kinds have no delivered body to compare, and for Refused `server` is null, so
        // the lines below must not be reached.
        if (c.server != Server::Http && c.server != Server::Https) continue;
        // What the server saw: the form data as get_FormData gives it, signed, or wrapped
        // by the request template with the action in its header.
        ASSERT_EQ(server->Requests().size(), 1u);
        const loopback::HttpRequest seen = server->Requests()[0];
        EXPECT_EQ(seen.target, "/in");
        if (c.method == Method::SendSoapData) {
            EXPECT_EQ(seen.Header("soapaction"), "urn:put");
            EXPECT_EQ(seen.Header("content-type"), "text/xml");
            EXPECT_NE(seen.body.find("<Envelope><Body>"), std::string::npos) << seen.body;
        } else if (c.pkcs7) {
            // Must be fatal, as the next line reads the first byte.
            ASSERT_FALSE(seen.body.empty());
            EXPECT_EQ(seen.body[0], '\x30') << "a DER message";
        } else {
            EXPECT_EQ(seen.body, data);
        }
    }
}

// The expected text is read after the option is set, so the test demands that get_FormData and the
// sent body agree for either value, not that both values give the same text.
TEST_F(DocumentTransportTest, TheSentDataIsTheFormDataWhateverTheDocumentsOption31) {
    loopback::HttpServer server([](const loopback::HttpRequest&) { return Answer(Server::Http); });
    for (LONG value : {LONG(1), LONG(0)}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(OpenModel(kInstance, kModel));
        ASSERT_EQ(document_->put_Option(31, _variant_t(value)), S_OK);
        const std::string data = Get(document_.GetInterfacePtr(), &_XMLVrnDocument::get_FormData);
        _variant_t url(Wide(server.Url("/in")).c_str());
        ASSERT_EQ(document_->SendToUrl(&url, nullptr, nullptr), S_OK);
        // One server receives both sends, so the newest request is the one to compare.
        EXPECT_EQ(server.Requests().back().body, data);
    }
}

TEST_F(DocumentTransportTest, NothingToSendOrAFailedWriteIsToldClearly) {
    // No url at all, or an empty one: nothing is sent, the status says why.
    _variant_t empty(u"");
    // Covers a missing VARIANT and one that holds an empty text. Both end in etNoSend with
    // S_FALSE, the same answer as a failed network send, and only the status tells them apart.
    for (VARIANT* url : {static_cast<VARIANT*>(nullptr), static_cast<VARIANT*>(&empty)}) {
        EXPECT_EQ(document_->SendToUrlEx(url, nullptr, nullptr, nullptr, nullptr), S_FALSE);
        EXPECT_EQ(Result(), etNoSend);
        EXPECT_EQ(Text(&_XMLVrnDocument::get_LastSendStatusText), "No address to send to");
    }
    // A folder as the local target: the failure comes with error info, the folder stays.
    const std::filesystem::path folder = folder_ / "data.xml";
    // A directory under the target's name makes the local write fail on any machine, without
    // relying on file permissions.
    std::filesystem::create_directories(folder);
    _variant_t target(Wide(folder.string()).c_str());
    const HRESULT hr = document_->SendToUrl(&target, nullptr, nullptr);
    // Unlike a failed network send, which answers S_FALSE, a failed local write is a real error
    // code.
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_FALSE(documenttests::ErrorInfoText().empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A plain local target is written.
    const std::filesystem::path file = folder_ / "out.xml";
    _variant_t written(Wide(file.string()).c_str());
    EXPECT_EQ(document_->SendToUrl(&written, nullptr, nullptr), S_OK);
    EXPECT_NE(documenttests::FileBytes(file).find("<name>Jana</name>"), std::string::npos);
    // The three getters accept a null pointer and still answer S_OK, whereas get_FormGeneration
    // refuses one with DISP_E_BADPARAMCOUNT.
    EXPECT_EQ(document_->get_LastSendStatus(nullptr), S_OK);
    EXPECT_EQ(document_->get_LastSendStatusText(nullptr), S_OK);
    EXPECT_EQ(document_->get_LastSendResponse(nullptr), S_OK);
}

TEST_F(DocumentTransportTest, ADeclinedRepeatedSoapSendIsAnAbortWithErrorInfo) {
    ASSERT_TRUE(OpenSoapForm());
    loopback::HttpServer server([](const loopback::HttpRequest&) { return Answer(Server::Http); });
    const _bstr_t url(Wide(server.Url("/in")).c_str());
    // The first send goes through without a hook and makes the next one a repeat, which is what
    // brings up the question.
    ASSERT_EQ(document_->SendSoapData(url, _bstr_t(u"urn:put"), nullptr, nullptr, nullptr, nullptr),
              S_OK);
    // Answers the message box with Cancel in place of a person. The hook is global, so the
    // previous one is put back right after the call and before any check.
    const PLATFORM_MESSAGEBOX_HOOK previous =
        PlatformSetMessageBoxHook([](HWND, LPCWSTR, LPCWSTR, UINT) { return int(IDCANCEL); });
    const HRESULT hr =
        document_->SendSoapData(url, _bstr_t(u"urn:put"), nullptr, nullptr, nullptr, nullptr);
    PlatformSetMessageBoxHook(previous);
    EXPECT_EQ(hr, E_ABORT);
    EXPECT_FALSE(documenttests::ErrorInfoText().empty());
    // Still the one request of the first send: the refusal came before anything was sent.
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(Result(), etSOAPSend_OK) << "the earlier send's outcome stays";
}

TEST_F(DataObjectsTest, FormElementsByFieldPathByXPathAndTheRoot) {
    {
        // Two fields named first and second, of which only the first carries an error text. The
        // paths, the XPath queries and the search for the erroneous field all work on this form.
        _XMLVrnDocumentPtr document = Open(_variant_t(
            Expand(FormText("<fo:block><fo:inline formVrn='first' formVrnerror='Too short'>A"
                            "</fo:inline></fo:block><fo:block><fo:inline formVrn='second'>B"
                            "</fo:inline></fo:block>"))
                .c_str()));
        ASSERT_TRUE(document);
        // Finding nothing is not an error: each case must answer S_OK, even the empty path and the
        // broken XPath, and only the pointer tells whether an element was found. Positions in a
        // field path count from 1, as in form[1]/first[1].
        const struct {
            const char* name;
            std::function<HRESULT(XMLVrnFormElement**)> find;
            bool found;
        } cases[] = {
            {"a field path",
             [&](auto out) { return document->GetFormElement(_bstr_t(u"form/second"), out); },
             true},
            {"a field path with positions",
             [&](auto out) { return document->GetFormElement(_bstr_t(u"form[1]/first[1]"), out); },
             true},
            {"an empty path", [&](auto out) { return document->GetFormElement(_bstr_t(u""), out); },
             false},
            {"an XPath",
             [&](auto out) {
                 return document->GetFormElementByName(_bstr_t(u"//*[@formVrn='second']"), out);
             },
             true},
            {"an XPath that selects nothing",
             [&](auto out) { return document->GetFormElementByName(_bstr_t(u"//none"), out); },
             false},
            {"a broken XPath",
             [&](auto out) { return document->GetFormElementByName(_bstr_t(u"//["), out); }, false},
            {"the root", [&](auto out) { return document->get_RootFormElement(out); }, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            XMLVrnFormElement* element = nullptr;
            EXPECT_EQ(c.find(&element), S_OK);
            EXPECT_EQ(element != nullptr, c.found);
            // Each call that finds an element hands over a reference, which is given back here.
            if (element != nullptr) element->Release();
        }

        // The first marked field: its error text, and the person lands in it.
        DOC* doc = documenttests::DocOf(document);
        BSTR text = nullptr;
        EXPECT_EQ(document->get_ErrorFieldsText(&text), S_OK);
        EXPECT_EQ(dataobjects::Utf8(text), "Too short");
        SysFreeString(text);
        // The editor was opened by get_ErrorFieldsText as a side effect. It is remembered to show
        // later that a call without marks does not move it.
        FFHANDLER* editor = FieldEditorOf(doc);
        EXPECT_NE(editor, nullptr);

        // Without marks nothing changes.
        IXMLDOMElementPtr marked(SelectSingle(doc->dom, u"//*[@formVrnerror]"));
        ASSERT_TRUE(marked);
        marked->removeAttribute(_bstr_t(u"formVrnerror"));
        // Cleared because the old pointer was freed, and a leftover value would make the null
        // check below meaningless.
        text = nullptr;
        EXPECT_EQ(document->get_ErrorFieldsText(&text), S_OK);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(FieldEditorOf(doc), editor);
    }
}
