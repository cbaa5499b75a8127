/*
 * Turns a MapiMessage into a mail and hands it to one receiver: the installed hook, else an outbox
 * folder, else xdg-email. PlatformSendMail first checks the recipients and files, then copies the
 * attachments to the user's cache, builds the MIME text and fills a PLATFORM_MAIL whose pointers
 * borrow from its local strings. A refused recipient or a missing file thus ends the call before
 * anything is written or handed over. PlatformMailHandOverAvailable looks at the same three
 * receivers, so a change to the choice belongs in both places.
 */
#include "platform/mapi/mapi.h"

#include "platform/mapi/mime.h"

#include <QDateTime>
#include <QLocale>
#include <QStandardPaths>
#include <QUuid>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace platform_mapi {

namespace {

namespace fs = std::filesystem;

// Null selects the default hand-over. It is atomic because one thread may swap the hook while
// another sends.
std::atomic<PLATFORM_MAIL_HOOK> hook{nullptr};

std::string Text(const char* text) {
    return text ? text : "";
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// A plain mail address: one "@", no blanks, controls or characters that mean something to
// a header, a mailto link or a command line.
bool IsPlainAddress(const std::string& address) {
    // Each side of the "@" needs a character: "@b" fails on at == 0, "a@" on 1 + 1 >= 2. A leading
    // "-" is refused because the helper could take such a recipient for an option.
    size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= address.size() ||
        address.find('@', at + 1) != std::string::npos || address[0] == '-')
        return false;
    // The loop variable is unsigned because std::isalnum is undefined for negative values, which
    // bytes above 0x7F can have as plain char.
    for (unsigned char c : address)
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-' ||
              c == '@'))
            return false;
    return true;
}

// The mailbox of a recipient; false when it cannot be used.
bool ToMailbox(const MapiRecipDesc& recipient, Mailbox& mailbox) {
    std::string name = Text(recipient.lpszName), address = Text(recipient.lpszAddress);
    if (address.size() >= 5 && strncasecmp(address.c_str(), "SMTP:", 5) == 0) address.erase(0, 5);
    if (address.empty()) address = name; // a name alone may be the address
    if (HasLineBreak(name) || HasLineBreak(address) || !IsPlainAddress(address)) return false;
    // A name that only repeats the address is dropped, so the header does not show it twice.
    mailbox.name = name == address ? std::string() : name;
    mailbox.address = address;
    return true;
}

std::string ProgramOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    // For "/a::/b" the loop sees "/a", an empty entry and "/b", then start becomes 7, past the
    // size of 6, and it ends. Empty entries, which a shell takes as the current folder, are
    // skipped.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (!folder.empty()) {
            std::string candidate = folder + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string Outbox() {
    const char* folder = std::getenv(PLATFORM_ENV_MAIL_OUTBOX);
    std::error_code error;
    // An unset, empty or nonexistent folder gives an empty string, so the choice moves on to the
    // helper. The error_code form keeps is_directory from throwing.
    return folder && *folder && fs::is_directory(folder, error) ? std::string(folder)
                                                                : std::string();
}

// Writes the message as a new ".eml" file of the outbox (whole or not at all).
ULONG WriteToOutbox(const std::string& folder, const PLATFORM_MAIL& mail) {
    // The UTC time makes names sort by age; eight digits of a random id keep apart messages of the
    // same millisecond.
    std::string stem =
        QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss-zzz").toStdString() + "-" +
        QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString();
    fs::path final = fs::path(folder) / (stem + ".eml");
    // The partial file lies in the outbox itself, so the later rename stays within one file
    // system, and a reader looking for "*.eml" does not pick it up half written.
    fs::path partial = fs::path(folder) / ("." + stem + ".part");
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(partial, std::ios::binary);
        out.write(mail.mime, static_cast<std::streamsize>(mail.mimeSize));
        // A failed open or write leaves the stream in a failed state, so this one test covers both
        // as well as the flush.
        if (!out.flush()) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            return MAPI_E_FAILURE;
        }
    }
    std::error_code error;
    fs::rename(partial, final, error);
    if (error) fs::remove(partial, error);
    return error ? MAPI_E_FAILURE : SUCCESS_SUCCESS;
}

// Starts the desktop's mail program with the message's parts and waits for the helper.
ULONG StartMailProgram(const std::string& program, const PLATFORM_MAIL& mail) {
    // The first entry is the program's own name. The arguments go to the program directly, without
    // a shell, so quotes, blanks and "$" in a subject or body need no escaping.
    std::vector<std::string> args = {"xdg-email", "--utf8"};
    if (*mail.subject) args.insert(args.end(), {"--subject", mail.subject});
    if (*mail.body) args.insert(args.end(), {"--body", mail.body});
    for (int i = 0; i < mail.ccCount; ++i)
        args.insert(args.end(), {"--cc", mail.cc[i]});
    for (int i = 0; i < mail.bccCount; ++i)
        args.insert(args.end(), {"--bcc", mail.bcc[i]});
    for (int i = 0; i < mail.attachmentCount; ++i)
        args.insert(args.end(), {"--attach", mail.attachments[i]});
    // Recipients come last and without an option name, which is why IsPlainAddress must refuse a
    // leading "-".
    for (int i = 0; i < mail.toCount; ++i)
        args.push_back(mail.to[i]);
    // These pointers refer to the strings in args, which must not change from here until the
    // spawn; the list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns its error number instead of setting errno; zero means started.
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return MAPI_E_FAILURE;
    int status = 0;
    // A signal may interrupt the wait, which is then repeated.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // An end by signal counts as failure, just like a nonzero exit status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

ULONG DefaultHandOver(const PLATFORM_MAIL* mail) {
    // A usable outbox settles the matter: if writing there fails, the helper is not tried instead.
    if (std::string folder = Outbox(); !folder.empty()) return WriteToOutbox(folder, *mail);
    if (std::string program = ProgramOnPath("xdg-email"); !program.empty())
        return StartMailProgram(program, *mail);
    return MAPI_E_LOGIN_FAILURE; // no mail program to hand the message to
}

std::string DateText() {
    // The C locale keeps day and month names English, as mail headers need, whatever the user's
    // language.
    return QLocale::c()
        .toString(QDateTime::currentDateTime(), "ddd, dd MMM yyyy HH:mm:ss t")
        .toStdString();
}

// Attachments are handed over as copies in a per-user cache folder, one folder a
// message: the mail program reads them after the call has returned, by when the caller
// may have removed its own files. Folders of earlier messages go once a day old.
fs::path AttachmentCache() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // An empty path makes CopyAttachments give up, so a message with attachments is not sent.
    if (base.isEmpty()) return {};
    return fs::path(base.toStdString()) / "pennet" / "mail-attachments";
}

void RemoveOldCopies(const fs::path& cache) {
    std::error_code error;
    const auto limit = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // Only folders directly in the cache are looked at, by their own modification time. One that
    // cannot be removed is passed over, since old copies must not stop a new message.
    for (fs::directory_iterator it(cache, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && it->last_write_time(ignored) < limit)
            fs::remove_all(it->path(), ignored);
    }
}

// A plain file name for the copy: the attachment's own name without any folder part.
std::string CopyName(const Attachment& attachment, size_t index) {
    // Without a "/" find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    // "a/b.xml" gives "b.xml"; "a/" leaves nothing and becomes "attachment-0" for the first
    // attachment.
    std::string name = attachment.fileName.substr(attachment.fileName.find_last_of('/') + 1);
    if (name.empty() || name == "." || name == "..") name = "attachment-" + std::to_string(index);
    return name;
}

// Writes the attachments into a new folder of the cache (readable by the user only);
// false when any of them could not be written whole (nothing is kept then).
bool CopyAttachments(const std::vector<Attachment>& attachments, std::vector<std::string>& paths) {
    const fs::path cache = AttachmentCache();
    if (cache.empty()) return false;
    std::error_code error;
    fs::create_directories(cache, error);
    RemoveOldCopies(cache);
    const fs::path message = cache / QUuid::createUuid().toString(QUuid::Id128).toStdString();
    // Returns false both on an error and when the folder exists already, so a failure to create
    // the cache above also shows up here.
    if (!fs::create_directory(message, error)) return false;
    fs::permissions(message, fs::perms::owner_all, error);
    for (size_t i = 0; i < attachments.size(); ++i) {
        // Two attachments of one name each get a folder of their own.
        fs::path folder = i == 0 ? message : message / std::to_string(i);
        fs::create_directories(folder, error);
        fs::path copy = folder / CopyName(attachments[i], i);
        std::ofstream out(copy, std::ios::binary);
        out.write(attachments[i].bytes.data(), std::streamsize(attachments[i].bytes.size()));
        if (!out.flush()) {
            fs::remove_all(message, error);
            return false;
        }
        paths.push_back(copy.string());
    }
    return true;
}

// The pointers borrow from texts, which must outlive them and stay unchanged.
std::vector<const char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<const char*> pointers;
    for (const auto& text : texts)
        pointers.push_back(text.c_str());
    return pointers;
}

} // namespace

} // namespace platform_mapi

using namespace platform_mapi;

PLATFORM_MAIL_HOOK PlatformSetMailHook(PLATFORM_MAIL_HOOK newHook) {
    // Returns the previous hook so that a caller can put it back later.
    return hook.exchange(newHook);
}

BOOL PlatformMailHandOverAvailable() {
    return hook.load() || !Outbox().empty() || !ProgramOnPath("xdg-email").empty();
}

ULONG PlatformSendMail(const MapiMessage* message) {
    if (!message) return MAPI_E_FAILURE;
    Mail mail;
    std::vector<std::string> to, cc, bcc, paths;
    if (message->lpOriginator &&
        (message->lpOriginator->lpszAddress || message->lpOriginator->lpszName)) {
        if (!ToMailbox(*message->lpOriginator, mail.from)) return MAPI_E_INVALID_RECIPS;
    }
    // An empty recipient list is accepted, leaving the mail program's user to fill it in.
    for (ULONG i = 0; i < message->nRecipCount; ++i) {
        const MapiRecipDesc& recipient = message->lpRecips[i];
        Mailbox mailbox;
        // This range check lets the last branch below take whatever is neither To nor Cc as Bcc.
        if (recipient.ulRecipClass < MAPI_TO || recipient.ulRecipClass > MAPI_BCC)
            return MAPI_E_BAD_RECIPTYPE;
        if (!ToMailbox(recipient, mailbox)) return MAPI_E_INVALID_RECIPS;
        if (recipient.ulRecipClass == MAPI_TO) {
            mail.to.push_back(mailbox);
            to.push_back(mailbox.address);
        } else if (recipient.ulRecipClass == MAPI_CC) {
            mail.cc.push_back(mailbox);
            cc.push_back(mailbox.address);
        } else {
            bcc.push_back(mailbox.address); // never written into the headers
        }
    }
    for (ULONG i = 0; i < message->nFileCount; ++i) {
        const MapiFileDesc& file = message->lpFiles[i];
        std::string path = Text(file.lpszPathName);
        std::error_code error;
        if (path.empty() || !std::filesystem::is_regular_file(path, error))
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        std::ifstream in(path, std::ios::binary);
        if (!in) return MAPI_E_ATTACHMENT_OPEN_FAILURE;
        Attachment attachment;
        attachment.bytes.assign(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
        if (in.bad()) return MAPI_E_ATTACHMENT_OPEN_FAILURE;
        std::string name = Text(file.lpszFileName);
        // A missing name, or one with a line break, is replaced by the last part of the path.
        attachment.fileName = name.empty() || HasLineBreak(name)
                                  ? std::filesystem::path(path).filename().string()
                                  : name;
        mail.attachments.push_back(std::move(attachment));
    }
    if (!mail.attachments.empty() && !CopyAttachments(mail.attachments, paths))
        return MAPI_E_ATTACHMENT_WRITE_FAILURE;
    mail.subject = Text(message->lpszSubject);
    // Each character is replaced singly, so "\r\n" becomes two spaces.
    for (char& c : mail.subject)
        if (c == '\r' || c == '\n') c = ' ';
    mail.body = Text(message->lpszNoteText);

    std::string boundary = "=_part_" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    std::string mime = BuildMime(mail, DateText(), boundary);
    auto toList = Pointers(to), ccList = Pointers(cc), bccList = Pointers(bcc),
         attachmentList = Pointers(paths);
    PLATFORM_MAIL handed{mime.data(),           mime.size(),
                         mail.subject.c_str(),  mail.body.c_str(),
                         toList.data(),         static_cast<int>(toList.size()),
                         ccList.data(),         static_cast<int>(ccList.size()),
                         bccList.data(),        static_cast<int>(bccList.size()),
                         attachmentList.data(), static_cast<int>(attachmentList.size())};
    // Read once, so the test and the call use the same hook even if another thread changes it in
    // between.
    PLATFORM_MAIL_HOOK installed = hook.load();
    return installed ? installed(&handed) : DefaultHandOver(&handed);
}
