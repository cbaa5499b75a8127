// The PDF printer as the PDF printer driver that programs steer through the registry: the
// hand-over at the start of a job (the driver's message to the program, then the job's
// options read from its key).
#include "platform/win32/registry.h"
#include "platform/win32/spooler_internal.h"
#include "platform/win32/user_internal.h"

#include <QString>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::gdi {

namespace {

// The driver generation that counts as installed: 3, 2, or 0 for none. Atomic, so it can be
// switched while other threads ask for it.
std::atomic<int> installedGeneration{3};
// Guards lastJob, which ReadJob replaces and PlatformLastPdfDriverJob copies.
std::mutex lastJobMutex;
PLATFORM_PDF_DRIVER_JOB lastJob;

const char16_t* const kReceivers =
    u"Software\\Tracker Software\\PDF-XChange 3.0\\Drivers\\Control\\Receips";
// Both job paths end in a backslash because JobKey appends the job's id directly.
const char16_t* const kJobs3 = u"Software\\Tracker Software\\PDF-XChange 3.0\\Drivers\\Control\\";
const char16_t* const kJobs2 = u"Software\\DocuTrack\\PDFXChange 2\\Control\\";

// The options each generation knows; they are recorded with the job.
const char16_t* const kOptions3[] = {u"Save.FullFileName",
                                     u"Save.ShowSaveDialog",
                                     u"Save.WhenExists",
                                     u"Compression.Graphics",
                                     u"Compression.ASCII",
                                     u"Compression.Text",
                                     u"Compression.Color.Method",
                                     u"Compression.Indexed.Method",
                                     u"Compression.Mono.Method",
                                     u"Fonts.Embedd.All",
                                     u"Save.App.Run",
                                     u"Links.Analize",
                                     u"Email.Type",
                                     u"General.PDFSpec",
                                     u"Security.Use",
                                     u"Info.Use",
                                     u"Watermarks.Print"};
const char16_t* const kOptions2[] = {
    u"FName",           u"Compression Used", u"CompressionASCII", u"CompressionText",
    u"CompressionMono", u"CompressionColor", u"Embedd All Fonts", u"RunApp"};

// Ids differ between the processes that share the registry store.
DWORD NextJobId() {
    static std::atomic<DWORD> counter{0};
    // The low 15 bits of the process id go into the high word and a running count into the low
    // one: process 4779 (0x12AB) gives its first job 0x12AB0001. The count wraps after 65536 jobs.
    return (DWORD(::getpid() & 0x7FFF) << 16) | (++counter & 0xFFFF);
}

// A value as text; nothing when it is missing.
bool ReadOption(HKEY key, const char16_t* name, QString& text) {
    DWORD type = 0, size = 0;
    // The first query only asks for the size; the second fills a buffer of that size.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key, name, nullptr, &type, size ? data.data() : nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    data.resize(size);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.data()),
                                  qsizetype(data.size() / 2));
        // The stored terminator would otherwise become part of the QString, and comparisons such
        // as the one with "No" would fail.
        const qsizetype zero = text.indexOf(QChar(0));
        if (zero >= 0) text.truncate(zero);
    } else if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        text = QString::number(number);
    } else {
        // Other types, and a DWORD of the wrong size, are kept as hex digits: the bytes 0A FF
        // become "0aff".
        text = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())).toHex());
    }
    return true;
}

// Reads the options present under the job's key, then removes the key. Every option found is
// recorded as text, but only the output name, the dialog choice and the overwrite choice affect
// the job. A key that cannot be opened leaves the job at its defaults, before the adjustments for
// generation 2.
template <size_t N>
PdfDriverJob ReadJob(HKEY root, const std::u16string& path, const char16_t* const (&names)[N],
                     DWORD id, int generation) {
    PdfDriverJob job;
    PLATFORM_PDF_DRIVER_JOB record;
    record.id = id;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (const char16_t* name : names) {
            QString text;
            if (!ReadOption(key, name, text)) continue;
            record.options.emplace_back(name, text.toStdU16String());
            const QString option = QString::fromUtf16(name);
            if (option == u"Save.FullFileName" || option == u"FName") job.output = text;
            // Any text but "No" asks for the dialog, so a DWORD 0, read as "0", does too. A
            // missing value leaves the default alone.
            if (option == u"Save.ShowSaveDialog")
                job.showDialog = text.compare(u"No", Qt::CaseInsensitive) != 0;
            if (option == u"Save.WhenExists")
                job.overwrite = text.compare(u"Overwrite", Qt::CaseInsensitive) == 0;
        }
        RegCloseKey(key);
        // The options serve one job only. The handle is closed first, since the tree is deleted by
        // its path.
        RegDeleteTreeW(root, path.c_str());
    }
    if (generation == 2) {
        // The older driver is given the name without its extension, and replaces.
        if (!job.output.isEmpty() && !job.output.endsWith(u".pdf", Qt::CaseInsensitive))
            job.output += u".pdf";
        // Without a name from the program the user has to be asked for one. This must follow the
        // reading of FName above.
        job.showDialog = job.output.isEmpty();
        job.overwrite = true;
    }
    // Taken after the extension was added, so the record holds the final name, while its FName
    // option keeps the text the program wrote.
    record.output = job.output.toStdU16String();
    std::lock_guard<std::mutex> lock(lastJobMutex);
    lastJob = std::move(record);
    return job;
}

// The window that registered itself for the start message, stored as a DWORD holding the handle's
// value. Null when the value is missing or has another type or size. The window may be gone by
// now, so the caller checks it with IsWindow.
HWND Receiver() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kReceivers, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return nullptr;
    DWORD type = 0, value = 0, size = sizeof value;
    const bool found = RegQueryValueExW(key, u"VrnXML.App", nullptr, &type,
                                        reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
                       type == REG_DWORD && size == sizeof value;
    RegCloseKey(key);
    return found ? reinterpret_cast<HWND>(static_cast<uintptr_t>(value)) : nullptr;
}

// The id becomes eight digits with leading zeros: 0x12AB0001 ends the path as "12AB0001" for
// generation 3 and as "12ab0001" for generation 2.
std::u16string JobKey(const char16_t* base, DWORD id, bool upper) {
    return std::u16string(base) +
           QString::asprintf(upper ? "%.8X" : "%.8x", unsigned(id)).toStdU16String();
}

} // namespace

int PdfDriverGeneration(const QString& name) {
    // Read once, so both comparisons see the same generation even if it is switched meanwhile.
    const int installed = installedGeneration.load();
    if (installed == 3 && name == QString::fromUtf16(PLATFORM_PDF_DRIVER_NAME)) return 3;
    if (installed == 2 && name == QString::fromUtf16(PLATFORM_PDF_DRIVER_OLDER_NAME)) return 2;
    return 0;
}

bool IsPdfPrinter(const QString& name) {
    return name == QString::fromUtf16(PLATFORM_PDF_PRINTER_NAME) || PdfDriverGeneration(name) != 0;
}

// Tells the program the job's id, then reads what it wrote under the key named after that id.
// SendMessageW returns only after the window has handled the message, so the options are in place
// when ReadJob runs; a posted message would not ensure that.
PdfDriverJob StartPdfDriverJob(int generation) {
    const DWORD id = NextJobId();
    if (generation == 3) {
        const UINT message = RegisterWindowMessageW(u"PDFXC3_StartDoc");
        // Without a live receiver the job still goes on, with whatever its key holds or else the
        // defaults.
        if (HWND receiver = Receiver(); receiver && IsWindow(receiver))
            SendMessageW(receiver, message, 0, LPARAM(id));
        return ReadJob(HKEY_CURRENT_USER, JobKey(kJobs3, id, true), kOptions3, id, 3);
    }
    const std::u16string path = JobKey(kJobs2, id, false);
    HKEY key = nullptr;
    // The key is created before the message goes out, so a program that merely opens it finds it
    // there. The handle is not needed further.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS)
        RegCloseKey(key);
    // As a broadcast: every top-level window of the process.
    const UINT message = RegisterWindowMessageW(u"PDFXC2_StartDoc");
    // A handler may destroy other windows while the loop runs, hence the IsWindow test just before
    // each send.
    for (HWND window : platform::user::AllWindows())
        if (IsWindow(window) && GetAncestor(window, GA_ROOT) == window)
            SendMessageW(window, message, 0, LPARAM(id));
    return ReadJob(HKEY_LOCAL_MACHINE, path, kOptions2, id, 2);
}

} // namespace platform::gdi

void PlatformSetPdfDriverGeneration(int generation) {
    // Any value but 2 or 3 is stored as 0; PdfDriverGeneration then answers 0 for every name, and
    // IsPdfPrinter accepts only the plain PDF printer.
    platform::gdi::installedGeneration = generation == 2 || generation == 3 ? generation : 0;
}

// Answers a copy made under the lock, so a job starting later cannot change it. Before the first
// job it is an empty record.
PLATFORM_PDF_DRIVER_JOB PlatformLastPdfDriverJob() {
    std::lock_guard<std::mutex> lock(platform::gdi::lastJobMutex);
    return platform::gdi::lastJob;
}
