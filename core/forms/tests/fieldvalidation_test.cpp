// Field validation without a data model: the host judges every field in document order
// through event 113 (priority, value, declared type), the first field it rejects ends the
// walk with a field editor opened on it, and without a host every field passes.
#include "core/automation/events.h"
#include "core/document/editservices.h"
#include "core/forms/tests/sectionsfixture.h"

#include <string>
#include <vector>

namespace {

// The field editor calls heard, as "destroy" and "create <field name>".
std::vector<std::string>& EditorCalls() {
    static std::vector<std::string> calls;
    return calls;
}

const char kThreeFields[] =
    "<fo:block>A <fo:inline formVrn='a' formVrnpriority='1' formVrntype='string'>one</fo:inline>"
    " B <fo:inline formVrnnumber='b' formVrnpriority='2' formVrntype='decimal'>00.0</fo:inline>"
    "</fo:block><fo:block formVrnrepe='row'>C <fo:inline formVrndate='c' "
    "formVrntype='date'>2004-02-29</fo:inline></fo:block>";

} // namespace

class FieldValidationTest : public SectionsTest {
protected:
    void SetUp() override {
        SectionsTest::SetUp();
        EditorCalls().clear();
        EDITSERVICES recording;
        recording.destroyFieldEditor = [](DOC*) { EditorCalls().push_back("destroy"); };
        recording.createFieldEditor = [](DOC*, IXMLDOMNode* field) {
            EditorCalls().push_back("create " + Narrow(AttributeText(field, u"formVrn")) +
                                    Narrow(AttributeText(field, u"formVrnnumber")));
        };
        previous_ = SetEditServices(recording);
    }
    void TearDown() override {
        SetEditServices(previous_);
        SectionsTest::TearDown();
    }
    // The arguments of every 113 the host heard, one text per call.
    std::vector<std::string> Offered() {
        std::vector<std::string> out;
        for (const RecordingSink::Call& call : owner.Sink().CallsOf(kEventLeaveFormField)) {
            std::string text;
            for (const _variant_t& argument : call.args)
                text += (text.empty() ? "" : ", ") + DescribeArgument(argument);
            out.push_back(text);
        }
        return out;
    }

    EDITSERVICES previous_;
};

TEST_F(FieldValidationTest, AFormWithoutFieldsPassesWithoutAsking) {
    ASSERT_TRUE(Load(FormText("<fo:block formVrnrepe='row'>Only a section</fo:block>")));
    owner.Sink().Clear();
    EXPECT_EQ(doc->ValidateFormFields(true), u"");
    EXPECT_TRUE(Offered().empty()) << "a section is not a field";
}

TEST_F(FieldValidationTest, TheHostHearsEveryFieldInOrderWithAnEmptyNumberMaskAsEmpty) {
    ASSERT_TRUE(Load(FormText(kThreeFields)));
    owner.Sink().Clear();
    EXPECT_EQ(doc->ValidateFormFields(false), u"");
    EXPECT_EQ(Offered(), (std::vector<std::string>{"bstr 1, bstr one, bstr string",
                                                   "bstr 2, bstr , bstr decimal",
                                                   "bstr , bstr 2004-02-29, bstr date"}));
    EXPECT_TRUE(EditorCalls().empty());
}

TEST_F(FieldValidationTest, TheFirstRejectedFieldEndsTheWalkWithAnEditorOnIt) {
    ASSERT_TRUE(Load(FormText(kThreeFields)));
    owner.Sink().Clear();
    // The host rejects the second field it is offered.
    int offered = 0;
    owner.onEvent = [&](DISPID id) {
        if (id == kEventLeaveFormField && ++offered == 1)
            owner.Sink().Answer(kEventLeaveFormField, _variant_t(false));
    };
    owner.Sink().Answer(kEventLeaveFormField, _variant_t(true));
    const std::u16string failed = doc->ValidateFormFields(false);
    owner.onEvent = nullptr;
    EXPECT_TRUE(SameNode(SelectSingle(doc->dom, failed.c_str()), Node("//*[@formVrnnumber='b']")))
        << Narrow(failed);
    EXPECT_EQ(Offered().size(), 2u) << "the third field is never offered";
    EXPECT_EQ(EditorCalls(), (std::vector<std::string>{"destroy", "create b"}));
}

TEST_F(FieldValidationTest, WithoutAHostEveryFieldPasses) {
    ASSERT_TRUE(Load(FormText(kThreeFields)));
    owner.Sink().Unadvise();
    owner.Sink().Clear();
    EXPECT_EQ(doc->ValidateFormFields(true), u"");
    EXPECT_TRUE(Offered().empty());
    EXPECT_TRUE(EditorCalls().empty());
}
