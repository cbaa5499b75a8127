// The recording sink: arguments in declaration order, answers per DISPID, failures,
// exceptions and actions during a call, advising through a connection point.
#include "platform/testing/recordingsink.h"
#include "platform/com/tests/test_dispatch.h"

#include <gtest/gtest.h>

namespace {

// Drives a recording sink in two ways: straight through Invoke, and through the connection point
// of Source, whose FireInvoke reaches the advised sinks. A test sets up answers or an action
// first, makes the calls, then reads back what the sink kept in Calls() and Ids(). Create hands
// the test one reference, so the tests end with Release, and the reference counts checked on the
// way show whether a call or a connection kept one too many.
constexpr IID IID_TestEvents = GuidFromText("{6A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}");

// An object with one connection point for IID_TestEvents.
class Source final : public IConnectionPointContainer {
public:
    // Add hands back the point that the tests fire through, so points has to be built before this
    // body runs.
    Source() : points(this) { point = points.Add(IID_TestEvents, this); }
    ComConnectionPoints points;
    ComConnectionPoint* point;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IConnectionPointContainer) return E_NOINTERFACE;
        *object = static_cast<IConnectionPointContainer*>(this);
        return S_OK;
    }
    // The object lives on the test's stack, so the counts are fixed and Release frees nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override {
        return points.EnumConnectionPoints(out);
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
        return points.FindConnectionPoint(riid, out);
    }
};

// Two arguments in DISPPARAMS order: the last parameter first.
struct TwoArgs {
    VARIANT array[2];
    // Points into array of this same object, so a copy of the struct would still refer to the
    // first one's array.
    DISPPARAMS params{array, nullptr, 2, 0};
    TwoArgs(UINT first, const WCHAR* second) {
        // TwoArgs(7, u"//a[1]") puts 7 in array[1] and the text in array[0]; the sink has to turn
        // that round to "uint 7, bstr //a[1]".
        array[1].vt = VT_UINT;
        array[1].uintVal = first;
        array[0].vt = VT_BSTR;
        array[0].bstrVal = SysAllocString(second);
    }
    ~TwoArgs() {
        // Frees the string allocated in the constructor; the number needs no freeing and is only
        // reset to empty.
        VariantClear(&array[0]);
        VariantClear(&array[1]);
    }
};

TEST(RecordingSink, RecordsArgumentsInDeclarationOrder) {
    RecordingSink* sink = RecordingSink::Create();
    TwoArgs args(7, u"//a[1]");
    VARIANT result;
    // Without this the type would be indeterminate, and the VT_EMPTY check below would prove
    // nothing.
    VariantInit(&result);
    EXPECT_EQ(
        sink->Invoke(101, IID_NULL, 0, DISPATCH_METHOD, &args.params, &result, nullptr, nullptr),
        S_OK);
    ASSERT_EQ(sink->Calls().size(), 1u);
    EXPECT_EQ(DescribeCall(sink->Calls()[0]), "101(uint 7, bstr //a[1])");
    EXPECT_TRUE(sink->Calls()[0].hadResult);
    EXPECT_EQ(result.vt, VT_EMPTY) << "no answer given: the result is left alone";
    sink->Release();
}

TEST(RecordingSink, AnswersFailsAndThrowsPerDispid) {
    RecordingSink* sink = RecordingSink::Create();
    sink->Answer(109, _variant_t(u"tip"));
    sink->Fail(8, E_FAIL);
    sink->Throw(11);
    _variant_t result;
    EXPECT_EQ(sink->Invoke(109, IID_NULL, 0, DISPATCH_METHOD, nullptr, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(DescribeArgument(result), "bstr tip");
    EXPECT_EQ(sink->Invoke(8, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              E_FAIL);
    EXPECT_ANY_THROW(
        sink->Invoke(11, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr));
    // The call that threw is listed too, so a call has to be recorded before its outcome is played
    // out.
    EXPECT_EQ(sink->Ids(), (std::vector<DISPID>{109, 8, 11}));
    EXPECT_EQ(sink->References(), 1u);
    sink->Release();
}

TEST(RecordingSink, AdvisesAndUnadvisesItselfDuringACall) {
    Source source;
    RecordingSink* first = RecordingSink::Create(IID_TestEvents);
    RecordingSink* second = RecordingSink::Create();
    ASSERT_EQ(first->Advise(&source, IID_TestEvents), S_OK);
    ASSERT_EQ(second->Advise(&source, IID_TestEvents), S_OK);
    EXPECT_NE(first->Cookie(), second->Cookie());
    // Leaves the connection point while it is still firing; the second sink must get the same call
    // all the same.
    first->onCall = [&](const RecordingSink::Call&) { EXPECT_EQ(first->Unadvise(), S_OK); };
    source.point->FireInvoke(1, nullptr, nullptr);
    source.point->FireInvoke(2, nullptr, nullptr);
    EXPECT_EQ(first->Ids(), (std::vector<DISPID>{1}));
    EXPECT_EQ(second->Ids(), (std::vector<DISPID>{1, 2}));
    // The sequence numbers compare across sinks: the sink advised first is called first.
    EXPECT_LT(first->Calls()[0].sequence, second->Calls()[0].sequence);
    EXPECT_EQ(first->Unadvise(), E_UNEXPECTED) << "no longer advised";
    EXPECT_EQ(second->Unadvise(), S_OK);
    EXPECT_FALSE(source.point->HasConnections());
    EXPECT_EQ(first->References(), 1u);
    first->Release();
    second->Release();
}

TEST(RecordingSink, ReleasedByItsOwnActionStaysAliveUntilItAnswers) {
    Source source;
    RecordingSink* sink = RecordingSink::Create();
    ASSERT_EQ(sink->Advise(&source, IID_TestEvents), S_OK);
    sink->Answer(3, _variant_t(LONG(5)));
    // Unadvise and Release give up the references of the connection and of the test, so the sink
    // lives on only through what is held for the running call.
    sink->onCall = [&](const RecordingSink::Call&) {
        sink->onCall = nullptr;
        sink->Unadvise();
        sink->Release(); // the test's own reference
    };
    _variant_t result;
    // The answer must still arrive after the action; sink is not touched from here on, as the test
    // no longer owns a reference.
    EXPECT_EQ(source.point->FireInvoke(3, nullptr, &result), S_OK);
    EXPECT_EQ(DescribeArgument(result), "i4 5");
    EXPECT_FALSE(source.point->HasConnections());
}

TEST(RecordingSink, DescribesTheArgumentTypes) {
    EXPECT_EQ(DescribeArgument(_variant_t()), "empty");
    EXPECT_EQ(DescribeArgument(_variant_t(LONG(-1))), "i4 -1");
    EXPECT_EQ(DescribeArgument(_variant_t(true)), "bool true");
    EXPECT_EQ(DescribeArgument(_variant_t(SHORT(3))), "i2 3");
    VARIANT unsignedValue;
    unsignedValue.vt = VT_UINT;
    // Above the largest signed 32-bit value, so formatting it as signed would show -294967296.
    unsignedValue.uintVal = 4000000000u;
    EXPECT_EQ(DescribeArgument(unsignedValue), "uint 4000000000");
}

} // namespace

namespace {

// An object that counts its references (and is never invoked).
class Counted final : public TestDispatch {
public:
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
};

} // namespace

TEST(RecordingSink, ObjectArgumentsAreHeldUnlessTheSinkIsToldNotTo) {
    for (bool hold : {true, false}) {
        SCOPED_TRACE(hold ? "held" : "not held");
        Counted object;
        RecordingSink* sink = RecordingSink::Create();
        sink->holdObjects = hold;
        VARIANT arg;
        arg.vt = VT_DISPATCH;
        // Stored without AddRef and never cleared, so a change in the count can come only from the
        // sink.
        arg.pdispVal = &object;
        DISPPARAMS params{&arg, nullptr, 1, 0};
        ASSERT_EQ(
            sink->Invoke(20, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            S_OK);
        ASSERT_EQ(sink->Calls().size(), 1u);
        EXPECT_EQ(sink->Calls()[0].args[0].vt, hold ? VT_DISPATCH : VT_EMPTY);
        // One reference of the object's own, plus one for the recorded copy when the sink holds
        // it.
        EXPECT_EQ(object.count, hold ? 2u : 1u);
        sink->Release();
        // The sink's end must give back the reference in its recorded arguments.
        EXPECT_EQ(object.count, 1u);
    }
}
