// Events to the host through the recording sink: many sinks in advise order, the same
// sink twice, the unadvise codes, DocumentOpen once, the arguments of every event in
// their declared order and types, the answers that default to yes, and sinks that fail,
// throw or unadvise themselves.
#include "core/automation/appobject.h"
#include "core/automation/documents.h"
#include "core/automation/events.h"
#include "core/automation/tests/documentfixture.h"
#include "core/document/doc.h"
#include "platform/testing/case_name.h"
#include "platform/testing/recordingsink.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const _variant_t kForm(PROJECT_SOURCE_ROOT "/samples/forms/address-notice.fo");

// Each test works on both ends of one opened form: sinks are advised through the automation object
// `document`, while events are fired straight on `doc`, the core object behind it. What the sinks
// recorded then shows what crosses from core to host.
class EventsTest : public DocumentTest {
protected:
    _XMLVrnApplication* app = nullptr;
    _XMLVrnDocuments* documents = nullptr;
    _XMLVrnDocument* document = nullptr;
    DOC* doc = nullptr;
    // Holds one reference to each sink a test creates, including those made without Sink(). The
    // index is the advise order, which the tests with nine sinks rely on.
    std::vector<RecordingSink*> sinks;

    // The base SetUp must run first, because host_ supplies the application and the documents
    // collection used here.
    void SetUp() override {
        DocumentTest::SetUp();
        app = host_.Application();
        documents = host_.Documents();
        ASSERT_EQ(documents->Open(kForm, &document), S_OK);
        doc = CoreDocumentOf(document);
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override {
        for (RecordingSink* sink : sinks) {
            // A test or a sink's own callback may have ended the connection already; cookie 0
            // means there is nothing left to unadvise.
            if (sink->Cookie() != 0) sink->Unadvise();
            sink->Release();
        }
        // TearDown also runs when an ASSERT in SetUp failed, so the document may still be null
        // here.
        if (document) document->Release();
        DocumentTest::TearDown();
    }
    // A new sink, advised on the document (or on the application).
    RecordingSink* Sink(bool onApplication = false) {
        RecordingSink* sink = RecordingSink::Create(onApplication ? _XMLVrnApplicationEvents::iid
                                                                  : _XMLVrnDocumentEvents::iid);
        // Stored before advising, so that TearDown releases the sink even if Advise fails. The
        // checks below are EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        sinks.push_back(sink);
        if (onApplication)
            EXPECT_EQ(sink->Advise(app, _XMLVrnApplicationEvents::iid), S_OK);
        else
            EXPECT_EQ(sink->Advise(document, _XMLVrnDocumentEvents::iid), S_OK);
        return sink;
    }
    // What the sink heard, as "id(arguments)" texts.
    static std::vector<std::string> Heard(const RecordingSink* sink) {
        // Comparing these texts checks id, argument order, types and values in one step: a page
        // count of 12 reads "6(uint 12)".
        std::vector<std::string> calls;
        for (const RecordingSink::Call& call : sink->Calls())
            calls.push_back(DescribeCall(call));
        return calls;
    }
    // Gives direct access to the connection point, so a test can advise a sink again and hold that
    // cookie itself. The caller must release the returned point; the container is released here.
    IConnectionPoint* DocumentPoint() {
        IConnectionPointContainer* container = nullptr;
        document->QueryInterface(IID_IConnectionPointContainer,
                                 reinterpret_cast<void**>(&container));
        IConnectionPoint* point = nullptr;
        container->FindConnectionPoint(_XMLVrnDocumentEvents::iid, &point);
        container->Release();
        return point;
    }
};

TEST_F(EventsTest, TheFirstSinkOfAnOpenedDocumentHearsDocumentOpenOnce) {
    // The form was opened in SetUp, before any sink existed, so DocumentOpen is heard at the first
    // Advise rather than at the opening. That uses it up, and the second sink hears nothing.
    RecordingSink* first = Sink();
    RecordingSink* second = Sink();
    EXPECT_EQ(first->Ids(), std::vector<DISPID>{kEventDocumentOpen});
    EXPECT_TRUE(second->Ids().empty());
    // A created document was not opened: nobody hears DocumentOpen.
    _XMLVrnDocument* created = nullptr;
    ASSERT_EQ(documents->Add(0, &created), S_OK);
    // Sink() would advise on the fixture's document, so this one is created by hand. It is
    // unadvised before its document is released, which leaves only the Release to TearDown.
    RecordingSink* onCreated = RecordingSink::Create();
    sinks.push_back(onCreated);
    ASSERT_EQ(onCreated->Advise(created, _XMLVrnDocumentEvents::iid), S_OK);
    EXPECT_TRUE(onCreated->Ids().empty());
    onCreated->Unadvise();
    created->Release();
}

TEST_F(EventsTest, NineSinksHearInAdviseOrderAndATwiceAdvisedSinkTwice) {
    for (int k = 0; k < 9; ++k)
        Sink();
    IConnectionPoint* point = DocumentPoint();
    DWORD again = 0;
    // Advising through the point puts the second cookie in `again`, while the sink keeps the
    // cookie of its first connection. The list is now sinks 0 to 8, followed by sink 4 once more.
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sinks[4]), &again), S_OK);
    // Drops the DocumentOpen that sink 0 heard, so that Calls()[0] is the event fired below for
    // each sink.
    for (RecordingSink* sink : sinks)
        sink->Clear();
    EXPECT_TRUE(doc->FireEvent(kEventDocumentChanged, _variant_t()));
    std::vector<uint64_t> order;
    for (RecordingSink* sink : sinks) {
        ASSERT_FALSE(sink->Calls().empty());
        // Sequence numbers can be compared between sinks, which turns nine separate records into
        // one order of calls. Only first calls are collected here; the second call of sink 4 is
        // checked on its own below.
        order.push_back(sink->Calls()[0].sequence);
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(sinks[4]->Ids(), (std::vector<DISPID>{5, 5}));
    EXPECT_GT(sinks[4]->Calls()[1].sequence, sinks[8]->Calls()[0].sequence)
        << "the second advise comes after the ninth sink";
    // Unadvise: cookie 0 changes nothing, unknown and spent cookies are refused.
    EXPECT_EQ(point->Unadvise(0), S_OK);
    EXPECT_EQ(point->Unadvise(again), S_OK);
    EXPECT_EQ(point->Unadvise(again), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(0xFFFFFF), CONNECT_E_NOCONNECTION);
    point->Release();
    // Only the extra connection was ended, so the next firing must reach sink 4 exactly once,
    // through its first cookie.
    sinks[4]->Clear();
    doc->FireEvent(kEventDocumentChanged, _variant_t());
    EXPECT_EQ(sinks[4]->Ids(), std::vector<DISPID>{5});
}

// One firing of the document and what a sink hears from it.
struct FiringCase {
    const char* name;
    // Receives the core document, so a case can use whichever Fire method suits its event.
    std::function<void(DOC*)> fire;
    // An empty list is an expectation too: the firing must reach no sink, as with the unknown id
    // 99 or a progress count of 3.
    std::vector<std::string> heard;
};
PRINT_CASE_BY_NAME(FiringCase)

const FiringCase kFirings[] = {
    {"UpdateDialog", [](DOC* d) { d->FireEvent(1, _variant_t(LONG(7))); }, {"1(uint 7)"}},
    {"DocumentNew", [](DOC* d) { d->FireEvent(2, _variant_t()); }, {"2()"}},
    {"DocumentClose", [](DOC* d) { d->FireEvent(4, _variant_t()); }, {"4()"}},
    {"PageCount", [](DOC* d) { d->FireEvent(6, _variant_t(LONG(12))); }, {"6(uint 12)"}},
    {"PrintingPage", [](DOC* d) { d->FireEvent(7, _variant_t(LONG(3))); }, {"7(uint 3)"}},
    {"BeforeSaveCss", [](DOC* d) { d->FireEvent(8, _variant_t()); }, {"8()"}},
    {"CornerButton", [](DOC* d) { d->FireEvent(9, _variant_t()); }, {"9()"}},
    {"ProgressIsNotAPlainEvent", [](DOC* d) { d->FireEvent(10, _variant_t(LONG(1))); }, {}},
    {"BackgroundProcess", [](DOC* d) { d->FireEvent(11, _variant_t()); }, {"11()"}},
    {"Focused", [](DOC* d) { d->FireEvent(12, _variant_t(true)); }, {"12(uint 1)"}},
    {"UnknownId", [](DOC* d) { d->FireEvent(99, _variant_t()); }, {}},
    {"ProgressArrivesAsCountThenPosition",
     [](DOC* d) { d->FireProgress(5, 20); },
     {"10(uint 20, uint 5)"}},
    {"ShortLoopsReportNothing", [](DOC* d) { d->FireProgress(1, 3); }, {}},
    {"NegativeCountsReportNothing", [](DOC* d) { d->FireProgress(1, DWORD(-2)); }, {}},
    {"TheEndReportGoesOut", [](DOC* d) { d->FireProgressDone(); }, {"10(uint 0, uint 0)"}},
    {"AppCall",
     [](DOC* d) { d->FireAppCall(u"sum", u"1", u"2", nullptr, u"", u"5"); },
     {"13(bstr sum, bstr 1, bstr 2, bstr , bstr , bstr 5)"}},
    {"HotSpotKindSeven",
     [](DOC* d) { d->FireEventTyped(101, 7, u"/a[1]"); },
     {"101(uint 1, bstr /a[1])"}},
    {"HotSpotKindWithoutType",
     [](DOC* d) { d->FireEventTyped(103, 4, u"/b"); },
     {"103(uint 0, bstr /b)"}},
    {"TextForNode",
     [](DOC* d) {
         // The record holds the variants that its parameter block points to, so it has to live
         // until the firing has returned.
         EVENTARGS args;
         d->FireEventText(112, args.FromTwoTexts(u"name", u"/c"));
     },
     {"112(bstr name, bstr /c)"}},
    {"LeaveFormField",
     [](DOC* d) {
         EVENTARGS args;
         d->FireEventArgs(113, args.FromThreeTexts(u"1", u"value", u"date"));
     },
     {"113(bstr 1, bstr value, bstr date)"}},
    {"FormFieldKeyDown",
     [](DOC* d) {
         EVENTARGS args;
         // The texts and numbers are given in declared order but stored in reverse: 65 lands in
         // the last slot and "string" in the first. The sink must hear them in declared order
         // again.
         d->FireEventArgs(114, args.FromIntsAndTexts(65, 2, 4, u"A", u"ab", u"string"));
     },
     {"114(uint 65, uint 2, uint 4, bstr A, bstr ab, bstr string)"}},
};

// Every case gets a freshly opened document, so no firing can leave anything behind for the next
// case.
class FiringTest : public EventsTest, public ::testing::WithParamInterface<FiringCase> {};

TEST_P(FiringTest, ArgumentsArriveInDeclaredOrderAndTypes) {
    RecordingSink* sink = Sink();
    sink->Clear(); // DocumentOpen
    GetParam().fire(doc);
    EXPECT_EQ(Heard(sink), GetParam().heard);
    // Events must arrive as ordinary method calls with positional arguments only. When the case
    // expects silence, this loop has nothing to check.
    for (const RecordingSink::Call& call : sink->Calls()) {
        EXPECT_EQ(call.flags, DISPATCH_METHOD);
        EXPECT_EQ(call.namedArgs, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Events, FiringTest, ::testing::ValuesIn(kFirings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventsTest, LoadRequestsGoToTheApplicationsSinks) {
    RecordingSink* onDocument = Sink();
    RecordingSink* onApplication = Sink(true);
    onDocument->Clear();
    EXPECT_TRUE(doc->FireLoadRequest(kEventLoadStyleRequest, u"style.css", nullptr));
    EXPECT_TRUE(doc->FireLoadRequest(kEventLoadSchemaRequest, u"s.xsd", nullptr));
    EXPECT_TRUE(doc->FireLoadRequest(kEventLoadDataRequest, u"picture.png", nullptr));
    // Id 23 is no load request: it answers yes and adds no fourth entry to the list expected
    // below.
    EXPECT_TRUE(doc->FireLoadRequest(23, u"other", nullptr));
    EXPECT_EQ(Heard(onApplication),
              (std::vector<std::string>{"22(dispatch, bstr style.css)", "21(dispatch, bstr s.xsd)",
                                        "20(dispatch, bstr picture.png, uint 0)"}));
    EXPECT_TRUE(onDocument->Ids().empty());
    // The document argument is the document object itself.
    IUnknown* passed = nullptr;
    IUnknown* expected = nullptr;
    // COM promises one IUnknown pointer per object, while other interface pointers of the same
    // object may differ, so identity is compared through IUnknown. Each QueryInterface adds a
    // reference that is released below.
    onApplication->Calls()[0].args[0].pdispVal->QueryInterface(IID_IUnknown,
                                                               reinterpret_cast<void**>(&passed));
    document->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&expected));
    EXPECT_EQ(passed, expected);
    passed->Release();
    expected->Release();
    // One sink saying no is enough here because it is the only one on the application; the request
    // then returns false to the core.
    onApplication->Answer(kEventLoadStyleRequest, _variant_t(false));
    EXPECT_FALSE(doc->FireLoadRequest(kEventLoadStyleRequest, u"style.css", nullptr));
}

TEST_F(EventsTest, WithoutSinksEveryAnswerIsYesOrEmpty) {
    EXPECT_TRUE(doc->FireEvent(kEventBeforeSaveCss, _variant_t()));
    EXPECT_TRUE(doc->FireEvent(kEventBackgroundProcess, _variant_t()));
    EXPECT_TRUE(doc->FireProgress(5, 20));
    for (DISPID id : {kEventLoadDataRequest, kEventLoadSchemaRequest, kEventLoadStyleRequest})
        EXPECT_TRUE(doc->FireLoadRequest(id, u"x", nullptr));
    EXPECT_EQ(std::u16string(doc->FireAppCall(u"f", u"", u"", u"", u"", u"")), u"");
    EVENTARGS args;
    // For a text answer the neutral value is an empty variant, not a yes, so the core can tell
    // that nobody supplied a tip.
    EXPECT_EQ(doc->FireEventText(kEventNeedToolTipText, args.FromTypedText(3, u"/a")).vt, VT_EMPTY);
    EXPECT_TRUE(doc->FireEventTyped(kEventKeyReturn, 3, u"/a"));
}

TEST_F(EventsTest, NineSinksThatAnswerNothingStillMeanYes) {
    // Only sinks 0 and 8 are ever given answers below; the ones between stay silent, so each
    // result shows how silence and order are weighed.
    for (int k = 0; k < 9; ++k)
        Sink();
    // An earlier sink's no does not answer for a later sink that says nothing.
    sinks[0]->Answer(kEventBeforeSaveCss, _variant_t(false));
    sinks[0]->Answer(kEventProgress, _variant_t(false));
    EXPECT_TRUE(doc->FireEvent(kEventBeforeSaveCss, _variant_t()));
    EXPECT_TRUE(doc->FireProgress(5, 20));
    for (RecordingSink* sink : sinks)
        for (const RecordingSink::Call& call : sink->CallsOf(kEventProgress))
            EXPECT_TRUE(call.hadResult);
    // The last sink's answer counts.
    sinks[8]->Answer(kEventBeforeSaveCss, _variant_t(false));
    EXPECT_FALSE(doc->FireEvent(kEventBeforeSaveCss, _variant_t()));
}

TEST_F(EventsTest, AnswersSteerTheCore) {
    RecordingSink* sink = Sink();
    sink->Answer(kEventProgress, _variant_t(false));
    EXPECT_FALSE(doc->FireProgress(5, 20));
    // The type is named because a SHORT alone would make a VT_I2 variant; with VT_BOOL the 0 is
    // VARIANT_FALSE.
    sink->Answer(kEventBackgroundProcess, _variant_t(SHORT(0), VT_BOOL));
    EXPECT_FALSE(doc->FireEvent(kEventBackgroundProcess, _variant_t()));
    sink->Answer(kEventAppCall, _variant_t(u"42"));
    EXPECT_EQ(std::u16string(doc->FireAppCall(u"f", u"", u"", u"", u"", u"")), u"42");
    // A number is not converted to text: 5 must come back as an empty variant, not as "5".
    sink->Answer(kEventNeedToolTipText, _variant_t(LONG(5)));
    EVENTARGS args;
    EXPECT_EQ(doc->FireEventText(kEventNeedToolTipText, args.FromTypedText(3, u"/a")).vt, VT_EMPTY)
        << "a tool tip that is no text is none";
    sink->Answer(kEventNeedToolTipText, _variant_t(u"tip"));
    const _variant_t tip = doc->FireEventText(kEventNeedToolTipText, args.FromTypedText(3, u"/a"));
    EXPECT_EQ(DescribeArgument(tip), "bstr tip");
    // The same rule for the call's return text: the number 1 gives an empty string, although the
    // text "42" was passed through above.
    sink->Answer(kEventAppCall, _variant_t(LONG(1)));
    EXPECT_EQ(std::u16string(doc->FireAppCall(u"f", u"", u"", u"", u"", u"")), u"");
}

TEST_F(EventsTest, SinksThatFailThrowOrLeaveDoNotDisturbTheCore) {
    // The advise order matters: the failing sink comes before the others, and the throwing one
    // before `leaving`, whose record then shows whether a firing went on.
    RecordingSink* failing = Sink();
    RecordingSink* throwing = Sink();
    RecordingSink* leaving = Sink();
    failing->Fail(kEventBeforeSaveCss, E_FAIL);
    throwing->Throw(kEventProgress);
    // Unadvises from inside the call, so the list of connections changes while the firing is still
    // walking through it.
    leaving->onCall = [leaving](const RecordingSink::Call& call) {
        if (call.id == kEventDocumentChanged) leaving->Unadvise();
    };
    EXPECT_TRUE(doc->FireEvent(kEventBeforeSaveCss, _variant_t()));
    EXPECT_EQ(leaving->CallsOf(kEventBeforeSaveCss).size(), 1u) << "later sinks still hear it";
    EXPECT_TRUE(doc->FireProgress(5, 20)) << "a throwing sink reads as yes";
    EXPECT_TRUE(leaving->CallsOf(kEventProgress).empty()) << "the firing ends at the throw";
    doc->FireEvent(kEventDocumentChanged, _variant_t());
    // The second firing shows that the first one removed `leaving`, which stays at one call, while
    // `failing` is still connected and reaches two.
    doc->FireEvent(kEventDocumentChanged, _variant_t());
    EXPECT_EQ(leaving->CallsOf(kEventDocumentChanged).size(), 1u);
    EXPECT_EQ(failing->CallsOf(kEventDocumentChanged).size(), 2u);
}

TEST(EventArgs, BuildersFillTheArrayLastParameterFirst) {
    EVENTARGS args;
    args.FromIntsAndTexts(1, 2, 3, u"a", nullptr, u"c");
    ASSERT_EQ(args.params.cArgs, 6u);
    // The block points into the record itself, which is why an EVENTARGS must outlive the call
    // that uses its params.
    EXPECT_EQ(args.params.rgvarg, args.storage);
    EXPECT_EQ(args.params.cNamedArgs, 0u);
    EXPECT_EQ(args.params.rgdispidNamedArgs, nullptr);
    EXPECT_EQ(DescribeArgument(args.storage[0]), "bstr c");
    // A null text takes its place as an empty string, so the parameters around it keep their
    // positions.
    EXPECT_EQ(DescribeArgument(args.storage[1]), "bstr ");
    EXPECT_EQ(DescribeArgument(args.storage[5]), "uint 1");
    // A new builder replaces what the record held; a seventh parameter has no room.
    args.FromIntAndText(9, u"x");
    // Going from six arguments to two shows that a builder starts afresh instead of appending.
    ASSERT_EQ(args.params.cArgs, 2u);
    EXPECT_EQ(DescribeArgument(args.storage[0]), "bstr x");
    EXPECT_EQ(DescribeArgument(args.storage[1]), "uint 9");
    args.FromIntsAndTexts(1, 2, 3, u"a", u"b", u"c");
    // The record is full at six, so the push is dropped without changing the count.
    args.PushText(u"seventh");
    EXPECT_EQ(args.params.cArgs, 6u);
    args.Clear();
    EXPECT_EQ(args.params.cArgs, 0u);
}

} // namespace
