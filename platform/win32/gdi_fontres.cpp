// Font files of the program's own, over Qt's application fonts: added once per file and
// counted, removed when the last addition is undone.
#include "platform/win32/gdi.h"
#include "platform/win32/lasterror.h"

#include <QFileInfo>
#include <QFontDatabase>

#include <map>
#include <mutex>

namespace {

// Adding and removing reduce a file name to the same key and meet in one map under one mutex, so
// Qt's font database changes only at a file's first addition and last removal.
struct Added {
    int id = -1;
    int count = 0;
    int faces = 0;
};

std::mutex fontMutex;
std::map<QString, Added> added; // by canonical path

// Links and relative spellings of one file share a key. The canonical path is empty when the file
// does not exist, so the absolute path stands in.
QString Key(LPCWSTR fileName) {
    QFileInfo info(QString::fromUtf16(fileName));
    QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

int AddFontResourceExW(LPCWSTR fileName, DWORD, PVOID) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    QString key = Key(fileName);
    std::lock_guard<std::mutex> lock(fontMutex);
    auto it = added.find(key);
    if (it != added.end()) {
        ++it->second.count;
        return it->second.faces;
    }
    int id = QFontDatabase::addApplicationFont(key);
    if (id < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    int faces = static_cast<int>(QFontDatabase::applicationFontFamilies(id).size());
    // The number is of families, raised to at least 1 because a return of 0 means failure.
    added[key] = Added{id, 1, std::max(1, faces)};
    return std::max(1, faces);
}

BOOL RemoveFontResourceExW(LPCWSTR fileName, DWORD, PVOID) {
    if (!fileName) return FALSE;
    std::lock_guard<std::mutex> lock(fontMutex);
    auto it = added.find(Key(fileName));
    if (it == added.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // After two additions the first removal leaves 1 and the font stays; the second reaches 0. The
    // id is read before erase invalidates the iterator.
    if (--it->second.count == 0) {
        QFontDatabase::removeApplicationFont(it->second.id);
        added.erase(it);
    }
    return TRUE;
}

int AddFontResourceW(LPCWSTR fileName) {
    return AddFontResourceExW(fileName, 0, nullptr);
}

BOOL RemoveFontResourceW(LPCWSTR fileName) {
    return RemoveFontResourceExW(fileName, 0, nullptr);
}
