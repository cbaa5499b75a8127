// The form element and form list objects over the fields of a form: kinds and the list
// face of list fields, items over edge indexes, every change one undo step back to the
// canonical XML before it, a document that refuses edits, items appended from text that is
// malformed or hostile, navigation, and objects that outlive their document.
#include "core/automation/tests/listsfixture.h"
#include "core/forms/formcontrols.h"

#include <chrono>
#include <functional>

namespace {

// kColour and kSize select by the presence of an attribute and not by its value, so a second
// fo:inline carrying the same attribute would match them too. Keep that in mind when adding fields
// to the fixture's form.
constexpr const char16_t* kGarment = u"//fo:inline[@formVrn='garment']";
constexpr const char16_t* kColour = u"//fo:inline[@formVrnlist]";
constexpr const char16_t* kSize = u"//fo:inline[@formVrnindexlist]";
constexpr const char16_t* kGift = u"//fo:character[@formVrnchkbx]";

} // namespace

// Both helpers hand out raw interface pointers that carry one reference, so a test must release
// what it gets. Several tests check that the last Release returns 0, which fails as soon as a
// helper or a QueryInterface leaves an extra reference behind.
class FormListTest : public ListsTest {
public:
    // A form element object (with the caller's reference) for the field the path selects.
    XMLVrnFormElement* Element(const char16_t* xpath) {
        // Create hands back an object without a reference for the caller. The AddRef below is its
        // first, which is why a single Release of an element is expected to end at 0.
        FormElementI* object = FormElementI::Create(Owner(), CreateFormElement(Field(xpath), doc_));
        EXPECT_NE(object, nullptr);
        if (object != nullptr) object->AddRef();
        return object;
    }
    // The list face of the field's element object (null when it has none).
    XMLVrnFormList* List(const char16_t* xpath, HRESULT* answer = nullptr) {
        XMLVrnFormElement* element = Element(xpath);
        XMLVrnFormList* list = nullptr;
        // A field that is no list refuses here with E_NOINTERFACE and leaves list null. The answer
        // is passed out so that a test can check the refusal itself and not just the null pointer.
        const HRESULT hr =
            element->QueryInterface(XMLVrnFormList::iid, reinterpret_cast<void**>(&list));
        if (answer != nullptr) *answer = hr;
        // Both faces belong to one object. After a successful query the list's reference keeps it
        // alive past this release; after a refusal this is the last reference and the object goes.
        element->Release();
        return list;
    }
};

TEST_F(FormListTest, KindsAndTheListFaceOfListFields) {
    const struct {
        const char16_t* field;
        LONG kind;
        HRESULT listFace;
        VARIANT_BOOL indexed;
    } cases[] = {
        {kGarment, kControlText, E_NOINTERFACE, 0},
        {kColour, kControlList, S_OK, 0},
        {kSize, kControlIndexedList, S_OK, 1},
        {kGift, kControlCheckBox, E_NOINTERFACE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.field));
        XMLVrnFormElement* element = Element(c.field);
        // -1 is no expected kind, so a getter that answers S_OK without writing its result fails
        // the comparison.
        LONG kind = -1;
        EXPECT_EQ(element->get_Type(&kind), S_OK);
        EXPECT_EQ(kind, c.kind);
        element->Release();
        HRESULT answer = S_OK;
        XMLVrnFormList* list = List(c.field, &answer);
        EXPECT_EQ(answer, c.listFace);
        // The remaining checks need a list face. The text field and the check box end here, after
        // their refusal has been compared with the table.
        if (list == nullptr) continue;
        // 7 is neither of the two expected values, 0 and 1, so the check proves that the getter
        // wrote the flag.
        VARIANT_BOOL indexed = 7;
        EXPECT_EQ(list->get_IsIndexed(&indexed), S_OK);
        EXPECT_EQ(indexed, c.indexed);
        XMLVrnFormElement* same = nullptr;
        // Going back from the list face to the element interface has to give the very same
        // pointer, because the list interface derives from the element interface and needs no
        // second object.
        EXPECT_EQ(list->QueryInterface(XMLVrnFormElement::iid, reinterpret_cast<void**>(&same)),
                  S_OK);
        EXPECT_EQ(static_cast<void*>(same),
                  static_cast<void*>(static_cast<XMLVrnFormElement*>(list)));
        same->Release();
        // With the other face already released, this is the last reference. A result above 0 would
        // mean that List or one of the queries leaked one.
        EXPECT_EQ(list->Release(), 0u);
    }
    // An object without a control stands for no field.
    FormElementI* none = FormElementI::Create(Owner(), nullptr);
    ASSERT_NE(none, nullptr);
    none->AddRef();
    BSTR xpath = nullptr;
    EXPECT_EQ(none->get_XPath(&xpath), S_OK);
    // Without a control the getter still succeeds and gives an empty text, so a caller sees no
    // error for an object that has no field.
    EXPECT_EQ(Take(xpath), u"");
    none->Release();
}

TEST_F(FormListTest, ItemsOverEdgeIndexes) {
    XMLVrnFormList* colour = List(kColour);
    ASSERT_NE(colour, nullptr);
    LONG count = -1;
    EXPECT_EQ(colour->get_ItemCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    // With two items the valid indexes are 0 and 1. Index 2 is the first one past the end, -1 lies
    // below the range, and 1000000000 would show a list that grows or walks to reach an index.
    const struct {
        LONG index;
        const char16_t* text;
        bool exists;
    } cases[] = {
        {0, u"Red", true}, {1, u"Blue", true},       {2, u"", false},
        {-1, u"", false},  {1000000000, u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        BSTR text = nullptr;
        // An index outside the list is no error: the call answers S_OK and the text is empty.
        // Callers that must tell a missing item from an empty one can look at the value, which
        // stays VT_EMPTY.
        EXPECT_EQ(colour->get_ItemText(c.index, &text), S_OK);
        EXPECT_EQ(Take(text), c.text);
        _variant_t value;
        EXPECT_EQ(colour->get_ItemValue(c.index, value.GetAddress()), S_OK);
        EXPECT_EQ(value.vt, c.exists ? VT_BSTR : VT_EMPTY) << "untouched without an item";
        if (!c.exists) {
            // Writes outside the range are ignored with S_OK. They must neither add an item nor
            // mark the document as changed, so both the XML and the saved state are compared.
            const std::string before = Canonical();
            EXPECT_EQ(colour->put_ItemText(c.index, _bstr_t(u"x")), S_OK);
            EXPECT_EQ(colour->put_ItemValue(c.index, _variant_t(u"x")), S_OK);
            EXPECT_EQ(Canonical(), before);
            EXPECT_TRUE(IsSaved());
        }
    }
    // Emptied, then one item added.
    EXPECT_EQ(colour->ClearItems(), S_OK);
    EXPECT_EQ(colour->get_ItemCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    // After the clearing, the new item takes index 0, which the reads below rely on.
    EXPECT_EQ(colour->AddItem(_bstr_t(u"One"), _variant_t(u"1")), S_OK);
    EXPECT_EQ(colour->get_ItemCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    BSTR text = nullptr;
    EXPECT_EQ(colour->get_ItemText(0, &text), S_OK);
    EXPECT_EQ(Take(text), u"One");
    _variant_t value;
    EXPECT_EQ(colour->get_ItemValue(0, value.GetAddress()), S_OK);
    EXPECT_EQ(documenttests::VariantText(value), u"1");
    colour->Release();

    // A list field without its own fm:list has no items.
    XMLVrnFormList* size = List(kSize);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->get_ItemCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    // The pointer starts as a non-null marker that is not to be dereferenced. It can become null
    // only if get_ListNode writes to it, so a call that leaves its result untouched is caught.
    IDispatch* node = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(size->get_ListNode(&node), S_OK);
    EXPECT_EQ(node, nullptr);
    size->Release();
}

TEST_F(FormListTest, EveryChangeIsOneUndoStep) {
    using Run = std::function<HRESULT(FormListTest&)>;
    // The returned function captures change by value, because the lambda passed in is gone by the
    // time the table is run. It makes its list object for the call and releases it, so the test
    // holds no form object when Undo runs.
    auto onList = [](std::function<HRESULT(XMLVrnFormList*)> change) {
        return [change](FormListTest& t) {
            XMLVrnFormList* list = t.List(kColour);
            const HRESULT hr = change(list);
            list->Release();
            return hr;
        };
    };
    auto onField = [](const char16_t* field, std::function<HRESULT(XMLVrnFormElement*)> change) {
        return [field, change](FormListTest& t) {
            XMLVrnFormElement* element = t.Element(field);
            const HRESULT hr = change(element);
            element->Release();
            return hr;
        };
    };
    // Each row makes exactly one call, since the loop undoes exactly one step. The plain text row
    // shows that "Smith & Co" is accepted although its bare ampersand is not well-formed XML.
    const struct {
        const char* name;
        Run run;
    } changes[] = {
        {"put_ItemText", onList([](auto l) { return l->put_ItemText(0, _bstr_t(u"Crimson")); })},
        {"put_ItemValue", onList([](auto l) { return l->put_ItemValue(1, _variant_t(LONG(9))); })},
        {"AddItem", onList([](auto l) { return l->AddItem(_bstr_t(u"One"), _variant_t(u"1")); })},
        {"ClearItems", onList([](auto l) { return l->ClearItems(); })},
        {"AppendItemsXml with items", onList([](auto l) {
             // The text uses the fm prefix without declaring it and is still accepted, whereas the
             // undeclared zz prefix in the next test is refused. The binding for fm therefore has
             // to come from the call and not from the caller's text.
             return l->AppendItemsXml(_bstr_t(u"<items><fm:listitem itemtext='G' value='g'/>"
                                              u"<fm:listitem itemtext='W' value='w'/></items>"));
         })},
        {"AppendItemsXml with plain text",
         onList([](auto l) { return l->AppendItemsXml(_bstr_t(u"Smith & Co")); })},
        {"put_ListAttribute",
         onList([](auto l) { return l->put_ListAttribute(_bstr_t(u"colours")); })},
        {"put_Condition", onList([](auto l) { return l->put_Condition(_bstr_t(u"'it''s'")); })},
        {"put_Filter", onList([](auto l) { return l->put_Filter(_bstr_t(u"x")); })},
        {"put_Value of a text field",
         onField(kGarment, [](auto e) { return e->put_Value(_bstr_t(u"Coat")); })},
        {"put_ToolTip",
         onField(kGarment, [](auto e) { return e->put_ToolTip(_bstr_t(u"O'Brien \"Bob\"")); })},
        {"put_Name", onField(kGift, [](auto e) { return e->put_Name(_bstr_t(u"present")); })},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        // Every round starts from a saved document. Otherwise the unsaved state checked below
        // could be left over from an earlier change.
        ASSERT_EQ(document_->put_Saved(VARIANT_TRUE), S_OK);
        const std::string before = Canonical();
        EXPECT_EQ(change.run(*this), S_OK);
        // Without this check a call that did nothing would pass the comparison after the undo.
        EXPECT_NE(Canonical(), before);
        EXPECT_FALSE(IsSaved()) << "counted as any step";
        // One Undo has to bring back the whole XML. A change recorded as two steps, such as a
        // removal followed by an insertion, would leave half of itself in place.
        EXPECT_TRUE(doc_->Undo());
        EXPECT_EQ(Canonical(), before);
    }
}

TEST_F(FormListTest, MalformedOrHostileItemTextAddsNothingHarmful) {
    XMLVrnFormList* colour = List(kColour);
    ASSERT_NE(colour, nullptr);
    const std::string before = Canonical();
    const struct {
        const char* what;
        const char16_t* xml;
    } refused[] = {
        {"an unclosed element", u"<items><fm:listitem itemtext='x'>"},
        {"an undeclared prefix", u"<items><zz:listitem/></items>"},
        {"a bare angle bracket", u"<"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // A refusal must come before any edit: the XML is unchanged and the document still counts
        // as saved, so there is no partial append to undo.
        EXPECT_EQ(colour->AppendItemsXml(_bstr_t(c.xml)), E_INVALIDARG);
        EXPECT_EQ(Canonical(), before);
        EXPECT_TRUE(IsSaved());
    }
    // In the second text each entity repeats the one before it ten times: a is 10 characters, b
    // 100, c 1,000 and so on up to h with 100,000,000. A few hundred characters of input would
    // thus become a huge attribute if they were expanded.
    const struct {
        const char* what;
        std::u16string xml;
    } hostile[] = {
        {"an external entity naming a local file",
         u"<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><r><fm:listitem "
         u"itemtext='&x;'/></r>"},
        {"nested entity expansion",
         u"<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
         u"<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
         u"<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'><!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'>"
         u"<!ENTITY g '&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'><!ENTITY h "
         u"'&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;'>]>"
         u"<r><fm:listitem itemtext='&h;'/></r>"},
    };
    for (const auto& c : hostile) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        // The answer is left unchecked on purpose of the table's rule: refusing the text and
        // appending it without the entity's content are both acceptable. What counts is the time
        // taken and what ends up in the form.
        colour->AppendItemsXml(_bstr_t(c.xml.c_str()));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        const std::string after = Canonical();
        // A password file normally has a line beginning with "root:", so finding that text in the
        // form would show that the external entity was resolved.
        EXPECT_EQ(after.find("root:"), std::string::npos) << "no local file is read";
        // The margin of 100,000 bytes leaves room for an appended item but is a thousandth of the
        // full expansion of h.
        EXPECT_LT(after.size(), before.size() + 100000) << "no entity grows the form";
        // A text that was accepted is taken back, so the next one starts from the same form and
        // the single before text stays valid for comparison.
        if (after != before) {
            EXPECT_TRUE(doc_->Undo());
        }
    }
    colour->Release();
}

TEST_F(FormListTest, ADocumentThatRefusesEditsRefusesEveryChange) {
    XMLVrnFormList* colour = List(kColour);
    XMLVrnFormElement* garment = Element(kGarment);
    ASSERT_NE(colour, nullptr);
    // Both objects were made while the document still accepted edits. The refusal therefore has to
    // be decided at each call and cannot be settled when an object is created.
    doc_->SetStatusBit3();
    const std::string before = Canonical();
    // The calls run in order while this table is being initialised, not in the loop. By the time
    // the loop compares the answers all of them have happened, so one comparison of the XML
    // afterwards covers them together.
    const struct {
        const char* name;
        HRESULT hr;
    } cases[] = {
        {"put_ItemText", colour->put_ItemText(0, _bstr_t(u"x"))},
        {"AddItem", colour->AddItem(_bstr_t(u"x"), _variant_t(u"x"))},
        {"ClearItems", colour->ClearItems()},
        {"AppendItemsXml", colour->AppendItemsXml(_bstr_t(u"<r><fm:listitem/></r>"))},
        {"put_Filter", colour->put_Filter(_bstr_t(u"x"))},
        {"put_Value", garment->put_Value(_bstr_t(u"x"))},
        {"put_Format", garment->put_Format(_bstr_t(u"x"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hr, E_ACCESSDENIED) << c.name;
    EXPECT_EQ(Canonical(), before);
    EXPECT_TRUE(IsSaved());
    colour->Release();
    garment->Release();
}

TEST_F(FormListTest, NavigationMakesNewObjects) {
    XMLVrnFormElement* garment = Element(kGarment);
    XMLVrnFormElement* next = nullptr;
    EXPECT_EQ(garment->get_NextField(&next), S_OK);
    ASSERT_NE(next, nullptr);
    LONG kind = -1;
    EXPECT_EQ(next->get_Type(&kind), S_OK);
    EXPECT_EQ(kind, kControlList);
    XMLVrnFormElement* back = nullptr;
    EXPECT_EQ(next->get_PreviousField(&back), S_OK);
    ASSERT_NE(back, nullptr);
    BSTR one = nullptr, other = nullptr;
    EXPECT_EQ(back->get_XPath(&one), S_OK);
    EXPECT_EQ(garment->get_XPath(&other), S_OK);
    EXPECT_EQ(Take(one), Take(other));
    // Equal paths show that both objects stand for the same field. Both are still held here, so
    // the differing addresses cannot come from reused storage; code must compare fields by path
    // and not by pointer.
    EXPECT_NE(static_cast<void*>(back), static_cast<void*>(garment)) << "a new object every call";
    back->Release();
    next->Release();
    garment->Release();

    XMLVrnFormElement* gift = Element(kGift);
    // A non-null marker again: the end of the fields is reported as S_OK with a null pointer, and
    // get_NextField has to write that null itself.
    XMLVrnFormElement* none = reinterpret_cast<XMLVrnFormElement*>(1);
    EXPECT_EQ(gift->get_NextField(&none), S_OK);
    EXPECT_EQ(none, nullptr) << "the last field";
    gift->Release();
}

TEST_F(FormListTest, ObjectsAfterTheDocumentAnswerDisconnected) {
    XMLVrnFormElement* garment = Element(kGarment);
    XMLVrnFormList* colour = List(kColour);
    ASSERT_NE(colour, nullptr);
    // Dropping the fixture's pointer ends the document while the test still holds two form
    // objects.
    document_ = nullptr;
    // Clears any error info left on this thread, so the text read below must come from the failing
    // get_Value.
    SetErrorInfo(0, nullptr);
    BSTR text = nullptr;
    EXPECT_EQ(garment->get_Value(&text), RPC_E_DISCONNECTED);
    EXPECT_EQ(documenttests::ErrorInfoText(), DisconnectedText());
    EXPECT_EQ(garment->put_Value(_bstr_t(u"x")), RPC_E_DISCONNECTED);
    XMLVrnFormElement* next = nullptr;
    EXPECT_EQ(garment->get_NextField(&next), RPC_E_DISCONNECTED);
    LONG count = 0;
    EXPECT_EQ(colour->get_ItemCount(&count), RPC_E_DISCONNECTED);
    EXPECT_EQ(colour->AppendItemsXml(_bstr_t(u"<r/>")), RPC_E_DISCONNECTED);
    // Releasing still works without the document, and the count reaches 0 because the test held
    // the sole reference to each object.
    EXPECT_EQ(garment->Release(), 0u);
    EXPECT_EQ(colour->Release(), 0u);
}

TEST_F(FormListTest, LateBoundCallsReachTheSameOperations) {
    XMLVrnEnumeration* colours = Enumeration(u"colours");
    XMLVrnFormList* colour = List(kColour);
    ASSERT_NE(colours, nullptr);
    ASSERT_NE(colour, nullptr);
    // The last row asks the list object for a property of the element interface, so names and
    // DISPIDs inherited from there must resolve through the list's own dispatch face as well.
    const struct {
        const char* what;
        IDispatch* object;
        const char16_t* name;
        DISPID id;
        LONG answer;
    } cases[] = {
        {"an enumeration's count", colours, u"Count", 12, 3},
        {"a list's item count", colour, u"ItemCount", 33, 2},
        {"a list's inherited kind", colour, u"Type", 7, kControlList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // GetIDsOfNames takes an array of non-const strings, hence the cast.
        LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
        DISPID id = -1;
        ASSERT_EQ(c.object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, c.id);
        DISPPARAMS none{};
        _variant_t result;
        // The call uses the id just looked up, so name lookup and dispatch are tested as one path,
        // the way a script host would use them.
        ASSERT_EQ(c.object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                                   result.GetAddress(), nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(LONG(result), c.answer);
    }
    colour->Release();
    colours->Release();
}
