// The page capture over pages served from loopback, the progress dialog offscreen, and
// add_to_Moorbox through the stand-in store.
#include "transfer/fetchel/capture.h"
#include "transfer/fetchel/progress.h"
#include "transfer/fetchel/tests/fixture.h"

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace fetchel_test;
using loopback::HttpReply;
using loopback::HttpRequest;
using loopback::Respond;

namespace {

// XPath answers over a saved page.
class Page {
public:
    // The parser works from memory with the length given and the encoding fixed to UTF-8. It
    // recovers from broken markup by itself, so its messages are switched off, and a page it can't
    // turn into a tree shows up through Parsed().
    explicit Page(const fs::path& file) {
        std::string text = ReadFile(file);
        document_ = htmlReadMemory(text.data(), int(text.size()), nullptr, "UTF-8",
                                   HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    }
    // xmlFreeDoc accepts null, so a failed parse needs no test here. The object owns the tree:
    // keep a Page as a local and don't copy it, since a copy would hold the same pointer.
    ~Page() { xmlFreeDoc(document_); }
    bool Parsed() const { return document_ != nullptr; }
    // Wrapping the path in string() lets XPath turn any result into text: a node set gives its
    // first node's value, a count gives its digits. A path that matches nothing gives "", the same
    // as an empty attribute, so expect a non-empty value wherever possible.
    std::string Value(const std::string& path) const {
        xmlXPathContextPtr context = xmlXPathNewContext(document_);
        xmlXPathObjectPtr result =
            xmlXPathEvalExpression(BAD_CAST("string(" + path + ")").c_str(), context);
        // The text is copied before the result that owns it is freed below. An expression that
        // fails to evaluate gives a null result and so "".
        std::string out =
            result && result->stringval ? reinterpret_cast<const char*>(result->stringval) : "";
        xmlXPathFreeObject(result);
        xmlXPathFreeContext(context);
        return out;
    }

private:
    htmlDocPtr document_ = nullptr;
};

// Closes a finished progress dialog the way a user would (Cancel, now labelled OK).
void CloseWhenFinished(HWND, UINT, UINT_PTR, DWORD) {
    // Until the worker has finished, a tick does nothing; a Cancel sent earlier would bring up the
    // question about cancelling. The message is posted, not sent, so the dialog handles it after
    // this timer callback has returned.
    if (fetchel::ProgressFinished())
        if (HWND dialog = fetchel::ProgressWindow()) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}
// Titles in the order the dialogs opened. WatchDialog appends to the list, SetUp empties it, and a
// test compares the whole of it to check the sequence.
std::vector<std::u16string> g_dialogTitles;
// SetUp installs this as the dialog hook. It notes the title and starts a 20 ms timer on the
// dialog, so a progress dialog that waits for its user gets closed and the modal call in the test
// can return.
void WatchDialog(HWND dialog) {
    char16_t title[100] = {};
    GetWindowTextW(dialog, title, 100);
    g_dialogTitles.push_back(title);
    SetTimer(dialog, 4242, 20, CloseWhenFinished);
}

// Fixture for the capture tests. The log, the store's destination and the work folder lie below
// the folder of the base fixture, whose TearDown removes them together with the hooks, so no
// TearDown is needed here.
class Capture : public FetchelTest {
protected:
    void SetUp() override {
        // Must come first: it creates the empty folder from which the three paths are built, and
        // installs the message box hook.
        FetchelTest::SetUp();
        log = folder / "store.log";
        destination = folder / "store";
        work = folder / "work";
        fs::create_directories(work);
        setenv("FETCHEL_STUB_LOG", log.c_str(), 1);
        setenv("FETCHEL_STUB_DEST", destination.c_str(), 1);
        // The environment outlives a test. Without this reset, a cancelled save or failed move set
        // by one test would still apply in the next; unset, the save is confirmed, the move
        // succeeds and the error code is 0.
        for (const char* name :
             {"FETCHEL_STUB_SAVE", "FETCHEL_STUB_MOVE", "FETCHEL_STUB_SKIP", "FETCHEL_STUB_ERROR"})
            unsetenv(name);
        PlatformSetDialogHook(WatchDialog);
        g_dialogTitles.clear();
    }
    // Returns the store's calls so far, one line each. When the log file doesn't exist the list is
    // empty, which the tests take as proof that the store wasn't called.
    std::vector<std::string> Log() {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    fs::path log, destination, work;
};

// Each element stands for one rule: "one" and "two" differ only in letter case, "three" has the
// same file name in another folder, "missing" is answered with 404, and the script has a query.
// The paragraph carries the marker word as plain text.
const char* kPage = R"(<!DOCTYPE html>
<html><head><title>ignored</title>
<link rel="StyleSheet" href="css/site.css"><link rel="icon" href="fav.ico">
<script src="js/app.js?v=2"></script></head>
<body background="img/bg.png">
<img id="one" src="img/logo.gif"><img id="two" src="IMG/LOGO.GIF">
<img id="three" src="other/logo.gif"><img id="missing" src="img/none.gif">
<input type="image" src="img/go.png"><a id="link" href="next.htm">next</a>
<p>text that says moorboxID=1 outside any tag</p>
</body></html>)";

TEST_F(Capture, PageWithItsResourcesGoesToTheStore) {
    std::map<std::string, int> hits;
    // Guards the hit counter, as requests are handled outside the test's own thread while the
    // capture call is blocking it.
    std::mutex lock;
    loopback::HttpServer server([&](const HttpRequest& request) -> HttpReply {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++hits[request.target];
        }
        // The request was already counted above, so failed ones count as well. Other bodies
        // contain their own target, which lets a saved file tell where it was fetched from.
        if (request.target.find("none") != std::string::npos) return Respond(404, "No", "");
        return Respond(200, "OK", "content of " + request.target);
    });
    // A user's own file and a folder of the page's name are there already.
    WriteFile(work / "mine.txt", "keep me");
    // This is the very name that the title "a/b: c" turns into, so the capture has to step aside
    // to "a-b c(1)".
    fs::create_directories(work / "a-b c");
    WriteFile(work / "a-b c" / "old.txt", "keep me too");

    const std::string url = server.Url("/site/index.html");
    EXPECT_EQ(fetchel::CapturePageToMoorbox(work.string(), kPage, url, "a/b: c", window), 1);

    // The page went to the store in a folder of its own, beside the existing one.
    const fs::path saved = destination / "a-b c(1)";
    // An assertion, because the rest of the test reads this file.
    ASSERT_TRUE(fs::exists(saved / "index.htm"));
    Page page(saved / "index.htm");
    ASSERT_TRUE(page.Parsed());
    EXPECT_EQ(page.Value("//img[@id='one']/@src"), "logo.gif");
    // IMG/LOGO.GIF counts as the same resource as img/logo.gif and so refers to the same saved
    // file, while other/logo.gif below is a different one and gets the free name logo(1).gif.
    EXPECT_EQ(page.Value("//img[@id='two']/@src"), "logo.gif");
    EXPECT_EQ(page.Value("//img[@id='three']/@src"), "logo(1).gif");
    EXPECT_EQ(page.Value("//link[@rel='StyleSheet']/@href"), "site.css");
    EXPECT_EQ(page.Value("//link[@rel='icon']/@href"), "fav.ico"); // not a resource
    EXPECT_EQ(page.Value("//body/@background"), "bg.png");
    EXPECT_EQ(page.Value("//input/@src"), "go.png");
    // What isn't saved beside the page must still lead somewhere: the script with a query, the
    // hyperlink and the image that failed are turned into absolute URLs. Relative to
    // /site/index.html, "next.htm" becomes /site/next.htm.
    EXPECT_EQ(page.Value("//script/@src"), server.Url("/site/js/app.js?v=2"));
    EXPECT_EQ(page.Value("//a[@id='link']/@href"), server.Url("/site/next.htm"));
    EXPECT_EQ(page.Value("//img[@id='missing']/@src"), server.Url("/site/img/none.gif"));
    EXPECT_EQ(page.Value("//meta[@name='description']/@content"), url);
    EXPECT_EQ(page.Value("count(//*[@moorboxID])"), "0");
    // Checks that the renamed file holds the right content and that the two logos weren't swapped.
    EXPECT_EQ(ReadFile(saved / "logo(1).gif"), "content of /site/other/logo.gif");
    // Fetched once although named twice; the query and the hyperlink never.
    EXPECT_EQ(hits["/site/img/logo.gif"], 1);
    // count() is used since operator[] would insert the key it looks for.
    EXPECT_EQ(hits.count("/site/js/app.js?v=2"), 0u);
    EXPECT_EQ(hits.count("/site/next.htm"), 0u);

    auto lines = Log();
    // One line each for the save dialog, the move and the closing call; the order matters, as the
    // lines are checked by index.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "save sized title=Save to Moorbox folder template=MoorboxShell_SaveFile "
              "filter=Only Directories|\\|All Files|*.*| index=1 initial=:DTollbase/Moorbox/ "
              "name=Add to Moorbox flags=82416 variable=set");
    EXPECT_NE(lines[1].find("operation=7 target=Moorbox:/inbox"), std::string::npos);
    // Six files: index.htm, site.css, bg.png, logo.gif, logo(1).gif and go.png. The 404 image, the
    // script and the icon add nothing.
    EXPECT_NE(lines[1].find("files=6"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "close");
    EXPECT_EQ(g_dialogTitles,
              (std::vector<std::u16string>{u"Moorbox", u"Download from Web in Progress",
                                           u"Adding Page to Moorbox in Progress"}));
    // Only what the capture made is gone.
    EXPECT_EQ(ReadFile(work / "mine.txt"), "keep me");
    EXPECT_EQ(ReadFile(work / "a-b c" / "old.txt"), "keep me too");
    // The capture's own folder is gone from the work folder once the store has its copy, while the
    // older "a-b c" beside it stays.
    EXPECT_FALSE(fs::exists(work / "a-b c(1)"));
}

// Runs through the ways a capture ends with 0. The box texts pile up during the test, which is why
// later steps look at back() and not at a fixed index.
TEST_F(Capture, FramesAndCancelledSaves) {
    EXPECT_EQ(fetchel::CapturePageToMoorbox(work.string(),
                                            "<html><frameset><frame src=a.htm></frameset></html>",
                                            "http://127.0.0.1:1/f.htm", "Framed", window),
              0);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], u"This page contains frames.\nFrames downloading is not supported.");
    // A page with frames is turned down before the store is involved: not even the closing call is
    // logged.
    EXPECT_TRUE(Log().empty());

    setenv("FETCHEL_STUB_SAVE", "0", 1);
    EXPECT_EQ(fetchel::CapturePageToMoorbox(work.string(), "<html><body>x</body></html>",
                                            "http://127.0.0.1:1/", "", window),
              0);
    auto lines = Log();
    // The save request and the closing call. The store is closed after a cancelled save too, and
    // no move is logged in between.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "close");
    // Whatever was prepared for the cancelled capture has been removed again, so the work folder
    // is as empty as SetUp left it.
    EXPECT_TRUE(fs::is_empty(work));

    // A work folder that is not there: a clear error, nothing written.
    unsetenv("FETCHEL_STUB_SAVE");
    EXPECT_EQ(fetchel::CapturePageToMoorbox((folder / "missing").string(),
                                            "<html><body>x</body></html>", "http://127.0.0.1:1/",
                                            "T", window),
              0);
    // rfind with position 0 is a prefix test; the rest of the message is left open.
    EXPECT_EQ(BoxTexts().back().rfind(u"Cannot write the page to ", 0), 0u);
    EXPECT_FALSE(fs::exists(folder / "missing"));

    EXPECT_EQ(saveDocumentFromIE_to_Moorbox(work.c_str()), 0);
    EXPECT_EQ(BoxTexts().back(), u"Internet Explorer is not running.");
    EXPECT_EQ(saveDocumentFromIE_to_Moorbox(""), 0);
}

TEST_F(Capture, FolderNames) {
    // "/" becomes "-" and ":" is dropped. In the next case each character is dropped, which leaves
    // nothing, and an empty name is replaced by "NoName".
    EXPECT_EQ(fetchel::CaptureFolderName("a/b: c"), "a-b c");
    EXPECT_EQ(fetchel::CaptureFolderName("*?<>|\"\\:"), "NoName");
    // Dots become "_", so neither an extension nor ".." survives: "v1.2 ../x" gives "v1_2 __-x".
    EXPECT_EQ(fetchel::CaptureFolderName("v1.2 ../x"), "v1_2 __-x");
    // Names are cut to 50 characters.
    EXPECT_EQ(fetchel::CaptureFolderName(std::string(80, 'x')).size(), 50u);
    // An empty title takes the page URL.
    fetchel::C_IExplorer capture(work.string());
    ASSERT_TRUE(capture.CapturePage("<html></html>", "http://h/p/q.htm", ""));
    EXPECT_EQ(capture.FolderName(), "http--h-p-q_htm");
}

TEST_F(Capture, HostilePagesAreRewrittenWithoutHarm) {
    // Markers count from 1, so with this single resource moorboxID 1 is the valid number, and 0,
    // -1 and 99 refer to nothing.
    std::vector<fetchel::CaptureResource> resources = {
        {"img", "src", "a.gif", fetchel::kStateFetched, 0, "a.gif"}};
    struct Case {
        const char* name;
        std::string page;
    };
    // Built outside the table because the long page is used again after the loop, where its exact
    // result is checked.
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += "<img moorboxID=\"1\" src=\"x\">";
    const std::vector<Case> cases = {
        {"unterminated tag", "<html><img moorboxID=\"1\" src=\"x\""},
        {"marker without number", "<img moorboxID=\"\" src=\"x\"><img moorboxID src=x>"},
        {"number out of range", "<img moorboxID=\"99\" src=\"x\">"},
        {"negative and zero", "<img moorboxID=-1 src=x><img moorboxID=0 src=x>"},
        {"marker in text", "<p>moorboxID=1</p>"},
        {"quote never closed", "<img src=\"x moorboxID=1>"},
        {"ten thousand markers", many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = fetchel::RewritePage(c.page, resources, "http://h/");
        // The malformed pages have no fixed result here, just a bound. In the long page a tag
        // loses 14 characters of marker and gains 4 by "x" becoming "a.gif", so 10000 tags shrink
        // by 100000 characters; 64 covers a small fixed addition.
        EXPECT_LE(out.size(), c.page.size() + 64);
    }
    std::string out = fetchel::RewritePage(many, resources, "http://h/");
    EXPECT_EQ(out.find("moorboxID"), std::string::npos);
    // Fifteen characters reach exactly to the end of a.gif: the marker has gone and the new name
    // stands inside the quotes.
    EXPECT_EQ(out.substr(0, 15), "<img src=\"a.gif");
    // Unquoted values and blanks around "=".
    EXPECT_EQ(fetchel::RewritePage("<IMG moorboxID = 1 SRC = x.gif alt=y>", resources, "http://h/"),
              "<IMG SRC = \"a.gif\" alt=y>");
}

TEST_F(Capture, AddToMoorbox) {
    // Nothing to add: no dialog at all.
    fs::create_directories(folder / "empty");
    // A file list is a run of zero-terminated paths closed by an empty one. The zeros are added as
    // characters, since a string literal would end at the first of them.
    std::string emptyList = (folder / "empty").string() + '\0' + '\0';
    EXPECT_EQ(add_to_Moorbox(window, "src", emptyList.c_str()), 0);
    EXPECT_EQ(add_to_Moorbox(window, "src", ""), 0);
    EXPECT_TRUE(Log().empty());

    fs::create_directories(folder / "docs" / "sub");
    WriteFile(folder / "docs" / "a.txt", "a");
    WriteFile(folder / "docs" / "sub" / "b.txt", "b");
    WriteFile(folder / "c.txt", "c");
    // Three files in two entries: docs brings a.txt and sub/b.txt, and c.txt is named directly.
    std::string list =
        (folder / "docs").string() + '\0' + (folder / "c.txt").string() + '\0' + '\0';
    EXPECT_EQ(add_to_Moorbox(window, "my files", list.c_str()), 1);
    auto lines = Log();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("files=3 stop=0"), std::string::npos) << lines[1];
    // The length handed to the store includes the zeros between the paths and the one that ends
    // the list.
    EXPECT_NE(lines[1].find("length=" + std::to_string(list.size())), std::string::npos);
    EXPECT_EQ(lines[2], "close");
    // The position moves one step per reported file and can still be read after the dialog has
    // closed.
    EXPECT_EQ(fetchel::ProgressPosition(), 3);

    // A failed move: with the store's busy code the dialog closes by itself, otherwise the
    // user closes it; either way the save was confirmed.
    for (const char* code : {"40960", "7"}) {
        fs::remove(log);
        setenv("FETCHEL_STUB_MOVE", "0", 1);
        setenv("FETCHEL_STUB_ERROR", code, 1);
        EXPECT_EQ(add_to_Moorbox(window, "my files", list.c_str()), 1);
        lines = Log();
        // Save, move, error, close: the error code is asked for after the failed move and before
        // the store is closed.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[2], "error");
    }
    // A count that differs from the range is a failed move too.
    fs::remove(log);
    // The move itself succeeds again, but with the skip the store reports two files where the
    // range is three. The error code 7 from the last round is still set.
    unsetenv("FETCHEL_STUB_MOVE");
    setenv("FETCHEL_STUB_SKIP", "1", 1);
    EXPECT_EQ(add_to_Moorbox(window, "my files", list.c_str()), 1);
    // at() throws when the log is shorter than expected, which fails the test instead of reading
    // past the end.
    EXPECT_EQ(Log().at(2), "error");
    // Cancelled save dialog.
    setenv("FETCHEL_STUB_SAVE", "0", 1);
    EXPECT_EQ(add_to_Moorbox(window, "my files", list.c_str()), 0);
}

// ---------------------------------------------------------------------------------------
// The progress dialog
// ---------------------------------------------------------------------------------------

struct DialogScript {
    std::vector<std::u16string> lines; // the three lines when the question came
    int questions = 0;
    int logoFrame = 0;
    int answer = IDYES;
    int globePixels = 0; // the web icon left of the logo
    // -1 means that no bar was found, which differs from a bar standing at 0.
    LRESULT barPosition = -1;
    LRESULT barMaximum = -1;
    int logoPixels = 0; // the logo's lit dot
};

// Pixels of one colour inside a window's rectangle.
int CountColour(HWND window, RECT area, DWORD colour) {
    int width = 0, height = 0;
    DWORD* pixels = nullptr;
    if (!GetWindowImagePixels(window, &width, &height, &pixels)) return 0;
    int count = 0;
    // The area is clipped to the image, so a rectangle larger than the window reads no pixel
    // outside it. The mask ignores the top byte, and a match adds 1 to the count.
    for (int y = std::max(0, int(area.top)); y < std::min(height, int(area.bottom)); ++y)
        for (int x = std::max(0, int(area.left)); x < std::min(width, int(area.right)); ++x)
            count += (pixels[size_t(y) * width + x] & 0xFFFFFF) == colour;
    return count;
}
// Shared by the worker, the message box hook and the test. The test resets it before the dialog
// opens and compares it after ShowProgress has returned.
DialogScript g_dialog;

int AnswerQuestion(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
    // The answer is taken before the question is counted: the worker sets the next answer
    // as soon as it sees the count, while this one still looks at the dialog.
    const int answer = g_dialog.answer;
    ++g_dialog.questions;
    EXPECT_EQ(std::u16string(text), u"Do you really want to cancel\nmoving files to Moorbox?");
    EXPECT_EQ(std::u16string(caption), u"Add to Moorbox");
    HWND dialog = fetchel::ProgressWindow();
    // The question comes twice in the test; clearing keeps the three lines of the latest one.
    g_dialog.lines.clear();
    for (int id : {403, 404, 405}) {
        char16_t buffer[200] = {};
        GetDlgItemTextW(dialog, id, buffer, 200);
        g_dialog.lines.push_back(buffer);
    }
    g_dialog.logoFrame = fetchel::ProgressLogoFrame();
    // The bar is looked up by its window class and is absent from a dialog opened without
    // kProgressBar.
    HWND bar = FindWindowExW(dialog, nullptr, PROGRESS_CLASSW, nullptr);
    if (bar) {
        g_dialog.barPosition = SendMessageW(bar, PBM_GETPOS, 0, 0);
        // With FALSE, PBM_GETRANGE returns the upper limit of the range.
        g_dialog.barMaximum = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
    }
    // The icon left of the logo is the web's globe.
    auto icon = reinterpret_cast<HICON>(SendMessageW(GetDlgItem(dialog, 111), STM_GETICON, 0, 0));
    ICONINFO info{};
    // GetIconInfo makes two bitmaps that belong to the caller. They are deleted below, the colour
    // one after it has been selected out of the device context.
    if (icon && GetIconInfo(icon, &info)) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, info.hbmColor);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                g_dialog.globePixels += GetPixel(dc, x, y) == RGB(0x5F, 0xA7, 0xEF);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    HWND logo = FindWindowExW(dialog, nullptr, u"STATIC", u"Logo");
    g_dialog.logoPixels = CountColour(logo, RECT{0, 0, 196, 40}, 0x1F5FBF);
    return answer;
}

// Plays the work and its user from the worker thread: it sets the texts, cancels with No, cancels
// with Yes, finishes, then closes. Dialog messages are posted, so the worker isn't held up while
// the question is open.
void Worker(void*) {
    fetchel::ProgressSetSource("http://example/page");
    fetchel::ProgressSetFile("logo.gif");
    fetchel::ProgressSetState("fetching");
    fetchel::ProgressSetPosition(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(250)); // the logo turns meanwhile
    // The user presses Cancel and answers No: the work goes on.
    g_dialog.answer = IDNO;
    PostMessageW(fetchel::ProgressWindow(), WM_COMMAND, IDCANCEL, 0);
    // Waits until the hook has counted the question; before that, a missing cancel request would
    // prove nothing.
    while (g_dialog.questions < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(fetchel::ProgressCancelRequested());
    // Again, answering Yes.
    g_dialog.answer = IDYES;
    PostMessageW(fetchel::ProgressWindow(), WM_COMMAND, IDCANCEL, 0);
    // Ends once the Yes has arrived. The counter isn't enough here, since the question is counted
    // before its answer is handed back.
    while (!fetchel::ProgressCancelRequested())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fetchel::ProgressFinish();
    // Cancel after Finish closes at once, without the question.
    PostMessageW(fetchel::ProgressWindow(), WM_COMMAND, IDCANCEL, 0);
}

TEST_F(Capture, ProgressDialog) {
    fetchel::ProgressStart none;
    EXPECT_FALSE(fetchel::ShowProgress(nullptr));
    // A default record has dialogId 0, which means no dialog, so the call returns without running
    // a worker.
    EXPECT_FALSE(fetchel::ShowProgress(&none));

    // Takes out the fixture's hook, whose timer would close the dialog by itself; here the worker
    // does the closing.
    PlatformSetDialogHook(nullptr);
    PlatformSetMessageBoxHook(AnswerQuestion);
    g_dialog = {};
    fetchel::ProgressStart start;
    start.dialogId = 201;
    start.instance = PlatformCurrentModule();
    start.owner = window;
    start.title = "Download from Web in Progress";
    start.flags = fetchel::kProgressBar;
    start.rangeMax = 5;
    start.worker = Worker;
    // True although cancellation was confirmed on the way: after ProgressFinish the button means
    // OK, and that's how the dialog ended.
    EXPECT_TRUE(fetchel::ShowProgress(&start));
    // The worker pressed Cancel three times; the last press, after the finish, asked nothing.
    EXPECT_EQ(g_dialog.questions, 2);
    ASSERT_EQ(g_dialog.lines.size(), 3u);
    EXPECT_EQ(g_dialog.lines[0], u"http://example/page");
    EXPECT_EQ(g_dialog.lines[1], u"logo.gif");
    EXPECT_EQ(g_dialog.lines[2], u"fetching");
    EXPECT_GT(g_dialog.logoFrame, 0);
    EXPECT_GT(g_dialog.globePixels, 50);
    EXPECT_EQ(g_dialog.barPosition, 2);
    EXPECT_EQ(g_dialog.barMaximum, 5);
    EXPECT_GT(g_dialog.logoPixels, 5);
    // Range and position outlive the dialog, while the window handle is reset to null.
    EXPECT_EQ(fetchel::ProgressRange(), 5);
    EXPECT_EQ(fetchel::ProgressPosition(), 2);
    EXPECT_EQ(fetchel::ProgressWindow(), nullptr);
}

} // namespace
