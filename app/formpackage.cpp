/*
 * Opens form files and writes them back as zip packages through a zip library loaded at run time.
 * OpenFormFile takes inline XML, a local file or an address to download, lets SniffFormFile judge
 * the file by its first bytes, and hands packages to UnpackZfo, which extracts form.fo into a new
 * temporary folder. PackZfo goes the other way. Both work through one shared TZipUnzip, which
 * holds a single archive handle, the last error and the remembered password, so an archive must be
 * closed before the next is opened or created.
 */
#include "formpackage.h"

#include "corecheck.h"
#include "passworddialog.h"
#include "tempfolder.h"
#include "uistrings.h"
#include "urldownload.h"
#include "utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <string>

#include <sys/stat.h>

namespace {

// Folder names of the unpacking folders are tried up to this number.
constexpr int kMostFolderTries = 1000;
// The longest name of one folder on the platform's file systems, in bytes.
constexpr qsizetype kLongestName = 255;

// Hands out the pointer by reference, so that ZipUnzip can fill it and ReleaseZipUnzip can clear
// it, while GetZfoPassword and GetZipErrorText can look without creating the object.
TZipUnzip*& Instance() {
    static TZipUnzip* instance = nullptr;
    return instance;
}

// A file name shortened (by whole characters) so that it fits one name of the file
// system together with `reserved` bytes of what is put around it.
QString FitName(const QString& name, qsizetype reserved) {
    // The limit counts UTF-8 bytes while the cut takes characters from the end. With 22 bytes
    // reserved the room is 233, so a name of 120 two-byte letters (240 bytes) loses four and ends
    // at 232.
    const qsizetype room = kLongestName - reserved;
    QString fitted = name;
    while (!fitted.isEmpty() && fitted.toUtf8().size() > room) {
        fitted.chop(1);
        // The unit just cut was the second half of a surrogate pair; its first half must go too.
        if (!fitted.isEmpty() && fitted.back().isHighSurrogate()) fitted.chop(1);
    }
    return fitted;
}

// A name in the file's folder that no file has yet.
QString UnusedNameBeside(const QString& path) {
    // Staying in the target's folder keeps the file on the same file system, where the rename in
    // PackZfo can replace the old package in one step.
    const QFileInfo file(path);
    // "." in front, ".xxxxxxxx.part" behind, and room for the zip library's own
    // temporary name (this one and ".XXXXXX").
    const QString stem =
        file.absolutePath() + QStringLiteral("/.") + FitName(file.fileName(), 1 + 14 + 7);
    QString candidate;
    do {
        // Padding to eight hex digits keeps the length at the 14 bytes reserved above: 0x1a2b
        // becomes ".00001a2b.part".
        candidate =
            stem + QStringLiteral(".%1.part")
                       .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    } while (QFileInfo::exists(candidate));
    return candidate;
}

// A "file:" address as the path it names; any other text as it is.
QString LocalPathOf(const QString& source) {
    if (!source.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) return source;
    return QUrl(source).toLocalFile();
}

} // namespace

TZipUnzip::TZipUnzip() = default;

TZipUnzip::~TZipUnzip() {
    // The archive is closed before the library is freed, because the closing function lives in it;
    // writing_ tells which of the two closing functions fits the handle.
    if (writing_)
        ClosePackage();
    else
        CloseUnpack();
    if (library_) FreeLibrary(library_);
}

bool TZipUnzip::Load() {
    if (library_) return true;
    // The file name is appended directly, so GetCoreFolder must end with a separator. A failed
    // load leaves library_ null and is tried again at the next call.
    const std::u16string path = (GetCoreFolder() + QStringLiteral("Vrnzip.dll")).toStdU16String();
    library_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return library_ != nullptr;
}

// Answers null when the library or the named function is missing, so each caller tests the result
// first. Such a failure records no error number.
template <typename Entry> Entry TZipUnzip::Bind(const char* name) {
    if (!Load()) return nullptr;
    return reinterpret_cast<Entry>(GetProcAddress(library_, name));
}

bool TZipUnzip::Record(int result) {
    // Success does not clear an earlier error: when AddFile fails and ClosePackage then succeeds,
    // the number from AddFile is still there for the message.
    if (result != VRNZIP_OK) lastError_ = result;
    return result == VRNZIP_OK;
}

bool TZipUnzip::CreatePackage(const QString& packagePath, const QString& baseFolder) {
    auto create = Bind<ZIPCREATE>("ZipCreate");
    if (!create) return false;
    const std::u16string package = packagePath.toStdU16String();
    const std::u16string base = baseFolder.toStdU16String();
    VRNZIP_HANDLE archive = 0;
    if (!Record(create(package.c_str(), base.c_str(), &archive))) return false;
    archive_ = archive;
    writing_ = true;
    return true;
}

bool TZipUnzip::SetPackPassword(const QString& password) {
    auto set = Bind<ZIPSETPASSWORD>("ZipSetPassword");
    if (!set) return false;
    const std::u16string text = password.toStdU16String();
    return Record(set(archive_, text.c_str()));
}

bool TZipUnzip::AddFile(const QString& filePath) {
    auto add = Bind<ZIPADD>("ZipAdd");
    if (!add) return false;
    const std::u16string path = filePath.toStdU16String();
    return Record(add(archive_, path.c_str(), 1));
}

bool TZipUnzip::ClosePackage() {
    auto close = Bind<ZIPCLOSE>("ZipClose");
    const VRNZIP_HANDLE archive = archive_;
    // The handle is forgotten before the close is tried, so a failed close is not repeated by the
    // destructor.
    archive_ = 0;
    writing_ = false;
    if (!close || !archive) return false;
    return Record(close(archive));
}

bool TZipUnzip::OpenPackage(const QString& packagePath) {
    auto open = Bind<UNZIPOPEN>("UnZipOpen");
    if (!open) return false;
    const std::u16string package = packagePath.toStdU16String();
    VRNZIP_HANDLE archive = 0;
    int result = open(package.c_str(), &archive);
    // Gives this failure of opening a number of its own, so GetZipErrorText looks up "ZIP_ERR-999"
    // and not "ZIP_ERR-3".
    if (result == -3) result = -999;
    if (!Record(result)) return false;
    archive_ = archive;
    writing_ = false;
    return true;
}

bool TZipUnzip::FindFirstEntry() {
    auto first = Bind<UNZIPFINDFIRST>("UnZipFindFirst");
    if (!first) return false;
    // Sets entry_, which GetEntryName, IsEntryEncrypted and ExtractEntry work on; they need a
    // successful find first.
    const int result = first(archive_, nullptr, 0, &find_, &entry_);
    // Running out of entries ends the caller's loop but is no error, so it is not recorded.
    return result == VRNZIP_ERR_NO_MORE_ENTRIES ? false : Record(result);
}

bool TZipUnzip::FindNextEntry() {
    auto next = Bind<UNZIPFINDNEXT>("UnZipFindNext");
    if (!next) return false;
    const int result = next(find_, &entry_);
    return result == VRNZIP_ERR_NO_MORE_ENTRIES ? false : Record(result);
}

bool TZipUnzip::GetEntryName(QString& name) {
    name.clear();
    auto get = Bind<UNZIPGETFILENAME>("UnZipGetFileName");
    if (!get) return false;
    WCHAR buffer[260] = {};
    if (!Record(get(archive_, entry_, buffer, 260))) return false;
    // A name filling the whole buffer would otherwise leave fromUtf16 without a terminating zero
    // to stop at.
    buffer[259] = 0;
    name = QString::fromUtf16(buffer);
    return true;
}

bool TZipUnzip::ExtractEntry(const QString& destination) {
    auto extract = Bind<UNZIPFILE>("UnZipFile");
    if (!extract) return false;
    const std::u16string path = destination.toStdU16String();
    const int result = extract(archive_, entry_, path.c_str());
    if (result == VRNZIP_OK) return true;
    // The archive's own error number is preferred to the call's result and must be fetched now,
    // while the archive is open.
    auto errNo = Bind<UNZIPGETERRNO>("UnZipGetErrNo");
    const int archiveError = errNo ? errNo(archive_) : 0;
    lastError_ = archiveError != 0 ? archiveError : result;
    return false;
}

bool TZipUnzip::CloseUnpack() {
    const VRNZIP_HANDLE archive = archive_;
    archive_ = find_ = entry_ = 0;
    if (!archive) return false;
    auto close = Bind<UNZIPCLOSE>("UnZipClose");
    return close && Record(close(archive));
}

bool TZipUnzip::IsEntryEncrypted() {
    auto encrypted = Bind<UNZIPISENCRYPTED>("UnZipIsEncrypted");
    return encrypted && encrypted(archive_, entry_) != FALSE;
}

bool TZipUnzip::SetUnpackPassword(const QString& password) {
    auto set = Bind<UNZIPSETPASSWORD>("UnZipSetPassword");
    if (!set) return false;
    const std::u16string text = password.toStdU16String();
    return Record(set(archive_, text.c_str()));
}

int TZipUnzip::GetLastErrorNo() {
    // A closed archive's number is gone from the library: the recorded error stays.
    if (archive_ && !writing_)
        if (auto errNo = Bind<UNZIPGETERRNO>("UnZipGetErrNo"))
            if (const int error = errNo(archive_)) return error;
    return lastError_;
}

TZipUnzip& ZipUnzip() {
    if (!Instance()) Instance() = new TZipUnzip;
    return *Instance();
}

void ReleaseZipUnzip() {
    delete Instance();
    Instance() = nullptr;
}

int SniffFormFile(const QString& path) {
    QFile file(path);
    QByteArray head;
    if (file.open(QIODevice::ReadOnly)) head = file.read(5);
    // Positions past the end give -1, which equals no byte, so a short file cannot match a longer
    // mark.
    const auto at = [&head](int i) { return i < head.size() ? static_cast<uchar>(head[i]) : -1; };
    const bool xml = at(0) == '<' || (at(0) == 0xFF && at(1) == 0xFE && at(2) == '<') ||
                     (at(0) == 0xFE && at(1) == 0xFF && at(2) == 0x00 && at(3) == 0x3C) ||
                     (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF && at(3) == '<');
    // Whatever does not begin as XML counts as a package, an empty or unreadable file included;
    // OpenPackage then decides.
    if (!xml) return kFormPackage;
    // Only the last path section is searched for a dot, so dots in folder names do not count:
    // "/a.b/Data.XML" gives ".xml".
    const QString name = path.trimmed().section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
    if (extension == QStringLiteral(".xml")) return kXmlData;
    if (extension == QStringLiteral(".fo")) return kFoForm;
    return kOtherXml;
}

QString TempFolderFor(const QString& path) {
    const QString base = TempFolder();
    if (base.isEmpty()) return {};
    const QString packageName = path.section(u'/', -1);
    for (int n = 1; n <= kMostFolderTries; ++n) {
        const QString prefix = QStringLiteral("TempVrnXML%1 for ").arg(n);
        const QString folder = base + prefix + FitName(packageName, prefix.toUtf8().size());
        // Creating the folder is itself the test for a free name. If number 1 is taken for
        // "tax.zfo", the result is "TempVrnXML2 for tax.zfo/" under the base, with the slash that
        // UnpackZfo relies on.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) return folder + u'/';
        // Only a name already taken is worth another number.
        if (errno != EEXIST) return {};
    }
    return {};
}

bool UnpackZfo(QWidget* owner, const QString& packagePath, QString& formPath) {
    TZipUnzip& zip = ZipUnzip();
    zip.ClearError();
    if (!zip.OpenPackage(packagePath)) return false;
    // Made only after the package has opened, so a file that is no package leaves no folder
    // behind.
    const QString folder = TempFolderFor(packagePath);
    if (folder.isEmpty()) {
        zip.CloseUnpack();
        return false;
    }
    bool unpacked = false;
    for (bool found = zip.FindFirstEntry(); found; found = zip.FindNextEntry()) {
        QString name;
        // The name must match exactly, letter case included. The target path is built from the
        // constant, not from the name in the archive.
        if (!zip.GetEntryName(name) || name != QStringLiteral("form.fo")) continue;
        const QString target = folder + QStringLiteral("form.fo");
        QString password;
        const bool encrypted = zip.IsEntryEncrypted();
        if (encrypted) {
            AskPassword(owner, password, false);
            zip.SetUnpackPassword(password);
        }
        unpacked = zip.ExtractEntry(target);
        if (unpacked) {
            formPath = target;
            // A password is remembered only once it has extracted the form.
            if (encrypted) zip.RememberPassword(password);
        }
        WipeText(password);
        break;
    }
    // Closing leaves lastError_ in place, so GetZipErrorText can still tell why the extraction
    // failed.
    zip.CloseUnpack();
    // Nothing of a failed unpacking stays behind.
    if (!unpacked) QDir(folder).removeRecursively();
    return unpacked;
}

// Answers 1 when the package is in place, 0 on failure with the message set, and 2 when the
// password question was cancelled, before anything is written.
int PackZfo(QWidget* owner, const QString& packagePath, const QString& formPath,
            const QString& password, bool ask, QString& message) {
    QString used = password;
    if (ask && !AskPassword(owner, used, true)) return 2;
    TZipUnzip& zip = ZipUnzip();
    zip.ClearError();
    // Written under a name of its own and put in place only when whole, so that a
    // failure never costs the package saved before.
    const QString partial = UnusedNameBeside(packagePath);
    bool ok = false;
    if (zip.CreatePackage(partial, QFileInfo(formPath).absolutePath())) {
        zip.RememberPassword(used);
        // A package asked for with a password is never written without one.
        ok = (used.isEmpty() || zip.SetPackPassword(used)) && zip.AddFile(formPath);
        // ClosePackage stands first so that it runs even after a failed step; with the operands
        // swapped the archive would stay open.
        ok = zip.ClosePackage() && ok;
        ok = ok && std::rename(QFile::encodeName(partial).constData(),
                               QFile::encodeName(packagePath).constData()) == 0;
        if (!ok) QFile::remove(partial);
    }
    WipeText(used);
    // The text can be empty, for example when the zip calls worked and only the rename failed.
    if (!ok) message = GetZipErrorText();
    return ok ? 1 : 0;
}

QString GetZfoPassword() {
    return Instance() ? Instance()->Password() : QString();
}

QString GetZipErrorText() {
    const int error = Instance() ? Instance()->GetLastErrorNo() : 0;
    if (error == 0) return {};
    const QString key = QStringLiteral("ZIP_ERR%1").arg(error);
    const QString text = GetLangString(key);
    // A text equal to its key counts as missing.
    return text == key ? QString() : text;
}

int OpenFormFile(QWidget* owner, const QString& source, FormSource& result) {
    result = FormSource();
    // Text beginning with "<" is the form itself: it is passed on in localPath, and kind keeps its
    // default.
    if (source.startsWith(u'<')) {
        result.localPath = source;
        return 1;
    }
    int opened = 0;
    if (IsLocalFileURL(source)) {
        result.localPath = LocalPathOf(source);
        const QFileInfo file(result.localPath);
        opened = file.isFile() && file.isReadable() ? 1 : 0;
    } else {
        result.downloaded = true;
        const QString folder = TempFolder();
        if (!folder.isEmpty()) {
            result.localPath = folder + DownloadFileName(source);
            opened = DownloadToFile(owner, source, result.localPath) ? 1 : 0;
        }
    }
    if (opened) {
        result.kind = SniffFormFile(result.localPath);
        if (result.kind == kFormPackage) {
            // Kept apart because localPath moves on to the extracted form, while a downloaded
            // package is still to be deleted, whether or not it unpacked.
            const QString package = result.localPath;
            QString form;
            opened = UnpackZfo(owner, package, form) ? 1 : 0;
            if (opened)
                result.localPath = form;
            else
                result.message = GetZipErrorText();
            if (result.downloaded) QFile::remove(package);
        }
    }
    // The general message only fills a gap; a text from the zip library's error is kept.
    if (!opened && result.message.isEmpty())
        result.message = GetLangString(QStringLiteral("sCannotOpenFile"));
    return opened;
}
