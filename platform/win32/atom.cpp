// Global atoms.
#include "platform/win32/atom.h"

#include <QString>

#include <map>
#include <mutex>
#include <string>

namespace {

// Keeps string atoms in two maps that mirror each other: byAtom leads from the number to the text
// and its count, byKey from the case-folded text to the number. Adding and deleting change both
// under one mutex, so that neither map names an atom the other lacks. Integer atoms are worked out
// from the argument alone and touch neither the maps nor the lock.
struct Entry {
    std::u16string name;
    int refs = 0;
};

std::mutex mutex;
std::map<ATOM, Entry> byAtom;
std::map<std::u16string, ATOM> byKey;

constexpr size_t kMaxName = 255;

// Folding makes "Tip" and "TIP" one atom; the entry keeps the spelling that was added first.
std::u16string Key(const std::u16string& name) {
    return QString::fromStdU16String(name).toCaseFolded().toStdU16String();
}

// An integer atom: MAKEINTATOM or the text "#nnn".
bool IntegerAtom(LPCWSTR name, ATOM* atom) {
    ULONG_PTR v = reinterpret_cast<ULONG_PTR>(name);
    // A value below 0x10000 is a number and not an address, so this test has to come before name
    // is read.
    if (v >> 16 == 0) {
        *atom = static_cast<ATOM>(v);
        return true;
    }
    if (name[0] == u'#') {
        bool ok = false;
        uint n = QString::fromUtf16(name + 1).toUInt(&ok);
        // "#123" gives 123, while "#abc" and "#49152" (0xC000) fall through and count as ordinary
        // strings.
        if (ok && n < MAXINTATOM) {
            *atom = static_cast<ATOM>(n);
            return true;
        }
    }
    return false;
}

} // namespace

ATOM GlobalAddAtomW(LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ATOM integer = 0;
    if (IntegerAtom(name, &integer)) {
        // Zero comes from the text "#0" here, since a null pointer was turned away above.
        if (integer == 0 || integer >= MAXINTATOM) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return integer;
    }
    std::u16string text(name);
    if (text.empty() || text.size() > kMaxName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string key = Key(text);
    std::lock_guard<std::mutex> lock(mutex);
    auto found = byKey.find(key);
    if (found != byKey.end()) {
        byAtom[found->second].refs++;
        return found->second;
    }
    // Takes the lowest free number, so deleted ones are used again. The counter is wider than
    // ATOM, which would wrap after 0xFFFF and never end the loop.
    for (unsigned a = MAXINTATOM; a <= 0xFFFF; ++a) {
        if (!byAtom.count(static_cast<ATOM>(a))) {
            byAtom[static_cast<ATOM>(a)] = Entry{text, 1};
            byKey[key] = static_cast<ATOM>(a);
            return static_cast<ATOM>(a);
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

ATOM GlobalFindAtomW(LPCWSTR name) {
    if (!name) return 0;
    ATOM integer = 0;
    if (IntegerAtom(name, &integer)) return integer < MAXINTATOM ? integer : 0;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = byKey.find(Key(name));
    if (found == byKey.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return found->second;
}

ATOM GlobalDeleteAtom(ATOM atom) {
    // Integer atoms have no count, so deleting one succeeds without doing anything.
    if (atom < MAXINTATOM) return 0;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = byAtom.find(atom);
    if (it == byAtom.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return atom;
    }
    if (--it->second.refs == 0) {
        // Must come before the entry is erased, because the key is derived from the name stored in
        // it.
        byKey.erase(Key(it->second.name));
        byAtom.erase(it);
    }
    return 0;
}

UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int size) {
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string text;
    if (atom == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (atom < MAXINTATOM) {
        text = u"#" + QString::number(atom).toStdU16String();
    } else {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = byAtom.find(atom);
        if (it == byAtom.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        text = it->second.name;
    }
    // As on the system, a short buffer gets as much as fits.
    UINT n = static_cast<UINT>(std::min<size_t>(text.size(), static_cast<size_t>(size - 1)));
    // At most size - 1 characters are copied, which leaves room for the terminator; a size of 1
    // gives an empty string and the answer 0.
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return n;
}
