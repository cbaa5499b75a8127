// Connection points: advising, cookies, firing order, answers and the enumerator.
#include "platform/com.h"
#include "test_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names the events interface of the test's own connection point; sinks are called through
// IDispatch and never have to answer for it.
constexpr IID IID_Events = GuidFromText("{5E0F1D2C-3B4A-4958-8776-A5B4C3D2E1F0}");

// Shared by all sinks, so a test that checks it clears it first.
std::vector<int> calls; // sink numbers, in calling order

// A listener that records its number and then behaves as set up: it throws, gives an answer, or
// gives none while answer is VT_EMPTY. Number 99 makes the call return E_FAIL.
class Sink final : public TestDispatch {
public:
    explicit Sink(int number = 0) : number_(number) {}
    // Belongs to the test, which must clear it if it holds a string; a call hands out a copy
    // through VariantCopy.
    VARIANT answer{};
    bool throws = false;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        // Recorded before the throw, so that a throwing sink still shows up in calls.
        calls.push_back(number_);
        if (throws) throw 1;
        if (result && answer.vt != VT_EMPTY) VariantCopy(result, &answer);
        return number_ == 99 ? E_FAIL : S_OK;
    }

private:
    int number_;
};

// An object with one connection point; counts its own references.
class Source final : public IConnectionPointContainer {
public:
    // points gets the address of an object still under construction, and is declared before point,
    // so it is ready when Add runs in the body.
    Source() : points(this) { point = points.Add(IID_Events, this); }
    ULONG count = 1;
    ComConnectionPoints points;
    ComConnectionPoint* point;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        *object = nullptr;
        // IDispatch is not among the answers, which a later test uses to offer this object as an
        // unsuitable sink.
        if (riid != IID_IUnknown && riid != IID_IConnectionPointContainer) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    // Never deletes: the object lives on the stack and count is there only to be read by the
    // tests.
    ULONG STDMETHODCALLTYPE Release() override { return --count; }
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override {
        return points.EnumConnectionPoints(out);
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
        return points.FindConnectionPoint(riid, out);
    }
};

TEST(ConnectionPoint, CookiesAreCountersAndOrderIsKept) {
    calls.clear();
    Source source;
    // Filled completely before the first Advise, because growth moves the elements and would leave
    // the connection point with stale sink addresses.
    std::vector<Sink> sinks;
    for (int k = 1; k <= 9; ++k)
        sinks.emplace_back(k);
    std::vector<DWORD> cookies;
    for (Sink& s : sinks) {
        DWORD cookie = 0;
        ASSERT_EQ(source.point->Advise(&s, &cookie), S_OK);
        cookies.push_back(cookie);
    }
    for (size_t k = 1; k < cookies.size(); ++k)
        EXPECT_EQ(cookies[k], cookies[k - 1] + 1);
    // Index 4 holds the cookie of sink 5, which is why 5 is absent from the expected calls while
    // the others keep their order.
    EXPECT_EQ(source.point->Unadvise(cookies[4]), S_OK); // the middle one
    EXPECT_EQ(source.point->FireInvoke(1, nullptr, nullptr), S_OK);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9}));
    // Cookie 0 means no connection and is accepted without effect, whereas an unknown or already
    // removed cookie is an error.
    EXPECT_EQ(source.point->Unadvise(0), S_OK);
    EXPECT_EQ(source.point->Unadvise(12345), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(source.point->Unadvise(cookies[4]), CONNECT_E_NOCONNECTION);
    for (size_t k = 0; k < cookies.size(); ++k)
        if (k != 4) {
            EXPECT_EQ(source.point->Unadvise(cookies[k]), S_OK);
        }
    // A count of 1 for each sink shows that Unadvise gave back the references Advise had taken.
    for (Sink& s : sinks)
        EXPECT_EQ(s.count, 1u);
    EXPECT_FALSE(source.points.HasConnections());
}

TEST(ConnectionPoint, SameSinkTwiceAnswersAndFailures) {
    calls.clear();
    Source source;
    Sink sink(1), failing(99);
    DWORD a = 0, b = 0, c = 0;
    source.point->Advise(&sink, &a);
    source.point->Advise(&sink, &b);
    // Advising one sink twice makes two separate connections: it is called twice per event, and
    // removing one cookie leaves the other working.
    EXPECT_NE(a, b);
    source.point->FireInvoke(1, nullptr, nullptr);
    EXPECT_EQ(calls.size(), 2u);
    source.point->Unadvise(a);
    calls.clear();
    source.point->FireInvoke(1, nullptr, nullptr);
    EXPECT_EQ(calls.size(), 1u);

    // Yes/no: preset yes; the last sink's answer counts, its 16-bit value tested.
    EXPECT_TRUE(source.point->FireYesNo(8, nullptr));
    sink.answer.vt = VT_I4;
    // 0x10000 is not zero as a LONG, but its low half is 0x0000, so the answer reads as no.
    sink.answer.lVal = 0x10000; // low 16 bits are 0: no
    EXPECT_FALSE(source.point->FireYesNo(8, nullptr));
    sink.answer.vt = VT_BSTR;
    sink.answer.bstrVal = SysAllocString(u"tip");
    // The returned variant is a copy owned by the caller, so both it and the sink's answer are
    // cleared below.
    VARIANT text = source.point->FireText(109, nullptr);
    EXPECT_EQ(text.vt, VT_BSTR);
    VariantClear(&text);
    VariantClear(&sink.answer);
    // The clear above left the tag at VT_EMPTY; a number is set here so that the sink does answer,
    // only not with a text.
    sink.answer.vt = VT_I4;
    text = source.point->FireText(109, nullptr);
    EXPECT_EQ(text.vt, VT_EMPTY); // not a text: empty

    // The last call's HRESULT; an exception ends the firing.
    source.point->Advise(&failing, &c);
    // The remaining connection of sink comes first and failing second, so the result is that of
    // the failing one.
    EXPECT_EQ(source.point->FireInvoke(1, nullptr, nullptr), E_FAIL);
    sink.throws = true;
    calls.clear();
    // sink now throws on the first call, so failing is never reached and its E_FAIL cannot appear;
    // the exception does not get out to the caller.
    EXPECT_EQ(source.point->FireInvoke(1, nullptr, nullptr), S_OK);
    EXPECT_EQ(calls, std::vector<int>{1});
    source.point->Unadvise(b);
    source.point->Unadvise(c);
    EXPECT_EQ(sink.count, 1u);
}

// Every sink starts from the caller's preset result: an earlier sink's answer neither
// leaks into a later call nor stands for a later sink that answers nothing.
TEST(ConnectionPoint, EachSinkStartsFromThePresetResult) {
    calls.clear();
    Source source;
    Sink texting(1), silent(2), refusing(3);
    texting.answer.vt = VT_BSTR;
    texting.answer.bstrVal = SysAllocString(u"first");
    refusing.answer.vt = VT_BOOL;
    refusing.answer.boolVal = VARIANT_FALSE;
    DWORD a = 0, b = 0, c = 0;
    source.point->Advise(&texting, &a);
    source.point->Advise(&silent, &b);
    // The order is texting, then silent. The text of the first must be dropped before the second
    // call, or it would come back as the result.
    VARIANT text = source.point->FireText(109, nullptr);
    EXPECT_EQ(text.vt, VT_EMPTY); // the last sink answered nothing
    VariantClear(&text);
    source.point->Unadvise(a);
    source.point->Advise(&refusing, &c);
    // silent is taken off and advised again so that it stands behind refusing; the test needs the
    // sink without an answer to be last.
    source.point->Unadvise(b);
    source.point->Advise(&silent, &b);
    EXPECT_TRUE(source.point->FireYesNo(8, nullptr)); // no from the first, nothing from the last
    source.point->Unadvise(b);
    source.point->Unadvise(c);
    VariantClear(&texting.answer);
}

TEST(ConnectionPoint, PendingEventFiresOnceAtTheFirstAdvise) {
    calls.clear();
    Source source;
    // Set while nobody is connected, so the event waits for the first Advise. The second sink does
    // not get it, since it is used up by then.
    source.point->SetPendingEvent(3);
    Sink first(1), second(2);
    DWORD a = 0, b = 0;
    source.point->Advise(&first, &a);
    EXPECT_EQ(calls, std::vector<int>{1});
    source.point->Advise(&second, &b);
    EXPECT_EQ(calls, std::vector<int>{1});
    source.point->Unadvise(a);
    source.point->Unadvise(b);
}

TEST(ConnectionPoint, ContainerFindsEnumeratesAndRefusesTheRest) {
    Source source;
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(source.FindConnectionPoint(IID_IDispatch, &point), E_NOINTERFACE);
    EXPECT_EQ(point, nullptr);
    ASSERT_EQ(source.FindConnectionPoint(IID_Events, &point), S_OK);
    IID iid;
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, IID_Events);
    EXPECT_EQ(point->GetConnectionInterface(nullptr), E_POINTER);
    IConnectionPointContainer* back = nullptr;
    ASSERT_EQ(point->GetConnectionPointContainer(&back), S_OK);
    EXPECT_EQ(back, &source);
    back->Release();
    // A junk non-null pointer, so that the null check below proves the call itself stored null.
    IEnumConnections* connections = reinterpret_cast<IEnumConnections*>(1);
    EXPECT_EQ(point->EnumConnections(&connections), E_NOTIMPL);
    EXPECT_EQ(connections, nullptr);
    Sink sink;
    DWORD cookie;
    // The source refuses IDispatch, so Advise cannot get a callable sink from it and passes on
    // E_NOINTERFACE.
    IUnknown* notDispatch = &source;
    EXPECT_EQ(point->Advise(notDispatch, &cookie), E_NOINTERFACE);
    point->Release();

    // The enumerator keeps the container's object alive while it is referenced.
    ULONG before = source.count;
    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(source.EnumConnectionPoints(&points), S_OK);
    EXPECT_EQ(source.count, before + 1);
    IEnumConnectionPoints* clone = nullptr;
    ASSERT_EQ(points->Clone(&clone), S_OK);
    IConnectionPoint* got[2] = {};
    ULONG fetched = 0;
    // Two are asked for and one exists: S_FALSE with a fetched count of 1, and got[0] carries a
    // reference to release.
    EXPECT_EQ(points->Next(2, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    got[0]->Release();
    EXPECT_EQ(points->Next(1, got, nullptr), S_FALSE);
    // The clone has its own position, still at the start although points has reached its end, so
    // one Skip succeeds and the second finds nothing.
    EXPECT_EQ(clone->Skip(1), S_OK);
    EXPECT_EQ(clone->Skip(1), S_FALSE);
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
    got[0]->Release();
    clone->Release();
    points->Release();
    // Both enumerators and the fetched points are gone, so the container is back at its earlier
    // count.
    EXPECT_EQ(source.count, before);
}

} // namespace
