// Pictures of a form: loading from files and remote addresses, pictures carried inside the
// form as Base64 text (the image cache), the download threads and what reaches the
// document when the bytes arrive, and the pictures that must show the placeholder.
#include "core/data/digest.h"
#include "core/document/nodeaddress.h"
#include "core/document/undolayout.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/urlpaths.h"
#include "core/foundation/utilities.h"
#include "core/layout/imagecache.h"
#include "core/layout/imagedownload.h"
#include "core/layout/imageitems.h"
#include "core/layout/tests/pagesfixture.h"
#include "platform/imaging.h"
#include "platform/inet.h"
#include "platform/inet/tests/servers/loopback.h"
#include "platform/testing/case_name.h"
#include "platform/testing/pictures.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// ----- picture bytes

std::string Picture(int width, int height, const char* format = "PNG") {
    // Each test picture is one flat colour, so the tests tell pictures apart by their size alone.
    // Quality 90 is passed only for JPEG; the other formats get -1.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(30, 60, 90));
    return testpictures::Encode(image, format, format == std::string("JPEG") ? 90 : -1)
        .toStdString();
}

// A small PNG whose header declares 60,000 x 60,000 pixels.
std::string Bomb() {
    // That is 3.6 billion pixels, about 14 GB at four bytes each, from a file of a few bytes. A
    // loader has to refuse it by the declared size, before it allocates the bitmap.
    return testpictures::PngDeclaring(60000, 60000).toStdString();
}

// The seed is fixed, so each run gets the same 4096 bytes and a failure can be repeated.
std::string RandomBytes() {
    std::string bytes(4096, '\0');
    QRandomGenerator rng(5428);
    for (char& c : bytes)
        c = char(rng.bounded(256));
    // The first byte is forced so that the noise can't begin like a PNG or JPEG file by chance.
    bytes[0] = 'Q';
    return bytes;
}

std::string Base64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// The key is the SHA-1 digest of the raw picture bytes, itself written as Base64: 20 digest bytes
// become 28 characters. It is taken from the decoded bytes, not from their Base64 text.
std::string Key(const std::string& bytes) {
    return Sha1Base64OfBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the caller lets the document open it. Binary mode keeps newline bytes in a
    // picture from being translated.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Delivers posted messages until every download is received (or the time is up).
bool WaitForDownloads(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The steady clock keeps the limit correct even if the system time is changed during the wait.
    while (PendingImageDownloads() > 0 && std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        // The queue must be pumped on this thread: a finished download is handed over by a posted
        // message, and the pending count would not reach zero while that message lay undelivered.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The result is the count and not the clock, so downloads received in the last pass before the
    // deadline still count as success.
    return PendingImageDownloads() == 0;
}

// ----- the relayout requests a picture makes

std::vector<std::string>* relayoutLog = nullptr;
// Writes one line per mark, "mark <xpath> <caretFlag> <letter>", for instance a line ending in " 1
// 2". Tests compare these lines as whole strings, so the layout of the text matters.
void LogMark(DOC*, const PositionRecord& record, int caretFlag, int letter) {
    if (relayoutLog)
        relayoutLog->push_back("mark " + Narrow(std::u16string(record.xpath.Text())) + " " +
                               std::to_string(caretFlag) + " " + std::to_string(letter));
}
void LogRelayout(DOC*) {
    if (relayoutLog) relayoutLog->push_back("relayout");
}

// Fixture that gives each test its own host and document and replaces the relayout functions with
// ones that only log. Requests for relayout are therefore recorded in relayouts but not carried
// out, unless a test puts the previous functions back.
class ImagesTest : public ::testing::Test {
protected:
    DocumentHost owner; // its application sink hears and answers the load requests
    // A test that closes the document itself must set this to null, or TearDown would destroy it a
    // second time.
    DOC* doc = nullptr;
    // The layout keeps a pointer to this measurer, so it has to live until the document is
    // destroyed. TearDown does that before the members go.
    FixedMeasurer fixed;
    fs::path folder;
    std::vector<std::string> relayouts;
    UNDOLAYOUT previous;

    void SetUp() override {
        owner.application.Put(27, 1);  // the whole form at once
        CHIMAGE::PlaceholderPicture(); // made once per process: not counted as a leak
        doc = owner.Make();
        LayoutOf(doc).measurer = &fixed;
        // The space in the folder name is deliberate input: paths and file URLs have to cope with
        // it in each test that opens a form from a file.
        folder = fs::temp_directory_path() / "form folder";
        fs::create_directories(folder);
        relayoutLog = &relayouts;
        UNDOLAYOUT recording;
        recording.markRelayout = LogMark;
        recording.relayoutFromMarks = LogRelayout;
        // SetUndoLayout returns the functions that were installed before; TearDown needs them to
        // undo the replacement.
        previous = SetUndoLayout(recording);
    }
    // The order matters. The document goes first, then the downloads it left behind are drained,
    // because the pending count is shared by all tests. Only then is the log detached, since
    // relayouts dies with the fixture. Emptying the cache last lets the next test count its
    // entries from zero.
    void TearDown() override {
        if (doc) DocumentHost::Destroy(doc);
        EXPECT_TRUE(WaitForDownloads());
        SetUndoLayout(previous);
        relayoutLog = nullptr;
        ImageCache::Destroy();
    }

    static std::string Form(const std::string& flow) {
        FormSpec f;
        f.regions = false;
        // Lengths are in twips, 1440 to the inch, so the page is 10 x 10 inches.
        f.width = f.height = 14400;
        f.flow = flow;
        return MakeForm(f);
    }
    // The source goes into the attribute as it stands, so it must not contain a double quote or a
    // bare ampersand. Apostrophes are fine, as in url('pics/a.png').
    static std::string Graphic(const std::string& src) {
        return "<fo:block><fo:external-graphic src=\"" + src + "\"/></fo:block>";
    }
    // Loads the form from a file in the form folder.
    bool OpenFile(const std::string& xml, const std::string& name = "form.fo") {
        // The form has to lie in the folder on disk because relative picture sources are resolved
        // against the place the form was loaded from.
        WriteFile(folder / name, Utf8Of(Expand(xml)));
        return doc->LoadDocument(_variant_t(Utf16Of((folder / name).string()).c_str()));
    }
    // A form loaded from text has no folder of its own, so the tests that use this give absolute
    // URLs or pictures carried inline.
    bool OpenText(const std::string& xml) {
        return doc->LoadDocument(_variant_t(Expand(xml).c_str()));
    }
    // Collects the picture items in the order of the flow, so images[0] belongs to the first
    // graphic written in the form.
    std::vector<CHIMAGE*> Images() {
        std::vector<CHIMAGE*> out;
        // The flow is a chain of its own.
        for (auto* item = static_cast<CHAROVERIDE*>(doc->BodyRoot()); item;
             item = static_cast<CHAROVERIDE*>(item->Next()))
            if (item->IsImageItem()) out.push_back(static_cast<CHIMAGE*>(item));
        return out;
    }
    // Returns null both when there is no picture and when there are several, so an unexpected
    // second item fails the test as well.
    CHIMAGE* OnlyImage() {
        std::vector<CHIMAGE*> images = Images();
        return images.size() == 1 ? images[0] : nullptr;
    }
    // The object runs of the first page: the room layout gave each picture.
    std::vector<std::pair<int, int>> PictureRooms() {
        std::vector<std::pair<int, int>> rooms;
        // A std::function is used because the lambda calls itself for nested columns. Widths and
        // heights come out in twips: a 48 pixel picture at 15 twips per pixel gives 720.
        std::function<void(BLOCK*)> walk = [&](BLOCK* box) {
            for (BLOCK* c = box->FirstChild(); c; c = c->NextBox()) {
                if (RUN* run = AsRun(c); run && run->TestFlags(kBoxObject))
                    rooms.emplace_back(run->width, run->height);
                else if (c->IsCol())
                    walk(c);
                // Stops at the parent's last child even if NextBox leads further, so the walk does
                // not leave the box it was given.
                if (c == box->LastChild()) break;
            }
        };
        if (DOCPAGE* page = doc->FirstPage()) walk(page);
        return rooms;
    }
};

// ----- sources

struct SourceCase {
    std::string name;
    std::string picturePath; // relative to the form folder
    // "{escaped}" stands for the same folder with each space written as %20, which a file URL
    // needs.
    std::string src;         // "{folder}" stands for the form folder
    std::string format = "PNG";
};

// A 30 x 20 picture in the format: SVG as a drawing of that size.
std::string PictureFile(const std::string& format) {
    // The drawing has the same 30 x 20 size as the encoded pictures, so one set of expectations
    // serves all formats.
    if (format == "SVG")
        return "<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg' width='30' "
               "height='20'><rect x='0' y='0' width='30' height='20' fill='#1e3c5a'/></svg>\n";
    return Picture(30, 20, format.c_str());
}
PRINT_CASE_BY_NAME(SourceCase)

class ImageSources : public ImagesTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(ImageSources, LoadWithTheirSizeAndTakeTheirRoom) {
    const SourceCase& c = GetParam();
    WriteFile(folder / c.picturePath, PictureFile(c.format));
    std::string src = c.src;
    // 8 is the length of "{folder}", and 9 below is the length of "{escaped}". A folder "/tmp/form
    // folder" goes in unchanged for the first and as "/tmp/form%20folder" for the second.
    if (size_t at = src.find("{folder}"); at != std::string::npos)
        src.replace(at, 8, folder.string());
    if (size_t at = src.find("{escaped}"); at != std::string::npos) {
        std::string escaped = folder.string();
        for (size_t i; (i = escaped.find(' ')) != std::string::npos;)
            escaped.replace(i, 1, "%20");
        src.replace(at, 9, escaped);
    }
    ASSERT_TRUE(OpenFile(Form(Graphic(src))));
    CHIMAGE* image = OnlyImage();
    ASSERT_NE(image, nullptr);
    EXPECT_GE(image->Picture(), 0);
    EXPECT_FALSE(image->ShowsPlaceholder());
    EXPECT_EQ(image->PixelWidth(), 30);
    EXPECT_EQ(image->PixelHeight(), 20);
    // The size is asserted before the element is read, since indexing an empty vector would crash
    // instead of failing.
    ASSERT_EQ(PictureRooms().size(), 1u);
    // At 96 pixels to the inch a pixel is 1440 / 96 = 15 twips, so 30 x 20 pixels take 450 x 300.
    EXPECT_EQ(PictureRooms()[0], std::make_pair(30 * 15, 20 * 15));
    // The host is asked exactly once, and it sees the source as the form writes it, including url(
    // ), quotes and spaces, not the resolved path.
    EXPECT_EQ(owner.LoadRequests(), std::vector<std::string>{"#20 " + src});
    EXPECT_EQ(PendingImageDownloads(), 0u) << "a local picture starts no download";
}

// The picture name "a b.png" has a space that is written plainly in paths and in url( ), but as
// %20 in the file URL. The quoted case also has blanks around and inside the parentheses.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageSources,
    ::testing::Values(SourceCase{"AbsolutePath", "pics/a b.png", "{folder}/pics/a b.png"},
                      SourceCase{"RelativeToTheFormsFolder", "pics/a b.png", "pics/a b.png"},
                      SourceCase{"RelativeWithBackslashes", "pics/sub/a.png", "pics\\sub\\a.png"},
                      SourceCase{"ParentFolder", "../shared/a.png", "../shared/a.png"},
                      SourceCase{"FileUrl", "pics/a b.png", "file://{escaped}/pics/a%20b.png"},
                      SourceCase{"UriSpecification", "pics/a b.png", "url(pics/a b.png)"},
                      SourceCase{"QuotedUriSpecification", "pics/a.png", " url( 'pics/a.png' ) "},
                      SourceCase{"UriSpecificationOfAPath", "pics/a.png",
                                 "url('{folder}/pics/a.png')"},
                      SourceCase{"Tiff", "pics/a.tif", "pics/a.tif", "TIFF"},
                      SourceCase{"Svg", "pics/a.svg", "url(pics/a.svg)", "SVG"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ImagesTest, ContentWidthScalesThePictureKeepingItsProportions) {
    WriteFile(folder / "a.png", Picture(30, 20));
    ASSERT_TRUE(OpenFile(Form(
        "<fo:block><fo:external-graphic src=\"url(a.png)\" content-width=\"1in\"/></fo:block>")));
    ASSERT_EQ(PictureRooms().size(), 1u);
    // One inch is 1440 twips; the height follows from the proportions, 1440 * 20 / 30 = 960.
    EXPECT_EQ(PictureRooms()[0], std::make_pair(1440, 960));
}

TEST_F(ImagesTest, APictureIsReleasedWithItsDocumentAndWhenItsSourceChanges) {
    WriteFile(folder / "a.png", Picture(30, 20));
    WriteFile(folder / "b.png", Picture(10, 10));
    // The placeholder was already made in SetUp, so the differences from this count come from this
    // form's pictures alone.
    const SIZE_T before = ImgLiveCount();
    ASSERT_TRUE(OpenFile(Form(Graphic("a.png") + Graphic("a.png"))));
    // Two graphics naming the same file hold two pictures; sharing one handle is what the cache
    // does for inline pictures.
    EXPECT_EQ(ImgLiveCount(), before + 2);
    ASSERT_EQ(Images().size(), 2u);
    CHIMAGE* first = Images()[0];
    // Changing the source releases the old picture at once and leaves -1. The new one is read only
    // by the Load call below, so the live count drops by one in between.
    first->SetSource(u"b.png");
    EXPECT_EQ(first->Picture(), -1);
    EXPECT_EQ(ImgLiveCount(), before + 1);
    EXPECT_GE(first->Load(doc), 0);
    EXPECT_EQ(first->PixelWidth(), 10);
    DocumentHost::Destroy(doc);
    doc = nullptr;
    EXPECT_EQ(ImgLiveCount(), before);
}

TEST_F(ImagesTest, AHostThatRefusesGetsNoFileAccessNorThreadAndMayHandTheDataIn) {
    int served = 0;
    loopback::HttpServer server([&](const loopback::HttpRequest&) {
        ++served;
        return loopback::Respond(200, "OK", Picture(30, 20));
    });
    WriteFile(folder / "a.png", Picture(30, 20));
    // 20 is the load request, the same number that LoadRequests shows as "#20". Answering false
    // refuses both the local file and the remote address.
    owner.ApplicationSink().Answer(20, _variant_t(false));
    ASSERT_TRUE(OpenFile(Form(Graphic("a.png") + Graphic(server.Url("/b.png")))));
    std::vector<CHIMAGE*> images = Images();
    ASSERT_EQ(images.size(), 2u);
    for (CHIMAGE* image : images) {
        EXPECT_EQ(image->Picture(), -1);
        // A refused picture has width 0, unlike a failed one, which takes the placeholder's 48
        // pixels.
        EXPECT_EQ(image->PixelWidth(), 0);
    }
    EXPECT_EQ(PendingImageDownloads(), 0u);
    EXPECT_TRUE(WaitForDownloads());
    EXPECT_EQ(served, 0);
    EXPECT_GE(owner.LoadRequests().size(), 2u);
    // The host loads the picture itself and hands the bytes to the document.
    const std::string bytes = Picture(40, 10);
    // SetImageData takes over the block whether it uses it or not, so the test must not free it
    // afterwards.
    HGLOBAL block = CopyToGlobal(bytes.data(), bytes.size());
    IXMLDOMNodePtr node = images[0]->OwnerElement()->Node();
    EXPECT_TRUE(doc->SetImageData(block, node));
    EXPECT_EQ(images[0]->PixelWidth(), 40);
    // One mark and then one relayout: the picture now has a size that the finished layout made no
    // room for.
    ASSERT_EQ(relayouts.size(), 2u);
    EXPECT_EQ(relayouts[1], "relayout");
    // Data for an element that shows no picture is dropped (and its block freed).
    block = CopyToGlobal(bytes.data(), bytes.size());
    EXPECT_FALSE(doc->SetImageData(block, SelectSingle(doc->dom, u"//fo:block")));
    // GlobalSize answers 0 for a handle that is no longer valid, which is how the test sees that
    // the block was freed.
    EXPECT_EQ(GlobalSize(block), 0u) << "freed";
}

std::vector<std::u16string> traced;
LRESULT CALLBACK TraceWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The message number is also checked against 0, because 0 is WM_NULL and such a message must
    // not be read as a report.
    if (msg == DebugSinkMessage() && msg != 0) {
        // An atom name has at most 255 characters, so 256 with the terminator always suffices. The
        // receiver deletes the atom once it has the text; otherwise it would stay in the
        // system-wide table.
        WCHAR text[256] = {};
        GlobalGetAtomNameW(ATOM(wParam), text, 256);
        GlobalDeleteAtom(ATOM(wParam));
        traced.push_back(text);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(ImagesTest, AFailedDownloadIsReportedToTheDebugChannelAndLeavesThePlaceholder) {
    loopback::HttpServer server(
        [&](const loopback::HttpRequest&) { return loopback::Respond(404, "Not Found", ""); });
    WNDCLASSW wc{};
    wc.lpfnWndProc = TraceWindow;
    wc.lpszClassName = u"PictureTraceWindow";
    RegisterClassW(&wc);
    // The window has no WS_VISIBLE style and is never shown; it exists only to receive the
    // reports.
    HWND trace = CreateWindowExW(0, u"PictureTraceWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                 nullptr, nullptr, nullptr);
    SetDebugSink(trace);
    traced.clear();
    const std::string url = server.Url("/gone.png");
    ASSERT_TRUE(OpenText(Form(Graphic(url))));
    ASSERT_TRUE(WaitForDownloads());
    MSG msg;
    // The report is a message of its own and may still be queued when the pending count reaches
    // zero, so the queue is emptied once more before the log is examined.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    // The sink is cleared before its window is destroyed, so no later report is addressed to a
    // dead handle.
    SetDebugSink(nullptr);
    DestroyWindow(trace);
    EXPECT_NE(std::find(traced.begin(), traced.end(), u"Picture not loaded: " + Utf16Of(url)),
              traced.end());
    EXPECT_TRUE(OnlyImage()->ShowsPlaceholder());
}

// ----- remote pictures

TEST_F(ImagesTest, ARemotePictureArrivesThroughThePostedMessage) {
    // The handler may run on several server threads at once, so the list of requests is guarded.
    std::mutex lock;
    std::vector<std::string> asked;
    loopback::HttpServer server([&](const loopback::HttpRequest& request) {
        std::lock_guard<std::mutex> guard(lock);
        asked.push_back(request.target);
        if (request.target == "/square.png") return loopback::Respond(200, "OK", Picture(48, 48));
        if (request.target == "/wide.png") return loopback::Respond(200, "OK", Picture(60, 30));
        return loopback::Respond(404, "Not Found", "");
    });
    ASSERT_TRUE(
        OpenFile(Form(Graphic(server.Url("/square.png")) + Graphic(server.Url("/wide.png")))));
    std::vector<CHIMAGE*> images = Images();
    ASSERT_EQ(images.size(), 2u);
    // Meanwhile the placeholder holds the room.
    for (CHIMAGE* image : images)
        EXPECT_TRUE(image->ShowsPlaceholder());
    // Both rooms are the placeholder's 48 x 48 pixels, 48 * 15 = 720 twips each way, as neither
    // real size is known yet.
    EXPECT_EQ(PictureRooms(), (std::vector<std::pair<int, int>>{{720, 720}, {720, 720}}));
    ASSERT_TRUE(WaitForDownloads());
    EXPECT_EQ(asked.size(), 2u) << "one download per picture";
    EXPECT_FALSE(images[0]->ShowsPlaceholder());
    EXPECT_EQ(images[0]->PixelWidth(), 48);
    EXPECT_EQ(images[1]->PixelWidth(), 60);
    EXPECT_EQ(images[1]->PixelHeight(), 30);
    // Only the picture whose size differs from the placeholder's asks for relayout, from
    // its own element.
    const std::string xpath =
        Narrow(std::u16string(GetNodeXPath(images[1]->OwnerElement()->Node()).Text()));
    EXPECT_EQ(relayouts, (std::vector<std::string>{"mark " + xpath + " 1 2", "relayout"}));
}

TEST_F(ImagesTest, APictureOfAnotherSizeIsGivenItsRoomByRelayout) {
    // With the real functions back, the mark is followed by an actual relayout and the room can
    // change from 720 x 720 to 60 * 15 = 900 by 30 * 15 = 450.
    SetUndoLayout(previous); // the layout's own marks and restarts
    loopback::HttpServer server([&](const loopback::HttpRequest&) {
        return loopback::Respond(200, "OK", Picture(60, 30));
    });
    ASSERT_TRUE(OpenText(Form(Graphic(server.Url("/wide.png")) + "<fo:block>after</fo:block>")));
    EXPECT_EQ(PictureRooms(), (std::vector<std::pair<int, int>>{{720, 720}}));
    ASSERT_TRUE(WaitForDownloads());
    EXPECT_EQ(PictureRooms(), (std::vector<std::pair<int, int>>{{900, 450}}));
    bool marked = false;
    // The mark is kept as an attribute on the graphic's element. It has to be gone after relayout,
    // or it would remain in the form's own XML.
    AttributeText(SelectSingle(doc->dom, u"//fo:external-graphic"), u"reffl", &marked);
    EXPECT_FALSE(marked) << "the mark is used up";
}

TEST_F(ImagesTest, ADownloadGoesThroughTheProxySetOnTheDocument) {
    std::string asked;
    loopback::HttpServer proxy([&](const loopback::HttpRequest& request) {
        asked = request.target;
        return loopback::Respond(200, "OK", Picture(30, 20));
    });
    owner.document.Put(24, _variant_t(Wide(proxy.Url("").substr(7)).c_str())); // host:port
    ASSERT_TRUE(OpenText(Form(Graphic("http://pictures.invalid/a.png"))));
    ASSERT_TRUE(WaitForDownloads());
    // A proxy is asked for the full URL, where a server would be asked only for "/a.png". Names
    // under .invalid never resolve, so the picture can't have come by a direct connection.
    EXPECT_EQ(asked, "http://pictures.invalid/a.png");
    EXPECT_EQ(OnlyImage()->PixelWidth(), 30);
}

TEST_F(ImagesTest, ADocumentClosedWhileItsDownloadsRunIsNotTouched) {
    std::mutex lock;
    std::condition_variable released;
    bool go = false;
    int served = 0;
    loopback::HttpServer server([&](const loopback::HttpRequest&) {
        std::unique_lock<std::mutex> guard(lock);
        // The handlers hold their replies until the document is closed. The 10 second limit keeps
        // a failing test from hanging for good.
        released.wait_for(guard, std::chrono::seconds(10), [&] { return go; });
        ++served;
        return loopback::Respond(200, "OK", Picture(60, 30));
    });
    std::string flow;
    for (int i = 0; i < 6; ++i)
        flow += Graphic(server.Url("/p" + std::to_string(i) + ".png"));
    ASSERT_TRUE(OpenText(Form(flow)));
    IXMLDOMNodePtr node = Images()[0]->OwnerElement()->Node();
    // AddRef returns the count after adding, so one less is the count before the call; the Release
    // below restores it.
    const ULONG references = node->AddRef() - 1;
    node->Release();
    const SIZE_T pictures = ImgLiveCount();
    DocumentHost::Destroy(doc);
    doc = nullptr;
    {
        // The flag is set under the lock so that a handler between testing it and falling asleep
        // can't miss the notification.
        std::lock_guard<std::mutex> guard(lock);
        go = true;
    }
    released.notify_all();
    ASSERT_TRUE(WaitForDownloads());
    // Nothing reached the closed document: no picture was decoded, and every node
    // reference the downloads held is released.
    EXPECT_EQ(ImgLiveCount(), pictures);
    // The local pointer still keeps the node alive, so the count can be read after the document is
    // gone. It must be lower than before, because the references held for the download were given
    // back.
    EXPECT_LT(node->AddRef() - 1, references);
    node->Release();
    EXPECT_LE(served, kImageDownloadThreads) << "queued downloads of a closed form are dropped";
}

TEST_F(ImagesTest, FiveThousandRemotePicturesShareASmallSetOfThreads) {
    std::atomic<int> served{0}, open{0}, busiest{0};
    const std::string square = Picture(48, 48);
    loopback::HttpServer server([&](const loopback::HttpRequest&) {
        const int now = ++open;
        int seen = busiest.load();
        // Keeps the highest count seen without a lock. When the exchange fails, seen is reloaded:
        // with now = 3, if another thread has just stored 4, seen becomes 4 and the loop ends
        // without lowering the maximum.
        while (now > seen && !busiest.compare_exchange_weak(seen, now)) {
        }
        ++served;
        // The request stops counting before its reply is sent, so busiest covers only time spent
        // in the handler. The client's own figure is checked separately below.
        --open;
        return loopback::Respond(200, "OK", square);
    });
    constexpr int kPictures = 5000;
    std::string flow = "<fo:block>";
    for (int i = 0; i < kPictures; ++i)
        flow +=
            "<fo:external-graphic src=\"" + server.Url("/" + std::to_string(i) + ".png") + "\"/>";
    flow += "</fo:block>";
    ASSERT_TRUE(OpenText(Form(flow)));
    ASSERT_TRUE(WaitForDownloads(std::chrono::seconds(60)));
    EXPECT_EQ(served.load(), kPictures);
    EXPECT_LE(busiest.load(), kImageDownloadThreads);
    EXPECT_LE(MostConcurrentImageDownloads(), size_t(kImageDownloadThreads));
    int shown = 0;
    for (CHIMAGE* image : Images())
        shown += !image->ShowsPlaceholder() && image->PixelWidth() == 48;
    EXPECT_EQ(shown, kPictures);
    EXPECT_TRUE(relayouts.empty()) << "48 x 48 pictures need no relayout";
}

// ----- pictures carried inside the form

std::string InlineGraphic(const std::string& attributes, const std::string& text) {
    // The attributes bring their own quotes, and the text is inserted unescaped; Base64 needs no
    // escaping in XML.
    return "<fo:block><fo:instream-foreign-object><fm:internal-graphic " + attributes + ">" + text +
           "</fm:internal-graphic></fo:instream-foreign-object></fo:block>";
}

TEST_F(ImagesTest, InlinePicturesAreCachedByKeyAndSavedOnceWithReferences) {
    const std::string bytes = Picture(30, 20);
    const std::string key = Key(bytes);
    // Three elements share one key: the first carries the data, the second only the key, the third
    // a further copy of the data.
    ASSERT_TRUE(OpenText(Form(InlineGraphic("imghsh='" + key + "'", Base64(bytes)) +
                              InlineGraphic("imghsh='" + key + "'", "") +
                              InlineGraphic("imghsh='" + key + "'", Base64(bytes)))));
    std::vector<CHIMAGE*> images = Images();
    ASSERT_EQ(images.size(), 3u);
    for (CHIMAGE* image : images) {
        EXPECT_FALSE(image->ShowsPlaceholder());
        EXPECT_EQ(image->PixelWidth(), 30);
        EXPECT_EQ(image->Picture(), images[0]->Picture()) << "decoded once";
    }
    EXPECT_EQ(ImageCache::Count(), 1u);
    // The data moved out of the DOM into the cache (the third found it there first).
    std::vector<IXMLDOMNodePtr> carriers = SelectAll(doc->dom, u"//*[@imghsh]");
    ASSERT_EQ(carriers.size(), 3u);
    EXPECT_EQ(NodeText(carriers[0]), u"");
    // Relayout makes the items load again: from the cache, without touching the DOM.
    const std::u16string before = NodeXml(doc->dom);
    const LONG picture = images[0]->Picture();
    // All items are reset before the first one loads again, so none starts out with a handle from
    // the earlier load.
    for (CHIMAGE* image : images)
        static_cast<CHIMAGEINLINE*>(image)->ResetCache();
    for (CHIMAGE* image : images)
        EXPECT_EQ(image->Load(doc), picture);
    EXPECT_EQ(NodeXml(doc->dom), before);
    // Saving stores the data once; the others refer to it.
    CollectInlineImages(doc->dom);
    EXPECT_EQ(Utf8Of(NodeText(carriers[0])), Base64(bytes));
    EXPECT_EQ(Utf8Of(AttributeText(carriers[0], u"imghsh")), key);
    // The second and third lose imghsh and get imghshref instead. The third's own copy of the data
    // is not written back, so the picture is stored only once.
    for (int i : {1, 2}) {
        EXPECT_EQ(NodeText(carriers[size_t(i)]), u"");
        bool present = true;
        AttributeText(carriers[size_t(i)], u"imghsh", &present);
        EXPECT_FALSE(present);
        EXPECT_EQ(Utf8Of(AttributeText(carriers[size_t(i)], u"imghshref")), key);
    }
}

TEST_F(ImagesTest, AFormsOwnKeyFindsItsPictureAgainWhenItIsNotTheDigest) {
    // Written elsewhere: the key is no digest of the bytes, and the text is wrapped.
    const std::string bytes = Picture(30, 20);
    std::string wrapped = Base64(bytes);
    // The line break splits the Base64 text in the middle. It must not stop decoding, and the text
    // saved at the end is the unwrapped form.
    wrapped.insert(20, "\n  ");
    ASSERT_TRUE(OpenText(Form(InlineGraphic("imghsh='their own key'", wrapped) +
                              InlineGraphic("imghshref='their own key'", ""))));
    std::vector<CHIMAGE*> images = Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1]->Picture(), images[0]->Picture());
    EXPECT_FALSE(images[0]->ShowsPlaceholder());
    // After the reset the item has only its key to go by, and that key can't be recomputed from
    // the bytes. The cache must therefore also know the picture under the name the form uses.
    static_cast<CHIMAGEINLINE*>(images[0])->ResetCache();
    EXPECT_EQ(images[0]->Load(doc), images[1]->Picture()) << "found again after relayout";
    CollectInlineImages(doc->dom);
    IXMLDOMNodePtr carrier = SelectSingle(doc->dom, u"//*[@imghsh]");
    EXPECT_EQ(Utf8Of(NodeText(carrier)), Base64(bytes)) << "nothing lost at save time";
}

TEST_F(ImagesTest, AKeyWithApostrophesIsComparedAsAValue) {
    const std::string bytes = Picture(30, 20);
    // The key holds both kinds of quote and a piece of XPath. Pasted into a query as text it would
    // end the literal early and change what is selected.
    const std::string key = "it's a \"key\"']|//*[@x='";
    std::string quoted = key;
    // Both entities are six characters long, so adding 6 moves past the one just inserted.
    for (size_t at = 0; (at = quoted.find_first_of("'\"", at)) != std::string::npos; at += 6)
        quoted.replace(at, 1, quoted[at] == '\'' ? "&apos;" : "&quot;");
    ASSERT_TRUE(OpenText(Form(InlineGraphic("imghsh=\"" + quoted + "\"", "") +
                              InlineGraphic("imghsh=\"" + quoted + "\"", Base64(bytes)))));
    std::vector<CHIMAGE*> images = Images();
    ASSERT_EQ(images.size(), 2u);
    // The first has no data of its own: the second element carries it under the key.
    EXPECT_EQ(images[0]->PixelWidth(), 30);
    EXPECT_FALSE(images[0]->ShowsPlaceholder());
    CollectInlineImages(doc->dom);
    std::vector<IXMLDOMNodePtr> carriers = SelectAll(doc->dom, u"//fm:internal-graphic");
    ASSERT_EQ(carriers.size(), 2u);
    // At save time the data moves to the first element using the key, although it was loaded from
    // the second, which becomes the reference.
    EXPECT_EQ(Utf8Of(NodeText(carriers[0])), Base64(bytes));
    EXPECT_EQ(Utf8Of(AttributeText(carriers[1], u"imghshref")), key);
}

TEST_F(ImagesTest, ExternalDataComesFromTheFormExpression) {
    const std::string bytes = Picture(12, 34);
    ASSERT_TRUE(OpenText(Form(InlineGraphic("formVrnextern='" + Base64(bytes) + "'", ""))));
    // A height of 34 differs from the width of 12 and from the placeholder's 48, so only the real
    // picture can pass.
    EXPECT_EQ(OnlyImage()->PixelHeight(), 34);
}

TEST(ImageData, Base64DecodesToItsExactLengthAndDigestsAreTheFormsKeys) {
    struct Case {
        const char* text;
        const char* bytes;
        SIZE_T size;
    };
    // Four characters give three bytes, and each '=' takes one away: "QUI=" gives 2 and "QQ=="
    // gives 1. Blanks and line breaks are skipped wherever they stand, so the last case still
    // yields 6 bytes.
    for (const Case& c : {Case{"QUJD", "ABC", 3}, Case{"QUI=", "AB", 2}, Case{"QQ==", "A", 1},
                          Case{" QU\nJD\r\nREVG ", "ABCDEF", 6}}) {
        // Starting from 99 shows that the function sets the size itself, to 0 when it fails.
        SIZE_T size = 99;
        HGLOBAL block = DecodeBase64ToGlobal(c.text, &size);
        ASSERT_NE(block, nullptr) << c.text;
        EXPECT_EQ(size, c.size) << c.text;
        EXPECT_EQ(GlobalSize(block), c.size) << c.text;
        EXPECT_EQ(std::memcmp(GlobalLock(block), c.bytes, c.size), 0) << c.text;
        GlobalUnlock(block);
        GlobalFree(block);
    }
    // In order: no data, an incomplete group, padding before the end of a group, and two texts
    // with characters outside the alphabet. A failure returns no block, so there is nothing to
    // free.
    for (const char* bad : {"", "Q", "QU=J", "QUJ$", "@@@@"}) {
        SIZE_T size = 99;
        EXPECT_EQ(DecodeBase64ToGlobal(bad, &size), nullptr) << bad;
        EXPECT_EQ(size, 0u) << bad;
    }
    EXPECT_EQ(Sha1Base64OfBytes(reinterpret_cast<const uint8_t*>("abc"), 3),
              "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
    EXPECT_EQ(Sha1Base64OfBytes(nullptr, 0), "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
    const std::string bytes = Picture(5, 5);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // AddBytes returns the digest of the bytes as the key, and the same key then yields both the
    // Base64 text and a picture handle.
    EXPECT_EQ(Utf8Of(ImageCache::AddBytes(data, bytes.size())), Key(bytes));
    EXPECT_EQ(ImageCache::Base64Of(Utf16Of(Key(bytes))), Base64(bytes));
    EXPECT_GE(ImageCache::HandleOf(Utf16Of(Key(bytes))), 0);
    EXPECT_EQ(ImageCache::HandleOf(u"no such key"), -1);
    // This test has no fixture to clean up after it, so it empties the shared cache itself.
    ImageCache::Destroy();
    EXPECT_EQ(ImageCache::Count(), 0u);
}

// ----- bad pictures

enum class Via { File, Http, Inline };
// Matters only for cases that go through Http; files and inline data use just the bytes.
enum class Serve { Bytes, NotFound, Never };

struct BadCase {
    std::string name;
    Via via;
    std::string bytes; // the file or reply; Base64 text inline
    Serve serve = Serve::Bytes;
};
PRINT_CASE_BY_NAME(BadCase)

std::vector<BadCase> BadCases() {
    // 64 x 64 differs from the placeholder's 48 x 48, so a half-read picture that was accepted
    // would show in the size.
    const std::string png = Picture(64, 64);
    const std::string jpeg = Picture(64, 64, "JPEG");
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";
    return {
        {"MissingFile", Via::File, ""},
        {"ZeroBytes", Via::File, std::string()},
        {"TruncatedPng", Via::File, png.substr(0, png.size() / 2)},
        {"TruncatedJpeg", Via::File, jpeg.substr(0, jpeg.size() / 2)},
        {"RandomBytes", Via::File, RandomBytes()},
        {"UnsupportedFormat", Via::File, pdf},
        {"DecompressionBomb", Via::File, Bomb()},
        {"NotFoundOnTheServer", Via::Http, "", Serve::NotFound},
        {"ServerNeverAnswers", Via::Http, "", Serve::Never},
        {"RandomBytesFromTheServer", Via::Http, RandomBytes()},
        {"BombFromTheServer", Via::Http, Bomb()},
        {"InvalidBase64", Via::Inline, "not*base64"},
        {"Base64OfNoPicture", Via::Inline, Base64(RandomBytes())},
        {"Base64OfABomb", Via::Inline, Base64(Bomb())},
    };
}

class BadPictures : public ImagesTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadPictures, ShowThePlaceholder) {
    const BadCase& c = GetParam();
    // A server that never answers is given up after a second here.
    DWORD timeout = 1000, previousTimeout = 0, length = sizeof previousTimeout;
    // A null handle addresses the setting for the whole process, so the old value is read first
    // and put back once the downloads are over.
    InternetQueryOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &previousTimeout, &length);
    InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    loopback::HttpServer server([&](const loopback::HttpRequest&) {
        if (c.serve == Serve::NotFound) return loopback::Respond(404, "Not Found", "");
        // The reply is empty and its second field is set, which makes the server keep silent
        // instead of answering.
        if (c.serve == Serve::Never) return loopback::HttpReply{"", true};
        return loopback::Respond(200, "OK", c.bytes);
    });
    const SIZE_T pictures = ImgLiveCount();
    std::string flow;
    if (c.via == Via::File) {
        // A missing file and an empty one have the same empty bytes in the table, so the case name
        // decides whether a file is written.
        if (c.name != "MissingFile") WriteFile(folder / "bad.png", c.bytes);
        flow = Graphic("bad.png");
    } else if (c.via == Via::Http) {
        flow = Graphic(server.Url("/bad.png"));
    } else {
        flow = InlineGraphic("imghsh='k'", c.bytes);
    }
    ASSERT_TRUE(OpenFile(Form(flow)));
    ASSERT_TRUE(WaitForDownloads());
    InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &previousTimeout,
                       sizeof previousTimeout);
    CHIMAGE* image = OnlyImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->ShowsPlaceholder());
    EXPECT_EQ(image->PixelWidth(), CHIMAGE::kPlaceholderSize);
    EXPECT_EQ(PictureRooms(), (std::vector<std::pair<int, int>>{{720, 720}}));
    EXPECT_EQ(ImgLiveCount(), pictures) << "nothing decoded is kept";
    // The layout already gave the picture the placeholder's room, so a failure, even one that
    // arrives later from a server, changes no size and asks for no relayout.
    EXPECT_TRUE(relayouts.empty());
    if (c.via == Via::Inline && c.name == "InvalidBase64") {
        EXPECT_EQ(Utf8Of(NodeText(SelectSingle(doc->dom, u"//fm:internal-graphic"))), c.bytes)
            << "data that could not be read stays in the form";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPictures, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return info.param.name; });

// ----- the placeholder and the paths

TEST(ImagePlaceholder, IsBitmap109PixelForPixel) {
    const LONG picture = CHIMAGE::PlaceholderPicture();
    ASSERT_GE(picture, 0);
    EXPECT_EQ(CHIMAGE::PlaceholderPicture(), picture) << "made once";
    LONG w = 0, h = 0;
    ImgGetSize(picture, &w, &h, nullptr);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 48);
    HDC dc = CreateCompatibleDC(nullptr);
    // A new memory DC holds only a 1 x 1 monochrome bitmap; the 32-bit one keeps the colours exact
    // for the comparison. Drawing 48 x 48 into 48 x 48 also avoids any blending by scaling.
    HBITMAP bitmap = CreateBitmap(48, 48, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    ASSERT_TRUE(ImgDrawStretched(picture, dc, 0, 0, 48, 48));
    const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0), black = RGB(0, 0, 0),
                   teal = RGB(0, 128, 128);
    struct Pixel {
        int x, y;
        COLORREF colour;
    };
    // The points cover the red outer edge, the white inside it, and the small box: black at 3 and
    // 13, teal between them, and red along both diagonals, such as 5,5 and 11,5.
    for (const Pixel& p :
         {Pixel{0, 0, red}, Pixel{47, 20, red}, Pixel{20, 47, red}, Pixel{1, 1, white},
          Pixel{2, 2, white}, Pixel{3, 3, black}, Pixel{13, 8, black}, Pixel{8, 13, black},
          Pixel{14, 14, white}, Pixel{4, 4, teal}, Pixel{12, 4, teal}, Pixel{5, 5, red},
          Pixel{8, 8, red}, Pixel{11, 11, red}, Pixel{11, 5, red}, Pixel{5, 11, red},
          Pixel{6, 5, teal}, Pixel{8, 5, teal}, Pixel{30, 30, white}})
        EXPECT_EQ(GetPixel(dc, p.x, p.y), p.colour) << p.x << "," << p.y;
    // The old bitmap is selected back first, because GDI does not delete a bitmap properly while a
    // DC still holds it.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(ImageUrls, ResolveAgainstFoldersAndUrls) {
    struct Case {
        const char* source;
        const char* base;
        const char* resolved;
    };
    // A base that ends in a slash is a folder; otherwise its last part is replaced, so form.fo
    // gives way to a.png. Spaces in the base become %20, but a %20 already there is not escaped
    // again.
    for (const Case& c : {
             Case{"a.png", "/forms/my forms/", "/forms/my%20forms/a.png"},
             Case{"pics\\a.png", "/forms/", "/forms/pics/a.png"},
             Case{"../a.png", "/forms/sub/", "/forms/a.png"},
             Case{"/abs/a.png", "/forms/", "/abs/a.png"},
             Case{"a.png", "http://host/dir/form.fo", "http://host/dir/a.png"},
             Case{"a.png", "http://host/a%20b/form.fo", "http://host/a%20b/a.png"},
             Case{"http://other/x.png", "/forms/", "http://other/x.png"},
             Case{"file:///tmp/x.png", "http://host/", "file:///tmp/x.png"},
         })
        EXPECT_EQ(ResolveUrl(c.source, c.base), c.resolved) << c.source << " on " << c.base;
    // A result that would exceed the limit comes back empty rather than cut short, since a
    // shortened path could name another file.
    EXPECT_EQ(ResolveUrl("a.png", ("/" + std::string(kUrlPathLimit, 'x')).c_str()), "");
    EXPECT_TRUE(IsLocalPath("/tmp/a.png"));
    EXPECT_TRUE(IsLocalPath("file:///tmp/a.png"));
    EXPECT_TRUE(IsLocalPath(("/" + std::string(1000, 'x')).c_str()));
    EXPECT_FALSE(IsLocalPath("http://host/a.png"));
    // A bare name is not a local path until it has been resolved against a base.
    EXPECT_FALSE(IsLocalPath("a.png"));
    EXPECT_TRUE(IsUrl("ftp://host/a.png"));
    EXPECT_FALSE(IsUrl("/tmp/a.png"));
    EXPECT_TRUE(IsRelativePath("pics/a.png"));
    // A drive letter makes a path absolute even with no leading slash.
    EXPECT_FALSE(IsRelativePath("c:/a.png"));
    EXPECT_EQ(FileUrlToPath("file:///tmp/a%20b.png"), "/tmp/a b.png");
    EXPECT_EQ(PathToUrl("/tmp/a b.png"), "file:///tmp/a%20b.png");
    // Something that is already a URL passes through unchanged.
    EXPECT_EQ(PathToUrl("http://host/a.png"), "http://host/a.png");
}

} // namespace
