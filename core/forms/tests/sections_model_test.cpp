// Repeating sections and the required check in a form with a data model: a copy is a data
// element inserted after the section's own (from the data as the form first defined it) or
// removed from the instance, as one undo step each; the required check of a bound field
// sets and clears only its own error; validation stops at the first field that fails.
#include "core/data/bindstates.h"
#include "core/data/datamodel.h"
#include "core/document/savingparts.h"
#include "core/forms/binds.h"
#include "core/forms/sections.h"
#include "core/forms/tests/sectionsfixture.h"
#include "core/foundation/uitext.h"

#include <string>

class SectionsModelTest : public SectionsTest {
protected:
    void SetUp() override {
        SectionsTest::SetUp();
        // The document's instance look-up is the model's (the saving side's own comes with
        // the extraction).
        SAVINGSERVICES instance;
        instance.getModelInstance = ModelInstance;
        previous_ = SetSavingServices(instance);
        ASSERT_TRUE(Load(SampleForm("stall-fees-model.fo")));
        ASSERT_TRUE(doc->HasDataModel());
        doc->SetEditState(true);
    }
    void TearDown() override {
        SectionsTest::TearDown();
        SetSavingServices(previous_);
    }
    IXMLDOMNodePtr Instance() { return doc->GetModelInstance(false, false); }
    std::string InstanceXml() { return CanonicalFormXml(Instance()); }
    // The goods of the instance's rows, joined with "|".
    std::string Goods() {
        std::string out;
        for (const IXMLDOMNodePtr& node : SelectAll(Instance(), u"rows/item/goods"))
            out += (out.empty() ? "" : "|") + Narrow(NodeText(node));
        return out;
    }
    // The change undoes to the instance before and redoes to the instance after, as one
    // step.
    void ExpectOneDataStep(const std::string& before) {
        const std::string after = InstanceXml();
        ASSERT_NE(after, before);
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(InstanceXml(), before);
        EXPECT_FALSE(doc->CanUndo()) << "more than one step";
        ASSERT_TRUE(doc->Redo());
        EXPECT_EQ(InstanceXml(), after);
    }

    SAVINGSERVICES previous_;
};

TEST_F(SectionsModelTest, ACopyIsTheFormsFirstRowInsertedAfterTheSectionsData) {
    // The person has changed the first row before copying the second.
    IXMLDOMNodePtr first = SelectSingle(Instance(), u"rows/item[1]/goods");
    ASSERT_TRUE(first);
    first->put_text(_bstr_t(u"Pears"));
    CaretIn("(//*[@formVrn='b_goods'])[2]");
    const std::string before = InstanceXml();
    ASSERT_TRUE(doc->CloneFormSection(true));
    EXPECT_EQ(Goods(), "Pears|Honey|Apples|Rye bread")
        << "the copy holds the data the form was made with";
    EXPECT_FALSE(doc->Status() & kStatusSectionEditing);
    // The changed data asked for a full binding, which the copy's last binding took up.
    EXPECT_FALSE(doc->Status() & kStatusInstanceChanged);
    ExpectOneDataStep(before);
}

TEST_F(SectionsModelTest, OutsideASectionOrFormFillingNothingIsInserted) {
    const std::string before = InstanceXml();
    CaretIn("//*[@formVrn='b_holder']");
    EXPECT_FALSE(doc->CloneFormSection(true));
    EXPECT_FALSE(doc->DeleteFormSection());
    doc->SetEditState(false);
    CaretIn("(//*[@formVrn='b_goods'])[2]");
    EXPECT_FALSE(doc->CloneFormSection(true)) << "only form filling copies data";
    EXPECT_EQ(InstanceXml(), before);
    EXPECT_FALSE(doc->CanUndo());
}

TEST_F(SectionsModelTest, RemovingACopyTakesItsDataOutAndAnswersTrue) {
    CaretIn("(//*[@formVrn='b_goods'])[2]");
    const std::string before = InstanceXml();
    EXPECT_TRUE(doc->CanRemoveSection());
    ASSERT_TRUE(doc->DeleteFormSection()) << "a removal that happened answers true";
    EXPECT_EQ(Goods(), "Apples|Rye bread");
    EXPECT_EQ(Count("//*[@activated]"), 1u);
    ExpectOneDataStep(before);
}

// Each copy of the form shows the instance row of its own number after an insert in the
// middle, its undo and its redo: copy numbers are counted anew after each change.
TEST_F(SectionsModelTest, EachCopyShowsItsOwnRowAfterAnInsertItsUndoAndRedo) {
    const auto expectCopiesShowTheirRows = [&](const char* when) {
        const std::vector<IXMLDOMNodePtr> rows = SelectAll(Instance(), u"rows/item");
        const std::vector<IXMLDOMNodePtr> copies = SelectAll(doc->dom, u"//*[@formVrnrepe]");
        ASSERT_EQ(copies.size(), rows.size()) << when;
        for (size_t i = 0; i < copies.size(); ++i) {
            FormElementPtr section(CreateFormElement(copies[i], doc));
            EXPECT_EQ(static_cast<FORMREPE*>(section.get())->CopyIndex(), int(i + 1)) << when;
            EXPECT_TRUE(SameNode(section->GetDataNode(false), rows[i])) << when << ", copy " << i;
            const std::string field = "(//*[@formVrn='b_goods'])[" + std::to_string(i + 1) + "]";
            EXPECT_EQ(Narrow(NodeText(Node(field.c_str()))),
                      Narrow(NodeText(SelectSingle(rows[i], u"goods"))))
                << when << ", copy " << i;
        }
    };
    CaretIn("(//*[@formVrn='b_goods'])[2]");
    ASSERT_TRUE(doc->CloneFormSection(true));
    expectCopiesShowTheirRows("after the insert");
    EXPECT_EQ(Goods(), "Apples|Honey|Apples|Rye bread");
    ASSERT_TRUE(doc->Undo());
    expectCopiesShowTheirRows("after undo");
    ASSERT_TRUE(doc->Redo());
    expectCopiesShowTheirRows("after redo");
}

// ----- the required check

TEST_F(SectionsModelTest, TheRequiredCheckSetsAndClearsOnlyItsOwnError) {
    const char* goods = "(//*[@formVrn='b_goods'])[2]";
    FormElementPtr control = Control(goods);
    ASSERT_TRUE(control);
    BINDSTATE* state = GetControlBindState(control.get(), true);
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(state->flags & kBindRequired);
    const std::string required = Narrow(GetUIString("LHCS_ValueRequired"));
    IXMLDOMNodePtr field = Node(goods);
    field->put_text(_bstr_t(u""));
    doc->dataModel->refreshQueue.clear();
    EXPECT_TRUE(doc->CheckRequiredField(control.get(), false)) << "not applied";
    EXPECT_FALSE(doc->CheckRequiredField(control.get(), true));
    EXPECT_EQ(Narrow(state->errorText), required);
    EXPECT_TRUE(state->flags & kBindErrorChanged);
    ASSERT_FALSE(doc->dataModel->refreshQueue.empty());
    EXPECT_TRUE(SameNode(doc->dataModel->refreshQueue.back(), field));

    field->put_text(_bstr_t(u"Plums"));
    EXPECT_TRUE(doc->CheckRequiredField(control.get(), true));
    EXPECT_EQ(state->errorText, u"");
    EXPECT_FALSE(state->flags & kBindError);

    // A type error is not the check's to clear.
    state->flags |= kBindError;
    state->errorText = u"Not a number";
    EXPECT_FALSE(doc->CheckRequiredField(control.get(), true));
    EXPECT_EQ(state->errorText, u"Not a number");
}

TEST_F(SectionsModelTest, ValidationStopsAtTheFirstEmptyRequiredField) {
    EXPECT_EQ(doc->ValidateFormFields(true), u"");
    Node("(//*[@formVrn='b_goods'])[3]")->put_text(_bstr_t(u""));
    Node("//*[@formVrn='b_code']")->put_text(_bstr_t(u""));
    EXPECT_EQ(doc->ValidateFormFields(false), u"") << "without the required check nothing fails";
    const std::u16string failed = doc->ValidateFormFields(true);
    EXPECT_TRUE(SameNode(SelectSingle(doc->dom, failed.c_str()), Node("//*[@formVrn='b_code']")))
        << Narrow(failed);
    EXPECT_EQ(doc->ValidateFormFields(false), failed) << "the error stays until the next change";
}
