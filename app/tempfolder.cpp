/*
 * Finds the temporary folder in its long form, keeps the answer, even an empty one, until
 * ResetTempFolder, and tests whether a path lies below it.
 */
#include "tempfolder.h"

#include "platform/win32.h"

#include <optional>
#include <vector>

namespace {

std::optional<QString>& KeptFolder() {
    static std::optional<QString> folder;
    return folder;
}

} // namespace

QString GetLongPath(const QString& path) {
    const std::u16string wide = path.toStdU16String();
    const DWORD size = GetLongPathNameW(wide.c_str(), nullptr, 0);
    if (size == 0) return path;
    std::vector<WCHAR> buffer(size + 1);
    const DWORD written = GetLongPathNameW(wide.c_str(), buffer.data(), size + 1);
    // The first size includes the closing null and a successful count does not, so a count above
    // size means that the path grew between the calls.
    if (written == 0 || written > size) return path;
    return QString::fromUtf16(buffer.data(), written);
}

QString GetTempFolder() {
    std::vector<WCHAR> buffer(4096);
    const DWORD written = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (written == 0 || written >= buffer.size()) return {};
    QString folder = GetLongPath(QString::fromUtf16(buffer.data(), written));
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

const QString& TempFolder() {
    if (!KeptFolder()) KeptFolder() = GetTempFolder();
    return *KeptFolder();
}

void ResetTempFolder() {
    KeptFolder().reset();
}

bool IsInTempFolder(const QString& path) {
    const QString folder = path.left(path.lastIndexOf(u'/') + 1);
    // Every string starts with an empty one, so without the first test an unknown folder would
    // match each path.
    return !TempFolder().isEmpty() && folder.startsWith(TempFolder());
}
