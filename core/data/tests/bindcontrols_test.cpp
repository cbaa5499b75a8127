// Binding the form's controls to the data instance: section copies that follow the data,
// values, missing data nodes created within bounds, and the walks over data.
#include "core/data/bindcontrols.h"
#include "core/data/tests/datamodelfixture.h"
#include "core/document/editservices.h"
#include "core/document/selobj.h"
#include "core/document/tests/tracecapture.h"

#include <chrono>
#include <vector>

namespace {

// Bindings of a form whose data root is "data" with rows of an amount and a note.
const std::string kRowBinds =
    "<fm:bind Id='b_data' nodeset='/data'><fm:bind Id='b_title' nodeset='head/title'/>"
    "<fm:bind Id='b_row' nodeset='row'><fm:bind Id='b_amount' nodeset='amount'/>"
    "<fm:bind Id='b_note' nodeset='extra/note/@lang'/></fm:bind></fm:bind>"
    "<fm:bind Id='b_head' nodeset='/data/head'><fm:bind Id='b_sub' nodeset='info'>"
    "<fm:bind Id='b_deep' nodeset='deep'/></fm:bind></fm:bind>";

// Gives one row per amount, in order: {"a", "b"} makes two rows whose only child is the amount.
// Amounts are inserted unescaped, so they have to be valid XML text.
std::string Rows(std::initializer_list<const char*> amounts) {
    std::string rows;
    for (const char* amount : amounts)
        rows += std::string("<row><amount>") + amount + "</amount></row>";
    return rows;
}

// Puts identical sections bound to b_row side by side. The tests choose the count above, below or
// equal to the number of data rows to see copies removed, added or left alone.
std::string SectionCopies(int copies, const std::string& fields) {
    std::string flow;
    for (int i = 0; i < copies; ++i)
        flow += "<fo:block formVrnrepe='b_row'>" + fields + "</fo:block>";
    return flow;
}

// Loads forms over kRowBinds and then changes the data directly. SetData and AddRow touch only the
// instance, never the controls, so a control that still shows its former text proves that it was
// not bound.
class BindControlsTest : public DataModelTest {
protected:
    // Loads the form with the row bindings and the flow (its load binds the controls).
    void LoadRows(const std::string& instance, const std::string& flow) {
        // The closing "after" block gives the copies a sibling behind them, which lets a test see
        // whether new copies are put in front of it or at the end of the flow.
        ASSERT_TRUE(LoadModel(ModelForm(instance, kRowBinds, flow + "<fo:block>after</fo:block>")));
        ASSERT_TRUE(Model());
    }
    IXMLDOMNodePtr DataRoot() { return Model()->InstanceRoot(); }
    // A full binding, as data loading asks for one.
    void BindAll() {
        // This bit is what asks for a binding of all controls. Without it BindAllFields looks only
        // at the refresh queue and returns false when that is empty.
        doc->SetStatusBits(kStatusInstanceChanged, true);
        EXPECT_TRUE(doc->BindAllFields());
        EXPECT_FALSE(doc->IsStatusBit19());
    }
    void SetData(const char* path, const char16_t* value) {
        IXMLDOMNodePtr node = InstanceNode(path);
        // Without this a mistyped path would be used as a null node. The assertion leaves only
        // this helper, so the test itself goes on and reports the path.
        ASSERT_TRUE(node) << path;
        node->put_text(_bstr_t(value));
    }
    // The row's data gets another instance (a copy of the last one).
    void AddRow(const char16_t* amount) {
        // Needs at least one row in the data, because the new one is a deep clone of the last.
        // Whatever else that row holds is repeated; only the amount differs.
        IXMLDOMNodePtr last = InstanceNode("row[last()]"), copy, added;
        ASSERT_TRUE(last);
        last->cloneNode(VARIANT_TRUE, &copy);
        DataRoot()->appendChild(copy, &added);
        SelectSingle(added, u"amount")->put_text(_bstr_t(amount));
    }
    // Collects the text of every match in the order the selection gives them, so that comparing
    // with an expected list checks number and order as well as values.
    std::vector<std::string> Texts(const char* xpath) {
        std::vector<std::string> texts;
        for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, Wide(xpath).c_str()))
            texts.push_back(Narrow(NodeText(node)));
        return texts;
    }
};

using Strings = std::vector<std::string>;

// While it lives, the selection's form control is the first amount field.
class SelectionOnAmount {
public:
    SelectionOnAmount() {
        // Starts from the services in force and replaces a single one, so that the others go on
        // working. The previous set is kept and put back by the destructor, before the next test
        // runs.
        EDITSERVICES services = EditServices();
        services.selectionFormElement = [](SELOBJ* mode) {
            DOC* doc = mode->Document();
            // Looked up anew at each request and in the document of the given mode, so the result
            // follows a form whose nodes have been replaced in the meantime.
            return CreateFormElement(SelectSingle(doc->dom, u"//*[@formVrn='b_amount']"), doc);
        };
        previous_ = SetEditServices(services);
    }
    ~SelectionOnAmount() { SetEditServices(previous_); }
    SelectionOnAmount(const SelectionOnAmount&) = delete;
    SelectionOnAmount& operator=(const SelectionOnAmount&) = delete;

private:
    EDITSERVICES previous_;
};

TEST_F(BindControlsTest, SectionCopiesFollowTheNumberOfDataInstances) {
    struct Case {
        const char* name;
        int copies;
        std::initializer_list<const char*> amounts;
    };
    // Covers growing, shrinking and staying equal. One section and the rows a, b, c must end as
    // three sections showing a, b, c; three sections and the row a must end as one.
    for (const Case& c : {Case{"one copy, three instances", 1, {"a", "b", "c"}},
                          Case{"three copies, one instance", 3, {"a"}},
                          Case{"as many copies as instances", 2, {"a", "b"}}}) {
        SCOPED_TRACE(c.name);
        // No explicit binding follows: the load does it, so the placeholder "old" has to be gone
        // from every field already.
        LoadRows("<data>" + Rows(c.amounts) + "</data>",
                 SectionCopies(c.copies, "<fo:inline formVrn='b_amount'>old</fo:inline>"));
        EXPECT_TRUE(doc->IsDataModelMode()) << "the load's binding is done";
        Strings expected(c.amounts.begin(), c.amounts.end());
        EXPECT_EQ(Texts("//*[@formVrnrepe='b_row']/*[@formVrn='b_amount']"), expected);
        // The copies stand together, in front of what followed the first one.
        expected.push_back("after");
        EXPECT_EQ(Texts("//fo:flow/*"), expected);
    }
}

TEST_F(BindControlsTest, SurplusCopiesGoFromTheEndAmongCopiesOfTheSameName) {
    // Three sections named b_row face one data row, with a section of another name after the
    // first. The two behind it are removed, the first stays and shows "a", and "other" is neither
    // counted nor removed.
    LoadRows("<data>" + Rows({"a"}) + "</data>",
             "<fo:block formVrnrepe='b_row'><fo:inline formVrn='b_amount'>1</fo:inline></fo:block>"
             "<fo:block formVrnrepe='other'>keep</fo:block>" +
                 SectionCopies(2, "<fo:inline formVrn='b_amount'>2</fo:inline>"));
    EXPECT_EQ(Texts("//*[@formVrnrepe]"), (Strings{"a", "keep"}));
}

TEST_F(BindControlsTest, ALaidOutFormShowsTheNewCopies) {
    ASSERT_TRUE(
        LoadModel(ModelForm("<data>" + Rows({"a"}) + "</data>", kRowBinds,
                            SectionCopies(1, "<fo:inline formVrn='b_amount'>x</fo:inline>")),
                  true));
    IXMLDOMElementPtr first(Node("//*[@formVrnrepe]"));
    // Puts a mark on the section that serves as the pattern for new ones. A plain clone would
    // carry it along, so the second section is expected to come without it.
    first->setAttribute(_bstr_t(u"reffl"), _variant_t(u"0||0||a"));
    AddRow(u"b");
    BindAll();
    ASSERT_EQ(Texts("//*[@formVrnrepe]"), (Strings{"a", "b"}));
    IXMLDOMNodePtr copy = Node("(//*[@formVrnrepe])[2]");
    EXPECT_EQ(AttributeText(copy, u"reffl"), u"") << "no mark of the first copy";
    // Laid out anew: each copy's layout element is its own.
    for (const char* xpath : {"(//*[@formVrnrepe])[2]", "(//*[@formVrn])[2]"}) {
        SCOPED_TRACE(xpath);
        CHELEMENT* element = NodeLayoutElement(doc, Node(xpath));
        ASSERT_NE(element, nullptr);
        // Finding an element is not enough: if the copy shared the layout of the first section,
        // the pointer would be set but its node would be another one.
        EXPECT_TRUE(SameNode(element->Node(), Node(xpath)));
    }
}

TEST_F(BindControlsTest, TheSampleFormsRowsFollowItsData) {
    ASSERT_TRUE(LoadModel(SampleForm("stall-fees-model.fo"), true));
    ASSERT_TRUE(Model());
    EXPECT_EQ(Texts("//*[@formVrnrepe='b_item']/*[@formVrn='b_goods']"),
              (Strings{"Apples", "Honey", "Rye bread"}));
    // One row fewer in the data, then one more than at first.
    IXMLDOMNodePtr honey = InstanceNode("rows/item[2]"), removed;
    // Taken from the middle, so the text of the third section has to move up: "Rye bread" is now
    // the second row, and one section is surplus.
    ParentNode(honey)->removeChild(honey, &removed);
    BindAll();
    EXPECT_EQ(Texts("//*[@formVrnrepe='b_item']/*[@formVrn='b_goods']"),
              (Strings{"Apples", "Rye bread"}));
    for (const char16_t* goods : {u"Plums", u"Cheese"}) {
        IXMLDOMNodePtr copy, added;
        // The clone is taken from the first item and gets its own goods before it is appended. Two
        // turns bring the rows from two to four, one more than the sample began with.
        InstanceNode("rows/item[1]")->cloneNode(VARIANT_TRUE, &copy);
        SelectSingle(copy, u"goods")->put_text(_bstr_t(goods));
        InstanceNode("rows")->appendChild(copy, &added);
    }
    BindAll();
    EXPECT_EQ(Texts("//*[@formVrnrepe='b_item']/*[@formVrn='b_goods']"),
              (Strings{"Apples", "Rye bread", "Plums", "Cheese"}));
    for (const IXMLDOMNodePtr& field : SelectAll(doc->dom, u"//*[@formVrnrepe='b_item']/*"))
        EXPECT_NE(NodeLayoutElement(doc, field), nullptr) << "every copy is laid out";
}

TEST_F(BindControlsTest, FieldsFallBackToTheAbsolutePathAndCreateMissingData) {
    // Has to exist before the form is loaded, since the message about the unbound field is written
    // while the load binds the controls.
    TraceCapture trace;
    LoadRows("<data><head><info><deep>found</deep></info></head>" + Rows({"a"}) + "<tail/></data>",
             "<fo:inline formVrn='b_deep'>old</fo:inline>"
             "<fo:inline formVrn='b_title'>old title</fo:inline>"
             "<fo:inline formVrn='no_such_bind'>unbound</fo:inline>" +
                 SectionCopies(1, "<fo:inline formVrn='b_note'>old note</fo:inline>"));
    // "deep" selects nothing below the data root; /data/head/info/deep does.
    EXPECT_EQ(Text("//*[@formVrn='b_deep']"), "found");
    // head/title and the row's extra/note/@lang did not exist: made empty.
    EXPECT_EQ(XmlOf(InstanceNode("head")), "<head><info><deep>found</deep></info><title/></head>");
    EXPECT_EQ(Text("//*[@formVrn='b_title']"), "");
    // Here a path of three missing steps is completed below the row: the element extra, the
    // element note in it, and the attribute lang with an empty value.
    EXPECT_EQ(XmlOf(InstanceNode("row/extra")), "<extra><note lang=\"\"/></extra>");
    EXPECT_EQ(Text("//*[@formVrn='b_note']"), "");
    // A field whose binding does not exist keeps the text it had in the form; the trace is the
    // only sign of it.
    EXPECT_EQ(Text("//*[@formVrn='no_such_bind']"), "unbound");
    EXPECT_EQ(SelectAll(doc->dom, u"//*[@formVrnrepe]").size(), 1u)
        << "other data beside the row is no instance of the section";
    EXPECT_NE(trace.Text().find(u"form field: no_such_bind is not bind"), std::u16string::npos);
}

TEST_F(BindControlsTest, BindingAControlTakesItsOwnDataOnly) {
    LoadRows("<data>" + Rows({"a", "b"}) + "</data>",
             SectionCopies(2, "<fo:inline formVrn='b_amount'>old</fo:inline>"));
    // Both rows change in the data, but only the second control is bound. If the binding reached
    // further than that control, the first would show "A" as well.
    SetData("row[1]/amount", u"A");
    SetData("row[2]/amount", u"B");
    FormElementPtr second = Control("(//*[@formVrn='b_amount'])[2]");
    // The whole data root is handed over, yet the control has to find its own row: as it stands in
    // the second section, it takes the second amount, "B".
    BindContext(doc, second.get()).BindControl(DataRoot(), false);
    EXPECT_EQ(Texts("//*[@formVrn='b_amount']"), (Strings{"a", "B"}));
    // Three rows now stand against two sections, so binding the first section has to add one.
    AddRow(u"C");
    FormElementPtr section = Control("(//*[@formVrnrepe])[1]");
    BindContext(doc, section.get()).BindControl(DataRoot(), false);
    // The first field is refreshed to "A". The new section behind it still carries "a", the text
    // the first one showed before, and the old second section keeps its "B".
    EXPECT_EQ(Texts("//*[@formVrn='b_amount']"), (Strings{"A", "a", "B"}))
        << "the section's own children are bound; its new copy follows it, not bound yet";
}

TEST_F(BindControlsTest, IncrementalBindingRebindsTheQueuedControlsOnly) {
    LoadRows("<data>" + Rows({"a", "b"}) + "</data>",
             SectionCopies(2, "<fo:inline formVrn='b_amount'>old</fo:inline>"));
    ASSERT_TRUE(doc->IsDataModelMode());
    // The load has bound everything and left no work, so this call has to report that nothing was
    // done.
    EXPECT_FALSE(doc->BindAllFields()) << "nothing queued";
    SetData("row[1]/amount", u"A");
    SetData("row[2]/amount", u"B");
    // Queues the second field only. The first row has changed too, but its control is not in the
    // queue and therefore goes on showing "a" afterwards.
    Model()->refreshQueue.emplace_back(Node("(//*[@formVrn='b_amount'])[2]"));
    EXPECT_TRUE(doc->BindAllFields());
    EXPECT_TRUE(Model()->refreshQueue.empty());
    EXPECT_EQ(Texts("//*[@formVrn='b_amount']"), (Strings{"a", "B"}));
    // A queued element that is no control, or has left the form, is passed over.
    IXMLDOMNodePtr gone = Node("(//*[@formVrnrepe])[1]/*"), removed;
    // The removed node stays alive through the smart pointer, so the queue receives a valid
    // element that no longer has a place in the form.
    ParentNode(gone)->removeChild(gone, &removed);
    Model()->refreshQueue.emplace_back(Node("//fo:flow"));
    Model()->refreshQueue.emplace_back(removed);
    // The flow is no control and the other element is detached. Both entries are still consumed
    // and the call reports work done, so they cannot block the queue for later bindings.
    EXPECT_TRUE(doc->BindAllFields());
    EXPECT_TRUE(Model()->refreshQueue.empty());
}

TEST_F(BindControlsTest, RefreshingBindingsAfterUndoBindsEveryControl) {
    LoadRows("<data>" + Rows({"a"}) + "</data>",
             SectionCopies(1, "<fo:inline formVrn='b_amount'>old</fo:inline>"));
    AddRow(u"b");
    // Without the request bit this call does nothing, although the data already has a second row
    // that the form lacks.
    doc->RefreshBindings();
    EXPECT_EQ(Texts("//*[@formVrn='b_amount']"), (Strings{"a"})) << "not asked for";
    // As an undone data change leaves the document.
    doc->SetStatusBits(kStatusRefreshBindings | kStatusInstanceChanged, true);
    doc->RefreshBindings();
    // Both bits have to be cleared, or the next refresh would bind the whole form once more
    // without any change.
    EXPECT_FALSE(doc->Status() & (kStatusRefreshBindings | kStatusInstanceChanged));
    EXPECT_EQ(Texts("//*[@formVrn='b_amount']"), (Strings{"a", "b"}));
}

TEST_F(BindControlsTest, ClearingAFieldTakesTheModelValueUnlessReadOnly) {
    LoadRows("<data>" + Rows({"a"}) + "</data>",
             SectionCopies(1, "<fo:inline formVrn='b_amount'>old</fo:inline>"));
    // Makes the current data differ from the data the form was loaded with. Only so can the last
    // check tell which of the two the cleared field takes: "a" from the load or "changed".
    SetData("row/amount", u"changed");
    BindAll();
    ASSERT_EQ(Text("//*[@formVrn='b_amount']"), "changed");
    // Must live as long as the calls on mode below, which get the selected control through the
    // replaced service. The mode itself has no selection to offer.
    SelectionOnAmount selection;
    SELOBJ mode(doc, nullptr);
    FormElementPtr field = Control("//*[@formVrn='b_amount']");
    BINDSTATE* state = GetControlBindState(field.get(), true);
    ASSERT_NE(state, nullptr);
    // With the flag set the call has to return false and leave the text alone; the flag is then
    // taken away so that the same field can be tried again.
    state->flags |= kBindReadOnly;
    EXPECT_FALSE(mode.InsertRepeatedData());
    EXPECT_EQ(Text("//*[@formVrn='b_amount']"), "changed");
    state->flags &= ~kBindReadOnly;
    // This time the call goes through the service table rather than the method, so the entry
    // registered there is tested too.
    EXPECT_TRUE(EditServices().insertRepeatedData(&mode));
    EXPECT_EQ(Text("//*[@formVrn='b_amount']"), "a") << "the form's own data";
}

TEST_F(BindControlsTest, StoringValuesWritesTheFormIntoTheData) {
    LoadRows("<data>" + Rows({"a"}) + "</data>",
             SectionCopies(1, "<fo:inline formVrn='b_amount'>old</fo:inline>"));
    // The form now has two sections while the data has one row. Storing must therefore add the
    // missing row and not just write into the existing one.
    DuplicateDataNode(Node("//*[@formVrnrepe]"), 1);
    Control("(//*[@formVrn='b_amount'])[1]")->SetValue(u"one");
    Control("(//*[@formVrn='b_amount'])[2]")->SetValue(u"two");
    // The context starts at the form's root element, so that the values of all controls below it
    // are stored in one pass.
    FormElementPtr root(CreateFormElement(DocumentElement(doc->dom), doc));
    BindContext(doc, root.get()).StoreControlValues(DataRoot());
    EXPECT_EQ(XmlOf(DataRoot()),
              "<data><row><amount>one</amount></row><row><amount>two</amount></row></data>");
}

TEST_F(BindControlsTest, SectionsNestedAHundredDeepAreBound) {
    constexpr int kDepth = 100;
    std::string binds, instance, flow, closing, dataClosing, flowClosing;
    for (int i = 0; i < kDepth; ++i) {
        const std::string n = std::to_string(i);
        // Only the outermost path is absolute: the first binding selects "/data/n0", the second
        // "n1" below it, and so on down to "n99".
        binds += "<fm:bind Id='s" + n + "' nodeset='" + (i == 0 ? "/data/" : "") + "n" + n + "'>";
        closing += "</fm:bind>";
        instance += "<n" + n + ">";
        // The element names differ from level to level, so the closing tags are put in front:
        // after two turns the string is "</n1></n0>". The tags of bindings and sections are alike
        // and can simply be appended.
        dataClosing = "</n" + n + ">" + dataClosing;
        flow += "<fo:block formVrnrepe='s" + n + "'>";
        flowClosing += "</fo:block>";
    }
    binds += "<fm:bind Id='leaf' nodeset='leaf'/>" + closing;
    // The innermost level has two instances; the form shows one.
    const std::string last = "n" + std::to_string(kDepth - 1);
    // The innermost element is closed after its first leaf and opened once more for the second;
    // the collected closing tags then end it and all the levels around it.
    instance = "<data>" + instance + "<leaf>first</leaf></" + last + "><" + last +
               "><leaf>second</leaf>" + dataClosing + "</data>";
    flow += "<fo:inline formVrn='leaf'>old</fo:inline>" + flowClosing;
    ASSERT_TRUE(LoadModel(ModelForm(instance, binds, flow)));
    // Two texts appear only if the binding reaches the hundredth level and duplicates the section
    // there.
    EXPECT_EQ(Texts("//*[@formVrn='leaf']"), (Strings{"first", "second"}));
}

TEST_F(BindControlsTest, ATenMegabyteInstanceBindsInBoundedTime) {
    // Joins two kinds of size: a single text of 4 MiB, and then some 180,000 small elements of 35
    // characters each that fill the rest up to 10 MiB. No control is bound to either.
    std::string instance = "<data><blob>" + std::string(4 << 20, 'x') + "</blob><bulk>";
    while (instance.size() < (10u << 20))
        instance += "<item code='c'>unbound value</item>";
    instance += "</bulk>";
    // One section stands against 300 rows, so 299 copies have to be made in the same load.
    for (int i = 0; i < 300; ++i)
        instance += "<row><amount>" + std::to_string(i) + "</amount></row>";
    instance += "</data>";
    // The clock runs around the whole load, hence the limit covers parsing the text as well as
    // binding the controls.
    const auto start = std::chrono::steady_clock::now();
    LoadRows(instance, SectionCopies(1, "<fo:inline formVrn='b_amount'/>"));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    const Strings amounts = Texts("//*[@formVrn='b_amount']");
    ASSERT_EQ(amounts.size(), 300u);
    // The rows are numbered from 0, so 300 of them end with "299"; this shows that the last
    // section got the last row.
    EXPECT_EQ(amounts.back(), "299");
    EXPECT_LT(seconds.count(), 60.0);
}

TEST_F(BindControlsTest, BindingLookUpsFollowChangedBindingsAndSkipTheData) {
    // An element that looks just like a binding is placed inside the instance. The look-up must
    // not find it, or data could define bindings of the form.
    LoadRows("<data>" + Rows({"a"}) + "<fm:bind Id='in_data' nodeset='x'/></data>",
             SectionCopies(1, "<fo:inline formVrn='b_amount'>old</fo:inline>"));
    EXPECT_EQ(Narrow(doc->GetBindName(u"b_amount")), "amount");
    EXPECT_FALSE(doc->GetBindNode(u"in_data")) << "an element of the data is no binding";
    IXMLDOMElementPtr bind = doc->GetBindNode(u"b_amount");
    // Changes the Id after b_amount has been looked up. An answer remembered from that first
    // search would now be wrong for the old name and missing for the new one.
    bind->setAttribute(_bstr_t(u"Id"), _variant_t(u"renamed"));
    EXPECT_FALSE(doc->GetBindNode(u"b_amount"));
    EXPECT_TRUE(SameNode(doc->GetBindNode(u"renamed"), bind));
    IXMLDOMNodePtr parent = ParentNode(bind), added, removed;
    IXMLDOMNodePtr copy;
    bind->cloneNode(VARIANT_TRUE, &copy);
    // The clone gets its own Id before it is inserted, so that at no time two bindings in the form
    // have the same one.
    IXMLDOMElementPtr(copy)->setAttribute(_bstr_t(u"Id"), _variant_t(u"added"));
    parent->appendChild(copy, &added);
    EXPECT_TRUE(SameNode(doc->GetBindNode(u"added"), added));
    parent->removeChild(added, &removed);
    // The removed element still exists and is held here, but it no longer belongs to the form and
    // must not be found.
    EXPECT_FALSE(doc->GetBindNode(u"added"));
}

// ----- creating data paths

class CreateDataPathTest : public DataModelTest {
protected:
    void SetUp() override {
        DataModelTest::SetUp();
        // The form only provides doc, on which the method is called. The paths are created in
        // separate small documents that each test loads for itself.
        ASSERT_TRUE(LoadModel(ModelForm("<data/>", "")));
    }
};

TEST_F(CreateDataPathTest, AppendsWhatAPathOfNamesAndPositionsLacks) {
    struct Case {
        const char* path;
        const char* created; // the node made last
        const char* after;
    };
    // A position counts the elements already there: with one item present, "item[3]" makes two
    // more and returns the last. A path that already selects something, like "item", makes nothing
    // and returns the existing node. A path with a leading slash starts at the document even
    // though the list element is given.
    for (const Case& c : {
             Case{"item[3]", "<item/>", "<list><item>1</item><item/><item/></list>"},
             Case{"item", "<item>1</item>", "<list><item>1</item></list>"},
             Case{"a/b[2]/@c", "", "<list><item>1</item><a><b/><b c=\"\"/></a></list>"},
             Case{"/list/item[1]/x", "<x/>", "<list><item>1<x/></item></list>"},
             Case{"item[ 2 ]", "<item/>", "<list><item>1</item><item/></list>"},
             Case{"@id", "", "<list id=\"\"><item>1</item></list>"},
         }) {
        SCOPED_TRACE(c.path);
        // Loaded anew in each turn, so that nodes made for one path do not change what the next
        // one finds.
        IXMLDOMDocument2Ptr dom = LoadDoc("<list><item>1</item></list>");
        IXMLDOMNodePtr made = doc->CreateDataPath(DocumentElement(dom), Wide(c.path));
        ASSERT_TRUE(made);
        // For an attribute only the empty text is checked, so the created column stays empty in
        // those cases.
        if (NodeType(made) == NODE_ATTRIBUTE)
            EXPECT_EQ(Narrow(NodeText(made)), "");
        else
            EXPECT_EQ(XmlOf(made), c.created);
        EXPECT_EQ(XmlOf(DocumentElement(dom)), c.after);
    }
}

TEST_F(CreateDataPathTest, CreatesNothingForStepsAppendingCannotSatisfy) {
    for (const char* path : {
             "item[@kind='x']",            // a predicate other than a position
             "item[0]",                    // no position 0
             "item[10001]",                // beyond the bound
             "item[99999999999999999999]", // a huge position
             "new/item[last()]",           // made nothing on the way either
             "new/../other",               // a step that is no name
             "child::new",                 // an axis
             "new[text()='a/b']/x",        // a slash inside a literal
             "undeclared:new",             // a prefix the selection does not know
             "@a/b",                       // an attribute step before the last
             "new/@",                      // no attribute name
             "",                           // nothing
             "new//x",                     // an empty step
             "1new",                       // not a name
         }) {
        SCOPED_TRACE(path);
        IXMLDOMDocument2Ptr dom = LoadDoc("<list><item>1</item></list>");
        EXPECT_FALSE(doc->CreateDataPath(DocumentElement(dom), Wide(path)));
        // A null result alone would not do: for "new/item[last()]" the step "new" could be made
        // before the second is refused. Comparing the whole document shows that nothing was left
        // behind.
        EXPECT_EQ(XmlOf(DocumentElement(dom)), "<list><item>1</item></list>");
    }
}

TEST_F(CreateDataPathTest, OnTheDocumentItselfOnlyPlainNamesBelowItsRootAreMade) {
    IXMLDOMDocument2Ptr dom = LoadDoc("<list><item>1</item></list>");
    // The starting point is the document, not its root element. A document can have only one root
    // and no attributes, so neither another element nor "@a" can be appended here.
    EXPECT_FALSE(doc->CreateDataPath(dom, u"other[1]"));
    EXPECT_FALSE(doc->CreateDataPath(dom, u"other"));
    EXPECT_FALSE(doc->CreateDataPath(dom, u"@a"));
    // Works from the same starting point because the root is already there: the path passes
    // through it, finds one item and appends the second.
    EXPECT_EQ(XmlOf(doc->CreateDataPath(dom, u"/list/item[2]")), "<item/>");
    EXPECT_EQ(XmlOf(DocumentElement(dom)), "<list><item>1</item><item/></list>");
}

TEST_F(CreateDataPathTest, NewElementsTakeTheNamespaceOfTheData) {
    IXMLDOMDocument2Ptr dom =
        LoadDoc("<my:list xmlns:my='urn:x'><my:item>1</my:item></my:list>", u"xmlns:my='urn:x'");
    // Two elements are missing on the way, the second item and the x below it. Both have to be
    // made in the namespace bound to the prefix, not just with the prefix in their names.
    IXMLDOMNodePtr made = doc->CreateDataPath(dom, u"/my:list/my:item[2]/my:x");
    ASSERT_TRUE(made);
    EXPECT_EQ(Narrow(NodeNamespaceUri(made)), "urn:x");
    // Unprefixed names would name elements outside the data's namespace: the made one
    // could never be found again, so nothing is made.
    EXPECT_FALSE(doc->CreateDataPath(DocumentElement(dom), u"item[3]"));
    // Still two: the one from the text and the one made above. The refused path added no third.
    EXPECT_EQ(SelectAll(dom, u"//my:item").size(), 2u);
}

TEST_F(CreateDataPathTest, ThePositionBoundIsAccepted) {
    IXMLDOMDocument2Ptr dom = LoadDoc("<list/>");
    const std::u16string path = u"item[" + Wide(std::to_string(kMaxCreatedPosition)) + u"]";
    // The bound itself is still accepted, whereas the larger position 10001 is refused above. As
    // the list starts empty, every element up to that position has to be made.
    EXPECT_TRUE(doc->CreateDataPath(DocumentElement(dom), path));
    EXPECT_EQ(long(SelectAll(dom, u"/list/item").size()), kMaxCreatedPosition);
}

// ----- copies and walks

TEST(DuplicateDataNodeTest, CopiesFollowTheNodeInOrder) {
    // Tried with and without a following sibling: the copies have to go in front of z in the first
    // text, and to the end of the parent in the second.
    for (const char* xml : {"<r><a n='1'><b/></a><z/></r>", "<r><a n='1'><b/></a></r>"}) {
        SCOPED_TRACE(xml);
        IXMLDOMDocument2Ptr dom = LoadDoc(xml);
        IXMLDOMNodePtr a = SelectSingle(dom, u"/r/a");
        // The number counts further copies, not the total: 2 makes three equal elements, each with
        // its attribute and child.
        DuplicateDataNode(a, 2);
        const std::string copies = "<a n=\"1\"><b/></a><a n=\"1\"><b/></a><a n=\"1\"><b/></a>";
        EXPECT_EQ(XmlOf(DocumentElement(dom)),
                  "<r>" + copies +
                      (std::string(xml).find("<z/>") != std::string::npos ? "<z/>" : "") + "</r>");
        // Zero is allowed and changes nothing, so the count remains at three.
        DuplicateDataNode(a, 0);
        EXPECT_EQ(SelectAll(dom, u"/r/a").size(), 3u);
    }
}

TEST(VisitDataTreeTest, VisitsNodesAttributesAndChildrenInDocumentOrder) {
    IXMLDOMDocument2Ptr dom = LoadDoc("<r a='1' b='2'><x c='3'>t</x><!--k--><y/></r>");
    std::vector<std::string> seen;
    VisitDataTree(DocumentElement(dom),
                  [&](IXMLDOMNode* node) { seen.push_back(Narrow(NodeName(node))); });
    // An element comes first, then its attributes, then its children: c follows x directly and
    // precedes the text "t". Text and comments are visited like elements.
    EXPECT_EQ(seen, (Strings{"r", "a", "b", "x", "c", "#text", "#comment", "y"}));
}

TEST(VisitDataTreeTest, DeepDataDoesNotExhaustTheStack) {
    IXMLDOMDocument2Ptr dom = LoadDoc("<r/>");
    IXMLDOMNodePtr at = DocumentElement(dom);
    // Deep enough that a walk calling itself once per level would need 20,000 nested calls.
    constexpr int kDepth = 20000;
    for (int i = 0; i < kDepth; ++i) {
        IXMLDOMElementPtr made;
        IXMLDOMNodePtr appended;
        dom->createElement(_bstr_t(u"n"), &made);
        at->appendChild(made, &appended);
        // Moves on to the node just added, so that each turn goes one level deeper and at ends as
        // the innermost element.
        at = appended;
    }
    int count = 0;
    VisitDataTree(DocumentElement(dom), [&](IXMLDOMNode*) { ++count; });
    // The extra one is the root element r, from which the walk starts.
    EXPECT_EQ(count, kDepth + 1);
    // Dismantled from the bottom, so that freeing the tree recurses no deeper either.
    while (IXMLDOMNodePtr parent = ParentNode(at)) {
        // The root's parent is the document, which is no element; stopping here leaves the root in
        // place.
        if (NodeType(parent) != NODE_ELEMENT) break;
        IXMLDOMNodePtr removed;
        // The removed node lost its own child in the turn before, so only a single node is freed
        // at the end of each turn.
        parent->removeChild(at, &removed);
        at = parent;
    }
}

// ----- the document's entries without a model

TEST_F(BindControlsTest, WithoutAModelNothingIsBound) {
    // The form has a control but no model, so BindAllFields has nothing to work on and must return
    // false.
    ASSERT_TRUE(LoadModel(FormText("<fo:block formVrn='f'>x</fo:block>")));
    EXPECT_FALSE(doc->BindAllFields());
    doc->SetStatusBits(kStatusRefreshBindings, true);
    doc->RefreshBindings();
    // The request is cleared even though there was nothing to bind, so it does not stay pending in
    // a document without a model.
    EXPECT_FALSE(doc->Status() & kStatusRefreshBindings);
    EXPECT_EQ(Text("//*[@formVrn='f']"), "x");
}

} // namespace
