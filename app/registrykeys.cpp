/*
 * Wraps one registry key at a time and builds the program's installation and settings lookups on
 * it. Opening a key closes the one held before, and the destructor closes the last, so an object
 * can walk from key to key. The typed readers share one helper that fetches type and bytes, then
 * check the type themselves. Installation data is read from the machine's branch with read access
 * only, while the test handle goes to the per-user branch.
 */
#include "registrykeys.h"

#include <vector>

namespace {

// Registry calls want a path without a leading backslash, while GetEditionRegKey returns one with
// a backslash at both ends; "\A\B\" becomes "A\B".
std::u16string KeyPath(const QString& path) {
    QString trimmed = path;
    while (trimmed.startsWith(u'\\'))
        trimmed.remove(0, 1);
    while (trimmed.endsWith(u'\\'))
        trimmed.chop(1);
    return trimmed.toStdU16String();
}

// The value's type and bytes; false when it is missing or cannot be read.
bool QueryValue(HKEY key, const QString& name, DWORD& type, std::vector<BYTE>& data) {
    if (!key) return false;
    const std::u16string valueName = name.toStdU16String();
    // The size is asked for first and the bytes second, and another process may enlarge the value
    // in between. That case alone is tried again, at most three times in all; other errors end the
    // read at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return false;
        data.resize(size);
        const LONG status = RegQueryValueExW(key, valueName.c_str(), nullptr, &type,
                                             size ? data.data() : nullptr, &size);
        if (status == ERROR_SUCCESS) {
            // The second call reports the size actually read, which may be smaller than the buffer
            // if the value shrank.
            data.resize(size);
            return true;
        }
        if (status != ERROR_MORE_DATA) return false; // changed meanwhile: ask again
    }
    return false;
}

const QString kInstallRoot = QStringLiteral("SOFTWARE\\Velmaris");

// A value under the current version's key of the installation.
QString ReadVersionValue(const QString& name) {
    // One object serves both steps: it reads "CurrVersion" from the installation key, then opens
    // the subkey of that name, which closes the first. A missing key or an empty version ends in
    // an empty string.
    TRegistryEx registry(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(GetInstallRegKey(true))) return {};
    const QString version = registry.ReadString(QStringLiteral("CurrVersion"));
    if (version.isEmpty()) return {};
    if (!registry.OpenKeyReadOnly(GetInstallRegKey(true) + u'\\' + version)) return {};
    return registry.ReadString(name);
}

} // namespace

TRegistryEx::TRegistryEx(HKEY root) : root_(root) {}

TRegistryEx::~TRegistryEx() {
    CloseKey();
}

// With create, an existing key is opened and a missing one made. Both ways ask for full access, so
// a key the user may only read fails here and needs OpenKeyReadOnly.
bool TRegistryEx::OpenKey(const QString& path, bool create) {
    CloseKey();
    const std::u16string name = KeyPath(path);
    if (create)
        return RegCreateKeyExW(root_, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &key_, nullptr) == ERROR_SUCCESS;
    if (RegOpenKeyExW(root_, name.c_str(), 0, KEY_ALL_ACCESS, &key_) != ERROR_SUCCESS)
        key_ = nullptr;
    return key_ != nullptr;
}

bool TRegistryEx::OpenKeyReadOnly(const QString& path) {
    CloseKey();
    const std::u16string name = KeyPath(path);
    if (RegOpenKeyExW(root_, name.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
    return key_ != nullptr;
}

// Clearing the handle makes a second call do nothing, which the open methods and the destructor
// rely on.
void TRegistryEx::CloseKey() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
}

bool TRegistryEx::ValueExists(const QString& name) const {
    if (!key_) return false;
    const std::u16string valueName = name.toStdU16String();
    return RegQueryValueExW(key_, valueName.c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

QString TRegistryEx::ReadString(const QString& name) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    // An expandable string is returned as stored, with its environment variables not replaced.
    if (!QueryValue(key_, name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    // An odd byte is dropped; the text ends at its first zero, stored or not.
    QString text(static_cast<qsizetype>(data.size() / sizeof(char16_t)), Qt::Uninitialized);
    std::memcpy(text.data(), data.data(), static_cast<size_t>(text.size()) * sizeof(char16_t));
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0) text.truncate(zero);
    return text;
}

// On failure the caller's value is left untouched. The bits are kept as they are, so a stored
// 0xFFFFFFFF reads as -1, matching what WriteInteger stores for -1.
bool TRegistryEx::ReadInteger(const QString& name, int& value) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryValue(key_, name, type, data) || type != REG_DWORD || data.size() != sizeof(DWORD))
        return false;
    DWORD number = 0;
    std::memcpy(&number, data.data(), sizeof number);
    value = static_cast<int>(number);
    return true;
}

int TRegistryEx::ReadIntegerDef(const QString& name, int defaultValue) const {
    int value = 0;
    return ReadInteger(name, value) ? value : defaultValue;
}

// A binary value of no bytes still succeeds, with an empty array; only the return value tells it
// from a missing one.
bool TRegistryEx::ReadBinary(const QString& name, QByteArray& bytes) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryValue(key_, name, type, data) || type != REG_BINARY) return false;
    bytes =
        QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    return true;
}

bool TRegistryEx::WriteBinary(const QString& name, const QByteArray& bytes) {
    if (!key_) return false;
    const std::u16string valueName = name.toStdU16String();
    return RegSetValueExW(key_, valueName.c_str(), 0, REG_BINARY,
                          reinterpret_cast<const BYTE*>(bytes.constData()),
                          static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool TRegistryEx::WriteString(const QString& name, const QString& text) {
    if (!key_) return false;
    const std::u16string valueName = name.toStdU16String();
    const std::u16string value = text.toStdU16String();
    return RegSetValueExW(
               key_, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
               static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
}

bool TRegistryEx::WriteInteger(const QString& name, int value) {
    if (!key_) return false;
    const std::u16string valueName = name.toStdU16String();
    const DWORD number = static_cast<DWORD>(value);
    return RegSetValueExW(key_, valueName.c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&number), sizeof number) == ERROR_SUCCESS;
}

// A value that does not exist also gives false; TRecentList::Save ignores the result for that
// reason, as it deletes numbers that may never have been written.
bool TRegistryEx::DeleteValue(const QString& name) {
    if (!key_) return false;
    const std::u16string valueName = name.toStdU16String();
    return RegDeleteValueW(key_, valueName.c_str()) == ERROR_SUCCESS;
}

QString GetEditionRegKey() {
    return QStringLiteral("\\SOFTWARE\\Velmaris\\VrnXML Pennet\\");
}

QString GetInstallRegKey(bool formFillingEdition) {
    return kInstallRoot + (formFillingEdition ? QStringLiteral("\\VrnXML Pennet")
                                              : QStringLiteral("\\VrnXML Designer"));
}

// With "InstallDir" as "C:\Apps\Form" and "CurrVersion" as "5", the result is "C:/Apps/Form/" or,
// with the version, "C:/Apps/Form/5/". When the version value is missing, the plain folder is
// returned even if the version was asked for.
QString GetProductDir(bool formFillingEdition, bool withVersion) {
    TRegistryEx registry(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(GetInstallRegKey(formFillingEdition))) return {};
    // A folder written the Windows way is a path here all the same.
    QString folder = registry.ReadString(QStringLiteral("InstallDir")).replace(u'\\', u'/');
    if (folder.isEmpty()) return {};
    if (withVersion && registry.ValueExists(QStringLiteral("CurrVersion"))) {
        if (!folder.endsWith(u'/')) folder += u'/';
        folder += registry.ReadString(QStringLiteral("CurrVersion"));
    }
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

QString ReadBuildDate() {
    return ReadVersionValue(QStringLiteral("BuildDate"));
}

// An empty "LangVer" counts as missing, so the caller always gets a language code to work with.
QString ReadLangVer() {
    const QString language = ReadVersionValue(QStringLiteral("LangVer"));
    return language.isEmpty() ? QStringLiteral("us") : language;
}

void WriteTestWindowHandle(HWND window) {
    TRegistryEx registry;
    if (!registry.OpenKey(GetEditionRegKey(), true)) return;
    // Window handles carry only 32 significant bits on Windows, even in 64-bit programs, so the
    // cut to an integer value loses nothing.
    registry.WriteInteger(QStringLiteral("TestPennetWnd"),
                          static_cast<int>(reinterpret_cast<INT_PTR>(window)));
}
