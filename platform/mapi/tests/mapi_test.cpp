// Mail through the Simple MAPI library as the programs use it: loaded by name, the message
// handed over through the hook, the desktop's helper or the outbox folder.
#include "platform/mapi/mapi.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

// The parts of a MIME message as a mail program reads them.
struct Parsed {
    std::map<std::string, std::string> headers; // unfolded, names lower case
    std::string body;
    std::map<std::string, std::string> attachments; // file name -> bytes
};

// Only Base64 words in UTF-8 are decoded; other text passes through as it is. Each word is turned
// into text by itself, so a character split between two words would not come back whole and the
// comparison would fail.
std::string DecodeWords(const std::string& text) {
    QString value = QString::fromStdString(text);
    // White space between two adjacent encoded words is not part of the text, so it goes before
    // decoding: "?= =?" becomes "?==?". A space next to ordinary text stays.
    value.replace(QRegularExpression("\\?=\\s+=\\?"), "?==?");
    QRegularExpression word("=\\?UTF-8\\?B\\?([^?]*)\\?=");
    QString result;
    qsizetype last = 0;
    for (auto it = word.globalMatch(value); it.hasNext();) {
        auto match = it.next();
        result += value.mid(last, match.capturedStart() - last);
        result += QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1()));
        last = match.capturedEnd();
    }
    // Adds the plain text after the last word, or the whole value if there was none.
    return (result + value.mid(last)).toStdString();
}

std::map<std::string, std::string> Headers(const std::string& block) {
    std::map<std::string, std::string> headers;
    // A folded line continues after CRLF and a space; joining them leaves one space, which
    // DecodeWords then drops between encoded words.
    QString unfolded = QString::fromStdString(block).replace("\r\n ", " ");
    for (const QString& line : unfolded.split("\r\n", Qt::SkipEmptyParts)) {
        qsizetype colon = line.indexOf(':');
        // Skips the colon and the space after it: in "Subject: Hi" the colon is at 7 and the value
        // starts at 9. If a name occurs twice, the later line wins.
        headers[line.left(colon).toLower().toStdString()] = line.mid(colon + 2).toStdString();
    }
    return headers;
}

// Expects a multipart message with a quoted boundary and Base64 in each part, also for the text. A
// part without a disposition is taken as the body, the others as attachments.
Parsed Parse(const std::string& mime) {
    Parsed parsed;
    size_t split = mime.find("\r\n\r\n");
    parsed.headers = Headers(mime.substr(0, split));
    std::string type = parsed.headers["content-type"];
    size_t b = type.find("boundary=\"");
    // The text boundary=" is 10 characters long, so the value starts at b + 10 and runs up to the
    // next quote.
    std::string boundary = "--" + type.substr(b + 10, type.find('"', b + 10) - b - 10);
    QStringList parts =
        QString::fromStdString(mime.substr(split + 4)).split(QString::fromStdString(boundary));
    for (const QString& part : parts) {
        qsizetype end = part.indexOf("\r\n\r\n");
        // Pieces without a blank line hold no part, such as the "--" that follows the closing
        // boundary.
        if (end < 0) continue;
        auto headers = Headers(part.left(end).toStdString());
        QByteArray bytes = QByteArray::fromBase64(part.mid(end + 4).remove("\r\n").toLatin1());
        std::string disposition = headers["content-disposition"];
        if (disposition.empty()) {
            parsed.body = bytes.toStdString();
        } else {
            size_t f = disposition.find("filename=\"");
            // The name is cut at the last quote of the header, so no other quoted parameter may
            // follow filename.
            parsed.attachments[disposition.substr(f + 10, disposition.rfind('"') - f - 10)] =
                bytes.toStdString();
        }
    }
    return parsed;
}

// Holds copies, because the pointers in PLATFORM_MAIL are good only during the hook call.
struct Captured {
    int calls = 0;
    std::string mime, subject;
    std::vector<std::string> to, attachments;
};
// A global, since the hook is a plain function that gets nothing but the mail. SetUp clears it for
// each test.
Captured captured;

ULONG Capture(const PLATFORM_MAIL* mail) {
    ++captured.calls;
    // The size is passed along, so the copy does not depend on a terminating zero.
    captured.mime.assign(mail->mime, mail->mimeSize);
    captured.subject = mail->subject;
    captured.to.assign(mail->to, mail->to + mail->toCount);
    captured.attachments.assign(mail->attachments, mail->attachments + mail->attachmentCount);
    return SUCCESS_SUCCESS;
}

class Mail : public ::testing::Test {
protected:
    void SetUp() override {
        captured = {};
        // PATH belongs to the whole process and some tests replace it, so TearDown restores this
        // value.
        path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        folder_ = fs::path(PlatformSettingsRoot()) / "mail";
        fs::create_directories(folder_);
        attachment_ = folder_ / "form data.xml";
        // The byte 0xFF cannot occur in UTF-8, so content that went through a text conversion
        // would no longer match.
        std::ofstream(attachment_, std::ios::binary) << std::string("<d>\x01\xff</d>", 8);
        // The hook must be set before the library is loaded, which fails while there is no way to
        // hand mail over.
        previous_ = PlatformSetMailHook(&Capture);
        module_ = LoadLibraryW(u"MAPI32.DLL");
        ASSERT_NE(module_, nullptr);
        send_ = reinterpret_cast<LPMAPISENDMAIL>(GetProcAddress(module_, "MAPISendMail"));
        ASSERT_NE(send_, nullptr);
    }
    void TearDown() override {
        // Null when the load in SetUp failed, after which TearDown still runs, or when the test
        // has freed the library itself.
        if (module_) FreeLibrary(module_);
        PlatformSetMailHook(previous_);
        setenv("PATH", path_.c_str(), 1);
        unsetenv(PLATFORM_ENV_MAIL_OUTBOX);
    }

    // Sends the way the programs do: one recipient, one attachment, the dialog flags.
    ULONG Send(const char* subject, const char* address, const char* name, const char* file,
               const char* body = "Filled form attached.\nRegards") {
        MapiRecipDesc recipient{0, MAPI_TO, const_cast<LPSTR>(name), const_cast<LPSTR>(address),
                                0, nullptr};
        // The position -1 says that the attachment has no place within the text. The file name is
        // left null, so the sending code takes it from the path.
        MapiFileDesc attachment{0,       0,      static_cast<ULONG>(-1), const_cast<LPSTR>(file),
                                nullptr, nullptr};
        MapiMessage message{};
        message.lpszSubject = const_cast<LPSTR>(subject);
        message.lpszNoteText = const_cast<LPSTR>(body);
        // A null address or file sets its count to zero, and the entry behind the pointer is then
        // not read.
        message.nRecipCount = address ? 1 : 0;
        message.lpRecips = &recipient;
        message.nFileCount = file ? 1 : 0;
        message.lpFiles = &attachment;
        return send_(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
    }

    std::string path_;
    fs::path folder_, attachment_;
    PLATFORM_MAIL_HOOK previous_ = nullptr;
    HMODULE module_ = nullptr;
    LPMAPISENDMAIL send_ = nullptr;
};

TEST_F(Mail, MessageParsesBackWithRecipientSubjectBodyAndAttachment) {
    // The literal is split before "dosti" because "d" is a hex digit and would otherwise be read
    // as part of the escape \xa1. The name below is split before "ad" for the same reason.
    const char* subject = "Formul\xc3\xa1\xc5\x99 \xc5\xbe\xc3\xa1"
                          "dosti\r\nline two";
    ASSERT_EQ(Send(subject, "SMTP:office@example.cz",
                   "\xc3\x9a\xc5\x99"
                   "ad",
                   attachment_.c_str()),
              static_cast<ULONG>(SUCCESS_SUCCESS));
    ASSERT_EQ(captured.calls, 1);
    Parsed parsed = Parse(captured.mime);
    // The two spaces stand for the CR and the LF, each replaced singly.
    EXPECT_EQ(DecodeWords(parsed.headers["subject"]), "Formul\xc3\xa1\xc5\x99 \xc5\xbe\xc3\xa1"
                                                      "dosti  line two");
    EXPECT_EQ(DecodeWords(parsed.headers["to"]), "\xc3\x9a\xc5\x99"
                                                 "ad <office@example.cz>");
    EXPECT_EQ(parsed.headers["mime-version"], "1.0");
    EXPECT_EQ(parsed.body, "Filled form attached.\nRegards");
    ASSERT_EQ(parsed.attachments.count("form data.xml"), 1u);
    EXPECT_EQ(parsed.attachments["form data.xml"], std::string("<d>\x01\xff</d>", 8));
    // The recipient list carries the bare address, without the prefix or the name that the header
    // shows.
    EXPECT_EQ(captured.to, std::vector<std::string>{"office@example.cz"});
    // The hand-over gets a copy that outlives the caller's file.
    ASSERT_EQ(captured.attachments.size(), 1u);
    EXPECT_NE(captured.attachments[0], attachment_.string());
    EXPECT_EQ(fs::path(captured.attachments[0]).filename(), "form data.xml");
    // The caller's file goes first, so the bytes read next can only come from the copy.
    fs::remove(attachment_);
    std::ifstream copy(captured.attachments[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}),
              std::string("<d>\x01\xff</d>", 8));

    // Without a name the address stands alone; without a file no attachment.
    ASSERT_EQ(Send("Plain", "office@example.cz", nullptr, nullptr),
              static_cast<ULONG>(SUCCESS_SUCCESS));
    parsed = Parse(captured.mime);
    // The angle brackets stay even when there is no name before them.
    EXPECT_EQ(parsed.headers["to"], "<office@example.cz>");
    EXPECT_TRUE(parsed.attachments.empty());
}

TEST_F(Mail, BadRecipientsAndMissingFilesAreRefusedBeforeAnythingIsHandedOver) {
    struct Case {
        const char* what;
        const char* address;
        const char* name;
        const char* file;
        ULONG result;
    };
    std::string missing = (folder_ / "gone.xml").string();
    // The first two cases fail on the line break, the third on "?", which is not an allowed
    // address character, and the fourth on its leading "-". The last has a good recipient, so the
    // check gets as far as the file.
    const Case cases[] = {
        {"line break in the address", "SMTP:a@b.cz\r\nBcc: x@y.cz", nullptr, nullptr,
         MAPI_E_INVALID_RECIPS},
        {"line break in the name", "SMTP:a@b.cz", "A\nBcc: x@y.cz", nullptr, MAPI_E_INVALID_RECIPS},
        {"mailto parameters", "SMTP:a@b.cz?attach=/etc/passwd", nullptr, nullptr,
         MAPI_E_INVALID_RECIPS},
        {"an option for the helper", "SMTP:--attach=/etc/passwd@x", nullptr, nullptr,
         MAPI_E_INVALID_RECIPS},
        {"missing attachment", "SMTP:a@b.cz", nullptr, missing.c_str(),
         MAPI_E_ATTACHMENT_NOT_FOUND},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send("S", c.address, c.name, c.file), c.result) << c.what;
        // The count is not reset between cases, so it must stay 0 throughout the loop.
        EXPECT_EQ(captured.calls, 0) << c.what;
    }
}

TEST_F(Mail, DesktopHelperGetsEachPartAsItsOwnArgument) {
    // Without a hook the default hand-over runs. No outbox is set here, as that would be chosen
    // before the helper.
    PlatformSetMailHook(nullptr);
    fs::path bin = folder_ / "bin";
    fs::create_directories(bin);
    fs::path record = folder_ / "arguments";
    std::ofstream(bin / "xdg-email")
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << record.string()
        << "'\n";
    fs::permissions(bin / "xdg-email", fs::perms::owner_all);
    // The test's folder comes first so that its helper is found before an installed one; the rest
    // of PATH stays usable.
    setenv("PATH", (bin.string() + ":" + path_).c_str(), 1);
    ASSERT_EQ(Send("Form; rm -rf $HOME", "SMTP:office@example.cz", "Office", attachment_.c_str(),
                   "Body with 'quotes' and $(sub)"),
              static_cast<ULONG>(SUCCESS_SUCCESS));
    // The record is complete by now, because the send waits for the helper to exit.
    std::ifstream in(record, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    // Each zero byte ends an argument: "a\0b\0" gives "a" and "b", with no empty entry at the end.
    for (size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(all.substr(start, end - start));
    // One for --utf8, two each for subject, body and attachment, and one for the recipient: 1 + 2
    // + 2 + 2 + 1 = 8. The program name is not part of "$@".
    ASSERT_EQ(arguments.size(), 8u);
    const std::string copy = arguments[6];
    // The path contains a random folder name, so a fixed word takes its place for the comparison.
    arguments[6] = "COPY";
    EXPECT_EQ(arguments, (std::vector<std::string>{"--utf8", "--subject", "Form; rm -rf $HOME",
                                                   "--body", "Body with 'quotes' and $(sub)",
                                                   "--attach", "COPY", "office@example.cz"}));
    // The mail program reads the attachment after the call: a copy in the user's cache,
    // still there when the caller has removed its own file.
    const fs::path cache = fs::path(std::getenv("XDG_CACHE_HOME"));
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(copy.rfind(cache.string(), 0), 0u) << copy;
    fs::remove(attachment_);
    std::ifstream in2(copy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in2), {}),
              std::string("<d>\x01\xff</d>", 8));
}

TEST_F(Mail, AttachmentCopiesOfEarlierMessagesGoOnceADayOld) {
    ASSERT_EQ(Send("One", "office@example.cz", nullptr, attachment_.c_str()),
              static_cast<ULONG>(SUCCESS_SUCCESS));
    // The first attachment lies directly in its message's folder, so the parent is the folder that
    // the cleanup judges.
    const fs::path first = fs::path(captured.attachments.at(0)).parent_path();
    ASSERT_EQ(Send("Two", "office@example.cz", nullptr, attachment_.c_str()),
              static_cast<ULONG>(SUCCESS_SUCCESS));
    const fs::path second = fs::path(captured.attachments.at(0)).parent_path();
    EXPECT_TRUE(fs::exists(first)); // a fresh copy stays
    // 25 hours is just past the limit of 24. The time is set on the folder, since the cleanup does
    // not look at the files inside.
    fs::last_write_time(first, fs::file_time_type::clock::now() - std::chrono::hours(25));
    // Old folders are removed only while a message with attachments is being sent, hence the third
    // message.
    ASSERT_EQ(Send("Three", "office@example.cz", nullptr, attachment_.c_str()),
              static_cast<ULONG>(SUCCESS_SUCCESS));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
}

TEST_F(Mail, OutboxSettingReceivesAWellFormedEml) {
    PlatformSetMailHook(nullptr);
    fs::path outbox = folder_ / "outbox";
    // The folder must exist before the send; an outbox that is not there is ignored.
    fs::create_directories(outbox);
    setenv(PLATFORM_ENV_MAIL_OUTBOX, outbox.c_str(), 1);
    ASSERT_EQ(Send("Submission", "SMTP:office@example.cz", "Office", attachment_.c_str()),
              static_cast<ULONG>(SUCCESS_SUCCESS));
    std::vector<fs::path> files;
    for (auto& entry : fs::directory_iterator(outbox))
        files.push_back(entry.path());
    // The listing includes names with a leading dot, so a partial file left behind would be
    // counted too.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".eml");
    std::ifstream in(files[0], std::ios::binary);
    std::string eml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every line ends with CRLF; no line is longer than the limit of 998 characters.
    for (size_t start = 0, end; (end = eml.find('\n', start)) != std::string::npos;
         start = end + 1) {
        // Ensures that there is a character before the line feed, so end - 1 stays within this
        // line.
        ASSERT_GT(end, start);
        EXPECT_EQ(eml[end - 1], '\r');
        // The difference includes the CR but not the LF, so 998 characters of text give 999.
        EXPECT_LE(end - start, 999u);
    }
    Parsed parsed = Parse(eml);
    EXPECT_EQ(parsed.headers["subject"], "Submission");
    EXPECT_FALSE(parsed.headers["date"].empty());
    EXPECT_EQ(parsed.attachments["form data.xml"], std::string("<d>\x01\xff</d>", 8));
}

// The programs' availability test: the registered client's library loads and has the entry.
bool MailClientAvailable() {
    HKEY key = nullptr;
    WCHAR client[260] = {}, path[1024] = {};
    // The registry counts in bytes, not characters: 260 characters of two bytes are 520.
    DWORD size = sizeof client;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Clients\\Mail", 0, KEY_READ, &key) != 0)
        return false;
    LONG result =
        RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(client), &size);
    RegCloseKey(key);
    std::u16string sub = std::u16string(u"Software\\Clients\\Mail\\") + client;
    // The first query has overwritten size with the length of the client name, so it is set anew
    // for the path.
    size = sizeof path;
    if (result != 0 || RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, KEY_READ, &key) != 0)
        return false;
    result =
        RegQueryValueExW(key, u"DLLPath", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    if (result != 0) return false;
    HMODULE library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // A library that refuses to load gives null, and the client then counts as not available.
    bool available = library && GetProcAddress(library, "MAPISendMail");
    if (library) FreeLibrary(library);
    return available;
}

TEST_F(Mail, WithoutAHandOverTheAvailabilityTestFindsNoMailClient) {
    // While this handle is open the library stays loaded, and a further load would not have to
    // decide again. Clearing the handle keeps TearDown from freeing it twice.
    FreeLibrary(module_);
    module_ = nullptr;
    fs::path program = fs::path(PROGRAM_FOLDER);
    // The quotes keep paths with blanks in one piece for the shell that std::system starts.
    ASSERT_EQ(std::system(("'" + (program / "mapireg").string() + "' '" +
                           (program / "libmapi32.so").string() + "'")
                              .c_str()),
              0);
    PlatformSetMailHook(nullptr);
    // Nothing creates this folder, so no helper can be found on PATH; with the hook gone and no
    // outbox set, no receiver is left.
    setenv("PATH", (folder_ / "empty").c_str(), 1);
    EXPECT_FALSE(MailClientAvailable());
    // SetUp has created this folder, so it is accepted as an outbox, and the same test now
    // succeeds without a hook or helper.
    setenv(PLATFORM_ENV_MAIL_OUTBOX, folder_.c_str(), 1);
    EXPECT_TRUE(MailClientAvailable());
}

} // namespace
