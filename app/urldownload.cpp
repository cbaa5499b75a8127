/*
 * Fetches a URL's content into memory through entries looked up by name in Hopwire.dll, and stores
 * it in a file when asked. DownloadToFile keeps a TCallUrl for the whole call: Download fills the
 * pointer and length, the file is written straight from them, and the destructor gives the data
 * back. DownloadFileName stands apart and turns a URL into a single file name without touching the
 * disk.
 */
#include "urldownload.h"

#include "corecheck.h"
#include "proxysettings.h"
#include "tracewindow.h"
#include "transfer/hopwire/hopwire.h"
#include "uistrings.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QWidget>

namespace {

// Longest name, in bytes, taken from a URL (room is left for the temporary suffix).
constexpr qsizetype kLongestDownloadName = 200;
constexpr qsizetype kLongestExtension = 10;

// The length counts UTF-8 bytes, not characters: 100 characters of three bytes each make 300 and
// are refused.
bool IsSafeSingleName(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return false;
    if (name.toUtf8().size() > kLongestDownloadName) return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

// The extension of the name's last part (after any separator), with its dot, when it is
// plain letters and digits; else empty.
QString PlainExtension(const QString& name) {
    // A decoded name can contain separators, so only the part after the last one counts: "a/b.pdf"
    // gives ".pdf".
    const QString last = name.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot < 0) return {};
    const QString extension = last.mid(dot + 1);
    if (extension.isEmpty() || extension.size() > kLongestExtension) return {};
    // isLetterOrNumber also accepts letters outside ASCII, hence the separate limit at 0x7F.
    for (const QChar c : extension)
        if (c.unicode() > 0x7F || !c.isLetterOrNumber()) return {};
    return u'.' + extension;
}

QByteArray Utf8(const QString& text) {
    return text.toUtf8();
}

} // namespace

QString DownloadFileName(const QString& url) {
    // The path is split while still encoded, so an encoded slash does not end a segment. For
    // ".../a%2Fb.pdf" the segment is "a%2Fb.pdf", which decodes to "a/b.pdf", is refused as a name
    // and becomes "download.pdf".
    const QString path = QUrl(url).path(QUrl::FullyEncoded);
    const QString segment = path.section(u'/', -1);
    const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
    if (IsSafeSingleName(decoded)) return decoded;
    return QStringLiteral("download") + PlainExtension(decoded);
}

TCallUrl::TCallUrl() = default;

// The data goes first: FreeData is looked up in the library, which must still be loaded then.
TCallUrl::~TCallUrl() {
    FreeDownload();
    if (library_) FreeLibrary(library_);
}

void WINAPI TCallUrl::Progress(int code, const char* text, DWORD_PTR) {
    TraceLine(QStringLiteral("%1 (%2 -- %3)")
                  .arg(GetLangString(QStringLiteral("LoadFromURL")))
                  .arg(code)
                  .arg(QString::fromUtf8(text ? text : "")));
}

bool TCallUrl::Download(QWidget* owner, const QString& url) {
    // The library stays loaded between downloads of the same object.
    if (!library_) {
        const std::u16string path =
            (GetCoreFolder() + QStringLiteral("Hopwire.dll")).toStdU16String();
        // With this flag Windows looks for the DLL's own dependencies in the DLL's folder first.
        library_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!library_) return false;
    }
    auto load = reinterpret_cast<PFN_LoadFromURL>(GetProcAddress(library_, "LoadFromURL"));
    if (!load) return false;
    // The call below overwrites data_, so the earlier block has to be given back before it.
    FreeDownload();
    // These arrays own the bytes whose addresses are passed to load, so they must live until it
    // returns.
    const QByteArray proxy = Utf8(GetProxyURL());
    const QByteArray address = Utf8(url);
    TraceLine(GetLangString(QStringLiteral("LoadFromURL")) + QStringLiteral(" URL: ") + url);
    const DWORD flags = proxy.isEmpty() ? HW_ACCESS_PRECONFIG : HW_ACCESS_PROXY;
    return load(owner ? HwndFromWidget(owner) : nullptr, address.constData(), "", "",
                proxy.constData(), "", "", &data_, &length_, nullptr, flags, 0,
                &TCallUrl::Progress) != FALSE;
}

void TCallUrl::FreeDownload() {
    // A non-null data_ implies a loaded library, since only Download sets it. Clearing it
    // afterwards makes a second call do nothing.
    if (!data_) return;
    if (auto free = reinterpret_cast<PFN_FreeData>(GetProcAddress(library_, "FreeData")))
        free(data_);
    data_ = nullptr;
    length_ = 0;
}

bool DownloadToFile(QWidget* owner, const QString& url, const QString& path) {
    TCallUrl call;
    if (!call.Download(owner, url)) return false;
    QSaveFile file(path);
    // The file takes its name only when written whole (QSaveFile removes a partial one).
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // A short write counts as a failure too, and the file at path is left as it was.
    if (file.write(call.Data(), call.Length()) != qint64(call.Length())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
