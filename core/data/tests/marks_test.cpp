// The marks of checked values as a person sees them: a value that fails its type and a
// required value, checked by the model and pushed into their fields, are drawn in the
// error and required colours on the laid-out page.
#include "core/data/datamodel.h"
#include "core/data/recalculate.h"
#include "core/data/tests/datamodelfixture.h"
#include "core/foundation/uitext.h"
#include "core/layout/tests/drawfixture.h"

#include <tuple>
#include <utility>

namespace {

constexpr COLORREF kErrorColour = RGB(255, 0x64, 0x64);
constexpr COLORREF kRequiredColour = RGB(0, 0, 255);

class CheckMarksTest : public DrawTest {
protected:
    // The field element of the data name, pushed its state.
    void Refresh(const char* name) {
        IXMLDOMNodePtr node =
            SelectSingle(doc->dom, (u"//*[@formVrn='" + Wide(name) + u"']").c_str());
        ASSERT_TRUE(node != nullptr) << name;
        FormElementPtr control(CreateFormElement(node, doc));
        ASSERT_TRUE(doc->RefreshFieldState(control.get())) << name;
    }
    // Pixels of the error and of the required colour on the first page, laid out anew.
    std::pair<int, int> DrawnMarks() {
        doc->FormatAll();
        Canvas canvas(400, 400);
        DrawPageInto(canvas, 0);
        return {canvas.Count(kErrorColour), canvas.Count(kRequiredColour)};
    }
    std::string Attribute(const char* name, const WCHAR* attribute) {
        return Narrow(AttributeText(
            SelectSingle(doc->dom, (u"//*[@formVrn='" + Wide(name) + u"']").c_str()), attribute));
    }
};

TEST_F(CheckMarksTest, ErrorAndRequiredFieldsAreDrawnInTheirColours) {
    owner.application.Put(20, RGB(0, 255, 0));
    owner.application.Put(33, kRequiredColour);
    const std::string form =
        FormText("<fo:block font-size='12pt'><fo:inline formVrn='amount'>abc</fo:inline></fo:block>"
                 "<fo:block font-size='12pt'><fo:inline formVrn='name'>x</fo:inline></fo:block>",
                 ModelParams("<d><amount>abc</amount><name>x</name></d>",
                             "<fm:bind Id='amount' nodeset='/d/amount' type='xs:decimal'/>"
                             "<fm:bind Id='name' nodeset='/d/name' required='true()'/>"));
    ASSERT_TRUE(Load(form));
    ASSERT_TRUE(doc->dataModel != nullptr);
    // Binding at load pushes the checked states into the fields: the marks show at once.
    auto [loadedError, loadedRequired] = DrawnMarks();
    EXPECT_GT(loadedError, 0);
    EXPECT_GT(loadedRequired, 0);

    Refresh("amount");
    Refresh("name");
    EXPECT_EQ(Attribute("amount", u"formVrnerror"), Narrow(GetUIString("pattern")));
    EXPECT_EQ(Attribute("name", u"formVrnpriority"), "required");
    auto [error, required] = DrawnMarks();
    EXPECT_GT(error, 0);
    EXPECT_GT(required, 0);
    // And so does the view, painted offscreen.
    MakeView(400, 300);
    PaintAll();
    EXPECT_GT(WindowCount(kErrorColour, RECT{0, 0, 400, 300}), 0);
    EXPECT_GT(WindowCount(kRequiredColour, RECT{0, 0, 400, 300}), 0);

    // A corrected value loses its mark at the next check.
    ASSERT_TRUE(
        SetDataNodeValue(SelectSingle(doc->dataModel->InstanceRoot(), u"/d/amount"), u"12.5"));
    doc->CheckModel(false);
    Refresh("amount");
    EXPECT_EQ(Attribute("amount", u"formVrnerror"), "");
    std::tie(error, required) = DrawnMarks();
    EXPECT_EQ(error, 0);
    EXPECT_GT(required, 0);
}

} // namespace
