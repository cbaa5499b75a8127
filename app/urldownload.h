// Downloads of a URL through the transfer library Hopwire (loaded from the core's folder
// and bound by entry name), with the program's proxy, the progress traced in the trace
// window.
#pragma once

#include "platform/win32.h"

#include <QString>

class QWidget;

// One download into memory; the data belongs to Hopwire until it is given back.
class TCallUrl {
public:
    TCallUrl();
    ~TCallUrl();
    TCallUrl(const TCallUrl&) = delete;
    TCallUrl& operator=(const TCallUrl&) = delete;

    // Loads the URL's content; false when Hopwire is missing or the transfer failed.
    bool Download(QWidget* owner, const QString& url);
    // Gives the data of the last download back to Hopwire.
    void FreeDownload();

    const char* Data() const { return static_cast<const char*>(data_); }
    DWORD Length() const { return length_; }

private:
    static void WINAPI Progress(int code, const char* text, DWORD_PTR userData);

    HMODULE library_ = nullptr;
    void* data_ = nullptr;
    DWORD length_ = 0;
};

// Stores the URL's content in the file at path (replaced when it exists). The file is
// written under a temporary name and takes its own only when whole: a failed download
// or write answers false and leaves no file behind.
bool DownloadToFile(QWidget* owner, const QString& url, const QString& path);

// The name a downloaded document gets in the temporary folder: the URL's last path
// segment, decoded, when it is a safe single file name; otherwise "download" with the
// URL's extension (when it is a plain one).
QString DownloadFileName(const QString& url);
