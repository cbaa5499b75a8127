// The data browser: which texts show as pages, the XML view and its file, saving, and
// pages that reach nothing outside their own text.
#include "databrowser.h"
#include "platform/testing/case_name.h"
#include "platform/win32.h"
#include "tempfolder.h"
#include "uistrings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback listener that counts the connections made to it.
class LoopbackListener {
public:
    // Binds to port 0, so the kernel picks a free port and parallel runs don't collide. If a step
    // fails, port_ stays 0, and a test must check Port() before it builds addresses from it.
    LoopbackListener() {
        // Non-blocking, because Connections() calls accept until it fails. On a blocking socket
        // the last accept would wait for ever for a client that should not come.
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The order matters: getsockname runs after bind and overwrites address with the port
        // really given, which the constructor then reads back. The same size serves as bind's
        // input and as getsockname's in-out length.
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(socket_, 8) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        if (socket_ >= 0) ::close(socket_);
    }
    int Port() const { return port_; }
    // Takes each waiting client off the queue, closes it and adds it to a running total, so
    // repeated calls don't lose earlier ones. The kernel completes connections by itself, up to
    // the backlog, so it is enough to call this once after the events under test.
    int Connections() {
        for (int client; (client = ::accept(socket_, nullptr, nullptr)) >= 0;) {
            ::close(client);
            ++connections_;
        }
        return connections_;
    }

private:
    int socket_ = -1;
    int port_ = 0;
    int connections_ = 0;
};

struct ModeCase {
    // Becomes the last part of the gtest test name, so it must be unique within the suite and hold
    // only letters and digits.
    const char* name;
    QString text;
    int mode;
    bool html;
};
PRINT_CASE_BY_NAME(ModeCase)
class DisplayModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(DisplayModes, ChooseTheView) {
    EXPECT_EQ(ShowsAsHtml(GetParam().text, GetParam().mode), GetParam().html);
}

// The outer tags are in capitals while the ClosingOnly case has a lower-case closing tag, so the
// cases cover both spellings.
const QString page = QStringLiteral("<HTML><body>reply</body></HTML>");

// The cases sit on the edges of the choice by content. Nine characters after the closing tag still
// make a page and ten don't, 199 spaces before the opening tag are too many, and a closing tag
// without an opening one is enough. Text with no markup at all also counts as HTML. The last two
// cases show that a forced mode wins over the content.
INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayModes,
    ::testing::Values(
        ModeCase{"PlainWords", QStringLiteral("no markup here"), kBrowseByContent, true},
        ModeCase{"XmlAfterSpaces", QStringLiteral("   <data><a>1</a></data>"), kBrowseByContent,
                 false},
        ModeCase{"Page", page, kBrowseByContent, true},
        ModeCase{"PageThenNine", page + QString(9, u'x'), kBrowseByContent, true},
        ModeCase{"PageThenTen", page + QString(10, u'x'), kBrowseByContent, false},
        ModeCase{"PageOpeningLate", QString(199, u' ') + page, kBrowseByContent, false},
        ModeCase{"ClosingOnly", QStringLiteral("<p>x</p></html>"), kBrowseByContent, true},
        ModeCase{"XmlForcedToHtml", QStringLiteral("<data/>"), kBrowseAsHtml, true},
        ModeCase{"PageForcedToXml", page, kBrowseAsXml, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Global because the dialog hook is a plain function that gets nothing from the fixture. While it
// is empty the hook returns FALSE, so a test that expects a file must set it before saving.
QString savePath;
// Plays the user in the save dialog: it hands back savePath as the single chosen file. A dialog of
// another kind gets FALSE and no file.
BOOL AnswerSave(PLATFORM_COMMDLG* dialog) {
    if (dialog->kind != PLATFORM_COMMDLG_SAVE || savePath.isEmpty()) return FALSE;
    dialog->files = {savePath.toStdU16String()};
    return TRUE;
}

class DataBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTempFolder();
        ResetStringSetState();
        SetStringSetName(QStringLiteral("xmlPennet"));
        previous_ = PlatformSetCommonDialogHook(AnswerSave);
    }
    // gtest runs this even after a failed ASSERT in the test, so the hook and savePath don't leak
    // into the next test.
    void TearDown() override {
        PlatformSetCommonDialogHook(previous_);
        savePath.clear();
        ResetStringSetState();
        ResetTempFolder();
    }
    // A file that can't be opened reads as "(missing)", which tells it apart from an empty file
    // when a comparison fails.
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    // gtest builds a new fixture for each test, so each one gets its own folder, deleted with its
    // contents when the fixture goes.
    QTemporaryDir folder_;
    PLATFORM_COMMDLG_HOOK previous_ = nullptr;
};

TEST_F(DataBrowser, XmlShowsIndentedReadOnlyAndSavesTheTextAsGiven) {
    // The two non-ASCII letters make the comparisons with toUtf8() show a wrong encoding, and the
    // lack of line breaks makes the indentation checked below the view's own work.
    const QString text = QStringLiteral("<data><name>Grüße</name><n>1</n></data>");
    QString tempFile;
    {
        TBrowserDialog dialog;
        dialog.SetText(text);
        dialog.show();
        EXPECT_FALSE(dialog.ShownAsHtml());
        EXPECT_TRUE(dialog.XmlView()->isReadOnly());
        EXPECT_TRUE(dialog.XmlView()->isVisible());
        EXPECT_TRUE(
            dialog.XmlView()->toPlainText().contains(QStringLiteral("\n  <name>Grüße</name>")));
        tempFile = dialog.TempFile();
        // The name is joined to TempFolder() with no separator between them, so the folder string
        // has to end in one.
        EXPECT_EQ(tempFile, TempFolder() + QStringLiteral("dataVrn.xml"));
        EXPECT_EQ(Read(tempFile), text.toUtf8());
        savePath = folder_.filePath(QStringLiteral("saved.xml"));
        // The text is 39 characters but 41 bytes in UTF-8, and the old content is 42 bytes. Saving
        // without truncating would leave one stray "a" at the end, and the comparison below would
        // fail.
        QFile old(savePath);
        old.open(QIODevice::WriteOnly);
        old.write("an older file that is longer than the data");
        old.close();
        // The hook answers at once, so the whole save has run when click() returns and the result
        // and file can be checked directly.
        dialog.findChild<QPushButton*>(QStringLiteral("Save"))->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Read(savePath), text.toUtf8());
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("Close"))->text(),
                  QStringLiteral("Close"));
    }
    // The temporary file lives as long as the dialog, which is why the dialog has its own block
    // and the path is kept outside it.
    EXPECT_FALSE(QFile::exists(tempFile));
}

TEST_F(DataBrowser, APageIsSavedAsItsText) {
    TBrowserDialog dialog;
    dialog.SetText(page);
    dialog.show();
    ASSERT_TRUE(dialog.ShownAsHtml());
    EXPECT_EQ(dialog.HtmlView()->toPlainText(), QStringLiteral("reply"));
    // Unlike the XML view, a page is shown without a file of its own.
    EXPECT_TRUE(dialog.TempFile().isEmpty());
    savePath = folder_.filePath(QStringLiteral("reply.htm"));
    dialog.Save();
    // The saved file holds the markup as given, not the plain "reply" that the view shows.
    EXPECT_EQ(Read(savePath), page.toUtf8());
}

TEST_F(DataBrowser, APageReachesNothingOutsideItsText) {
    LoopbackListener server;
    ASSERT_NE(server.Port(), 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.Port());
    const QString picture = folder_.filePath(QStringLiteral("local.png"));
    // The picture really exists, so the null resource at the end means that it was not loaded, not
    // that there was nothing to load.
    QImage(4, 4, QImage::Format_RGB32).save(picture);
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the picture's path
    // can't be taken for a place marker. Every web address in the reply leads to the listener,
    // where a fetch would be counted.
    const QString reply =
        QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1style.css\">"
                       "<script src=\"%1code.js\"></script>"
                       "<script>location.href='%1ran';</script></head><body>"
                       "<p>Reply</p><img src=\"%1remote.png\"><img src=\"file://%2\">"
                       "<p><a href=\"file:///etc/hostname\">local link</a></p>"
                       "<p><a href=\"%1next\">web link</a></p></body></html>")
            .arg(base, picture);
    TBrowserDialog dialog;
    dialog.SetText(reply);
    dialog.resize(600, 400);
    dialog.show();
    ASSERT_TRUE(dialog.ShownAsHtml());
    TSealedTextView* view = dialog.HtmlView();
    const QString shown = view->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Reply")));
    EXPECT_FALSE(shown.contains(QStringLiteral("location"))); // a script is neither run nor shown

    // Click both links: the clicks land on them, and they lead nowhere.
    int clicked = 0;
    // Counts the clicks that really hit a link. Without this, clicks that landed beside the links
    // would let the checks below pass for nothing.
    QObject::connect(view, &QTextBrowser::anchorClicked, [&clicked] { ++clicked; });
    for (const QString& link : {QStringLiteral("local link"), QStringLiteral("web link")}) {
        const QTextCursor found = view->document()->find(link);
        ASSERT_FALSE(found.isNull()) << link.toStdString();
        // find() returns a cursor with the match selected and its position at the end, so
        // cursorRect gives the spot just after the last letter. Eight pixels to the left lies
        // inside the link.
        const QPoint at = view->cursorRect(found).center() - QPoint(8, 0);
        // A link is activated on release, and only after a press on it, so both events are sent.
        // The release reports no button still held.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &event);
        }
    }
    // A load would run asynchronously in this process, so events are processed for 300 ms to give
    // it the chance to reach the listener before the count is read.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);

    EXPECT_EQ(clicked, 2);
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_TRUE(view->source().isEmpty());
    EXPECT_EQ(view->toPlainText(), shown); // still the reply: no link was followed
    EXPECT_TRUE(view->document()
                    ->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture))
                    .isNull());
}

TEST_F(DataBrowser, TheSizeNeedsBothWidthAndHeight) {
    struct Case {
        int width, height;
        QSize expected;
    };
    for (const Case& c : {Case{700, 300, QSize(700, 300)}, Case{700, 0, QSize(640, 480)},
                          Case{0, 300, QSize(640, 480)}}) {
        // Starts as an invalid size, so the comparison also fails when no modal dialog ever
        // appeared.
        QSize seen;
        // ShowDataBrowser returns only when its dialog closes, so the timer is queued before the
        // call and fires inside the dialog's event loop. It notes the size and accepts the dialog;
        // without that the test would hang.
        QTimer::singleShot(0, [&seen] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen = modal->size();
                static_cast<QDialog*>(modal)->accept();
            }
        });
        ShowDataBrowser(nullptr, QStringLiteral("Data"), QStringLiteral("words"), c.width, c.height,
                        kBrowseByContent);
        EXPECT_EQ(seen, c.expected) << c.width << " x " << c.height;
    }
}

} // namespace
