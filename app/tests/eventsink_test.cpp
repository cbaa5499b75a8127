// The core's events as the sinks take them: every event with the right count of
// arguments, with too few and too many, and with arguments of the wrong type; what the
// handler receives, and what the core reads back from the result VARIANT. Each case runs
// twice: into the sink directly, and fired by the stand-in core through its connection
// points to a client connected as the panel connects it.
#include "../corecall.h"
#include "../xmlobject.h"
#include "corestore.h"
#include "platform/win32.h"
#include "platform/testing/case_name.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A stand-in for the document the core passes with the application's events: it only
// answers to the document interface, which is all the sink asks of it.
class DocumentStandIn : public IDispatch {
public:
    // Keeps the COM contract: a granted interface carries a new reference that the caller must
    // release, and a refused one leaves a null pointer. One address serves all three identifiers
    // because the class has a single base.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == _XMLVrnDocument::iid || riid == IID_IDispatch || riid == IID_IUnknown) {
            *object = this;
            ++references;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Nothing is deleted at zero, since the object is static. The count exists to be compared by
    // the tests.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        // Any attempt to call a method on the document would fail; the handlers here just test the
        // pointer for null.
        return E_NOTIMPL;
    }
    // The one reference stands for the static object itself. Each test expects to find the count
    // back at 1.
    int references = 1;
};

// Shared by all cases and not reset between them, so a reference lost in one case also shows up in
// those that run after it.
DocumentStandIn standIn;

// Arguments written as "s:text", "i:number", "d" (the document), "n" (a null object) or
// "e" (nothing), in the order the event declares them.
VARIANT MakeArg(const std::string& argument) {
    // The returned VARIANT may own a string or a reference to the document, so whoever receives it
    // must pass it to VariantClear. Arguments does this in its destructor.
    VARIANT v;
    VariantInit(&v);
    // Stays VT_EMPTY, which differs from "n" below: that one is typed as an object and holds a
    // null pointer.
    if (argument == "e") return v;
    if (argument == "n") {
        v.vt = VT_DISPATCH;
        v.pdispVal = nullptr;
    } else if (argument == "d") {
        v.vt = VT_DISPATCH;
        v.pdispVal = &standIn;
        // VariantClear releases an object held in a VARIANT, and this reference is the one it
        // gives back.
        standIn.AddRef();
    } else if (argument.rfind("i:", 0) == 0) {
        v.vt = VT_I4;
        // Base 0 lets a row write hexadecimal: "i:0x1FF" becomes 511.
        v.lVal = std::stol(argument.substr(2), nullptr, 0);
    } else {
        v.vt = VT_BSTR;
        // Skips the two characters of the "s:" prefix. All other spellings end up in this branch
        // too, so a mistyped prefix would be read as text.
        const QString text = QString::fromStdString(argument.substr(2));
        // The string is copied into a new BSTR, so the local QString may go; VariantClear frees
        // the copy.
        v.bstrVal = SysAllocString(reinterpret_cast<const WCHAR*>(text.utf16()));
    }
    return v;
}

// Converts to UTF-8 so that the records can be compared with the plain literals of the table.
std::string Text(const std::u16string& s) {
    return QString::fromStdU16String(s).toStdString();
}

// The record of one handler call: its event, who sent it and the arguments it received.
std::vector<std::string> calls;

struct Recorder {
    // The handlers capture this recorder by pointer, so it has to exist for as long as events can
    // reach them.
    TXMLObject& client;
    // Returned by the handlers whose event takes a yes or no; those that answer with text ignore
    // it.
    VARIANT_BOOL answer;

    // The object and its two sinks are told apart by the address of their TEventSender part. The
    // sinks are cast to that base first, so that like is compared with like.
    std::string Who(TEventSender* sender) const {
        if (sender == &client) return "object";
        if (sender == static_cast<TEventSender*>(&client.DocSink()) ||
            sender == static_cast<TEventSender*>(&client.AppSink()))
            return "sink";
        // No row of the table contains a question mark, so an unknown sender fails the comparison
        // of the record.
        return "?";
    }
    void Note(const std::string& text) { calls.push_back(text); }

    TEvent Plain(const char* name) {
        // The name is captured as a pointer, which is enough because InstallAll passes string
        // literals.
        return [this, name](TEventSender* s) {
            Note(std::string(name) + " " + Who(s));
            return answer;
        };
    }
    TDocIntEvent Int(const char* name) {
        return [this, name](TEventSender* s, int v) {
            Note(std::string(name) + " " + Who(s) + " " + std::to_string(v));
            return answer;
        };
    }
    TXPathEvent XPath(const char* name) {
        return [this, name](TEventSender* s, unsigned char kind, const std::u16string& xpath) {
            // to_string prints the kind as a number and not as a character, so a kind of 255 reads
            // "255" in the record.
            Note(std::string(name) + " " + Who(s) + " " + std::to_string(kind) + " " + Text(xpath));
            return answer;
        };
    }
    TDocUrlEvent Url(const char* name) {
        return [this, name](TEventSender* s, _XMLVrnDocument* doc, const std::u16string& url) {
            // The document is compared with null and not used further; the record says whether one
            // arrived, not which.
            Note(std::string(name) + " " + Who(s) + " " + (doc ? "doc" : "null") + " " + Text(url));
            return answer;
        };
    }

    // Gives every event of the table a handler that writes one line to calls. A wrong identifier
    // inside a sink then shows as the name of another event, not as silence.
    void InstallAll() {
        using D = TXMLDocEventSink::Handlers;
        using A = TXMLAppEventSink::Handlers;
        TXMLDocEventSink& d = client.DocSink();
        d.Set(&D::OnUpdateDialog, Int("UpdateDialog"));
        d.Set(&D::OnDocumentNew, Plain("DocumentNew"));
        d.Set(&D::OnDocumentOpen, Plain("DocumentOpen"));
        d.Set(&D::OnDocumentClose, Plain("DocumentClose"));
        d.Set(&D::OnDocumentChanged, Plain("DocumentChanged"));
        d.Set(&D::OnDocumentChangeNumPages, Int("DocumentChangeNumPages"));
        d.Set(&D::OnDocumentStartPrintingPage, Int("DocumentStartPrintingPage"));
        d.Set(&D::OnBeforeSaveCSS, Plain("BeforeSaveCSS"));
        d.Set(&D::OnCornerBtnPressed, Plain("CornerBtnPressed"));
        // The lambda is wrapped in the event's own type to match the handler member named beside
        // it.
        d.Set(&D::OnProgress, TFromPosEvent([this](TEventSender* s, int from, int pos) {
            Note("Progress " + Who(s) + " " + std::to_string(from) + " " + std::to_string(pos));
            return answer;
        }));
        d.Set(&D::OnBackgroundProcess, Plain("BackgroundProcess"));
        d.Set(&D::OnFocused, Int("Focused"));
        d.Set(&D::OnAppCall, TAppCallEvent([this](TEventSender* s, const std::u16string& f,
                                                  const std::u16string& a, const std::u16string& b,
                                                  const std::u16string& c, const std::u16string& e,
                                                  const std::u16string& g) {
            Note("AppCall " + Who(s) + " " + Text(f) + " " + Text(a) + " " + Text(b) + " " +
                 Text(c) + " " + Text(e) + " " + Text(g));
            // This event is answered with text, which the table expects back as "text:answer".
            return std::u16string(u"answer");
        }));
        d.Set(&D::OnMouseArrivedToACR, XPath("MouseArrivedToACR"));
        d.Set(&D::OnMouseLeaveACR, XPath("MouseLeaveACR"));
        d.Set(&D::OnMouseLBDown, XPath("MouseLBDown"));
        d.Set(&D::OnMouseLBDblClk, XPath("MouseLBDblClk"));
        d.Set(&D::OnMouseLBUp, XPath("MouseLBUp"));
        d.Set(&D::OnMouseRBDown, XPath("MouseRBDown"));
        d.Set(&D::OnMouseRBDblClk, XPath("MouseRBDblClk"));
        d.Set(&D::OnMouseRBUp, XPath("MouseRBUp"));
        d.Set(&D::OnNeedToolTipText,
              TXPathEventS([this](TEventSender* s, unsigned char kind, const std::u16string& xpath,
                                  std::u16string& newValue) {
                  // Noted before newValue is overwritten, so the brackets show what the sink
                  // passed in; the rows expect it empty.
                  Note("NeedToolTipText " + Who(s) + " " + std::to_string(kind) + " " +
                       Text(xpath) + " [" + Text(newValue) + "]");
                  // Set whatever the answer is. With a false answer the table expects "tip" as the
                  // result, with a true one the result stays untouched.
                  newValue = u"tip";
                  return answer;
              }));
        d.Set(&D::OnKeyReturn, XPath("KeyReturn"));
        d.Set(&D::OnPositionChanging, XPath("PositionChanging"));
        d.Set(&D::OnGetTextForNode, TTextForNode([this](TEventSender* s, const std::u16string& name,
                                                        const std::u16string& xpath) {
            Note("GetTextForNode " + Who(s) + " " + Text(name) + " " + Text(xpath));
            return std::u16string(u"answer");
        }));
        d.Set(&D::OnLeaveFormField,
              TLeaveFormField([this](TEventSender* s, const std::u16string& priority,
                                     const std::u16string& value, const std::u16string& type) {
                  // The brackets make an empty priority visible, as when the event arrives with
                  // two arguments and has none.
                  Note("LeaveFormField " + Who(s) + " [" + Text(priority) + "] " + Text(value) +
                       " " + Text(type));
                  return answer;
              }));
        d.Set(&D::OnFormFieldKeyDown,
              TFormFieldKeyDown([this](TEventSender* s, int key, int current, int last,
                                       const std::u16string& insert, const std::u16string& value,
                                       const std::u16string& type) {
                  // Three numbers followed by three texts: a swap or shift in unpacking changes
                  // the record.
                  Note("FormFieldKeyDown " + Who(s) + " " + std::to_string(key) + " " +
                       std::to_string(current) + " " + std::to_string(last) + " " + Text(insert) +
                       " " + Text(value) + " " + Text(type));
                  return answer;
              }));
        d.Set(&D::OnAfterMouseRBDown, XPath("AfterMouseRBDown"));
        d.Set(&D::OnAfterMouseLBDown, XPath("AfterMouseLBDown"));
        TXMLAppEventSink& a = client.AppSink();
        a.Set(&A::OnLoadDataRequest, TDocUrlIDEvent([this](TEventSender* s, _XMLVrnDocument* doc,
                                                           const std::u16string& url, int id) {
            Note("LoadDataRequest " + Who(s) + " " + (doc ? "doc" : "null") + " " + Text(url) +
                 " " + std::to_string(id));
            return answer;
        }));
        a.Set(&A::OnLoadSchemaRequest, Url("LoadSchemaRequest"));
        a.Set(&A::OnLoadStyleRequest, Url("LoadStyleRequest"));
    }
};

// None installs nothing and shows what the sink answers by itself; the other two install every
// handler and differ in the answer.
enum class Handlers { None, AnswerTrue, AnswerFalse };

struct EventCase {
    const char* name;
    bool application; // the application's sink, else the document's
    DISPID id;
    // In declared order; Arguments turns them round for the call.
    std::vector<std::string> args;
    Handlers handlers;
    const char* call;   // the handler call expected ("" for none)
    const char* result; // what the result VARIANT holds afterwards
};
PRINT_CASE_BY_NAME(EventCase)

std::string Describe(const VARIANT& v) {
    // Turns the result into a word the table can hold. An empty VARIANT reads as untouched because
    // the tests initialise the result that way before the call.
    switch (v.vt) {
    case VT_EMPTY:
        return "untouched";
    case VT_BOOL:
        // VARIANT_TRUE is -1 with all bits set, so a result of plain 1 would be reported as
        // "bad-bool" and fail.
        return v.boolVal == VARIANT_TRUE ? "true" : v.boolVal ? "bad-bool" : "false";
    case VT_BSTR:
        return "text:" + QString::fromUtf16(v.bstrVal).toStdString();
    default:
        return "vt" + std::to_string(v.vt);
    }
}

// The case's arguments as DISPPARAMS hold them (last-first).
struct Arguments {
    explicit Arguments(const std::vector<std::string>& declared) {
        // Automation passes arguments last first: {"d", "s:data.xml", "i:5"} puts the number in
        // values[0] and the document in values[2].
        for (auto it = declared.rbegin(); it != declared.rend(); ++it)
            values.push_back(MakeArg(*it));
        // Taken once the vector is complete, since growing it could move its storage. params
        // points into values, so a copy of this struct would still refer to the first one's
        // arguments.
        params = DISPPARAMS{values.empty() ? nullptr : values.data(), nullptr,
                            static_cast<UINT>(values.size()), 0};
    }
    // Frees the strings and gives back the document reference taken in MakeArg. The tests let this
    // run before they look at the reference count.
    ~Arguments() {
        for (VARIANT& v : values)
            VariantClear(&v);
    }
    std::vector<VARIANT> values;
    DISPPARAMS params;
};

class SinkDispatch : public ::testing::TestWithParam<EventCase> {
protected:
    void Check(const EventCase& c, const VARIANT& result) {
        if (*c.call) {
            // A fatal failure leaves Check at this point, which keeps calls[0] from being read
            // when nothing was recorded.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], c.call);
        } else {
            // The streamed text is evaluated just when the check fails, and then there is at least
            // one call to show.
            EXPECT_TRUE(calls.empty()) << calls[0];
        }
        EXPECT_EQ(Describe(result), c.result);
    }
};

TEST_P(SinkDispatch, UnpacksArgumentsAndAnswers) {
    const EventCase& c = GetParam();
    // The record is global and still holds what the previous case left.
    calls.clear();
    TXMLObject client;
    Recorder recorder{client, c.handlers == Handlers::AnswerTrue ? VARIANT_TRUE : VARIANT_FALSE};
    if (c.handlers != Handlers::None) recorder.InstallAll();
    {
        // The inner block makes the arguments drop their document reference before the count is
        // checked below it.
        Arguments args(c.args);
        VARIANT result;
        VariantInit(&result);
        // The two sinks are different classes, so both are cast to IDispatch to give the condition
        // one type.
        IDispatch* sink = c.application ? static_cast<IDispatch*>(&client.AppSink())
                                        : static_cast<IDispatch*>(&client.DocSink());
        // Success is expected in every row, also for wrong counts, wrong types and identifiers
        // without an event. Such differences show in the record and the result, not in the return
        // code.
        EXPECT_EQ(sink->Invoke(c.id, IID_NULL, 0, DISPATCH_METHOD, &args.params, &result, nullptr,
                               nullptr),
                  S_OK);
        Check(c, result);
        // The result may own a string, as after AppCall or GetTextForNode.
        VariantClear(&result);
    }
    EXPECT_EQ(standIn.references, 1); // the sink keeps no reference to the document
}

// The same events fired by the core to a client with an open document and a view. A
// document sink without handlers is not connected: its events reach nobody and the
// result stays as the core left it.
TEST_P(SinkDispatch, ArriveFromTheCoreThroughItsConnectionPoints) {
    const EventCase& c = GetParam();
    FakeCore* core = RegisterFakeCore();
    ASSERT_TRUE(core);
    calls.clear();
    QWidget host;
    host.resize(300, 200);
    {
        TXMLObject client;
        Recorder recorder{client,
                          c.handlers == Handlers::AnswerTrue ? VARIANT_TRUE : VARIANT_FALSE};
        // Installed before the application and the document exist, so the sink already has its
        // handlers when the client decides whether to connect it.
        if (c.handlers != Handlers::None) recorder.InstallAll();
        client.CreateApplication();
        client.NewDocument();
        // The view needs a window to live in, and the host widget supplies its handle.
        auto view = client.CreateView(HwndFromWidget(&host));
        ASSERT_TRUE(view);
        // The application's sink is connected with or without handlers, the document's just with
        // them. An unhandled LoadDataRequest therefore still reaches its sink and expects "true".
        const bool reaches = c.application || c.handlers != Handlers::None;
        EXPECT_EQ(c.application ? core->ApplicationSinks() : core->DocumentSinks(nullptr),
                  reaches ? 1 : 0);
        Arguments args(c.args);
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr = c.application ? core->FireApplicationEvent(c.id, &args.params, &result)
                                         : core->FireDocumentEvent(c.id, &args.params, &result);
        EXPECT_EQ(hr, S_OK);
        // The expected result in the table describes a sink that was reached. MouseUnhandled
        // expects "true" from a direct call, yet here nobody receives the event and the result
        // stays empty.
        if (reaches) {
            Check(c, result);
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(Describe(result), "untouched");
        }
        VariantClear(&result);
    }
    EXPECT_EQ(standIn.references, 1);
    // The client went: nothing is left connected to the core.
    EXPECT_EQ(core->ApplicationSinks(), 0);
}

// Short forms that keep the table readable. Rows with F and an empty call have handlers installed
// and expect that none of them runs.
const Handlers T = Handlers::AnswerTrue;
const Handlers F = Handlers::AnswerFalse;
const Handlers N = Handlers::None;

// Mouse arguments are read from the end: {"s:x", "i:3", "s:/b"} gives kind 3 and path /b, and a
// lone "/a" is the path with kind 0. The kind keeps its low byte, so 0x1FF arrives as 255.
// LeaveFormField also reads from the end but takes a priority just when there are exactly three
// arguments. The application's requests drop all arguments on a wrong count: {"d", "s:data.xml"}
// arrives as no document, empty text and 0. Unknown identifiers from 100 up answer true, lower
// ones leave the result alone.
INSTANTIATE_TEST_SUITE_P(
    Events, SinkDispatch,
    ::testing::Values(
        // The application's requests: the handler is asked even with a wrong count.
        EventCase{"LoadDataRequest",
                  true,
                  20,
                  {"d", "s:data.xml", "i:5"},
                  F,
                  "LoadDataRequest sink doc data.xml 5",
                  "false"},
        EventCase{"LoadDataRequestTwoArgs",
                  true,
                  20,
                  {"d", "s:data.xml"},
                  F,
                  "LoadDataRequest sink null  0",
                  "false"},
        EventCase{"LoadDataRequestUnhandled", true, 20, {"d", "s:data.xml", "i:5"}, N, "", "true"},
        // Null and missing documents reach the handler as no document.
        EventCase{"LoadDataRequestNullDocument",
                  true,
                  20,
                  {"n", "s:data.xml", "i:5"},
                  F,
                  "LoadDataRequest sink null data.xml 5",
                  "false"},
        EventCase{"LoadSchemaRequestNoDocument",
                  true,
                  21,
                  {"e", "s:a.xsd"},
                  T,
                  "LoadSchemaRequest sink null a.xsd",
                  "true"},
        EventCase{"LoadStyleRequestTextForDocument",
                  true,
                  22,
                  {"s:doc", "s:a.css"},
                  F,
                  "LoadStyleRequest sink null a.css",
                  "false"},
        EventCase{"LoadSchemaRequest",
                  true,
                  21,
                  {"d", "s:a.xsd"},
                  F,
                  "LoadSchemaRequest sink doc a.xsd",
                  "false"},
        EventCase{"LoadSchemaRequestThreeArgs",
                  true,
                  21,
                  {"d", "s:a.xsd", "i:1"},
                  T,
                  "LoadSchemaRequest sink null ",
                  "true"},
        EventCase{"LoadStyleRequest",
                  true,
                  22,
                  {"d", "s:a.css"},
                  F,
                  "LoadStyleRequest sink doc a.css",
                  "false"},
        EventCase{"LoadStyleRequestUnhandled", true, 22, {"d", "s:a.css"}, N, "", "true"},
        EventCase{"ApplicationOtherId", true, 23, {"d", "s:a.css"}, F, "", "untouched"},
        // The document's own events: the result stays as the core passed it.
        EventCase{"UpdateDialog", false, 1, {"i:7"}, F, "UpdateDialog sink 7", "untouched"},
        EventCase{"UpdateDialogNoArgs", false, 1, {}, F, "UpdateDialog sink 0", "untouched"},
        EventCase{
            "UpdateDialogTwoArgs", false, 1, {"i:7", "i:8"}, F, "UpdateDialog sink 0", "untouched"},
        EventCase{"DocumentNew", false, 2, {}, F, "DocumentNew sink", "untouched"},
        EventCase{"DocumentOpen", false, 3, {}, F, "DocumentOpen sink", "untouched"},
        EventCase{"DocumentClose", false, 4, {}, F, "DocumentClose sink", "untouched"},
        EventCase{"DocumentChanged", false, 5, {"i:1"}, F, "DocumentChanged sink", "untouched"},
        EventCase{"DocumentChangeNumPages",
                  false,
                  6,
                  {"i:3"},
                  F,
                  "DocumentChangeNumPages sink 3",
                  "untouched"},
        EventCase{"DocumentChangeNumPagesText",
                  false,
                  6,
                  {"s:abc"},
                  F,
                  "DocumentChangeNumPages sink 0",
                  "untouched"},
        EventCase{"DocumentStartPrintingPage",
                  false,
                  7,
                  {"i:4"},
                  F,
                  "DocumentStartPrintingPage sink 4",
                  "untouched"},
        EventCase{"BeforeSaveCSS", false, 8, {}, F, "BeforeSaveCSS sink", "untouched"},
        EventCase{"CornerBtnPressed", false, 9, {}, F, "CornerBtnPressed sink", "untouched"},
        EventCase{"Progress", false, 10, {"i:1", "i:2"}, F, "Progress sink 1 2", "untouched"},
        EventCase{"ProgressOneArg", false, 10, {"i:1"}, F, "Progress sink 0 0", "untouched"},
        EventCase{"BackgroundProcess", false, 11, {}, F, "BackgroundProcess sink", "untouched"},
        EventCase{"Focused", false, 12, {"i:9"}, F, "Focused sink 9", "untouched"},
        EventCase{"UnhandledDocumentEvent", false, 5, {}, N, "", "untouched"},
        EventCase{"AppCall",
                  false,
                  13,
                  {"s:f", "s:a", "s:b", "s:c", "s:d", "s:e"},
                  F,
                  "AppCall sink f a b c d e",
                  "text:answer"},
        EventCase{
            "AppCallFiveArgs", false, 13, {"s:f", "s:a", "s:b", "s:c", "s:d"}, F, "", "untouched"},
        EventCase{"AppCallUnhandled",
                  false,
                  13,
                  {"s:f", "s:a", "s:b", "s:c", "s:d", "s:e"},
                  N,
                  "",
                  "untouched"},
        // Mouse, key and position events: the node's XPath last, the hot-spot kind before.
        EventCase{"MouseArrivedToACR",
                  false,
                  101,
                  {"i:2", "s:/a"},
                  F,
                  "MouseArrivedToACR object 2 /a",
                  "false"},
        EventCase{
            "MouseLeaveACR", false, 102, {"i:2", "s:/a"}, T, "MouseLeaveACR object 2 /a", "true"},
        EventCase{
            "MouseLBDown", false, 103, {"i:2", "s:/a"}, F, "MouseLBDown object 2 /a", "false"},
        EventCase{
            "MouseLBDblClk", false, 104, {"i:2", "s:/a"}, F, "MouseLBDblClk object 2 /a", "false"},
        EventCase{"MouseLBUp", false, 105, {"i:2", "s:/a"}, F, "MouseLBUp object 2 /a", "false"},
        EventCase{
            "MouseRBDown", false, 106, {"i:2", "s:/a"}, F, "MouseRBDown object 2 /a", "false"},
        EventCase{
            "MouseRBDblClk", false, 107, {"i:2", "s:/a"}, F, "MouseRBDblClk object 2 /a", "false"},
        EventCase{"MouseRBUp", false, 108, {"i:2", "s:/a"}, F, "MouseRBUp object 2 /a", "false"},
        EventCase{"KeyReturn", false, 110, {"i:2", "s:/a"}, F, "KeyReturn object 2 /a", "false"},
        EventCase{"PositionChanging",
                  false,
                  111,
                  {"i:2", "s:/a"},
                  F,
                  "PositionChanging object 2 /a",
                  "false"},
        EventCase{"AfterMouseRBDown",
                  false,
                  115,
                  {"i:2", "s:/a"},
                  F,
                  "AfterMouseRBDown object 2 /a",
                  "false"},
        EventCase{"AfterMouseLBDown",
                  false,
                  116,
                  {"i:2", "s:/a"},
                  F,
                  "AfterMouseLBDown object 2 /a",
                  "false"},
        EventCase{"MouseKindLowByte",
                  false,
                  103,
                  {"i:0x1FF", "s:/a"},
                  F,
                  "MouseLBDown object 255 /a",
                  "false"},
        EventCase{"MouseOneArg", false, 103, {"s:/a"}, F, "MouseLBDown object 0 /a", "false"},
        EventCase{"MouseNoArgs", false, 103, {}, F, "MouseLBDown object 0 ", "false"},
        EventCase{"MouseThreeArgs",
                  false,
                  103,
                  {"s:x", "i:3", "s:/b"},
                  F,
                  "MouseLBDown object 3 /b",
                  "false"},
        EventCase{
            "MouseWrongTypes", false, 103, {"s:kind", "i:5"}, F, "MouseLBDown object 0 5", "false"},
        EventCase{"MouseUnhandled", false, 103, {"i:2", "s:/a"}, N, "", "true"},
        EventCase{"NeedToolTipTextRefused",
                  false,
                  109,
                  {"i:1", "s:/a"},
                  F,
                  "NeedToolTipText object 1 /a []",
                  "text:tip"},
        EventCase{"NeedToolTipTextHandled",
                  false,
                  109,
                  {"i:1", "s:/a"},
                  T,
                  "NeedToolTipText object 1 /a []",
                  "untouched"},
        EventCase{"NeedToolTipTextUnhandled", false, 109, {"i:1", "s:/a"}, N, "", "true"},
        // Node and field events.
        EventCase{"GetTextForNode",
                  false,
                  112,
                  {"s:name", "s:/x"},
                  F,
                  "GetTextForNode object name /x",
                  "text:answer"},
        EventCase{
            "GetTextForNodeThreeArgs", false, 112, {"s:name", "s:/x", "s:y"}, F, "", "untouched"},
        EventCase{"GetTextForNodeUnhandled", false, 112, {"s:name", "s:/x"}, N, "", "untouched"},
        EventCase{"LeaveFormField",
                  false,
                  113,
                  {"s:mandatory", "s:v", "s:date"},
                  F,
                  "LeaveFormField object [mandatory] v date",
                  "false"},
        EventCase{"LeaveFormFieldTwoArgs",
                  false,
                  113,
                  {"s:v", "s:date"},
                  T,
                  "LeaveFormField object [] v date",
                  "true"},
        EventCase{"LeaveFormFieldFourArgs",
                  false,
                  113,
                  {"s:p", "s:x", "s:v", "s:date"},
                  F,
                  "LeaveFormField object [] v date",
                  "false"},
        EventCase{"LeaveFormFieldOneArg", false, 113, {"s:v"}, F, "", "untouched"},
        EventCase{"LeaveFormFieldUnhandled", false, 113, {"s:m", "s:v", "s:d"}, N, "", "untouched"},
        EventCase{"FormFieldKeyDown",
                  false,
                  114,
                  {"i:1", "i:2", "i:3", "s:t", "s:v", "s:d"},
                  F,
                  "FormFieldKeyDown object 1 2 3 t v d",
                  "false"},
        EventCase{"FormFieldKeyDownSevenArgs",
                  false,
                  114,
                  {"s:extra", "i:1", "i:2", "i:3", "s:t", "s:v", "s:d"},
                  T,
                  "FormFieldKeyDown object 1 2 3 t v d",
                  "true"},
        EventCase{"FormFieldKeyDownFiveArgs",
                  false,
                  114,
                  {"i:2", "i:3", "s:t", "s:v", "s:d"},
                  F,
                  "",
                  "untouched"},
        // Identifiers without an event.
        EventCase{"IdZero", false, 0, {}, F, "", "untouched"},
        EventCase{"Id14", false, 14, {}, F, "", "untouched"},
        EventCase{"Id99", false, 99, {}, F, "", "untouched"},
        EventCase{"Id100", false, 100, {}, F, "", "true"},
        EventCase{"Id117", false, 117, {"i:1", "s:/a"}, F, "", "true"},
        EventCase{"Id500", false, 500, {}, N, "", "true"}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST(EventSink, LivesByItsOwnerNotByReferences) {
    TXMLObject client;
    IDispatch& sink = client.DocSink();
    // The returned numbers are fixed, not a count: with real counting the second Release would
    // give 0. The sink is part of the client and goes with it, whatever the core releases.
    EXPECT_EQ(sink.AddRef(), 2u);
    EXPECT_EQ(sink.Release(), 1u);
    EXPECT_EQ(sink.Release(), 1u);
    void* face = nullptr;
    EXPECT_EQ(sink.QueryInterface(_XMLVrnDocumentEvents::iid, &face), S_OK);
    // The interface handed out has to be the very object passed to the core, not a copy or a
    // helper.
    EXPECT_EQ(face, static_cast<void*>(&sink));
    // The pointer still holds the sink from the successful query, so finding null next shows that
    // a refusal clears it.
    EXPECT_EQ(sink.QueryInterface(_XMLVrnApplicationEvents::iid, &face), E_NOINTERFACE);
    EXPECT_EQ(face, nullptr);
    // Starts at a value other than zero, so that the zero below proves it was written.
    UINT count = 5;
    EXPECT_EQ(sink.GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    DISPID id = 0;
    // LPOLESTR points to writable characters, hence the cast from the literal.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"DocumentNew")};
    EXPECT_EQ(sink.GetIDsOfNames(IID_NULL, names, 1, 0, &id), E_NOTIMPL);
    // Every assignment counts, an empty handler too.
    EXPECT_EQ(client.DocSink().HandlerCount(), 0);
    client.DocSink().Set(&TXMLDocEventSink::Handlers::OnDocumentNew, TEvent());
    // The number of assignments is counted, not the number of callable handlers. Since a document
    // sink is connected depending on its handlers, assigning an empty one has an effect too.
    EXPECT_EQ(client.DocSink().HandlerCount(), 1);
}

} // namespace

namespace {

// Outside the test because the hook is a plain function without a context argument.
QString reported;
// Keeps the text and answers OK at once, so that the report does not stop the test with a real
// box.
int RecordReport(HWND, LPCWSTR text, LPCWSTR, UINT) {
    reported = QString::fromUtf16(text);
    return IDOK;
}

// A handler whose call into the core fails: the person is told, and the core that fired
// the event gets its answer as from an unanswered event instead of an unwinding stack.
TEST(EventSink, AFailingHandlerIsReportedNotThrownIntoTheCore) {
    reported.clear();
    // Has to be in place before the event is sent, since the report is made during Invoke.
    PLATFORM_MESSAGEBOX_HOOK previous = PlatformSetMessageBoxHook(RecordReport);
    TXMLObject client;
    client.DocSink().Set(&TXMLDocEventSink::Handlers::OnMouseLBDown,
                         TXPathEvent([](TEventSender*, unsigned char, const std::u16string&) {
                             // Prepares what a failing COM call leaves behind: a description
                             // stored for the current thread, from which the error message is
                             // taken.
                             ICreateErrorInfo* create = nullptr;
                             CreateErrorInfo(&create);
                             create->SetDescription(const_cast<LPOLESTR>(u"The field is gone"));
                             IErrorInfo* info = nullptr;
                             // The object is filled through ICreateErrorInfo, but SetErrorInfo
                             // takes the reading interface, so the same object is asked for it.
                             create->QueryInterface(IID_IErrorInfo,
                                                    reinterpret_cast<void**>(&info));
                             // The thread's error slot takes a reference of its own, so both local
                             // pointers can be released straight after.
                             SetErrorInfo(0, info);
                             info->Release();
                             create->Release();
                             // Throws for the failing code, so the handler ends here with an
                             // exception on its way into the sink.
                             CheckCoreCall(E_FAIL);
                             // Not reached; it gives the lambda the return type the event needs.
                             return VARIANT_TRUE;
                         }));
    // A mouse event accepts an empty argument list, as the MouseNoArgs row shows, so the handler
    // is still called.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    // The failure must not show in the return code: the core gets S_OK as for any other event.
    EXPECT_EQ(client.DocSink().Invoke(103, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr,
                                      nullptr),
              S_OK);
    // The result stays as initialised. The handler's VARIANT_TRUE would have appeared here had the
    // call returned normally.
    EXPECT_EQ(result.vt, VT_EMPTY);
    // The description set inside the handler is what the person reads, word for word.
    EXPECT_EQ(reported, QStringLiteral("The field is gone"));
    // The hook belongs to the whole process, so the previous one is put back for later tests. The
    // checks above do not leave the test when they fail, so this line is reached in that case as
    // well.
    PlatformSetMessageBoxHook(previous);
}

} // namespace
