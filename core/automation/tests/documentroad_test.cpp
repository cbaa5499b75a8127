// A person's whole road through the automation document, driven late bound (by name, as
// a script host drives it): open the market-stall form, show it in an offscreen host
// window, fill fields by keystrokes sent to the view's widget and a date in its calendar,
// recompute, validate, save under a new name, sign, print to PDF, send the data, and open the
// signed file again.
#include "core/automation/document.h"
#include "core/automation/tests/documentfixture.h"
#include "core/data/sendform.h"
#include "core/data/tests/sendfixture.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/foundation/utilities.h"
#include "core/interaction/dateeditor.h"
#include "core/interaction/fieldeditor.h"
#include "core/layout/viewwindow.h"
#include "core/view/windowclasses.h"
#include "platform/crypt/tests/testpki.h"
#include "platform/testing/command.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    QApplication::processEvents();
}

// A late-bound call: the member found by name, the arguments given in order.
_variant_t Call(IDispatch* object, const char16_t* name, WORD kind,
                std::vector<_variant_t> args = {}, HRESULT* result = nullptr) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    EXPECT_EQ(hr, S_OK) << Narrow(name);
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), kind == DISPATCH_PROPERTYPUT ? &put : nullptr,
                      UINT(reversed.size()), kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
    _variant_t out;
    hr = object->Invoke(id, IID_NULL, 0, kind, &params, &out, nullptr, nullptr);
    if (result != nullptr)
        *result = hr;
    else
        EXPECT_EQ(SUCCEEDED(hr), true) << Narrow(name) << " answered " << std::hex << hr;
    return out;
}

constexpr WORD kMethod = DISPATCH_METHOD;
constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;

// The office's server: it accepts the data only when the typed values arrived in UTF-8.
loopback::HttpReply CheckData(const loopback::HttpRequest& request) {
    for (const char* value : {"Brno", "Mal\xc3\xa1 Vendula"})
        if (request.body.find(value) == std::string::npos)
            return loopback::Respond(422, "Unprocessable", std::string("missing ") + value);
    return loopback::Respond(200, "OK", "accepted");
}

} // namespace

class DocumentRoadTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        RegisterCoreWindowClasses(CoreModule());
        sendtest::ClearProxyEnvironment();
        testpki::InstallStandard();
        host_widget = std::make_unique<QWidget>();
        host_widget->resize(900, 700);
        host_widget->show();
        Pump();
    }
    void TearDown() override {
        PlatformSetPdfPrinterOutput(nullptr);
        host_widget.reset();
        DocumentTest::TearDown();
    }
    // The PDF text of the document printed through PrintOut.
    std::string PrintedText(IDispatch* document, const std::string& name) {
        const std::string out = (folder_ / name).string();
        PlatformSetPdfPrinterOutput(Wide(out).c_str());
        Call(document, u"PrintOut", kMethod,
             {_variant_t(u"WINSPOOL"), _variant_t(PLATFORM_PDF_PRINTER_NAME), _variant_t(LONG(1)),
              _variant_t(LONG(1)), _variant_t(LONG(1))});
        std::string text;
        testing_support::RunCommand("pdftotext '" + out + "' -", &text);
        return text;
    }
    // A copy of the sample market-stall form in the test's folder, opened.
    _XMLVrnDocumentPtr OpenSampleCopy() {
        const std::filesystem::path copy = folder_ / "market-stall-application.fo";
        std::filesystem::copy_file(
            std::filesystem::path(SAMPLE_FORMS_DIR) / "market-stall-application.fo", copy);
        return OpenPath(copy);
    }
    // Keystrokes to the view's widget, as the person types them; with erase, Delete first
    // takes the field's old text, selected when its editor opens.
    void Type(HWND view, const std::u16string& text, bool erase = true) {
        QWidget* widget = WidgetFromHwnd(view);
        ASSERT_NE(widget, nullptr);
        if (erase) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(widget, &press);
        }
        for (char16_t c : text) {
            Press(view, c);
            Pump();
        }
        Pump();
    }
    void Press(HWND view, char16_t c) {
        QWidget* widget = WidgetFromHwnd(view);
        ASSERT_NE(widget, nullptr);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(widget, &release);
        Pump();
    }

    std::unique_ptr<QWidget> host_widget;
    testpki::PasswordHook hook_{testpki::GivePassword};
};

TEST_F(DocumentRoadTest, OpenFillValidateSignSavePrintSendAndReopen) {
    namespace fs = std::filesystem;
    _XMLVrnDocumentPtr opened = OpenSampleCopy();
    ASSERT_TRUE(opened);
    IDispatchPtr document(opened);

    // Shown in the host's window.
    _variant_t view = Call(document, u"CreateView", kMethod,
                           {_variant_t(LONG_PTR(HwndFromWidget(host_widget.get())))});
    ASSERT_EQ(view.vt, VT_DISPATCH);
    Pump();
    DOC* doc = documenttests::DocOf(opened);
    ASSERT_NE(doc->viewWindow, nullptr);
    HWND viewWindow = doc->viewWindow->hwnd;
    // The person clicks into the view: it takes the keyboard.
    ASSERT_NE(WidgetFromHwnd(viewWindow), nullptr);
    SetFocus(viewWindow);
    Pump();
    EXPECT_EQ(GetFocus(), viewWindow);
    EXPECT_TRUE(doc->IsStateFlag2()) << "the document knows it has the focus";

    // The person fills two text fields and a number field (typed with a comma, kept with
    // a point, shown by the field's pattern).
    const struct {
        const char* field;
        const char16_t* typed;
        const char16_t* stored;
        const char* shown;
    } fills[] = {
        {"//*[@formVrn='town']", u"Brno", u"Brno", "Brno"},
        {"//*[@formVrn='name']", u"Malá Vendula", u"Malá Vendula", "Malá Vendula"},
        {"//*[@formVrnnumber='area']", u"2112,5", u"2112.5", "2,112.50"},
    };
    for (const auto& fill : fills) {
        SCOPED_TRACE(fill.field);
        IXMLDOMNodePtr field = SelectSingle(doc->dom, Wide(fill.field).c_str());
        ASSERT_TRUE(field);
        DestroyFieldEditor(doc);
        ASSERT_NE(CreateFieldEditor(doc, field), nullptr);
        Type(viewWindow, fill.typed);
        DestroyFieldEditor(doc);
        doc->SyncTextToDom();
        EXPECT_EQ(Narrow(NodeText(field)), Narrow(fill.stored));
    }

    // The date field: a key opens its calendar, where the person picks the day.
    const char16_t* const birthPath = u"//*[@formVrndate='birth']";
    IXMLDOMNodePtr birth = SelectSingle(doc->dom, birthPath);
    ASSERT_TRUE(birth);
    DestroyFieldEditor(doc);
    auto* dateEditor = dynamic_cast<DTHANDLER*>(CreateFieldEditor(doc, birth));
    ASSERT_NE(dateEditor, nullptr);
    Press(viewWindow, u'1');
    dateEditor->Refresh(0);
    Pump();
    HWND calendar = dateEditor->Control();
    ASSERT_NE(calendar, nullptr);
    SYSTEMTIME day{};
    day.wYear = 1990;
    day.wMonth = 3;
    day.wDay = 12;
    ASSERT_TRUE(SendMessageW(calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&day)));
    NMSELCHANGE picked{};
    picked.nmhdr.hwndFrom = calendar;
    picked.nmhdr.idFrom = kFieldEditorControlId;
    picked.nmhdr.code = MCN_SELECT;
    SendMessageW(viewWindow, WM_NOTIFY, kFieldEditorControlId, reinterpret_cast<LPARAM>(&picked));
    Pump();
    DestroyFieldEditor(doc);
    EXPECT_EQ(AttributeText(birth, u"formVrndatevalue"), u"1990-03-12");
    const std::string birthText = Utf8Of(NodeText(birth));
    EXPECT_NE(birthText.find("1990"), std::string::npos) << birthText;

    // Recompute and validate.
    Call(document, u"RecalcExternal", kMethod);
    Call(document, u"CheckForm", kMethod);
    Call(document, u"ValidateFormFields", kMethod);
    Call(document, u"Validate", kMethod);

    // Saved under a new name, then signed there.
    const fs::path saved = folder_ / "filled.fo";
    Call(document, u"SaveAs", kMethod, {_variant_t(Wide(saved.string()).c_str())});
    Call(document, u"Option", kPut, {_variant_t(LONG(13)), _variant_t(u"Form Signer")});
    Call(document, u"Sign", kMethod, {_variant_t(u"")});
    EXPECT_EQ(LONG(Call(document, u"SignatureState", kGet)), 3);

    const std::string printed = PrintedText(document, "filled.pdf");
    for (const auto& fill : fills)
        EXPECT_NE(printed.find(fill.shown), std::string::npos) << fill.shown << "\n" << printed;
    EXPECT_NE(printed.find(birthText), std::string::npos) << printed;

    loopback::HttpServer office(CheckData);
    _variant_t url(Wide(office.Url("/market")).c_str());
    VARIANT byReference;
    VariantInit(&byReference);
    byReference.vt = VT_VARIANT | VT_BYREF;
    byReference.pvarVal = &url;
    Call(document, u"SendToUrlEx", kMethod,
         {_variant_t(byReference), _variant_t(u""), _variant_t(u""), _variant_t(u""),
          _variant_t(u"")});
    EXPECT_EQ(office.Requests().size(), 1u);
    EXPECT_EQ(LONG(Call(document, u"LastSendStatus", kGet)), etHTTPSend_OK);
    EXPECT_EQ(Narrow(documenttests::VariantText(Call(document, u"LastSendResponse", kGet))),
              "accepted");
    view = _variant_t();
    opened = nullptr;
    document = nullptr;

    // Opened again: the values, the signature and the same printed text.
    _XMLVrnDocumentPtr again = OpenPath(saved);
    ASSERT_TRUE(again);
    IDispatchPtr reopened(again);
    EXPECT_EQ(LONG(Call(reopened, u"SignatureState", kGet)), 3);
    DOC* second = documenttests::DocOf(again);
    for (const auto& fill : fills)
        EXPECT_EQ(Narrow(NodeText(SelectSingle(second->dom, Wide(fill.field).c_str()))),
                  Narrow(fill.stored))
            << fill.field;
    EXPECT_EQ(AttributeText(SelectSingle(second->dom, birthPath), u"formVrndatevalue"),
              u"1990-03-12");
    const std::string reprinted = PrintedText(reopened, "reopened.pdf");
    for (const auto& fill : fills)
        EXPECT_NE(reprinted.find(fill.shown), std::string::npos) << fill.shown << "\n" << reprinted;
    EXPECT_NE(reprinted.find(birthText), std::string::npos) << reprinted;
    EXPECT_EQ(reprinted, printed) << "the open form prints as the reopened one";
}

// The host shows the form, gives its view the focus and leads the person to a field (the
// field with an error); the person types at once, before the view has settled anything
// by itself. The very first key counts, whether it is a key press such as Delete or a
// typed character.
struct FirstKeyCase {
    const char* name;
    bool erase; // Delete first
    const char16_t* typed;
    const char16_t* after;
};

class FirstKeys : public DocumentRoadTest, public ::testing::WithParamInterface<FirstKeyCase> {};

TEST_P(FirstKeys, TheFirstKeyInAFieldTheHostOpensIsNotLost) {
    const FirstKeyCase& c = GetParam();
    _XMLVrnDocumentPtr opened = OpenSampleCopy();
    ASSERT_TRUE(opened);
    IDispatchPtr document(opened);
    _variant_t view = Call(document, u"CreateView", kMethod,
                           {_variant_t(LONG_PTR(HwndFromWidget(host_widget.get())))});
    ASSERT_EQ(view.vt, VT_DISPATCH);
    Call(view.pdispVal, u"SetFocus", kMethod);
    DOC* doc = documenttests::DocOf(opened);
    ASSERT_NE(doc->viewWindow, nullptr);
    HWND viewWindow = doc->viewWindow->hwnd;
    EXPECT_EQ(GetFocus(), viewWindow);

    IXMLDOMElementPtr town(SelectSingle(doc->dom, u"//*[@formVrn='town']"));
    ASSERT_TRUE(town);
    town->setAttribute(_bstr_t(u"formVrnerror"), _variant_t(u"Which town?"));
    Call(document, u"ErrorFieldsText", kGet);
    ASSERT_NE(FieldEditorOf(doc), nullptr);
    Type(viewWindow, c.typed, c.erase);
    DestroyFieldEditor(doc);
    doc->SyncTextToDom();
    EXPECT_EQ(Narrow(NodeText(town)), Narrow(c.after));
    view = _variant_t();
}

INSTANTIATE_TEST_SUITE_P(Keys, FirstKeys,
                         ::testing::Values(FirstKeyCase{"ACharacter", false, u"Brno", u"Brno"},
                                           FirstKeyCase{"Delete", true, u"", u""}),
                         [](const auto& info) { return std::string(info.param.name); });
