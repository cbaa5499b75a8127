// The bind and submit objects and the document slots that hand them out: the tree of
// binds, the bind and submission attributes, adding and removing binds with the nodeset
// derived from a data item, the data a bind selects; every change one undo step.
#include "core/automation/tests/dataobjectsfixture.h"

#include <functional>

using dataobjects::Get;

namespace {

// Two q siblings make positions matter, the attribute needs an @ step, and s lies outside p, so a
// bind on s has a context that does not contain q.
const char kInstance[] = "<d><p a='1'><q/><q/></p><s>7</s></d>";
// Nodesets are relative to the enclosing bind: `inner` says q and means the q below p. Two binds
// share s but only one has a type, and the second submission's id holds both kinds of quotes.
const char kBinds[] =
    "<fm:bind Id='one' nodeset='p'><fm:bind Id='inner' nodeset='q'/>"
    "<fm:bind Id='attr' nodeset='@a'/></fm:bind>"
    "<fm:bind Id='two' nodeset='s' type='xs:int'/><fm:bind Id='three' nodeset='s'/>"
    "<fm:submit id='s1' action='u'/><fm:submit id='it&apos;s \"q\"' validate='false'/>";

// Turns a missing bind into the text "null", so that tables can expect "no bind" in the same
// column as an Id.
std::string IdOf(XMLVrnFormBind* bind) {
    return bind != nullptr ? Get(bind, &XMLVrnFormBind::get_Id) : "null";
}

// Follows one navigation property. Having no such neighbour is not an error: the call still
// returns S_OK and the pointer is null. The result takes over the reference the getter handed out,
// hence the false, which stops a second AddRef.
XMLVrnFormBindPtr Walk(XMLVrnFormBind* from,
                       HRESULT (STDMETHODCALLTYPE XMLVrnFormBind::*step)(XMLVrnFormBind**)) {
    XMLVrnFormBind* to = nullptr;
    EXPECT_EQ((from->*step)(&to), S_OK);
    return XMLVrnFormBindPtr(to, false);
}

// Marks attributes, which report kind 2, with a trailing @, so attribute a reads "a@" and cannot
// be mistaken for an element a. The item stays the caller's to release.
std::string NameOf(XMLVrnFormDataItem* item) {
    if (item == nullptr) return "null";
    LONG kind = 0;
    item->get_Kind(&kind);
    return Get(item, &XMLVrnFormDataItem::get_Name) + (kind == 2 ? "@" : "");
}

} // namespace

// Reopens the same model for each test, so binds added or removed by one test are not seen by
// another.
class FormBindTest : public DataObjectsTest {
protected:
    void SetUp() override {
        DataObjectsTest::SetUp();
        ASSERT_TRUE(OpenModel(kInstance, kBinds));
    }
};

TEST_F(FormBindTest, TheTreeOfBinds) {
    // The root bind stands for fm:model itself; the binds written in kBinds are its children.
    XMLVrnFormBindPtr root = RootBind();
    ASSERT_TRUE(root);
    XMLVrnFormBindPtr one = Walk(root, &XMLVrnFormBind::get_FirstChildBind);
    EXPECT_EQ(IdOf(one), "one");
    EXPECT_EQ(IdOf(Walk(root, &XMLVrnFormBind::get_ParentBind)), "null") << "the model's own";
    // Going up from a top-level bind must arrive at an object, not at null; only the step above
    // the model gives null.
    XMLVrnFormBindPtr model = Walk(one, &XMLVrnFormBind::get_ParentBind);
    ASSERT_TRUE(model) << "a top-level bind's parent is fm:model";
    EXPECT_EQ(IdOf(Walk(model, &XMLVrnFormBind::get_ParentBind)), "null");
    XMLVrnFormBindPtr three = Bind(u"three");
    // The table holds raw pointers, so `one` and `three` must stay alive in their smart pointers
    // until the loop is done.
    const struct {
        const char* name;
        XMLVrnFormBind* from;
        HRESULT (STDMETHODCALLTYPE XMLVrnFormBind::*step)(XMLVrnFormBind**);
        const char* id;
    } cases[] = {
        {"next of one", one, &XMLVrnFormBind::get_NextBind, "two"},
        {"next of three", three, &XMLVrnFormBind::get_NextBind, "null"},
        {"previous of one", one, &XMLVrnFormBind::get_PreviousBind, "null"},
        {"previous of three: the first", three, &XMLVrnFormBind::get_PreviousBind, "one"},
        {"first child of one", one, &XMLVrnFormBind::get_FirstChildBind, "inner"},
        {"first child of three", three, &XMLVrnFormBind::get_FirstChildBind, "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IdOf(Walk(c.from, c.step)), c.id) << c.name;
    EXPECT_EQ(IdOf(Bind(u"One")), "null") << "Ids compare exactly";
    EXPECT_EQ(Get(Bind(u"two").GetInterfacePtr(), &XMLVrnFormBind::get_Type), "xs:int");
    // The bind has no calculate attribute; reading it gives an empty text and not a failure.
    EXPECT_EQ(Get(one.GetInterfacePtr(), &XMLVrnFormBind::get_Calculate), "");
}

// Resolves each bind through its parents: `inner` starts at the p chosen by `one`, and of the two
// q elements there it selects the first, /d[1]/p[1]/q[1].
TEST_F(FormBindTest, SelectDataFollowsTheNodesets) {
    const struct {
        const char16_t* id;
        const char* selected;
        const char* xpath;
    } cases[] = {
        {u"one", "p", "/d[1]/p[1]"},
        {u"inner", "q", "/d[1]/p[1]/q[1]"},
        {u"attr", "a@", "/d[1]/p[1]/@a"},
        {u"two", "s", "/d[1]/s[1]"},
    };
    for (const auto& c : cases) {
        XMLVrnFormDataItem* item = nullptr;
        ASSERT_EQ(Bind(c.id)->SelectData(&item), S_OK);
        EXPECT_EQ(NameOf(item), c.selected) << Narrow(c.id);
        // SelectData hands over a reference, so every item that was found is released before the
        // next case.
        if (item != nullptr) {
            EXPECT_EQ(Get(item, &XMLVrnFormDataItem::get_XPath), c.xpath);
            item->Release();
        }
    }
    // Starts from a non-null dummy value, so the check below proves that SelectData itself writes
    // null. The dummy must never be dereferenced.
    XMLVrnFormDataItem* item = reinterpret_cast<XMLVrnFormDataItem*>(1);
    ASSERT_EQ(RootBind()->SelectData(&item), S_OK);
    EXPECT_EQ(item, nullptr) << "fm:model selects no data";
    // The bind's own path merely joins the nodesets as written, "p" and "q", without the root or
    // the positions that the selected item's path carries.
    EXPECT_EQ(Get(Bind(u"inner").GetInterfacePtr(), &XMLVrnFormBind::get_DataXPath), "p/q");
}

// Each change is one undo step of the form (counted, with the changed event).
struct BindChange {
    const char* name;
    // Takes the base fixture by reference, so one table entry can reach binds, items and
    // submissions of the test that is running.
    std::function<void(DataObjectsTest&)> change;
    const char* expect; // in the form's canonical XML after the change
};
// Found by googletest when it prints a parameter, so failures show the case name instead of the
// raw bytes of the struct.
void PrintTo(const BindChange& change, std::ostream* out) {
    *out << change.name;
}

class BindChangeTest : public FormBindTest, public ::testing::WithParamInterface<BindChange> {};

TEST_P(BindChangeTest, IsOneUndoStep) {
    const std::string before = State();
    // Drops the events from opening the form, so that an event 5 found below can only come from
    // the change.
    host_.events.clear();
    GetParam().change(*this);
    const std::string after = Params();
    EXPECT_NE(after.find(GetParam().expect), std::string::npos) << after;
    EXPECT_FALSE(Saved());
    EXPECT_NE(std::count(host_.events.begin(), host_.events.end(), 5), 0) << "changed event";
    // One undo must restore the exact earlier state and the saved mark. If the change had recorded
    // two steps, CanUndo would still be true afterwards.
    ASSERT_TRUE(Doc()->Undo());
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(Saved());
    EXPECT_FALSE(Doc()->CanUndo()) << "one step";
}

namespace {

// Adds a bind and hands back its owning pointer. A null `under` adds at the model and a null
// `item` gives a bind without nodeset. A mode of -1 keeps the item's position, as in q[2], while 0
// leaves it out and gives q.
XMLVrnFormBindPtr Added(DataObjectsTest& t, const char16_t* under, const char16_t* id,
                        const char* item, LONG mode) {
    XMLVrnFormBind* added = nullptr;
    XMLVrnFormBindPtr parent = under ? t.Bind(under) : t.RootBind();
    EXPECT_EQ(parent->AddBind(_bstr_t(id), item ? t.Item(item) : nullptr, mode, &added), S_OK);
    EXPECT_NE(added, nullptr);
    return XMLVrnFormBindPtr(added, false);
}

} // namespace

// The AddBind cases differ in where the nodeset starts. For the item /d/p/q[2], a parent that
// selects p gives "q[2]", a parent that selects s gives "d/p/q[2]", and the model gives the
// absolute "/d/p/q[2]". Other cases pin down the stored text: an empty type stays as type=""
// instead of removing the attribute, and markup characters are escaped.
INSTANTIATE_TEST_SUITE_P(
    Changes, BindChangeTest,
    ::testing::Values(
        BindChange{"PutId", [](DataObjectsTest& t) { t.Bind(u"two")->put_Id(_bstr_t(u"deux")); },
                   "Id=\"deux\""},
        BindChange{"EmptyTextStaysAnAttribute",
                   [](DataObjectsTest& t) { t.Bind(u"two")->put_Type(_bstr_t(u"")); },
                   "Id=\"two\" nodeset=\"s\" type=\"\""},
        BindChange{"Calculate",
                   [](DataObjectsTest& t) {
                       // Uses both quote kinds: attribute values are written in double quotes, so
                       // only the inner double quotes become &quot; and the single ones stay.
                       t.Bind(u"three")->put_Calculate(_bstr_t(u"concat('a', \"b\")"));
                   },
                   "calculate=\"concat('a', &quot;b&quot;)\""},
        BindChange{
            "ConstraintComment",
            [](DataObjectsTest& t) { t.Bind(u"three")->put_ConstraintComment(_bstr_t(u"< 10")); },
            "constraintcomment=\"&lt; 10\""},
        BindChange{"AddBindWithoutItem",
                   [](DataObjectsTest& t) { Added(t, u"three", u"x", nullptr, 0); },
                   "<fm:bind Id=\"x\"/></fm:bind>"},
        BindChange{"AddBindForAnAttribute",
                   [](DataObjectsTest& t) { Added(t, u"one", u"x", "/d/p/@a", 0); },
                   "<fm:bind Id=\"x\" nodeset=\"@a\"/>"},
        BindChange{"AddBindForTheSecondOfTwo",
                   [](DataObjectsTest& t) { Added(t, u"one", u"x", "/d/p/q[2]", -1); },
                   "<fm:bind Id=\"x\" nodeset=\"q[2]\"/>"},
        BindChange{"AddBindWithoutPosition",
                   [](DataObjectsTest& t) { Added(t, u"one", u"x", "/d/p/q[2]", 0); },
                   "<fm:bind Id=\"x\" nodeset=\"q\"/>"},
        BindChange{"AddBindOutsideTheContext",
                   [](DataObjectsTest& t) { Added(t, u"two", u"x", "/d/p/q[2]", -1); },
                   "<fm:bind Id=\"x\" nodeset=\"d/p/q[2]\"/>"},
        BindChange{"AddBindAtTheModel",
                   [](DataObjectsTest& t) { Added(t, nullptr, u"x", "/d/p/q[2]", -1); },
                   "<fm:bind Id=\"x\" nodeset=\"/d/p/q[2]\"/>"},
        BindChange{"RemoveBind",
                   [](DataObjectsTest& t) { t.Bind(u"one")->RemoveBind(t.Bind(u"inner")); },
                   "<fm:bind Id=\"one\" nodeset=\"p\"><fm:bind Id=\"attr\""},
        BindChange{
            "SubmitAction",
            [](DataObjectsTest& t) { t.Submission(_variant_t(u"s1"))->put_Action(_bstr_t(u"v")); },
            "action=\"v\""},
        BindChange{"SubmitValidate",
                   [](DataObjectsTest& t) {
                       // Index 0 is the submission s1, which has no validate attribute yet, so the
                       // change has to create it.
                       t.Submission(_variant_t(LONG(0)))->put_Validate(VARIANT_FALSE);
                   },
                   "validate=\"false\""},
        BindChange{"SubmitSetAttribute",
                   [](DataObjectsTest& t) {
                       // The attribute is new and the value a number; it is stored as the text
                       // "5".
                       t.Submission(_variant_t(u"s1"))
                           ->SetAttribute(_bstr_t(u"extra"), _variant_t(LONG(5)));
                   },
                   "extra=\"5\""}),
    [](const ::testing::TestParamInfo<BindChange>& info) { return std::string(info.param.name); });

TEST_F(FormBindTest, RemoveBindCountsOnlyARemoval) {
    const std::string before = State();
    // `two` is a sibling of `one`, so nothing is removed. The call still succeeds, as it does for
    // null, and must leave neither an undo step nor a modified document.
    EXPECT_EQ(Bind(u"one")->RemoveBind(Bind(u"two")), S_OK) << "not a child";
    EXPECT_EQ(Bind(u"one")->RemoveBind(nullptr), S_OK);
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(Saved());
    EXPECT_FALSE(Doc()->CanUndo());
}

TEST_F(FormBindTest, SubmissionsByIdAndIndex) {
    const struct {
        const char* name;
        // The variant's type decides the lookup: text is compared with ids and a number counts
        // from 0. So the text "0" finds nothing where the number 0 finds s1; an empty variant acts
        // like index 0.
        _variant_t key;
        const char* id; // "null" for none
    } cases[] = {
        {"id", _variant_t(u"s1"), "s1"},
        {"quoted id", _variant_t(u"it's \"q\""), "it's \"q\""},
        {"index 0", _variant_t(LONG(0)), "s1"},
        {"index 1", _variant_t(LONG(1)), "it's \"q\""},
        {"text 0 is an id", _variant_t(u"0"), "null"},
        {"index -1", _variant_t(LONG(-1)), "null"},
        {"index 10^9", _variant_t(LONG(1000000000)), "null"},
        {"empty", _variant_t(), "s1"},
    };
    for (const auto& c : cases) {
        // An index outside the list, below or above, gives a null pointer and is no failure, so it
        // is mapped to "null" for the comparison.
        XMLVrnFormSubmitPtr found = Submission(c.key);
        EXPECT_EQ(found ? Get(found.GetInterfacePtr(), &XMLVrnFormSubmit::get_Id) : "null", c.id)
            << c.name;
    }
}

TEST_F(FormBindTest, SubmitYesNoProperties) {
    XMLVrnFormSubmitPtr s1 = Submission(_variant_t(u"s1"));
    ASSERT_TRUE(s1);
    EXPECT_EQ(Get(s1.GetInterfacePtr(), &XMLVrnFormSubmit::get_Method), "");
    // VARIANT_TRUE is -1, and only that value counts as yes: putting 1 stores "false" and reads
    // back as VARIANT_FALSE.
    const struct {
        const char* name;
        VARIANT_BOOL put;
        const char* stored;
        VARIANT_BOOL read;
    } cases[] = {
        {"true", VARIANT_TRUE, "true", VARIANT_TRUE},
        {"false", VARIANT_FALSE, "false", VARIANT_FALSE},
        {"one is not true", 1, "false", VARIANT_FALSE},
    };
    // Starts as no, so the yes expected below must have been written by the getter.
    VARIANT_BOOL on = VARIANT_FALSE;
    ASSERT_EQ(s1->get_Validate(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE) << "absent reads as yes";
    for (const auto& c : cases) {
        ASSERT_EQ(s1->put_Validate(c.put), S_OK);
        _variant_t stored;
        ASSERT_EQ(s1->GetAttribute(_bstr_t(u"validate"), &stored), S_OK);
        EXPECT_EQ(documenttests::VariantText(stored), Wide(c.stored)) << c.name;
        ASSERT_EQ(s1->get_Validate(&on), S_OK);
        EXPECT_EQ(on, c.read) << c.name;
    }
    // GetAttribute tells an absent attribute apart with VT_NULL, whereas the typed getter for the
    // missing method above gives an empty text.
    _variant_t missing;
    ASSERT_EQ(s1->GetAttribute(_bstr_t(u"nothing"), &missing), S_OK);
    EXPECT_EQ(missing.vt, VT_NULL);
}

// Every id is checked twice: as stored on the new bind, and as a key that finds the bind again.
// Ids with both quote kinds fit in no single XPath 1.0 string literal, and the 10240 characters
// rule out a short fixed buffer.
TEST_F(FormBindTest, IdsOfAnyContentAreTakenLiterally) {
    const std::u16string big(10240, u'i');
    for (const std::u16string& id :
         {std::u16string(u"a\"b"), std::u16string(u"it's"), std::u16string(u"'\"]<&"), big}) {
        XMLVrnFormBindPtr added = Added(*this, nullptr, id.c_str(), nullptr, 0);
        ASSERT_TRUE(added);
        EXPECT_EQ(Get(added.GetInterfacePtr(), &XMLVrnFormBind::get_Id), Narrow(id));
        EXPECT_EQ(IdOf(Bind(id.c_str())), Narrow(id));
    }
}

TEST_F(FormBindTest, ALockedDocumentRefusesBindAndSubmitChanges) {
    const std::string before = State();
    // The objects are fetched before the lock, so the refusals below come from the changing calls
    // and not from the lookups.
    XMLVrnFormBindPtr one = Bind(u"one"), inner = Bind(u"inner");
    XMLVrnFormSubmitPtr s1 = Submission(_variant_t(u"s1"));
    // While this bit is set, each change below must be refused with E_ACCESSDENIED.
    Doc()->SetStatusBit3();
    XMLVrnFormBind* added = nullptr;
    const std::function<HRESULT()> changes[] = {
        [&] { return one->put_Nodeset(_bstr_t(u"x")); },
        [&] { return one->AddBind(_bstr_t(u"n"), nullptr, 0, &added); },
        [&] { return one->RemoveBind(inner); },
        [&] { return s1->put_Action(_bstr_t(u"x")); },
        [&] { return s1->put_Relevant(VARIANT_FALSE); },
        [&] { return s1->SetAttribute(_bstr_t(u"a"), _variant_t(u"b")); },
    };
    for (size_t n = 0; n < std::size(changes); ++n) {
        // Error information belongs to the thread and outlasts a call. Clearing it first ensures
        // that the text read below was set by this very change.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(changes[n](), E_ACCESSDENIED) << "change " << n;
        EXPECT_EQ(documenttests::ErrorInfoText(), RefusedEditText()) << "change " << n;
    }
    // The refused AddBind must not hand out a bind either.
    EXPECT_EQ(added, nullptr);
    Doc()->ClearStatusBit3();
    EXPECT_EQ(State(), before);
}

TEST_F(FormBindTest, BindsAndSubmitsOfAReleasedDocumentAnswerDisconnected) {
    XMLVrnFormBindPtr one = Bind(u"one");
    XMLVrnFormSubmitPtr s1 = Submission(_variant_t(u"s1"));
    // Drops the fixture's document while `one` and `s1` are still held, so the objects outlive
    // what they refer to and must report it instead of reaching for it.
    document_ = nullptr;
    // The out parameters start as null and are shared by the calls; they are checked once at the
    // end, which shows that no failed call wrote a result.
    BSTR text = nullptr;
    XMLVrnFormBind* bind = nullptr;
    XMLVrnFormDataItem* item = nullptr;
    VARIANT_BOOL on = 0;
    _variant_t value;
    const struct {
        const char* name;
        // Getters, setters, navigation and structural changes are all covered, because each must
        // notice the lost document on its own. RemoveBind even gets the bind itself as argument
        // and still has to answer disconnected.
        std::function<HRESULT()> call;
    } calls[] = {
        {"Id", [&] { return one->get_Id(&text); }},
        {"put_Relevant", [&] { return one->put_Relevant(_bstr_t(u"x")); }},
        {"NextBind", [&] { return one->get_NextBind(&bind); }},
        {"ParentBind", [&] { return one->get_ParentBind(&bind); }},
        {"AddBind", [&] { return one->AddBind(_bstr_t(u"n"), nullptr, 0, &bind); }},
        {"RemoveBind", [&] { return one->RemoveBind(one); }},
        {"DataXPath", [&] { return one->get_DataXPath(&text); }},
        {"SelectData", [&] { return one->SelectData(&item); }},
        {"submit Id", [&] { return s1->get_Id(&text); }},
        {"submit Validate", [&] { return s1->get_Validate(&on); }},
        {"submit put_Method", [&] { return s1->put_Method(_bstr_t(u"post")); }},
        {"submit GetAttribute", [&] { return s1->GetAttribute(_bstr_t(u"id"), &value); }},
    };
    for (const auto& c : calls) {
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(c.call(), RPC_E_DISCONNECTED) << c.name;
        EXPECT_EQ(documenttests::ErrorInfoText(), DisconnectedText()) << c.name;
    }
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(bind, nullptr);
    EXPECT_EQ(item, nullptr);
}

// Built on the base fixture, since FormBindTest would open a form that has a model.
TEST_F(DataObjectsTest, AFormWithoutModelHandsOutNoBindsNorSubmissions) {
    document_ = Open(_variant_t(Expand(FormText("<fo:block>x</fo:block>")).c_str()));
    ASSERT_TRUE(document_);
    // With no fm:model there is no root bind to start from; the lookups by Id and by index must
    // then give null pointers too.
    EXPECT_FALSE(RootBind());
    EXPECT_FALSE(Bind(u"one"));
    EXPECT_FALSE(Submission(_variant_t(LONG(0))));
}
