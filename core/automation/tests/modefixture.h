// Documents opened through the application object and shown in an offscreen host window,
// for the mode object's commands: the caret put into an element, the DOM read back with
// the edits written through, and small XSL-FO forms to start from.
#pragma once

#include "core/automation/modecommands.h"
#include "core/automation/tests/documentfixture.h"
#include "core/document/nodeaddress.h"
#include "core/document/undolayout.h"
#include "core/layout/chelement.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/windowclasses.h"
#include "platform/testing/command.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>

_COM_SMARTPTR_TYPEDEF(_XMLVrnView, _XMLVrnView::iid);

namespace modetest {

inline void Pump() { documenttests::PumpMessages(); }

// An XSL-FO form whose flow holds `flow`; `rootAttributes` go on fo:root (root='x' makes
// it a form that is filled in).
inline std::u16string FoForm(const std::string& flow, const std::string& rootAttributes = "") {
    return Expand("<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}' " + rootAttributes +
                  "><fo:layout-master-set><fo:simple-page-master master-name='p' "
                  "page-width='210mm' page-height='297mm' margin='1in'><fo:region-body/>"
                  "</fo:simple-page-master></fo:layout-master-set><fo:page-sequence "
                  "master-reference='p'><fo:flow flow-name='xsl-region-body'>" +
                  flow + "</fo:flow></fo:page-sequence></fo:root>");
}

} // namespace modetest

class ModeCommandsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        RegisterCoreWindowClasses(CoreModule());
        host_ = std::make_unique<QWidget>();
        host_->resize(800, 600);
        host_->show();
        modetest::Pump();
    }
    void TearDown() override {
        view_ = nullptr;
        document_ = nullptr;
        host_.reset();
        DocumentTest::TearDown();
    }
    // Opens the source and shows it in the host window.
    void Show(const std::u16string& source) {
        document_ = Open(_variant_t(source.c_str()));
        ASSERT_TRUE(document_);
        _XMLVrnView* made = nullptr;
        ASSERT_EQ(document_->CreateView(HwndFromWidget(host_.get()), &made), S_OK);
        view_ = _XMLVrnViewPtr(made, false);
        modetest::Pump();
        doc = documenttests::DocOf(document_);
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(doc->viewWindow, nullptr);
        window = doc->viewWindow->hwnd;
    }
    // The caret at the start inside the first element of the XPath.
    void CaretIn(const std::u16string& xpath) {
        IXMLDOMNodePtr node = Node(xpath);
        ASSERT_TRUE(node) << Narrow(xpath);
        PositionRecord place = MakePosition(GetNodeXPath(node).Text(), 0, PositionRecord::kInside);
        MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&place), 0, false);
        modetest::Pump();
    }
    IXMLDOMNodePtr Node(const std::u16string& xpath) { return Select(doc->dom, xpath); }
    size_t Count(const std::u16string& xpath) { return SelectAll(doc->dom, xpath.c_str()).size(); }
    // The DOM with every edit written through, working attributes included.
    std::u16string Xml() {
        if (doc->StreamRoot() != nullptr) doc->SyncTextToDom();
        return NodeXml(doc->dom);
    }
    // The DOM element that owns the caret's item (after the layout has followed the edits);
    // for a caret that has no item to stand on, the element of its kept place.
    IXMLDOMNodePtr CaretNode() {
        modetest::Pump();
        DocPosition& caret = doc->ActivePos();
        auto* item = static_cast<CHAROVERIDE*>(caret.cursor.Item());
        CHAROVERIDE* owner = item != nullptr ? item->OwnerElement() : nullptr;
        if (owner != nullptr) return owner->Node();
        return caret.HasRecord() ? IXMLDOMNodePtr(SelectRecordElement(doc, caret.record)) : nullptr;
    }

    _XMLVrnDocument* Document() const { return document_; }

    DOC* doc = nullptr;
    HWND window = nullptr;

private:
    std::unique_ptr<QWidget> host_;
    _XMLVrnDocumentPtr document_;
    _XMLVrnViewPtr view_;
};
