// The data item object: the walk over attributes and child elements, values, and the
// changes (each one undo step, refused by a locked document, bad moves refused).
#include "core/automation/tests/dataobjectsfixture.h"

#include <functional>

using dataobjects::Get;
using dataobjects::Utf8;

namespace {

// Where a walk of steps ends: the item's name and kind, or "null".
std::string Describe(XMLVrnFormDataItem* item) {
    // A step past the end gives a null item, so the text "null" lets a table row expect the end of
    // a walk just like a name.
    if (item == nullptr) return "null";
    LONG kind = 0;
    EXPECT_EQ(item->get_Kind(&kind), S_OK);
    // The "@" suffix keeps an attribute apart from an element of the same name: attribute x gives
    // "x@", element x gives "x".
    return Get(item, &XMLVrnFormDataItem::get_Name) + (kind == 2 ? "@" : "");
}

// Takes one step and expects S_OK even where there is nothing to step to. The end of a walk is
// therefore a success with a null pointer, which callers test as false. A letter outside the
// switch leaves E_FAIL in hr and fails the expectation.
XMLVrnFormDataItemPtr Step(XMLVrnFormDataItem* from, char step) {
    XMLVrnFormDataItem* next = nullptr;
    HRESULT hr = E_FAIL;
    switch (step) {
    case 'n':
        hr = from->get_NextSibling(&next);
        break;
    case 'p':
        hr = from->get_PreviousSibling(&next);
        break;
    case 'u':
        hr = from->get_Parent(&next);
        break;
    case 'f':
        hr = from->get_FirstChild(&next);
        break;
    }
    EXPECT_EQ(hr, S_OK);
    // The false stops the smart pointer from taking a second reference, since the getter has
    // already handed one over. With true, each step would leak an item.
    return XMLVrnFormDataItemPtr(next, false);
}

} // namespace

// Each row starts afresh at the root. Row "fnnnn" goes a, x, y, b, c and then off the end. Going
// back is not the mirror of going forward: "fnn" passes from the last attribute to b, but "fnnp"
// finds nothing before b.
TEST_F(DataObjectsTest, WalkTreatsAttributesAsFirstChildren) {
    ASSERT_TRUE(OpenModel("<a x='1' y='2'><b/><c/></a>"));
    const struct {
        const char* steps; // f first child, n next, p previous, u parent
        const char* end;
    } cases[] = {
        {"", "a"},         {"f", "x@"},    {"fn", "y@"},   {"fnn", "b"},   {"fnnn", "c"},
        {"fnnnn", "null"}, {"fnp", "x@"},  {"fp", "null"}, {"fu", "a"},    {"fnnf", "null"},
        {"fnnp", "null"},  {"fnnnp", "b"}, {"u", "null"},  {"ff", "null"}, {"fnnu", "a"},
    };
    for (const auto& c : cases) {
        XMLVrnFormDataItemPtr at = Root();
        // The walk stops at the first null item, as Step calls through the pointer it is given. A
        // walk that ends too early is then reported as "null" rather than crashing.
        for (const char* s = c.steps; *s != 0 && at; ++s)
            at = Step(at, *s);
        EXPECT_EQ(Describe(at), c.end) << "steps '" << c.steps << "'";
    }
    XMLVrnFormDataItemPtr x = Step(Root(), 'f');
    // Elements carry their position in a path even when they are alone, while attributes have
    // none.
    EXPECT_EQ(Get(x.GetInterfacePtr(), &XMLVrnFormDataItem::get_XPath), "/a[1]/@x");
    EXPECT_EQ(Get(x.GetInterfacePtr(), &XMLVrnFormDataItem::get_Value), "1");
}

namespace {

// Walks every item below (and including) the item, checking each path the walk derived
// against the path counted afresh from its node.
void CheckWalkedPaths(XMLVrnFormDataItem* item, int& checked) {
    FormDataItemI* own = OwnObject<FormDataItemI>(item);
    ASSERT_NE(own, nullptr);
    std::u16string fresh = GetNodeXPath(own->Element()).Text();
    // An attribute item is held as its element plus a name, so the expected path is the element's
    // path with the name added, as in /d[1]/r[1]/@a.
    if (own->IsAttribute()) fresh += u"/@" + own->AttributeName();
    EXPECT_EQ(Get(item, &XMLVrnFormDataItem::get_XPath), Narrow(fresh));
    ++checked;
    // Stepping from the first child covers the attributes and then the elements. An attribute has
    // no first child, so the recursion ends there.
    for (XMLVrnFormDataItemPtr child = Step(item, 'f'); child; child = Step(child, 'n')) {
        CheckWalkedPaths(child, checked);
        // Back and up give the paths counted afresh too.
        for (char step : {'p', 'u'})
            if (XMLVrnFormDataItemPtr other = Step(child, step)) {
                FormDataItemI* back = OwnObject<FormDataItemI>(other);
                std::u16string path = GetNodeXPath(back->Element()).Text();
                if (back->IsAttribute()) path += u"/@" + back->AttributeName();
                EXPECT_EQ(Get(other.GetInterfacePtr(), &XMLVrnFormDataItem::get_XPath),
                          Narrow(path));
            }
    }
}

} // namespace

TEST_F(DataObjectsTest, WalkedPathsAreThePathsOfTheNodes) {
    // The data is chosen to make counting hard: text and a comment between elements, the same
    // local name under two prefixes and under none, and r elements parted by an s.
    ASSERT_TRUE(OpenModel("<d xmlns:n='urn:n' xmlns:m='urn:m'><r a='1' b='2'><x/>t<y/><x/></r>"
                          "<r><n:x/><m:x/><n:x/><x/></r><!-- c --><s/><r/><s><r/><r/></s></d>"));
    int checked = 0;
    CheckWalkedPaths(Root(), checked);
    // The data has 15 elements, and the attributes a and b make 17 items. The bound catches a walk
    // that stops early and would otherwise pass with few paths checked.
    EXPECT_GT(checked, 15);
    // A change of the tree: paths found before it are not carried on.
    XMLVrnFormDataItemPtr first = Item("/d/r[1]");
    ASSERT_EQ(Item("/d")->RemoveChild(Item("/d/s[1]")), S_OK);
    // The item was made before the removal and is stepped from after it, so a path remembered from
    // the old tree would show up here.
    XMLVrnFormDataItemPtr next = Step(first, 'n');
    ASSERT_TRUE(next);
    EXPECT_EQ(Get(next.GetInterfacePtr(), &XMLVrnFormDataItem::get_XPath), "/d[1]/r[2]");
    CheckWalkedPaths(Root(), checked);
}

TEST_F(DataObjectsTest, ValuesNamesAndNamespaces) {
    ASSERT_TRUE(OpenModel("<d><p>ab<i>c</i>d</p><n:q xmlns:n='urn:n' n:k='v'/></d>"));
    XMLVrnFormDataItemPtr p = Item("/d/p");
    // The value joins the element's own text nodes, "ab" and "d". The "c" inside the child element
    // i is left out.
    EXPECT_EQ(Get(p.GetInterfacePtr(), &XMLVrnFormDataItem::get_Value), "abd");
    XMLVrnFormDataItemPtr q = Step(p, 'n');
    ASSERT_TRUE(q);
    EXPECT_EQ(Get(q.GetInterfacePtr(), &XMLVrnFormDataItem::get_Name), "n:q");
    EXPECT_EQ(Get(q.GetInterfacePtr(), &XMLVrnFormDataItem::get_Prefix), "n");
    EXPECT_EQ(Get(q.GetInterfacePtr(), &XMLVrnFormDataItem::get_NamespaceURI), "urn:n");
    VARIANT_BOOL same = VARIANT_FALSE;
    XMLVrnFormDataItemPtr again = Item("/d/p");
    // Identity is that of the node and not of the item object, so callers can't compare item
    // pointers instead.
    ASSERT_EQ(p->IsSameNode(again, &same), S_OK);
    EXPECT_EQ(same, VARIANT_TRUE) << "two items made separately for one element";
    ASSERT_EQ(p->IsSameNode(q, &same), S_OK);
    EXPECT_EQ(same, VARIANT_FALSE);
    // A null item is a valid question with the answer false, not an error.
    ASSERT_EQ(p->IsSameNode(nullptr, &same), S_OK);
    EXPECT_EQ(same, VARIANT_FALSE);
}

// Each change is one undo step: it changes the data, counts as a change with the changed
// event, and one Undo gives back the form and its data exactly as they were.
struct ItemChange {
    const char* name;
    // Gets the running test, so that an entry can look up its items by path after the form has
    // been opened.
    std::function<void(DataObjectsTest&)> change;
    const char* expect; // in the instance's XML after the change
};
// GoogleTest finds this by argument lookup and prints the name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const ItemChange& change, std::ostream* out) {
    *out << change.name;
}

class DataItemChangeTest : public DataObjectsTest,
                           public ::testing::WithParamInterface<ItemChange> {};

// The whole state is compared, not just the edited node. A change recorded as two steps would
// fail, because a single Undo would leave half of it behind.
TEST_P(DataItemChangeTest, IsOneUndoStep) {
    ASSERT_TRUE(OpenModel("<r k='1'><b>one</b><b>two</b><c/></r>"));
    const std::string before = State();
    ASSERT_TRUE(Saved());
    // Opening the form may have raised events already. They are dropped so that the count below
    // can come from the change alone.
    host_.events.clear();
    GetParam().change(*this);
    EXPECT_NE(State(), before);
    EXPECT_NE(CanonicalFormXml(Instance()).find(GetParam().expect), std::string::npos)
        << CanonicalFormXml(Instance());
    EXPECT_FALSE(Saved());
    EXPECT_NE(std::count(host_.events.begin(), host_.events.end(), 5), 0) << "changed event";
    ASSERT_TRUE(Doc()->Undo());
    EXPECT_EQ(State(), before);
    // Undoing back to the saved state must also make the document count as saved again.
    EXPECT_TRUE(Saved());
    ASSERT_TRUE(Doc()->Redo());
    EXPECT_NE(CanonicalFormXml(Instance()).find(GetParam().expect), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DataItemChangeTest,
    ::testing::Values(
        ItemChange{"ElementValue",
                   [](DataObjectsTest& t) {
                       // The text is taken as characters, not markup. The canonical XML escapes
                       // the less-than sign and the ampersand and leaves the apostrophes as they
                       // are.
                       EXPECT_EQ(t.Item("/r/b[2]")->put_Value(_bstr_t(u"2 < 3 & 'x'")), S_OK);
                   },
                   "<b>2 &lt; 3 &amp; 'x'</b>"},
        ItemChange{
            "EmptyElementValue",
            [](DataObjectsTest& t) { EXPECT_EQ(t.Item("/r/c")->put_Value(_bstr_t(u"v")), S_OK); },
            "<c>v</c>"},
        ItemChange{"AttributeValue",
                   [](DataObjectsTest& t) {
                       EXPECT_EQ(t.Item("/r/@k")->put_Value(_bstr_t(u"\"q\"")), S_OK);
                   },
                   "k=\"&quot;q&quot;\""},
        ItemChange{"AddElement",
                   [](DataObjectsTest& t) {
                       XMLVrnFormDataItem* added = nullptr;
                       // Kind 1 adds an element, which goes after the last child, here behind c.
                       // The returned item is a reference owned by the caller, hence the Release
                       // below.
                       EXPECT_EQ(t.Item("/r")->AddChild(1, _bstr_t(u"new"), &added), S_OK);
                       ASSERT_NE(added, nullptr);
                       EXPECT_EQ(Get(added, &XMLVrnFormDataItem::get_XPath), "/r[1]/new[1]");
                       added->Release();
                   },
                   "<c></c><new></new></r>"},
        ItemChange{"AddAttribute",
                   [](DataObjectsTest& t) {
                       XMLVrnFormDataItem* added = nullptr;
                       // Kind 2 adds an attribute, which starts with an empty value.
                       EXPECT_EQ(t.Item("/r/c")->AddChild(2, _bstr_t(u"z"), &added), S_OK);
                       ASSERT_NE(added, nullptr);
                       LONG kind = 0;
                       added->get_Kind(&kind);
                       EXPECT_EQ(kind, 2);
                       added->Release();
                   },
                   "<c z=\"\">"},
        ItemChange{"RemoveElement",
                   [](DataObjectsTest& t) {
                       EXPECT_EQ(t.Item("/r")->RemoveChild(t.Item("/r/b[1]")), S_OK);
                   },
                   "<r k=\"1\"><b>two</b>"},
        ItemChange{
            "RemoveAttribute",
            [](DataObjectsTest& t) { EXPECT_EQ(t.Item("/r")->RemoveChild(t.Item("/r/@k")), S_OK); },
            "<r><b>"},
        ItemChange{"MoveBefore",
                   [](DataObjectsTest& t) {
                       // VARIANT_TRUE places the item as a sibling in front of the target;
                       // VARIANT_FALSE, as in the next entry, places it inside the target.
                       EXPECT_EQ(t.Item("/r/c")->MoveTo(t.Item("/r/b[1]"), VARIANT_TRUE), S_OK);
                   },
                   "<r k=\"1\"><c></c><b>one</b>"},
        ItemChange{"MoveInto",
                   [](DataObjectsTest& t) {
                       EXPECT_EQ(t.Item("/r/b[1]")->MoveTo(t.Item("/r/c"), VARIANT_FALSE), S_OK);
                   },
                   "<c><b>one</b></c>"},
        ItemChange{
            "MoveAttribute",
            [](DataObjectsTest& t) {
                XMLVrnFormDataItemPtr k = t.Item("/r/@k");
                EXPECT_EQ(k->MoveTo(t.Item("/r/c"), VARIANT_FALSE), S_OK);
                // After the move the attribute sits on c, yet the item still answers with the path
                // on r. To work with the moved attribute, fetch a new item.
                EXPECT_EQ(Get(k.GetInterfacePtr(), &XMLVrnFormDataItem::get_XPath), "/r[1]/@k")
                    << "the item keeps its element";
            },
            "<r><b>one</b><b>two</b><c k=\"1\">"}),
    [](const ::testing::TestParamInfo<ItemChange>& info) { return std::string(info.param.name); });

// Records find their nodes by path: after a change through an item moved the nodes about,
// undoing an older step still reaches its own node.
struct ShapeChange {
    const char* name;
    std::function<void(DataObjectsTest&)> change;
};
void PrintTo(const ShapeChange& change, std::ostream* out) {
    *out << change.name;
}

class OlderStepTest : public DataObjectsTest, public ::testing::WithParamInterface<ShapeChange> {};

// The value change is made on b[2], then the shape changes. Removing b[1] turns that node into
// b[1], and moving b[3] to the front turns it into b[3]. The first Undo must restore the order
// before the second looks for b[2] again.
TEST_P(OlderStepTest, UndoOfAnOlderStepActsOnItsOwnNode) {
    ASSERT_TRUE(OpenModel("<r><b>one</b><b>two</b><b>three</b></r>"));
    const std::string original = State();
    ASSERT_EQ(Item("/r/b[2]")->put_Value(_bstr_t(u"TWO")), S_OK);
    const std::string afterValue = State();
    GetParam().change(*this);
    // Some entries don't check the result of their call, so this makes sure that the shape really
    // changed before the undo is judged.
    ASSERT_NE(State(), afterValue);
    ASSERT_TRUE(Doc()->Undo());
    EXPECT_EQ(State(), afterValue);
    ASSERT_TRUE(Doc()->Undo());
    EXPECT_EQ(State(), original);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, OlderStepTest,
    ::testing::Values(
        ShapeChange{"AddChild",
                    [](DataObjectsTest& t) {
                        XMLVrnFormDataItem* added = nullptr;
                        t.Item("/r")->AddChild(1, _bstr_t(u"b"), &added);
                        ASSERT_NE(added, nullptr);
                        added->Release();
                    }},
        ShapeChange{"RemoveChild",
                    [](DataObjectsTest& t) { t.Item("/r")->RemoveChild(t.Item("/r/b[1]")); }},
        ShapeChange{"MoveTo",
                    [](DataObjectsTest& t) {
                        EXPECT_EQ(t.Item("/r/b[3]")->MoveTo(t.Item("/r/b[1]"), VARIANT_TRUE), S_OK);
                    }}),
    [](const ::testing::TestParamInfo<ShapeChange>& info) { return std::string(info.param.name); });

TEST_F(DataObjectsTest, AnItemHeldOverUndoAndRedoKeepsItsNode) {
    ASSERT_TRUE(OpenModel("<r><b>one</b><c/></r>"));
    XMLVrnFormDataItemPtr b = Item("/r/b");
    ASSERT_EQ(Item("/r")->RemoveChild(b), S_OK);
    ASSERT_TRUE(Doc()->Undo());
    // The write works only if Undo puts back the very node the item holds. A copy would leave the
    // item on a node outside the data. The result is read by path, independently of the item.
    ASSERT_EQ(b->put_Value(_bstr_t(u"back")), S_OK) << "the same node is back in the data";
    EXPECT_EQ(NodeText(SelectSingle(Instance(), u"/r/b")), u"back");
}

TEST_F(DataObjectsTest, BadMovesAreRefusedAndChangeNothing) {
    ASSERT_TRUE(OpenModel("<r x='1'><b><i><j/></i></b><c x='2'/><e x=''/></r>"));
    const std::string before = State();
    // Refused are moves that would put an element inside itself, take away the root or give it a
    // sibling, and attribute moves onto an element that already has a value under that name.
    const struct {
        const char* name;
        const char* item;
        const char* target;
        VARIANT_BOOL before;
        HRESULT expected;
    } cases[] = {
        {"onto itself", "/r/b", "/r/b", VARIANT_FALSE, E_UNEXPECTED},
        {"before itself", "/r/b", "/r/b", VARIANT_TRUE, E_UNEXPECTED},
        {"into its child", "/r/b", "/r/b/i", VARIANT_FALSE, E_UNEXPECTED},
        {"into a grandchild", "/r/b", "/r/b/i/j", VARIANT_TRUE, E_UNEXPECTED},
        {"the root away", "/r", "/r/c", VARIANT_FALSE, E_UNEXPECTED},
        {"beside the root", "/r/c", "/r", VARIANT_TRUE, E_UNEXPECTED},
        {"attribute onto a value", "/r/@x", "/r/c", VARIANT_FALSE, E_UNEXPECTED},
        {"attribute onto its element", "/r/@x", "/r", VARIANT_FALSE, E_UNEXPECTED},
    };
    for (const auto& c : cases) {
        // Clears any error text left on the thread, so that the text found afterwards belongs to
        // this call.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(Item(c.item)->MoveTo(Item(c.target), c.before), c.expected) << c.name;
        EXPECT_NE(documenttests::ErrorInfoText(), u"") << c.name;
        EXPECT_EQ(State(), before) << c.name;
    }
    EXPECT_TRUE(Saved());
    // A refused move must not leave an empty undo step behind either.
    EXPECT_FALSE(Doc()->CanUndo());
    EXPECT_EQ(Item("/r/b")->MoveTo(nullptr, VARIANT_FALSE), E_INVALIDARG);
    // An empty value counts as none: the attribute moves over it.
    ASSERT_EQ(Item("/r/@x")->MoveTo(Item("/r/e"), VARIANT_FALSE), S_OK);
    EXPECT_EQ(AttributeText(SelectSingle(Instance(), u"/r/e"), u"x"), u"1");
}

TEST_F(DataObjectsTest, NamesAndValuesOfAnyContentAreTakenLiterally) {
    ASSERT_TRUE(OpenModel("<r><b/></r>"));
    const std::u16string big(10240, u'q');
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"quotes", u"say \"hi\""},
        {"apostrophes", u"it's"},
        {"both", u"'a' \"b\" ]]> <x/> &amp;"},
        {"ten kilobytes", big},
    };
    for (const auto& c : cases) {
        XMLVrnFormDataItemPtr b = Item("/r/b");
        ASSERT_EQ(b->put_Value(_bstr_t(c.text.c_str())), S_OK) << c.name;
        EXPECT_EQ(Get(b.GetInterfacePtr(), &XMLVrnFormDataItem::get_Value), Narrow(c.text))
            << c.name;
        // Not a name: nothing is added and nothing changes.
        const std::string before = State();
        // Starts as a non-null dummy, so that the null check after the first call proves that
        // AddChild wrote the result itself.
        XMLVrnFormDataItem* added = reinterpret_cast<XMLVrnFormDataItem*>(1);
        // The run of 10240 letters is a valid name and would be added, so it is left out here and
        // tried at the end.
        if (c.text != big) {
            // A bad name is answered with S_OK and a null item, so callers must test the pointer
            // and not just the result code.
            EXPECT_EQ(b->AddChild(1, _bstr_t(c.text.c_str()), &added), S_OK) << c.name;
            EXPECT_EQ(added, nullptr) << c.name;
            EXPECT_EQ(b->AddChild(2, _bstr_t(c.text.c_str()), &added), S_OK) << c.name;
            EXPECT_EQ(added, nullptr) << c.name;
            EXPECT_EQ(State(), before) << c.name;
        }
    }
    // A long name is a name.
    XMLVrnFormDataItem* added = nullptr;
    ASSERT_EQ(Item("/r/b")->AddChild(2, _bstr_t(big.c_str()), &added), S_OK);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Get(added, &XMLVrnFormDataItem::get_Name).size(), big.size());
    added->Release();
}

TEST_F(DataObjectsTest, ALockedDocumentRefusesEveryChange) {
    ASSERT_TRUE(OpenModel("<r k='1'><b>one</b><c/></r>"));
    const std::string before = State();
    // The items are fetched before the lock, which shows that the check is made at the time of the
    // change and not when the item is created.
    XMLVrnFormDataItemPtr r = Item("/r"), b = Item("/r/b"), c = Item("/r/c"), k = Item("/r/@k");
    Doc()->SetStatusBit3();
    const std::function<HRESULT()> changes[] = {
        [&] { return b->put_Value(_bstr_t(u"x")); },
        [&] { return k->put_Value(_bstr_t(u"x")); },
        [&] {
            XMLVrnFormDataItem* added = nullptr;
            return r->AddChild(1, _bstr_t(u"n"), &added);
        },
        [&] { return r->RemoveChild(b); },
        [&] { return b->MoveTo(c, VARIANT_FALSE); },
    };
    for (size_t n = 0; n < std::size(changes); ++n) {
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(changes[n](), E_ACCESSDENIED) << "change " << n;
        EXPECT_EQ(documenttests::ErrorInfoText(), RefusedEditText()) << "change " << n;
    }
    Doc()->ClearStatusBit3();
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(Saved());
}

TEST_F(DataObjectsTest, ARemovedNodeIsNoLongerChanged) {
    ASSERT_TRUE(OpenModel("<r><b>one</b></r>"));
    XMLVrnFormDataItemPtr b = Item("/r/b");
    ASSERT_EQ(Item("/r")->RemoveChild(b), S_OK);
    const std::string before = State();
    // The item still holds its node, but the node is no longer part of the data. Undoing the
    // removal would make it writable again, as the test of items held over an undo shows.
    EXPECT_EQ(b->put_Value(_bstr_t(u"lost")), E_UNEXPECTED);
    EXPECT_EQ(State(), before);
    // Reading it still works.
    EXPECT_EQ(Get(b.GetInterfacePtr(), &XMLVrnFormDataItem::get_Value), "one");
}

TEST_F(DataObjectsTest, ItemsOfAReleasedDocumentAnswerDisconnected) {
    ASSERT_TRUE(OpenModel("<r k='1'><b>one</b></r>"));
    XMLVrnFormDataItemPtr r = Root(), k = Item("/r/@k");
    ASSERT_TRUE(r);
    // Drops the fixture's reference to the document while the two items live on. They must notice
    // that it is gone instead of reaching into it.
    document_ = nullptr;
    BSTR text = nullptr;
    LONG kind = 0;
    XMLVrnFormDataItem* item = nullptr;
    VARIANT_BOOL same = 0;
    const struct {
        const char* name;
        std::function<HRESULT()> call;
    } calls[] = {
        {"Kind", [&] { return r->get_Kind(&kind); }},
        {"Value", [&] { return k->get_Value(&text); }},
        {"put_Value", [&] { return r->put_Value(_bstr_t(u"x")); }},
        {"Name", [&] { return r->get_Name(&text); }},
        {"Prefix", [&] { return r->get_Prefix(&text); }},
        {"NamespaceURI", [&] { return r->get_NamespaceURI(&text); }},
        {"NextSibling", [&] { return k->get_NextSibling(&item); }},
        {"PreviousSibling", [&] { return r->get_PreviousSibling(&item); }},
        {"Parent", [&] { return k->get_Parent(&item); }},
        {"FirstChild", [&] { return r->get_FirstChild(&item); }},
        {"AddChild", [&] { return r->AddChild(1, _bstr_t(u"n"), &item); }},
        {"RemoveChild", [&] { return r->RemoveChild(k); }},
        {"IsSameNode", [&] { return r->IsSameNode(k, &same); }},
        {"XPath", [&] { return r->get_XPath(&text); }},
        {"MoveTo", [&] { return k->MoveTo(r, VARIANT_FALSE); }},
    };
    for (const auto& c : calls) {
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(c.call(), RPC_E_DISCONNECTED) << c.name;
        EXPECT_EQ(documenttests::ErrorInfoText(), DisconnectedText()) << c.name;
    }
    // The calls share these output variables, so null here means that none of the failing methods
    // handed out a string or an item that would need freeing.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(item, nullptr);
    // Late bound too.
    _variant_t result;
    DISPPARAMS none{};
    // No exception structure is passed, so the code must come back as the result of Invoke itself,
    // the same as for the direct calls.
    EXPECT_EQ(r->Invoke(7, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              RPC_E_DISCONNECTED);
}

TEST_F(DataObjectsTest, AFormWithoutModelHandsOutNoData) {
    document_ = Open(_variant_t(Expand(FormText("<fo:block>x</fo:block>")).c_str()));
    ASSERT_TRUE(document_);
    // The non-null start proves that the getter writes null. A missing model is a success without
    // an item, not an error.
    XMLVrnFormDataItem* item = reinterpret_cast<XMLVrnFormDataItem*>(1);
    ASSERT_EQ(document_->get_ModelInstance(&item), S_OK);
    EXPECT_EQ(item, nullptr);
}
