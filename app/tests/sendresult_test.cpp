// After a web send: which result codes tell the person what, the reply viewer's lines and
// size, and a reply taking the place of the form's data or of the whole form, over the
// stand-in core with the message boxes answered by the test.
#include "bycasename.h"
#include "corecall.h"
#include "corestore.h"
#include "eventloop.h"
#include "sendresult.h"
#include "uistrings.h"
#include "xmlpanel.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

// Looks the text up in the string set at run time, so an expected value follows whatever text the
// program itself shows for that key.
QString L(const char* key) {
    return GetLangString(QString::fromLatin1(key));
}

// What the person saw: message boxes ("box: text") and reply viewers ("viewer: line 1 |
// line 2 | width x height | reply"), in order.
QStringList& Seen() {
    // One list shared by the message box hook, the viewer recorder and the tests. It lives as long
    // as the process, so a test has to clear it before it records anything.
    static QStringList seen;
    return seen;
}

int& Answer() {
    // Keeps its value from one test to the next, so each case sets it before it calls the code
    // under test.
    static int answer = IDYES;
    return answer;
}

// Stands in for the platform's message box through the hook and returns at once, without running
// an event loop. Caption and button flags are dropped, so a plain notice and a question are both
// recorded as "box: " and differ only in their text.
int AnswerBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    Seen() << QStringLiteral("box: ") + QString::fromUtf16(text);
    return Answer();
}

// Records the reply viewer the next modal loop shows and closes it.
void RecordNextViewer() {
    // Has to be called before the code that opens the viewer, because that code blocks in its
    // modal loop and the timer fires only there. When no viewer opens, the timer finds no such
    // dialog and records nothing.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<TSendResponseDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        auto* title = dialog->findChild<QLabel*>(QStringLiteral("LabelServerResponse"));
        // An XML reply is recorded by a fixed mark, so a test learns which view was used but not
        // what that view contains.
        const QString shown =
            dialog->ShownAsHtml() ? dialog->HtmlView()->toPlainText() : QStringLiteral("(as XML)");
        // A correct title adds nothing to the record, while a missing or different one adds a
        // suffix that makes the comparison fail. A plain case gives "viewer: one |  | 300x250 |
        // (as XML)".
        Seen() << QStringLiteral("viewer: %1 | %2 | %3x%4 | %5%6")
                      .arg(dialog->Info1()->text(), dialog->Info2()->text())
                      .arg(dialog->width())
                      .arg(dialog->height())
                      .arg(shown, title != nullptr && title->text() == L("sServerResponse")
                                      ? QString()
                                      : QStringLiteral(" (title untranslated)"));
        // Ends the modal loop, without which the call that opened the viewer would not return to
        // the test.
        dialog->accept();
    });
}

void Script(FakeCore* core, const std::string& key, const VARIANT& value) {
    core->SetValue(key, value);
}

// The table is built before a test body runs, so the expected texts are held as a function and
// looked up only when the case is checked.
struct ResultCase {
    std::string name;
    LONG code;
    const char16_t* status;
    const char16_t* reply;
    const char* replace;
    bool noQuestion;
    int answer;
    // What the person sees (built from the string set's texts), and what the core is
    // asked: "load" the reply as data, "open" it in the panel, or nothing.
    std::function<QStringList()> seen;
    // An empty text means that neither call may be made. The two calls are checked separately, so
    // "load" also demands that nothing was opened.
    const char* then;
};

class SendResults : public ::testing::TestWithParam<ResultCase> {
protected:
    void SetUp() override {
        core_ = RegisterFakeCore();
        ASSERT_TRUE(core_);
        // The previous hook is kept so that TearDown can put it back for the tests that follow.
        previous_ = PlatformSetMessageBoxHook(AnswerBox);
        Seen().clear();
        panel_ = std::make_unique<TXMLPanel>();
        ASSERT_TRUE(panel_->Client().OpenDocument(_variant_t(u"/forms/stall.fo")));
    }
    void TearDown() override {
        PlatformSetMessageBoxHook(previous_);
        // The panel goes before the core is reset, because it still holds a document of that core.
        // The core pointer is null when SetUp stopped at its first assertion, since TearDown runs
        // even then.
        panel_.reset();
        if (core_) core_->Reset();
    }
    bool Called(const std::string& operation) const {
        const auto calls = core_->Calls();
        // Matches from position 0 only, so an operation's name finds the call whatever arguments
        // follow it, but not a call that merely mentions the name later on.
        return std::any_of(calls.begin(), calls.end(),
                           [&](const std::string& call) { return call.rfind(operation, 0) == 0; });
    }

    FakeCore* core_ = nullptr;
    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
    std::unique_ptr<TXMLPanel> panel_;
};

TEST_P(SendResults, TellThePersonAndApplyTheReply) {
    const ResultCase& c = GetParam();
    Script(core_, "Document.LastSendStatus", _variant_t(c.code));
    Script(core_, "Document.LastSendStatusText", _variant_t(c.status));
    Script(core_, "Document.LastSendResponse", _variant_t(c.reply));
    Answer() = c.answer;
    // Clears the log after the scripting, so that what SetUp did to open the form cannot count as
    // something the reply caused.
    core_->ClearCalls();
    RecordNextViewer();
    ShowSendResult(panel_.get(), nullptr, QString::fromLatin1(c.replace), c.noQuestion);
    // Lets a recorder timer that met no viewer run out here. Left pending, it could fire in the
    // modal loop of a later test.
    Pump(20);
    // Joining the lists compares number, order and text in one step and prints both in full on a
    // failure.
    EXPECT_EQ(Seen().join(u'\n').toStdString(), c.seen().join(u'\n').toStdString());
    const std::string then = c.then;
    // The closing quote belongs to the searched text, so the core must have received the whole
    // reply and not just its beginning.
    EXPECT_EQ(Called("Document.LoadFormData \"" + QString::fromUtf16(c.reply).toStdString() + "\""),
              then == "load");
    EXPECT_EQ(Called("Documents.Open"), then == "open");
    if (then == "open") {
        _variant_t name;
        ASSERT_EQ(panel_->GetDocument()->get_FullName(&name), S_OK);
        // The opened reply is named after the form it answers, without the folder:
        // "/forms/stall.fo" gives the "Re:" text followed by "stall.fo".
        EXPECT_EQ(QString::fromUtf16(name.bstrVal), L("Re:") + QStringLiteral("stall.fo"));
        EXPECT_TRUE(Called("Document.put_FormFillMode true"));
    }
}

const char16_t* const kPage = u"<html><body><p>Received, thank you.</p></body></html>";
const char16_t* const kData = u"<stall><name>Jana</name></stall>";

// The fixed ending is the plain text of kPage, so this fits only cases whose reply is that page.
QString Viewer(const QString& first, const QString& second, const char* size) {
    return QStringLiteral("viewer: %1 | %2 | %3 | Received, thank you.")
        .arg(first, second, QString::fromLatin1(size));
}

// An empty note still keeps the separators on both sides of it, so the first and the last two
// texts stand two "\n\r" apart.
QString Question(const char* code, const char* what, const QString& note = QString()) {
    return QStringLiteral("box: ") + L(code) + "\n\r" + note + "\n\r" + L(what) + "\n\r" +
           L("sContinue");
}

// Codes 0, 1, 2, 11 and -1 show nothing even when a reply is there. Failures 4, 6 and 10 never
// replace anything: with a reply they open the 500x200 viewer, without one a box. Successes 3, 5,
// 7 and 9 use the 640x480 viewer unless the reply replaces something. The replace word is
// case-sensitive, and "Instance" is not treated like an empty word: the reply is not even shown.
INSTANTIATE_TEST_SUITE_P(
    FormSubmit, SendResults,
    ::
        testing::
            Values(
                ResultCase{"NothingSent", 0, u"", kPage, "", false, IDYES,
                           [] { return QStringList(); }, ""},
                ResultCase{"SavedToFile", 1, u"", kPage, "", false, IDYES,
                           [] { return QStringList(); }, ""},
                ResultCase{"SaveFailed", 2, u"", u"", "", false, IDYES,
                           [] { return QStringList(); }, ""},
                ResultCase{"UnknownCode", 11, u"", kPage, "", false, IDYES,
                           [] { return QStringList(); }, ""},
                ResultCase{"NegativeCode", -1, u"", kPage, "", false, IDYES,
                           [] { return QStringList(); }, ""},
                ResultCase{"FailureWithReplyIsShownSmall", 4, u"", kPage, "all", false, IDYES,
                           [] { return QStringList{Viewer(L("etHTTPSend_Error"), "", "500x200")}; },
                           ""},
                ResultCase{"FailureWithoutReplyIsABox", 6, u"", u"", "instance", false, IDYES,
                           [] { return QStringList{"box: " + L("etHTTPSend_PKCS7_Error")}; }, ""},
                ResultCase{"SoapFailureWithoutReply", 10, u"", u"", "", false, IDYES,
                           [] { return QStringList{"box: " + L("etSOAPSend_Error")}; }, ""},
                ResultCase{"SuccessWithoutReplyShowsNothing", 3, u"", u"", "instance", false, IDYES,
                           [] { return QStringList(); }, ""},
                ResultCase{"SuccessShowsTheReply", 3, u"", kPage, "", false, IDYES,
                           [] { return QStringList{Viewer(L("etHTTPSend_OK"), "", "640x480")}; },
                           ""},
                ResultCase{"ReplaceNoneShowsTheReply", 9, u"", kPage, "none", false, IDYES,
                           [] { return QStringList{Viewer(L("etSOAPSend_OK"), "", "640x480")}; },
                           ""},
                ResultCase{"SignedSendNamesTheSigner", 5, u"200 signed CN=Jana Novak", kPage, "",
                           false, IDYES,
                           [] {
                               // Only what follows "200 signed " in the status text reaches the
                               // second line.
                               return QStringList{Viewer(L("etHTTPSend_PKCS7_OK"),
                                                         L("sSignInfo:") + "CN=Jana Novak\n\r",
                                                         "640x480")};
                           },
                           ""},
                ResultCase{"SignedStatusWithoutSigner", 7, u"200", kPage, "", false, IDYES,
                           [] {
                               // Without a signer in the status, the label and its line break are
                               // still shown.
                               return QStringList{Viewer(L("etHTTPSend_PKCS7_ResponseSigned_OK"),
                                                         L("sSignInfo:") + "\n\r", "640x480")};
                           },
                           ""},
                ResultCase{"InstanceWithoutQuestionLoadsAtOnce", 3,
                           u"", kData, "instance", true, IDNO, [] { return QStringList(); },
                           "load"},
                ResultCase{
                    "InstanceAskedYesLoads", 3, u"", kData, "instance", false, IDYES,
                    [] { return QStringList{Question("etHTTPSend_OK", "sFReplaceInstance")}; },
                    "load"},
                ResultCase{"InstanceAskedNoShowsTheReply", 3, u"", kPage, "instance", false, IDNO,
                           [] {
                               // Answering no does not lose the reply: it goes to the viewer after
                               // the question. The recorder queued before the question is still
                               // pending then, as the hook runs no event loop.
                               return QStringList{Question("etHTTPSend_OK", "sFReplaceInstance"),
                                                  Viewer(L("etHTTPSend_OK"), "", "640x480")};
                           },
                           ""},
                ResultCase{"AllAskedYesOpensTheReply", 3, u"", kData, "all", false, IDYES,
                           [] { return QStringList{Question("etHTTPSend_OK", "sFReAll")}; },
                           "open"},
                ResultCase{"ReplaceInOtherCaseDoesNothing", 3, u"", kPage, "Instance", false, IDYES,
                           [] { return QStringList(); }, ""}),
    ByCaseName());

TEST(SendResponse, ShowsItsLinesAsPlainTextAndTheSizeOnlyWhenBothAreGiven) {
    Seen().clear();
    RecordNextViewer();
    // A height of 0 makes the given width of 300 count for nothing too, so the default 640x480
    // applies.
    ShowSendResponse(nullptr, QStringLiteral("<b>first</b>"), QStringLiteral("second"), 300, 0,
                     kBrowseAsHtml, QString::fromUtf16(kPage));
    // A recorder serves one viewer only, so the second call needs its own.
    RecordNextViewer();
    ShowSendResponse(nullptr, QStringLiteral("one"), QString(), 300, 250, kBrowseAsXml,
                     QString::fromUtf16(kData));
    const QStringList expected{
        Viewer(QStringLiteral("<b>first</b>"), QStringLiteral("second"), "640x480"),
        QStringLiteral("viewer: one |  | 300x250 | (as XML)")};
    EXPECT_EQ(Seen().join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

} // namespace
