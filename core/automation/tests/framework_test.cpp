// The dispatch framework: the interface declarations (slots, DISPIDs, late-bound names),
// the common QueryInterface, error info and connection points of CBase and CBaseCP.
#include "core/automation/base.h"
#include "core/automation/typelibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A small automation object on the framework: a table selection with a container face.
class TableObject final : public CDispatch<XMLVrnTableSelection, CBaseCP>,
                          public IConnectionPointContainer {
public:
    // The object passes its container face to the base while it is being built, then registers a
    // single event interface. Asking for the connection point of another one is answered with
    // E_NOINTERFACE.
    TableObject() : CDispatch(static_cast<IConnectionPointContainer*>(this)) {
        base_.AddConnectionPoint(_XMLVrnDocumentEvents::iid);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied to a local because the member no longer exists after delete this,
        // yet the result still has to be returned.
        ULONG left = --count_;
        if (!left) delete this;
        return left;
    }
    using CDispatch::QueryInterface;
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
        return base_.EnumConnectionPoints(points);
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        return base_.FindConnectionPoint(riid, point);
    }
    HRESULT STDMETHODCALLTYPE get_Active(LONG* active) override {
        // Error is called without a text here and with one in get_CursorCell. The test of the
        // unknown error depends on this call staying without a text.
        if (!active) return Error(E_POINTER);
        *active = active_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Activate(VARIANT) override {
        active_ = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CursorCell(IDispatch** cell) override {
        if (!cell) return Error(E_POINTER, u"no cell pointer");
        *cell = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SelectSpan(LONG kind) override {
        span_ = kind;
        return S_OK;
    }
    // The container face's IUnknown is the object's.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        // Both base classes declare QueryInterface, and this one override serves them both. A
        // query through the container face therefore reaches the same interfaces as one through
        // the dispatch face.
        return base_.QueryInterface(riid, object);
    }
    // Public so that a test can see which argument arrived through Invoke.
    LONG span_ = 0;

private:
    // Private, so an object can be neither placed on the stack nor deleted from outside; it ends
    // through Release.
    ~TableObject() = default;
    // Starts at 1: new already gives the creator a reference, which each test returns with its
    // final Release.
    ULONG count_ = 1;
    LONG active_ = 0;
};

DISPID IdOf(IDispatch* object, const char16_t* name) {
    // If the lookup fails, the id stays DISPID_UNKNOWN, which is -1 and matches none of the ids
    // the tests expect.
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(S_OK, object->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) << "name";
    return id;
}

// Every interface of the library: each operation's DISPID is its vtable slot, in both
// the compiled type info and the description.
TEST(AutomationInterfaces, EveryOperationSitsAtTheSlotOfItsDispid) {
    for (const ComTypeDesc* type : TarvexTypeLibrary().types) {
        // Event interfaces are left out, as the rule ties a DISPID to a vtable slot of a dual
        // interface.
        if (!type->dual) continue;
        ITypeInfo* info = TarvexTypeInfo(type->iid);
        ASSERT_NE(nullptr, info) << type->name;
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
        for (UINT k = 0; k < attr->cFuncs; ++k) {
            FUNCDESC* f = nullptr;
            ASSERT_EQ(S_OK, info->GetFuncDesc(k, &f));
            // oVft is a byte offset, so the DISPID is multiplied by the pointer size. With 8-byte
            // pointers DISPID 7 must sit at offset 56, the first slot after the three methods of
            // IUnknown and the four of IDispatch.
            EXPECT_EQ(f->memid * static_cast<SHORT>(sizeof(void*)), f->oVft)
                << type->name << " DISPID " << f->memid;
            // The description belongs to the type info and must go back to it, once for each
            // GetFuncDesc.
            info->ReleaseFuncDesc(f);
        }
        info->ReleaseTypeAttr(attr);
    }
}

TEST(AutomationInterfaces, LibraryHoldsSixteenDualAndTwoEventInterfaces) {
    int dual = 0, events = 0;
    // The conditional picks one of the two counters to increment, so a type that is not dual
    // counts as an event interface. Adding an interface to the library means changing the totals
    // below.
    for (const ComTypeDesc* type : TarvexTypeLibrary().types)
        (type->dual ? dual : events) += 1;
    EXPECT_EQ(16, dual);
    EXPECT_EQ(2, events);
}

TEST(AutomationInterfaces, HiddenPlaceholderKeepsTheDocumentSlotsAfterIt) {
    const ComTypeDesc& d = _XMLVrnDocument::Description();
    bool found56 = false;
    for (const ComFuncDesc& f : d.funcs) {
        // The hidden entry holds slot 56. Since DISPIDs equal slots, removing it would move
        // PageCount from 57 to 56 and shift the operations after it, which breaks clients bound to
        // the old layout.
        if (f.dispid == 56) {
            found56 = true;
            EXPECT_TRUE(f.flags & FUNCFLAG_FHIDDEN);
        }
        if (f.name == "PageCount") {
            EXPECT_EQ(57, f.dispid);
        }
    }
    EXPECT_TRUE(found56);
    // The last entry pins the end of the table, so an operation inserted or dropped anywhere
    // before it shows up here too.
    EXPECT_EQ(147, d.funcs.back().dispid);
}

TEST(CBase, CommonQueryInterfaceAnswers) {
    TableObject* object = new TableObject;
    void* face = nullptr;
    // All three identifiers must lead to one pointer. COM requires this for IUnknown, whose
    // pointer serves as the object's identity.
    for (const IID& iid : {IID_IUnknown, IID_IDispatch, XMLVrnTableSelection::iid}) {
        ASSERT_EQ(S_OK, object->QueryInterface(iid, &face));
        EXPECT_EQ(static_cast<XMLVrnTableSelection*>(object), face);
        // Gives back the reference each successful query added, leaving the creator's own.
        object->Release();
    }
    EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(XMLVrnTextMode::iid, &face));
    // face still held a pointer from the loop, so null here proves that a refused query clears its
    // result.
    EXPECT_EQ(nullptr, face);
    EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(_XMLVrnElementSelection::iid, &face));

    ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(S_OK,
              object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)));
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(XMLVrnTableSelection::iid));
    // S_FALSE is a success code, so the exact value has to be compared; a SUCCEEDED test could not
    // tell the two answers apart.
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(_XMLVrnDocument::iid));
    support->Release();

    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IConnectionPointContainer,
                                           reinterpret_cast<void**>(&container)));
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(E_NOINTERFACE, container->FindConnectionPoint(_XMLVrnApplicationEvents::iid, &point));
    ASSERT_EQ(S_OK, container->FindConnectionPoint(_XMLVrnDocumentEvents::iid, &point));
    // The non-null marker shows that the call clears its result even though it answers E_NOTIMPL.
    IEnumConnections* connections = reinterpret_cast<IEnumConnections*>(1);
    EXPECT_EQ(E_NOTIMPL, point->EnumConnections(&connections));
    EXPECT_EQ(nullptr, connections);
    point->Release();
    container->Release();
    object->Release();
}

TEST(CBase, TypeInfoIndexOtherThanZeroIsRefused) {
    TableObject* object = new TableObject;
    UINT count = 0;
    EXPECT_EQ(S_OK, object->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    // The count is 1, so 0 is the sole valid index and 1 is the first one refused. The marker
    // pointer must be cleared on that refusal.
    EXPECT_EQ(DISP_E_BADINDEX, object->GetTypeInfo(1, 0, &info));
    EXPECT_EQ(nullptr, info);
    ASSERT_EQ(S_OK, object->GetTypeInfo(0, 0, &info));
    info->Release();
    object->Release();
}

TEST(CBase, LateBoundPropertiesGoByTheirPlainNames) {
    TableObject* object = new TableObject;
    EXPECT_EQ(7, IdOf(object, u"Active"));
    // The lower-case spelling must find SelectSpan, because late-bound names are matched without
    // regard to case.
    EXPECT_EQ(10, IdOf(object, u"selectspan"));
    VARIANT kind;
    VariantInit(&kind);
    kind.vt = VT_I4;
    kind.lVal = 3;
    // One positional argument and no named ones.
    DISPPARAMS params{&kind, nullptr, 1, 0};
    EXPECT_EQ(S_OK,
              object->Invoke(10, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    EXPECT_EQ(3, object->span_);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(S_OK, object->Invoke(7, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                                   nullptr));
    // A VT_I4 result owns no memory, so it needs no clearing afterwards.
    EXPECT_EQ(VT_I4, result.vt);
    object->Release();
}

TEST(CBase, FailureWithoutTextReportsUnknownErrorFromTarvex) {
    TableObject* object = new TableObject;
    EXPECT_EQ(E_POINTER, object->get_Active(nullptr));
    IErrorInfo* info = nullptr;
    // GetErrorInfo takes the error object off the thread and hands its reference to the caller, so
    // it can be read once per failure and must be released.
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    BSTR source = nullptr, description = nullptr;
    GUID guid{};
    info->GetSource(&source);
    info->GetDescription(&description);
    info->GetGUID(&guid);
    EXPECT_EQ(u"Tarvex", std::u16string(source));
    EXPECT_EQ(u"Unknown error", std::u16string(description));
    // The error info names the interface that failed, so a host can tell whose error it is
    // reading.
    EXPECT_EQ(XMLVrnTableSelection::iid, guid);
    SysFreeString(source);
    SysFreeString(description);
    info->Release();
    object->Release();
}

TEST(ZeroAlloc, GivesZeroedMemory) {
    auto* bytes = static_cast<unsigned char*>(ZeroAlloc(64));
    ASSERT_NE(nullptr, bytes);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(0, bytes[k]);
    // The memory goes back through std::free, not delete.
    std::free(bytes);
}

} // namespace
