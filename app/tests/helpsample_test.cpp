// The sample form with its own help, through the real core: its help URL, help text and
// "showhelp" parameter reach the help panel, and its field anchors are topics of the help.
#include "../corecall.h"
#include "../helppanel.h"
#include "../xmlpanel.h"
#include "corestore.h"
#include "eventloop.h"
#include "recordedboxes.h"
#include "platform/inet/tests/servers/loopback.h"

#include <QFile>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Two tests run TFieldHelp between a panel holding the sample form and a second panel holding the
// help. Both register the built core, give each panel its first document before the window is
// shown, and pump the event loop so that loading can proceed before RefreshHelpAfterOpen is
// called. The first test follows the form's own relative help address to a file and then selects
// fields one after another. The second overwrites that address with ones on a loopback server and
// checks which source the help ends up showing.
QString HelpSample() {
    return QStringLiteral(PROJECT_SOURCE_ROOT "/samples/forms/garden-plot-request.fo");
}

// The getter is passed as a member pointer, so one helper reads both HelpUrl and HelpText. A
// failing getter is recorded without ending the test.
QString Text(_XMLVrnDocument* document, HRESULT (_XMLVrnDocument::*getter)(BSTR*)) {
    BSTR text = nullptr;
    EXPECT_EQ((document->*getter)(&text), S_OK);
    return TakeBstr(text);
}

TEST(HelpSample, OpensWithItsHelpPanelShowingTheHelpBesideIt) {
    RegisterCore(BuiltCore());
    QWidget form;
    auto* layout = new QHBoxLayout(&form);
    auto* xmlPanel = new TXMLPanel(&form);
    xmlPanel->SetInitialDocument(HelpSample());
    layout->addWidget(xmlPanel);
    auto* panelHelp = new QWidget(&form);
    auto* helpLayout = new QVBoxLayout(panelHelp);
    auto* helpXml = new TXMLPanel(panelHelp);
    // The core makes no empty document: the help view starts with the placeholder.
    helpXml->SetInitialDocument(HelpStyleInstruction() + QStringLiteral("<help/>"));
    helpLayout->addWidget(helpXml);
    layout->addWidget(panelHelp);
    // Hidden to begin with, so the later visibility check can only pass if the refresh shows the
    // panel.
    panelHelp->hide();
    TFieldHelpHost host;
    host.isForm = [] { return true; };
    // Declared after the form, so it is destroyed first, while the panels it was given still
    // exist; the form deletes them as its children.
    TFieldHelp help(*xmlPanel, *helpXml, *panelHelp, host);
    form.resize(900, 500);
    form.show();
    Pump(400);

    auto document = xmlPanel->GetDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(Text(document, &_XMLVrnDocument::get_HelpUrl),
              QStringLiteral("help/garden-plot-help.xml"));
    EXPECT_TRUE(
        Text(document, &_XMLVrnDocument::get_HelpText).contains(QStringLiteral("plot-size")));

    help.RefreshHelpAfterOpen();
    Pump(300);
    EXPECT_EQ(help.HelpState(), kHelpUrl);
    EXPECT_TRUE(help.HelpPanelVisible()); // "showhelp" is "1"
    auto shown = helpXml->GetDocument();
    ASSERT_TRUE(shown);
    VARIANT name;
    VariantInit(&name);
    ASSERT_EQ(shown->get_FullName(&name), S_OK);
    ASSERT_EQ(name.vt, VT_BSTR);
    // HelpUrl is relative, while the full name may have the folder in front, so only the ending is
    // compared.
    EXPECT_TRUE(QString::fromUtf16(name.bstrVal).endsWith(QStringLiteral("garden-plot-help.xml")));
    VariantClear(&name);
    // The help must load into a document of its own and leave the form's in place.
    EXPECT_NE(shown, document);

    // The caret moved into a field: the help follows to the field's topic, which the help
    // shown holds.
    auto helpMode = helpXml->GetCurrentNode();
    ASSERT_TRUE(helpMode);
    // Read once before the loop, since both fields are expected to lead to topics of this same
    // help document.
    BSTR idList = nullptr;
    ASSERT_EQ(helpMode->get_ElementIdList(&idList), S_OK);
    const QString ids = TakeBstr(idList);
    // The form's mode object comes once the view has taken the document; a loaded machine
    // may take longer than the pumps above.
    for (int i = 0; i < 100 && !xmlPanel->GetCurrentNode(); ++i)
        Pump(50);
    auto formMode = xmlPanel->GetCurrentNode();
    ASSERT_TRUE(formMode);
    // Each pair holds an XPath expression that finds a field and the topic its help must lead to:
    // the inline numbered 'size' gives "plot-size".
    const std::pair<const char16_t*, const char*> fields[] = {
        {u"//fo:inline[@formVrnnumber='size']", "plot-size"},
        {u"//fo:character[@formVrnchkbx='water']", "plot-water"}};
    for (const auto& [field, topic] : fields) {
        BSTR name = SysAllocString(field);
        XMLVrnFormElement* element = nullptr;
        ASSERT_EQ(document->GetFormElementByName(name, &element), S_OK);
        SysFreeString(name);
        ASSERT_TRUE(element);
        // The selection has to come before ShowFieldHelp, which is given no field and works from
        // the current one. The test's own reference to the element is released right after it.
        EXPECT_EQ(formMode->SelectFormElement(element), S_OK);
        element->Release();
        help.ShowFieldHelp();
        const QString anchor = help.LastHelpAnchor();
        EXPECT_EQ(anchor, QString::fromUtf8(topic));
        EXPECT_TRUE(ids.contains(anchor)) << ids.toStdString();
    }

    // Every anchor a field names is a topic of both the help text and the help file.
    auto read = [](const QString& path) {
        QFile file(path);
        // A file that cannot be opened reads as empty text, which the checks below then report as
        // missing anchors or topics.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString helpText = Text(document, &_XMLVrnDocument::get_HelpText);
    const QString helpFile =
        read(QStringLiteral(PROJECT_SOURCE_ROOT "/samples/forms/help/garden-plot-help.xml"));
    QStringList anchors;
    // Group 1 is the text between the quotes, so formVrnhelp="plot-size" yields plot-size; an
    // empty attribute does not match.
    const QRegularExpression named(QStringLiteral("formVrnhelp=\"([^\"]+)\""));
    for (const auto& match : named.globalMatch(read(HelpSample())))
        anchors << match.captured(1);
    // Guards the loop below, which would pass without checking anything if the form could not be
    // read or no attribute matched.
    EXPECT_EQ(anchors.size(), 5);
    for (const QString& anchor : anchors) {
        // The closing quote belongs to the pattern, so plot-size is not satisfied by a longer id
        // that merely begins with it.
        const QString topic = QStringLiteral("id=\"%1\"").arg(anchor);
        EXPECT_TRUE(helpText.contains(topic)) << anchor.toStdString();
        EXPECT_TRUE(helpFile.contains(topic)) << anchor.toStdString();
    }
}

TEST(HelpSample, AHelpUrlIsServedFromLoopbackAndAFailingOneFallsBackToTheText) {
    // Keeps a proxy set in the environment from taking the requests meant for the loopback server.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    loopback::HttpServer server([](const loopback::HttpRequest& request) {
        if (request.target != "/help.xml") return loopback::Respond(404, "Not Found", "none");
        return loopback::Respond(200, "OK",
                                 "<help><h1>Served help</h1><p id='plot-size'>Size</p></help>");
    });
    RegisterCore(BuiltCore());
    // The core tells the person when a document cannot be read.
    RecordedBoxes().clear();
    // Boxes are recorded instead of shown, so none waits for an answer while the test runs; the
    // previous hook goes back at the end.
    const PLATFORM_MESSAGEBOX_HOOK previous = PlatformSetMessageBoxHook(RecordBox);
    QWidget form;
    auto* layout = new QHBoxLayout(&form);
    auto* xmlPanel = new TXMLPanel(&form);
    xmlPanel->SetInitialDocument(HelpSample());
    layout->addWidget(xmlPanel);
    auto* helpXml = new TXMLPanel(&form);
    helpXml->SetInitialDocument(HelpStyleInstruction() + QStringLiteral("<help/>"));
    layout->addWidget(helpXml);
    // Unlike in the first test, the help view lies in the form itself and not in this widget, so
    // it is shown with the form whatever happens to the widget.
    QWidget panelHelp;
    TFieldHelpHost host;
    host.isForm = [] { return true; };
    TFieldHelp help(*xmlPanel, *helpXml, panelHelp, host);
    form.resize(900, 500);
    form.show();
    Pump(400);
    auto document = xmlPanel->GetDocument();
    ASSERT_TRUE(document);
    auto shownPath = [helpXml] {
        VARIANT name;
        VariantInit(&name);
        helpXml->GetDocument()->get_FullName(&name);
        // A document without a file name gives an empty path here, which is how the fallback to
        // the text is recognised below.
        const QString path = name.vt == VT_BSTR ? QString::fromUtf16(name.bstrVal) : QString();
        VariantClear(&name);
        return path;
    };
    // The address that works comes first. In the second round the view already holds the served
    // page, so an empty path proves that it was really replaced.
    for (const char* served : {"/help.xml", "/missing.xml"}) {
        const std::string url = server.Url(served);
        BSTR text = SysAllocString(QString::fromStdString(url).toStdU16String().c_str());
        ASSERT_EQ(document->put_HelpUrl(text), S_OK);
        SysFreeString(text);
        help.RefreshHelpAfterOpen();
        Pump(100);
        if (std::string(served) == "/help.xml") {
            EXPECT_EQ(help.HelpState(), kHelpUrl);
            EXPECT_EQ(shownPath().toStdString(), url);
        } else {
            EXPECT_EQ(help.HelpState(), kHelpText); // the form's own text stands in
            EXPECT_TRUE(shownPath().isEmpty());
        }
    }
    EXPECT_EQ(RecordedBoxes().size(), 1); // the missing help, once
    PlatformSetMessageBoxHook(previous);
    unsetenv("no_proxy");
}

} // namespace
