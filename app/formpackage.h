// Form packages: a zip archive (extension "zfo") holding the form as its one entry
// "form.fo", optionally encrypted with a password. Opens a form source of any kind (XML
// text, a local file, a URL, a package), unpacks a package into a fresh folder of the
// program's temporary folder (asking for the password when the entry is encrypted) and
// packs a saved form into a package. All zip work goes through the zip library
// Vrnzip, loaded from the core's folder and bound by entry name.
#pragma once

#include "platform/win32.h"
#include "platform/zip/vrnzip.h"

#include <QString>

class QWidget;

// The program's binding to the zip library: one per process. Each operation calls one
// entry of the library, answers whether it returned 0 and records a failure's number.
// At most one archive is open, and the callers close it before they return.
class TZipUnzip {
public:
    TZipUnzip();
    ~TZipUnzip();
    TZipUnzip(const TZipUnzip&) = delete;
    TZipUnzip& operator=(const TZipUnzip&) = delete;

    // Packing.
    bool CreatePackage(const QString& packagePath, const QString& baseFolder);
    bool SetPackPassword(const QString& password);
    bool AddFile(const QString& filePath);
    bool ClosePackage();

    // Unpacking.
    bool OpenPackage(const QString& packagePath);
    // The end of the entries is no error: it answers false and records nothing.
    bool FindFirstEntry();
    bool FindNextEntry();
    bool GetEntryName(QString& name);
    bool ExtractEntry(const QString& destination);
    bool CloseUnpack();
    bool IsEntryEncrypted();
    bool SetUnpackPassword(const QString& password);

    // The open archive's last error when the library tells it, else the one recorded.
    int GetLastErrorNo();
    // Forgets the recorded error (a new open or pack starts clean).
    void ClearError() { lastError_ = 0; }

    // The password of the last package unpacked with one, or of the last one packed.
    const QString& Password() const { return password_; }
    void RememberPassword(const QString& password) { password_ = password; }

    // Whether the library is loaded (it is loaded on first use; a failed load is tried
    // again at the next use).
    bool Loaded() const { return library_ != nullptr; }

private:
    bool Load();
    template <typename Entry> Entry Bind(const char* name);
    bool Record(int result);

    HMODULE library_ = nullptr;
    VRNZIP_HANDLE archive_ = 0;
    VRNZIP_HANDLE find_ = 0;
    VRNZIP_HANDLE entry_ = 0;
    bool writing_ = false;
    int lastError_ = 0;
    QString password_;
};

// The process's binding, made on first use.
TZipUnzip& ZipUnzip();
// Closes the binding and lets the library go (at the program's end, and for tests).
void ReleaseZipUnzip();

// File kinds of a form source, also the save kinds of the save dialog.
enum FormFileKind { kOtherXml = 0, kXmlData = 1, kFoForm = 2, kFormPackage = 3 };

// 3 when the file does not begin as XML (taken for a package); for XML: 1 for ".xml",
// 2 for ".fo", 0 for any other extension.
int SniffFormFile(const QString& path);

// A new folder for unpacking the package at `path` in the program's temporary folder,
// "TempVrnXML<n> for <package name>/" with the first n from 1 that can be made. Empty
// when none can be made within 1000 tries, or the temporary folder is not writable.
QString TempFolderFor(const QString& path);

// Opens a form source: XML text (it begins with "<"), a local file or a URL, which is
// downloaded into the temporary folder; a package is unpacked and the local path becomes
// its "form.fo". Answers 1 or 0; on 0 the message says why.
struct FormSource {
    bool downloaded = false;
    QString message;
    QString localPath;
    int kind = kOtherXml;
};
int OpenFormFile(QWidget* owner, const QString& source, FormSource& result);

// Unpacks the package's "form.fo" into a new temporary folder, asking for the password
// when the entry is encrypted; formPath is then the unpacked form. On failure nothing is
// left in the temporary folder.
bool UnpackZfo(QWidget* owner, const QString& packagePath, QString& formPath);

// Packs the form file (saved as "form.fo") into the package, with the password or, when
// ask is set, with a new one asked for with confirmation. Answers 1 packed, 0 failed
// (message set when the library told why), 2 the password dialog was cancelled.
int PackZfo(QWidget* owner, const QString& packagePath, const QString& formPath,
            const QString& password, bool ask, QString& message);

QString GetZfoPassword();
// The text of the last zip error ("ZIP_ERR<n>" of the string set); empty when there is
// none or the set has no text for it.
QString GetZipErrorText();
