// The mode object's tests: a form shown in a host's window through the automation
// document and view, the view's mode object and its faces called by name as a script host
// calls them, and the ways a test puts the document into each kind of mode.
#pragma once

#include "core/automation/document.h"
#include "core/automation/mode.h"
#include "core/automation/tests/documentfixture.h"
#include "core/automation/tests/latebound.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/selections.h"
#include "core/document/undolayout.h"
#include "core/interaction/elementselection.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/windowclasses.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>

_COM_SMARTPTR_TYPEDEF(_XMLVrnView, _XMLVrnView::iid);
_COM_SMARTPTR_TYPEDEF(_XMLVrnMode, _XMLVrnMode::iid);

namespace modetests {

inline void Pump() { documenttests::PumpMessages(); }

// A form with ids, a block with working attributes among its own, a form field and a
// table of three rows and two columns.
inline std::u16string SampleForm() {
    std::string rows;
    for (int r = 1; r <= 3; ++r)
        rows += "<fo:table-row><fo:table-cell><fo:block>A" + std::to_string(r) +
                "</fo:block></fo:table-cell><fo:table-cell><fo:block>B" + std::to_string(r) +
                "</fo:block></fo:table-cell></fo:table-row>";
    return Expand("<fo:root xmlns:fo='{fo}'><fo:layout-master-set><fo:simple-page-master "
                  "master-name='p' page-width='210mm' page-height='297mm' margin='1in'>"
                  "<fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
                  "<fo:page-sequence master-reference='p'><fo:flow flow-name='xsl-region-body'>"
                  "<fo:block id='first'>Hello world</fo:block>"
                  "<fo:block id='second' x='1' di='2' y='3' vti='4'>Second block</fo:block>"
                  "<fo:block id='third'>Name: <fo:inline formVrn='name'>Olga</fo:inline></fo:block>"
                  "<fo:table><fo:table-column/><fo:table-column/><fo:table-body>" +
                  rows + "</fo:table-body></fo:table></fo:flow></fo:page-sequence></fo:root>");
}

// A form of four pages, one block on each.
inline std::u16string FourPages() {
    std::string flow;
    for (int i = 1; i <= 4; ++i)
        flow += "<fo:block break-before='page'>Sheet" + std::to_string(i) + "</fo:block>";
    return Expand("<fo:root xmlns:fo='{fo}'><fo:layout-master-set><fo:simple-page-master "
                  "master-name='p' page-width='210mm' page-height='297mm' margin='1in'>"
                  "<fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
                  "<fo:page-sequence master-reference='p'><fo:flow flow-name='xsl-region-body'>" +
                  flow + "</fo:flow></fo:page-sequence></fo:root>");
}

} // namespace modetests

// A document shown in a view inside a host's window, as a host program shows it.
class HostedViewTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // What loading the core library does in a host process.
        RegisterCoreWindowClasses(CoreModule());
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        host->show();
        modetests::Pump();
    }
    void TearDown() override {
        view = nullptr;
        document = nullptr;
        host.reset();
        DocumentTest::TearDown();
    }
    // The form in a view of the host's window (window false: a view outside any window).
    void ShowForm(const _variant_t& source, bool window = true) {
        document = Open(source);
        ASSERT_TRUE(document);
        _XMLVrnView* made = nullptr;
        ASSERT_EQ(document->CreateView(window ? HwndFromWidget(host.get()) : nullptr, &made), S_OK);
        view = _XMLVrnViewPtr(made, false);
        ASSERT_TRUE(view);
        modetests::Pump();
    }
    DOC* Doc() const { return documenttests::DocOf(document); }

    std::unique_ptr<QWidget> host;
    _XMLVrnDocumentPtr document;
    _XMLVrnViewPtr view;
};

class ModeTest : public HostedViewTest {
protected:
    void TearDown() override {
        mode = nullptr;
        HostedViewTest::TearDown();
    }
    // The form in a view and the view's mode object.
    void Show(const std::u16string& source, bool window = true) {
        ShowForm(_variant_t(source.c_str()), window);
        // The document's first mode comes with the user's first action in the view.
        if (Doc()->CurrentMode() == nullptr) Doc()->ResetModeStack();
        _XMLVrnMode* got = nullptr;
        ASSERT_EQ(view->get_Mode(&got), S_OK);
        ASSERT_NE(got, nullptr);
        mode = _XMLVrnModePtr(got, false);
    }

    // A face of the mode object by its interface (borrowed through the held mode).
    template <class I> IDispatch* Face() {
        I* face = nullptr;
        EXPECT_EQ(mode->QueryInterface(I::iid, reinterpret_cast<void**>(&face)), S_OK);
        if (face != nullptr) face->Release(); // the test's mode reference keeps it
        return face;
    }

    // A property or method by name on a face; the answer's HRESULT in *hr when asked.
    _variant_t Get(IDispatch* face, const char16_t* name, std::vector<_variant_t> args = {},
                   HRESULT* hr = nullptr) {
        _variant_t value;
        const HRESULT got =
            latebound::CallByName(face, name, DISPATCH_PROPERTYGET, std::move(args), &value);
        if (hr != nullptr)
            *hr = got;
        else
            EXPECT_EQ(got, S_OK) << Narrow(name);
        return value;
    }
    HRESULT Call(IDispatch* face, const char16_t* name, std::vector<_variant_t> args = {},
                 _variant_t* result = nullptr) {
        return latebound::CallByName(face, name, DISPATCH_METHOD, std::move(args), result);
    }
    LONG Number(IDispatch* face, const char16_t* name, std::vector<_variant_t> args = {}) {
        const _variant_t value = Get(face, name, std::move(args));
        return value.vt == VT_I4 ? value.lVal : value.vt == VT_BOOL ? value.boolVal : -999;
    }
    std::u16string Text(IDispatch* face, const char16_t* name, std::vector<_variant_t> args = {}) {
        return documenttests::VariantText(Get(face, name, std::move(args)));
    }

    // The caret at the start inside the element the XPath selects (text modes).
    void CaretInto(const WCHAR* xpath, int32_t count = 0) {
        PositionRecord record = MakePosition(xpath, count, PositionRecord::kInside);
        MoveCaret(Doc(), VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&record), 0, false);
        modetests::Pump();
    }

    _XMLVrnModePtr mode;
};
