// Where the program keeps its settings and its installation data in the registry, and
// the registry reader that the settings code uses.
#pragma once

#include "platform/win32.h"

#include <QByteArray>
#include <QString>

// A registry key opened for reading or writing, with readers that never raise: a
// missing value, or one of another type or size than asked for, reads as the default.
class TRegistryEx {
public:
    explicit TRegistryEx(HKEY root = HKEY_CURRENT_USER);
    ~TRegistryEx();
    TRegistryEx(const TRegistryEx&) = delete;
    TRegistryEx& operator=(const TRegistryEx&) = delete;

    // A path may begin and end with "\"; create makes the key when missing.
    bool OpenKey(const QString& path, bool create);
    bool OpenKeyReadOnly(const QString& path);
    void CloseKey();
    bool HasKey() const { return key_ != nullptr; }

    bool ValueExists(const QString& name) const;
    // The text of a string value; empty when it is missing or not a string.
    QString ReadString(const QString& name) const;
    // The value of a 32-bit integer value; false when it is missing or not one.
    bool ReadInteger(const QString& name, int& value) const;
    int ReadIntegerDef(const QString& name, int defaultValue) const;
    // The bytes of a binary value; false when it is missing or not binary.
    bool ReadBinary(const QString& name, QByteArray& bytes) const;
    bool WriteString(const QString& name, const QString& text);
    bool WriteBinary(const QString& name, const QByteArray& bytes);
    bool WriteInteger(const QString& name, int value);
    bool DeleteValue(const QString& name);

private:
    HKEY root_;
    HKEY key_ = nullptr;
};

// The per-user settings root of the form-filling edition (HKEY_CURRENT_USER).
QString GetEditionRegKey();
// The installation key (HKEY_LOCAL_MACHINE) of an edition.
QString GetInstallRegKey(bool formFillingEdition);

// The installation folder with a trailing "/", and with the current version's folder
// when asked for; empty when the installation key or its "InstallDir" is missing.
QString GetProductDir(bool formFillingEdition, bool withVersion);
// "BuildDate" and "LangVer" of the current version; empty ("us" for the language) when
// any part is missing.
QString ReadBuildDate();
QString ReadLangVer();
// Publishes the main window's handle as "TestPennetWnd" for test drivers; silently
// does nothing when the settings key cannot be made.
void WriteTestWindowHandle(HWND window);
