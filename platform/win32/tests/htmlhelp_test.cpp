// The help window: the contents page, contexts through the map, closing, and a view that
// keeps to the manual's folder and runs nothing.
#include "platform/win32.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh manual in a temporary folder, with one page beside the manual's folder
// to stand for everything outside it. The help view is reached through a global function, so a
// window left open would carry over into the next test.
class HtmlHelp : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that was not made.
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("manual")));
        Write("manual/contents.html",
              "<html><head><title>The manual</title></head><body><h1>Contents</h1>"
              "<a href='saving.html'>Saving</a> <a href='../outside.html'>Outside</a> "
              "<a href='https://example.org/'>Web</a> <a href='mailto:a@example.org'>Mail</a>"
              "</body></html>");
        Write("manual/saving.html", "<html><body><h1>Saving forms</h1>"
                                    "<p>Text</p><h2 id='package'>Packages</h2></body></html>");
        Write("manual/printing.html", "<html><body><h1>Printing forms</h1></body></html>");
        // The lines cover a comment, a blank line, a target with an anchor, blanks around the
        // sign, a target outside the manual and a line with no sign at all. The context tests rely
        // on the numbers 10, 20 and 30.
        Write("manual/context.map", "# contexts of the program\n\n10=saving.html#package\n"
                                    "20 = printing.html\n30=../outside.html\nbad line\n");
        Write("outside.html", "<html><body>Outside the manual</body></html>");
    }
    // Runs before folder_ is destroyed, so the window is closed while its pages still exist.
    void TearDown() override { HtmlHelpA(nullptr, nullptr, HH_CLOSE_ALL, 0); }

    // The folder in name must exist already, and an existing file is overwritten. The file is
    // flushed and closed when the QFile goes out of scope. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void Write(const char* name, const char* text) {
        QFile file(QDir(folder_.path()).filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    std::string Manual() const { return (folder_.path() + "/manual/contents.html").toStdString(); }
    // Gives the file name alone, without folder or anchor, and an empty string when no window is
    // open, so a missing window shows up as a failed comparison and not as a crash.
    static QString Page() {
        QTextBrowser* view = PlatformHelpView();
        return view ? view->source().fileName() : QString();
    }
    static QString Shown() {
        QTextBrowser* view = PlatformHelpView();
        return view ? view->toPlainText() : QString();
    }

    QTemporaryDir folder_;
};

TEST_F(HtmlHelp, TheContentsOpenInAShownWindowTitledByThePage) {
    HWND window = HtmlHelpA(nullptr, Manual().c_str(), HH_DISPLAY_TOC, 0);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PlatformHelpView());
    EXPECT_EQ(WidgetFromHwnd(window), PlatformHelpView());
    EXPECT_TRUE(PlatformHelpView()->isVisible());
    EXPECT_EQ(Page(), QStringLiteral("contents.html"));
    EXPECT_EQ(PlatformHelpView()->windowTitle(), QStringLiteral("The manual"));
    // Asked again, the same window shows the contents once more.
    EXPECT_EQ(HtmlHelpA(nullptr, Manual().c_str(), HH_DISPLAY_TOC, 0), window);
}

// One row of the context table: the number passed to the help call and the file name that Page
// should then report.
struct ContextCase {
    const char* name;
    DWORD_PTR context;
    const char* page;
};

class HtmlHelpContexts : public HtmlHelp, public ::testing::WithParamInterface<ContextCase> {};

// Contexts 0 and 99 are not in the map, and 30 is but points outside the manual; all three fall
// back to the contents page. Page drops the anchor, so that is checked in a test of its own.
TEST_P(HtmlHelpContexts, OpenTheirMappedPageElseTheContents) {
    ASSERT_NE(HtmlHelpA(nullptr, Manual().c_str(), HH_HELP_CONTEXT, GetParam().context), nullptr);
    EXPECT_EQ(Page(), QString::fromUtf8(GetParam().page));
}

INSTANTIATE_TEST_SUITE_P(Map, HtmlHelpContexts,
                         ::testing::Values(ContextCase{"WithAnchor", 10, "saving.html"},
                                           ContextCase{"BlanksAroundTheSign", 20, "printing.html"},
                                           ContextCase{"Zero", 0, "contents.html"},
                                           ContextCase{"Unknown", 99, "contents.html"},
                                           ContextCase{"PageOutsideTheManual", 30,
                                                       "contents.html"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HtmlHelp, AContextKeepsItsAnchor) {
    HtmlHelpA(nullptr, Manual().c_str(), HH_HELP_CONTEXT, 10);
    ASSERT_TRUE(PlatformHelpView());
    // Context 10 maps to saving.html#package: the file part chooses the page and the rest must
    // arrive as the URL's fragment.
    EXPECT_EQ(PlatformHelpView()->source().fragment(), QStringLiteral("package"));
    EXPECT_TRUE(Shown().contains(QStringLiteral("Saving forms")));
}

TEST_F(HtmlHelp, WithoutAMapEveryContextGivesTheContents) {
    // Removed before the first help call of this test, so the map cannot have been read from this
    // folder earlier.
    QFile::remove(folder_.path() + "/manual/context.map");
    HtmlHelpA(nullptr, Manual().c_str(), HH_HELP_CONTEXT, 10);
    EXPECT_EQ(Page(), QStringLiteral("contents.html"));
}

TEST_F(HtmlHelp, CloseAllClosesTheWindow) {
    ASSERT_NE(HtmlHelpA(nullptr, Manual().c_str(), HH_DISPLAY_TOC, 0), nullptr);
    // Closing answers null even when it closed something, so the view has to be asked whether the
    // window is gone.
    EXPECT_EQ(HtmlHelpA(nullptr, Manual().c_str(), HH_CLOSE_ALL, 0), nullptr);
    EXPECT_EQ(PlatformHelpView(), nullptr);
    EXPECT_EQ(HtmlHelpA(nullptr, nullptr, HH_CLOSE_ALL, 0), nullptr); // nothing left to close
}

// A missing file, a folder and a null path each give null, and none of them may leave a window
// behind.
TEST_F(HtmlHelp, AMissingManualOpensNothing) {
    const std::string missing = (folder_.path() + "/manual/none.html").toStdString();
    EXPECT_EQ(HtmlHelpA(nullptr, missing.c_str(), HH_DISPLAY_TOC, 0), nullptr);
    EXPECT_EQ(
        HtmlHelpA(nullptr, (folder_.path() + "/manual").toUtf8().constData(), HH_DISPLAY_TOC, 0),
        nullptr); // a folder is no manual
    EXPECT_EQ(HtmlHelpA(nullptr, nullptr, HH_HELP_CONTEXT, 10), nullptr);
    EXPECT_EQ(PlatformHelpView(), nullptr);
}

TEST_F(HtmlHelp, LinksAreFollowedOnlyInsideTheManual) {
    HtmlHelpA(nullptr, Manual().c_str(), HH_DISPLAY_TOC, 0);
    QTextBrowser* view = PlatformHelpView();
    ASSERT_TRUE(view);
    // The three links that must be refused come first, so the view stays on contents.html through
    // them; only the last one moves it, to saving.html. The signal is emitted directly, which
    // needs no mouse click or layout.
    for (const char* link :
         {"../outside.html", "https://example.org/", "mailto:a@example.org", "saving.html"}) {
        const QString before = view->source().fileName();
        emit view->anchorClicked(QUrl(QString::fromUtf8(link)));
        const bool inside = std::string(link) == "saving.html";
        EXPECT_EQ(view->source().fileName(), inside ? QStringLiteral("saving.html") : before)
            << link;
    }
    // The URL alone could change without the page loading, so the text is checked too.
    EXPECT_TRUE(Shown().contains(QStringLiteral("Saving forms")));
}

TEST_F(HtmlHelp, APageRunsNoScriptAndFetchesNoRemotePicture) {
    Write("manual/contents.html", "<html><body><p>Visible</p><script>document.write('RAN')</script>"
                                  "<img src='https://example.org/p.png'><img src='../outside.png'>"
                                  "<p onclick=\"alert('RAN')\">Click</p></body></html>");
    // The file exists, so an invalid result for it below comes from where it lies and not from its
    // absence.
    Write("outside.png", "not a picture either");
    HtmlHelpA(nullptr, Manual().c_str(), HH_DISPLAY_TOC, 0);
    QTextBrowser* view = PlatformHelpView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(Shown().contains(QStringLiteral("Visible")));
    EXPECT_FALSE(Shown().contains(QStringLiteral("RAN")));
    // Asks the view for the resource directly, as the document would while laying out an img tag;
    // an invalid QVariant means nothing was handed over.
    EXPECT_FALSE(view->loadResource(QTextDocument::ImageResource, QUrl("https://example.org/p.png"))
                     .isValid());
    EXPECT_FALSE(
        view->loadResource(QTextDocument::ImageResource, QUrl("../outside.png")).isValid());
}

TEST_F(HtmlHelp, AnotherManualReplacesTheOpenOne) {
    HtmlHelpA(nullptr, Manual().c_str(), HH_DISPLAY_TOC, 0);
    QTemporaryDir other;
    QFile page(other.path() + "/index.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>Second manual</body></html>");
    // Flushes the page to disk before the help call reads it.
    page.close();
    ASSERT_NE(
        HtmlHelpA(nullptr, (other.path() + "/index.html").toUtf8().constData(), HH_DISPLAY_TOC, 0),
        nullptr);
    EXPECT_TRUE(Shown().contains(QStringLiteral("Second manual")));
    // Closes the window while the second folder still exists; it is removed at the end of this
    // test, before TearDown runs.
    EXPECT_EQ(HtmlHelpA(nullptr, nullptr, HH_CLOSE_ALL, 0), nullptr);
}

} // namespace
