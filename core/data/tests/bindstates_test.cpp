// The binding states: their table of generation-checked ids, finding a state from its
// node, releasing states with a part of the data, the read-only state of a subtree, and
// pushing a state into its form control's marks.
#include "core/data/tests/datamodelfixture.h"

#include <set>
#include <string>

namespace {

// A model of two sections (rows with an attribute) and single fields, with fields bound to
// its bindings in the flow.
std::string StateForm() {
    // The nested nodesets "qty" and "@n" are relative to a row, so each of the two rows carries
    // three states: its own, its quantity's and its attribute's. No bind has the Id "b_none",
    // which gives the tests a field whose binding cannot be found.
    return ModelForm(
        "<data><name>Ann</name><row n='1'><qty>1</qty></row><row n='2'><qty>2</qty></row>"
        "<free>x</free></data>",
        "<fm:bind Id='b_name' nodeset='/data/name' required='true()'/>"
        "<fm:bind Id='b_row' nodeset='/data/row'><fm:bind Id='b_qty' nodeset='qty' "
        "type='xs:integer'/><fm:bind Id='b_n' nodeset='@n' readonly='false()'/></fm:bind>"
        "<fm:bind Id='b_calc' nodeset='/data/free' readonly='true()'/>",
        "<fo:block>Name <fo:inline formVrn='b_name'>Ann</fo:inline></fo:block>"
        "<fo:block>Free <fo:inline formVrn='b_calc'>x</fo:inline></fo:block>"
        "<fo:block>Loose <fo:inline formVrn='b_none'>y</fo:inline></fo:block>");
}

} // namespace

TEST(BindStateTableTest, IdsNameOnlyLiveStatesAndNeverComeBack) {
    IXMLDOMDocument2Ptr dom = NewDomFromTextChecked(u"<a><b/></a>");
    IXMLDOMNodePtr b = SelectSingle(dom, u"/a/b");
    // The table is shared by the whole process, so the test compares with the count at the start
    // and not with fixed numbers.
    const size_t before = BindStateTable::LiveCount();
    BINDSTATE* first = BindStateTable::Create(b);
    ASSERT_NE(first, nullptr);
    const uint32_t id = first->id;
    EXPECT_GT(int32_t(id), 0); // a positive 32-bit integer
    EXPECT_EQ(first->flags, kBindInitialFlags);
    EXPECT_EQ(BindStateTable::Find(id), first);
    EXPECT_EQ(BindStateTable::LiveCount(), before + 1);
    BindStateTable::Delete(id);
    EXPECT_EQ(BindStateTable::Find(id), nullptr);
    EXPECT_EQ(BindStateTable::LiveCount(), before);
    // The slot comes back under another id; the old one still names nothing.
    BINDSTATE* second = BindStateTable::Create(b);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->id, id);
    EXPECT_EQ(BindStateTable::Find(id), nullptr);
    BindStateTable::Delete(id); // a stale id deletes nothing
    // A Delete that looked only at the slot would end the second state here, if that state had
    // taken over the slot of the first.
    EXPECT_EQ(BindStateTable::Find(second->id), second);
    BindStateTable::Delete(second->id);
    // Numbers that were not handed out here must be turned down as well: zero, a small one, the
    // largest positive 32-bit value, and the one that reads as -1 when signed.
    for (uint32_t forged : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(BindStateTable::Find(forged), nullptr) << forged;
}

TEST(BindStateTableTest, SlotsUsedUpAreRetired) {
    IXMLDOMDocument2Ptr dom = NewDomFromTextChecked(u"<a/>");
    IXMLDOMNodePtr a = DocumentElement(dom);
    std::set<uint32_t> seen;
    // Each round deletes its state before the next one creates another, so the table may use the
    // same slot over and over. A generation count that wrapped within the 1200 rounds would bring
    // back an earlier id, and the insert into the set would report it.
    for (int i = 0; i < 1200; ++i) {
        BINDSTATE* state = BindStateTable::Create(a);
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(seen.insert(state->id).second) << "id given out twice: " << state->id;
        BindStateTable::Delete(state->id);
    }
}

TEST(BindStateTest, NodesHoldIdsAndOnlyTheirOwnFindAState) {
    IXMLDOMDocument2Ptr dom = NewDomFromTextChecked(u"<a x=''><b/><c/>text</a>");
    IXMLDOMNodePtr a = DocumentElement(dom);
    IXMLDOMNodePtr b = SelectSingle(dom, u"/a/b");
    IXMLDOMNodePtr c = SelectSingle(dom, u"/a/c");
    IXMLDOMNodePtr x = SelectSingle(dom, u"/a/@x");
    IXMLDOMNodePtr text = SelectSingle(dom, u"/a/text()");

    EXPECT_THROW(GetBindState(nullptr), BindingException);
    // This block checks only the text of the exception. It would pass without a word if nothing
    // were thrown, so the EXPECT_THROW above has to stay.
    try {
        GetBindState(nullptr);
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "binding exception");
    }
    // A text node takes no state and keeps its text.
    EXPECT_EQ(SetBindState(text, false), nullptr);
    // An attribute node keeps the id as its value; doing the same to a text node would overwrite
    // the user's text.
    EXPECT_EQ(NodeText(text), u"text");
    EXPECT_EQ(GetBindState(text), nullptr);

    BINDSTATE* onB = SetBindState(b, false);
    BINDSTATE* onX = SetBindState(x, false);
    ASSERT_NE(onB, nullptr);
    ASSERT_NE(onX, nullptr);
    // An element keeps the id, in decimal, in an extra attribute, while an attribute node has no
    // room for one and holds the id as its own value. That is why the empty x now reads as a
    // number.
    EXPECT_EQ(AttributeText(b, kStateIdAttribute), Wide(std::to_string(onB->id)));
    EXPECT_EQ(NodeText(x), Wide(std::to_string(onX->id)));
    EXPECT_EQ(GetBindState(b), onB);
    EXPECT_EQ(GetBindState(SelectSingle(dom, u"/a/@x")), onX);
    EXPECT_TRUE(SameNode(onB->stateNode, b));

    // Another node holding a live id (copied, or written by a form) finds nothing.
    IXMLDOMElementPtr(c)->setAttribute(_bstr_t(kStateIdAttribute),
                                       _variant_t(Wide(std::to_string(onB->id)).c_str()));
    // The id in c is live, but the state it names has b as its stateNode. The lookup has to
    // compare the two nodes, or two elements would share one state.
    EXPECT_EQ(GetBindState(c), nullptr);
    BINDSTATE::DeleteByValue(c); // deletes nothing of b's
    EXPECT_EQ(GetBindState(b), onB);
    // Each text would mislead a loose parser: "12a" reads as 12 if parsing stops at the first
    // letter, "-1" becomes 0xFFFFFFFF when taken as unsigned, and 4294967296 is 2 to the power of
    // 32, which becomes 0 when cut to 32 bits.
    for (const char16_t* held : {u"", u"abc", u"-1", u"0", u"99999999999", u"4294967296", u"12a"}) {
        IXMLDOMElementPtr(a)->setAttribute(_bstr_t(kStateIdAttribute), _variant_t(held));
        EXPECT_EQ(GetBindState(a), nullptr) << Narrow(held);
    }

    // Clearing stores 0 and ends the state.
    const uint32_t id = onB->id;
    // With true the call ends the state and makes none. The id was copied beforehand because onB
    // must not be read after this.
    EXPECT_EQ(SetBindState(b, true), nullptr);
    EXPECT_EQ(AttributeText(b, kStateIdAttribute), u"0");
    EXPECT_EQ(BindStateTable::Find(id), nullptr);
    BINDSTATE::DeleteByValue(x);
    EXPECT_EQ(GetBindState(x), nullptr);
}

TEST_F(DataModelTest, ReleasingASubtreeEndsItsStatesAndTakesTheirIdsOff) {
    ASSERT_TRUE(LoadModel(StateForm()));
    const size_t live = BindStateTable::LiveCount();
    BINDSTATE* qty = State("/data/row[1]/qty");
    ASSERT_NE(qty, nullptr);
    // Taken now, since the state and its id field are gone once the subtree is released.
    const uint32_t id = qty->id;
    ReleaseSubtreeStates(StateNode("/data/row[1]"));
    EXPECT_EQ(BindStateTable::Find(id), nullptr);
    // The row, its attribute and its quantity had states.
    EXPECT_EQ(BindStateTable::LiveCount(), live - 3);
    // The element ids sat in an extra attribute, which is taken off. The state of "n" was the
    // value of "n" itself, so here the whole attribute goes. The quantity's text is not there
    // either, because the state tree does not repeat the data's values.
    EXPECT_EQ(Narrow(NodeXml(StateNode("/data/row[1]"))), "<row><qty/></row>");
    EXPECT_NE(State("/data/row[2]/qty"), nullptr);
    // Null is accepted and does nothing.
    ReleaseSubtreeStates(nullptr);
}

TEST_F(DataModelTest, ReadOnlyReachesEveryStateBelowASection) {
    ASSERT_TRUE(LoadModel(StateForm()));
    BINDSTATE* row = State("/data/row[2]");
    ASSERT_NE(row, nullptr);
    // The binding of "@n" says readonly='false()', yet the deep call overrides it. It writes the
    // flag into the states directly and does not ask the bindings again.
    row->SetReadOnlyDeep(true);
    for (const char* path : {"/data/row[2]", "/data/row[2]/qty", "/data/row[2]/@n"})
        EXPECT_TRUE(State(path)->flags & kBindReadOnly) << path;
    // The same binding serves both rows, but each row has states of its own, so the first one
    // stays editable.
    EXPECT_FALSE(State("/data/row[1]/qty")->flags & kBindReadOnly);
    row->SetReadOnlyDeep(false);
    EXPECT_FALSE(State("/data/row[2]/@n")->flags & kBindReadOnly);

    std::vector<std::string> children;
    row->ForEachChildState([&](BINDSTATE* child, BINDSTATE* parent) {
        EXPECT_EQ(parent, row);
        children.push_back(Narrow(NodeName(child->stateNode)));
    });
    // The binding for qty is declared before the one for n, so this order comes from the node:
    // attributes first, then child elements. The row itself is not reported.
    EXPECT_EQ(children, (std::vector<std::string>{"n", "qty"}));

    const size_t live = BindStateTable::LiveCount();
    // The row's own state goes along with the two below it, which makes three. The pointer row
    // must not be used after this call.
    row->DeleteDeep();
    EXPECT_EQ(BindStateTable::LiveCount(), live - 3);
    EXPECT_EQ(State("/data/row[2]/qty"), nullptr);
}

TEST_F(DataModelTest, ARefreshPushesTheRequiredMarkAndTheErrorIntoTheField) {
    ASSERT_TRUE(LoadModel(StateForm()));
    FormElementPtr name = Control("//fo:inline[@formVrn='b_name']");
    ASSERT_TRUE(name);
    BINDSTATE* state = GetControlBindState(name.get(), false);
    ASSERT_NE(state, nullptr);
    // The way through the control and the way through the data path must end at the same object,
    // or a flag set on one side would not reach the other.
    EXPECT_EQ(state, State("/data/name"));
    // A required constant shows at the first refresh.
    EXPECT_TRUE(doc->RefreshFieldState(name.get()));
    EXPECT_EQ(Attr("//fo:inline[@formVrn='b_name']", u"formVrnpriority"), "required");
    // A refresh uses up the pending and changed bits; the bit that says the field is required is
    // not among them.
    EXPECT_EQ(state->flags & (kBindRefreshPending | kBindRequiredChanged | kBindErrorChanged), 0u);

    // Two bits go together: one says that there is an error, the other that the control's mark is
    // out of date. The test sets both, as well as the text, before it refreshes.
    state->flags |= kBindError | kBindErrorChanged;
    // The quotes and angle brackets check that the text reaches the attribute as a value and is
    // not pasted into markup.
    state->errorText = u"It's \"wrong\" <here>";
    EXPECT_TRUE(doc->RefreshFieldState(name.get()));
    EXPECT_EQ(Attr("//fo:inline[@formVrn='b_name']", u"formVrnerror"), "It's \"wrong\" <here>");
    EXPECT_FALSE(FieldEditorState::IsValueValid(name.get()));

    // The check cleared the error: the next refresh removes it, a second one changes nothing.
    state->flags = (state->flags & ~kBindError) | kBindErrorChanged;
    EXPECT_TRUE(doc->RefreshFieldState(name.get()));
    EXPECT_FALSE(Node("//fo:inline[@formVrn='b_name']/@formVrnerror"));
    const std::string before = Narrow(NodeXml(Node("//fo:inline[@formVrn='b_name']")));
    // The result is still true although nothing changes: it tells that the field has a state to
    // refresh, not that a mark was altered. A field without a state gets false.
    EXPECT_TRUE(doc->RefreshFieldState(name.get()));
    EXPECT_EQ(Narrow(NodeXml(Node("//fo:inline[@formVrn='b_name']"))), before);
    EXPECT_TRUE(FieldEditorState::IsValueValid(name.get()));

    state->flags = (state->flags & ~kBindRequired) | kBindRequiredChanged;
    EXPECT_TRUE(doc->RefreshFieldState(name.get()));
    EXPECT_FALSE(Node("//fo:inline[@formVrn='b_name']/@formVrnpriority"));
}

TEST_F(DataModelTest, ControlsFindTheStatesOfTheirDataNodes) {
    ASSERT_TRUE(LoadModel(StateForm()));
    FormElementPtr calc = Control("//fo:inline[@formVrn='b_calc']");
    FormElementPtr loose = Control("//fo:inline[@formVrn='b_none']");
    ASSERT_TRUE(calc && loose);
    EXPECT_TRUE(SameNode(FormControlDataNode(calc.get()), StateNode("/data/free")));
    // Read-only by its binding: the control counts as extern, and the editors refuse it.
    EXPECT_TRUE(calc->HasExternFlag());
    EXPECT_TRUE(FieldEditorState::BindStateFlag(doc, calc.get()));
    // A field without a binding has no state: read-only for the editors, no refresh.
    EXPECT_EQ(GetControlBindState(loose.get(), false), nullptr);
    // The control exists, but its binding does not, so there is no data node to return.
    EXPECT_EQ(FormControlDataNode(loose.get()), nullptr);
    EXPECT_TRUE(FieldEditorState::BindStateFlag(doc, loose.get()));
    EXPECT_FALSE(doc->RefreshFieldState(loose.get()));
    // Having no control at all is answered like having no state: the editors are refused.
    EXPECT_TRUE(FieldEditorState::BindStateFlag(doc, nullptr));
    // An empty path, a path to a text node and a malformed XPath all give null; none of them may
    // let an exception out.
    EXPECT_EQ(doc->FindBindState(u""), nullptr);
    EXPECT_EQ(doc->FindBindState(u"/data/name/text()"), nullptr);
    EXPECT_EQ(doc->FindBindState(u"/data/[bad"), nullptr);
}

TEST_F(DataModelTest, WithoutAModelFieldsHaveNoStates) {
    ASSERT_TRUE(LoadModel(FormText("<fo:block><fo:inline formVrn='a' formVrnerror='old'>x"
                                   "</fo:inline></fo:block>")));
    FormElementPtr field = Control("//fo:inline");
    // Passing true, which asks for a state to be made, makes none when there is no model.
    EXPECT_EQ(GetControlBindState(field.get(), true), nullptr);
    // The opposite of a field with an unknown binding in a form that has a model: here the field
    // stays editable.
    EXPECT_FALSE(FieldEditorState::BindStateFlag(doc, field.get()));
    EXPECT_TRUE(FieldEditorState::IsValueValid(field.get()));
    EXPECT_EQ(doc->FindOrCreateBindState(u"a", u"/data/a"), nullptr);
    FieldEditorState::SetEditState(doc, field->Element(), true);
    // The mark "old" came with the form's text. Setting the edit state leaves no error text
    // behind, even though no state stands behind the field.
    EXPECT_EQ(Attr("//fo:inline", u"formVrnerror"), "");
}

TEST_F(DataModelTest, DataThatCarriesStateAttributesNamesNoState) {
    // A stored instance may hold anything, an id-like "__DIS" among it.
    ASSERT_TRUE(LoadModel(ModelForm("<data __DIS='1'><a __DIS='4194305'>1</a></data>",
                                    "<fm:bind Id='a' nodeset='/data/a' readonly='true()'/>")));
    // No binding covers /data, so the attribute in the stored data must not pass for a state.
    EXPECT_EQ(State("/data"), nullptr);
    ASSERT_NE(State("/data/a"), nullptr);
    // States live in a tree apart from the instance. The node in the instance keeps the attribute
    // it was loaded with, and the state of /data/a is found only through the state tree.
    EXPECT_EQ(AttributeText(InstanceNode("/data/a"), kStateIdAttribute), u"4194305");
    EXPECT_EQ(GetBindState(InstanceNode("/data/a")), nullptr);
}

TEST_F(DataModelTest, FieldsInSectionCopiesFindTheStatesOfTheirRows) {
    ASSERT_TRUE(LoadModel(SampleForm("stall-fees-model.fo")));
    const std::vector<IXMLDOMNodePtr> units = SelectAll(doc->dom, u"//*[@formVrnnumber='b_units']");
    ASSERT_EQ(units.size(), 3u);
    for (size_t i = 0; i < units.size(); ++i) {
        FormElementPtr control(CreateFormElement(units[i], doc));
        // XPath positions start at 1 while i starts at 0, so the first control belongs to item[1].
        // All three controls name the same binding and are told apart only by the section copy
        // they stand in.
        const std::string row = "/fees/rows/item[" + std::to_string(i + 1) + "]/units";
        EXPECT_EQ(Narrow(control->GetDataXPath(false)), row);
        EXPECT_EQ(GetControlBindState(control.get(), false), State(row.c_str())) << row;
    }
}

TEST_F(DataModelTest, IdsWithQuotesAndLongIdsBindTheirFields) {
    // Long enough to overrun a short fixed buffer. The other Id holds both kinds of quotes, so it
    // cannot be written as a single XPath 1.0 string literal, which has no escapes.
    const std::string longId(1000, 'k');
    ASSERT_TRUE(LoadModel(
        ModelForm("<data><a>1</a><b>2</b></data>",
                  "<fm:bind Id=\"it's &quot;q&quot;\" nodeset='/data/a' readonly='true()'/>"
                  "<fm:bind Id='" +
                      longId + "' nodeset='/data/b' required='true()'/>",
                  "<fo:block><fo:inline formVrn=\"it's &quot;q&quot;\">1</fo:inline>"
                  "<fo:inline formVrn='" +
                      longId + "'>2</fo:inline></fo:block>")));
    // The position counts among the siblings of one parent; it picks a single field here because
    // both stand in the same block.
    FormElementPtr quoted = Control("//fo:inline[1]");
    FormElementPtr longName = Control("//fo:inline[2]");
    EXPECT_EQ(GetControlBindState(quoted.get(), true), State("/data/a"));
    EXPECT_TRUE(quoted->HasExternFlag());
    EXPECT_TRUE(doc->RefreshFieldState(longName.get()));
    EXPECT_EQ(Attr("//fo:inline[2]", u"formVrnpriority"), "required");
}
