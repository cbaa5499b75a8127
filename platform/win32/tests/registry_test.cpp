// The file-backed registry store.
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Drives the registry calls against a store that keeps each hive in a text file, and checks both
// what the calls return and what the file holds. Changes are made through key handles, stay in
// memory for a while and reach the file at a flush, at the hive's last close or after a short
// delay, so the order of closing and reading matters. In the other direction, tests replace the
// file behind the store's back and poll with Eventually until the calls show the new contents or
// ERROR_BADDB. The tests expect to start from an empty store: one checks that its key is newly
// created and that another hive has no file.
LONG SetText(HKEY key, LPCWSTR name, const std::u16string& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

// The size comes back in bytes with the terminating null included: "x" gives 4, and 4 / 2 - 1 = 1
// character. Every failure yields "<missing>", including a text too long for the 256 units, so
// callers that need the error code must query the value themselves.
std::u16string GetText(HKEY key, LPCWSTR name) {
    WCHAR buffer[256];
    DWORD size = sizeof buffer, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return u"<missing>";
    return std::u16string(buffer, size / sizeof(WCHAR) - 1);
}

std::string HiveFile(const char* hive) {
    return PlatformRegistryRoot() + "/" + hive + ".reg";
}

// A file that does not exist reads as empty text, so a search in it finds nothing rather than
// failing.
std::string FileText(const std::string& file) {
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

// Waits up to five seconds for `condition`.
template <class F> bool Eventually(F condition) {
    // 500 rounds of 10 ms make the five seconds; the call after the loop gives the condition a
    // last chance once the final sleep is over.
    for (int k = 0; k < 500; ++k) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

TEST(Registry, KeysAndTypedValuesPersistInTheStore) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Velmaris\\VrnXML Pennet", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // A null name means the key's default value; it is read back below with an empty name, which
    // means the same.
    EXPECT_EQ(SetText(key, nullptr, u"default text"), ERROR_SUCCESS);
    // The blanks, the percent sign and the backslash check that a name survives being written to a
    // text file where blanks separate the fields.
    EXPECT_EQ(SetText(key, u"Name with spaces %@\\", u"x"), ERROR_SUCCESS);
    DWORD number = 0x12345678;
    EXPECT_EQ(
        RegSetValueExW(key, u"TestPennetWnd", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4),
        ERROR_SUCCESS);
    const BYTE blob[] = {0, 1, 0xFF};
    EXPECT_EQ(RegSetValueExW(key, u"Blob", 0, REG_BINARY, blob, 3), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The first close ended the handle, so the second has to be refused.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    // Another handle, another spelling of the names: case does not matter.
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, u"\\software\\VELMARIS\\vrnxml pennet", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    EXPECT_EQ(GetText(key, u""), u"default text");
    EXPECT_EQ(GetText(key, u"name WITH spaces %@\\"), u"x");
    DWORD type = 0, size = 0;
    // With no buffer the call only reports type and size, which is how a caller learns how much to
    // allocate.
    EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 3u);
    BYTE two[2];
    size = 2;
    // Two bytes cannot hold three: the call fails, and size changes from the room offered to the
    // room needed.
    EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, &type, two, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 3u);
    DWORD read = 0;
    size = 4;
    EXPECT_EQ(RegQueryValueExW(key, u"TestPennetWnd", nullptr, &type,
                               reinterpret_cast<BYTE*>(&read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(read, number);
    EXPECT_EQ(RegQueryValueExW(key, u"Absent", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    // A read-only handle cannot change the key.
    EXPECT_EQ(SetText(key, u"x", u"y"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);

    // The hive is a file under the root; the other hives were never written.
    EXPECT_TRUE(std::filesystem::exists(HiveFile("HKEY_CURRENT_USER")));
    EXPECT_FALSE(std::filesystem::exists(HiveFile("HKEY_LOCAL_MACHINE")));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Velmaris", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // key still held the closed handle's value before this call, so null here shows that a failed
    // open clears it.
    EXPECT_EQ(key, nullptr);
}

TEST(Registry, EnumeratesAndDeletes) {
    HKEY root = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{X}", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &root, nullptr),
              ERROR_SUCCESS);
    // Creating "ProgID\Deeper" also creates ProgID on the way, which gives the deletion below a
    // key with a subkey.
    for (const char16_t* sub : {u"TypeLib", u"InprocServer32", u"ProgID\\Deeper"}) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExW(root, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    std::u16string names;
    WCHAR name[64];
    for (DWORD i = 0;; ++i) {
        // Reset on each round, because the call replaces the buffer's capacity with the length of
        // the name it found.
        DWORD length = 64;
        LONG status = RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        names += std::u16string(name, length) + u";";
    }
    // The names come in alphabetical order, not in order of creation, and Deeper is absent since
    // only direct subkeys are listed.
    EXPECT_EQ(names, u"InprocServer32;ProgID;TypeLib;");
    // Three units cannot hold "InprocServer32", the first name.
    DWORD tiny = 3;
    EXPECT_EQ(RegEnumKeyExW(root, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);

    EXPECT_EQ(RegDeleteKeyW(root, u"ProgID"), ERROR_ACCESS_DENIED); // has a subkey
    EXPECT_EQ(RegDeleteKeyW(root, u"TypeLib"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(root, u"TypeLib"), ERROR_FILE_NOT_FOUND);
    // Unlike RegDeleteKeyW, this takes the subkeys too, so ProgID and Deeper go with {X}.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{X}"), ERROR_SUCCESS);
    // A handle whose key is gone.
    EXPECT_EQ(SetText(root, u"v", u"w"), ERROR_KEY_DELETED);
    RegCloseKey(root);
    HKEY clsid;
    // Only {X} was removed; its parent still opens and has no subkeys left.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_ALL_ACCESS, &clsid), ERROR_SUCCESS);
    DWORD length = 64;
    EXPECT_EQ(RegEnumKeyExW(clsid, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(clsid);
}

TEST(Registry, SeesChangesOfOtherWritersAndRefusesADamagedStore) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Velmaris", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, u"CommonFilesDir", u"/opt/velmaris"), ERROR_SUCCESS);
    // Puts the value into the file now; the edit below works on the file's text and needs to find
    // it there.
    ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    std::string file = HiveFile("HKEY_LOCAL_MACHINE");

    // The file was rewritten outside the layer: the change shows within moments.
    std::string changed = FileText(file);
    // Texts are kept as UTF-16 bytes in hexadecimal: "/opt" becomes "/srv".
    changed.replace(changed.find("2f006f0070007400"), 16, "2f00730072007600");
    std::ofstream(file + ".tmp") << changed;
    // Writing a second file and renaming it over the first means the store sees either the old
    // contents or the new ones, not a half-written file.
    std::filesystem::rename(file + ".tmp", file);
    EXPECT_TRUE(Eventually([&] { return GetText(key, u"CommonFilesDir") == u"/srv/velmaris"; }));

    // A damaged file: a clear error on every call, and the file is left as it was.
    std::string damaged = changed + "value broken\n";
    std::ofstream(file + ".tmp") << damaged;
    std::filesystem::rename(file + ".tmp", file);
    // GetText hides the error code; the calls that follow check that it is ERROR_BADDB.
    EXPECT_TRUE(Eventually([&] { return GetText(key, u"CommonFilesDir") == u"<missing>"; }));
    EXPECT_EQ(SetText(key, u"Other", u"value"), ERROR_BADDB);
    HKEY other;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &other, nullptr),
              ERROR_BADDB);
    EXPECT_EQ(FileText(file), damaged);
    // Other hives are unaffected.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Fine", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &other, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(other);
    RegCloseKey(key);
}

} // namespace

namespace {

TEST(Registry, ChangesAreWrittenBackAtFlushAtTheLastCloseAndAfterAMoment) {
    std::string file = HiveFile("HKEY_CURRENT_USER");
    HKEY first = nullptr, second = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &first, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetText(first, u"Flushed", u"1"), ERROR_SUCCESS);
    // The blank after the name makes the search match the whole name. If the hive has no file yet,
    // the text is empty and the check holds as well.
    EXPECT_EQ(FileText(file).find("value Flushed "), std::string::npos); // still in memory
    EXPECT_EQ(RegFlushKey(first), ERROR_SUCCESS);
    EXPECT_NE(FileText(file).find("value Flushed "), std::string::npos);

    // Closing a handle writes back only when no other handle of the hive is open.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &second), ERROR_SUCCESS);
    ASSERT_EQ(SetText(first, u"Closed", u"2"), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
    EXPECT_EQ(FileText(file).find("value Closed "), std::string::npos);
    EXPECT_EQ(RegCloseKey(second), ERROR_SUCCESS);
    EXPECT_NE(FileText(file).find("value Closed "), std::string::npos);

    // A change made with no handle open is written back after a moment.
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, u"Later", u"3"), ERROR_SUCCESS);
    EXPECT_TRUE(
        Eventually([&] { return FileText(file).find("value Later ") != std::string::npos; }));
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS); // nothing left, still fine
    EXPECT_EQ(RegFlushKey(reinterpret_cast<HKEY>(0x7)), ERROR_INVALID_HANDLE);
}

TEST(Registry, ReadsAHandWrittenHiveAndRefusesEachKindOfDamage) {
    std::string file = HiveFile("HKEY_CURRENT_USER");
    // No registry call has written anything yet, so the folder may not exist.
    std::filesystem::create_directories(PlatformRegistryRoot());
    // Values out of order, Windows line ends, runs of blanks, an empty data field.
    std::ofstream(file) << "pennet-registry 1\r\nkey Software\\Hand\r\n"
                           "value zeta 4 07000000\r\nvalue   Alpha  1   6100000000\r\n"
                           "value @ 3 \r\nvalue Sp%20ace 3 ff\r\n";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\hand", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // The ten digits are 5 bytes; 5 / 2 is 2 whole units, less one for the null leaves the single
    // character "a".
    EXPECT_EQ(GetText(key, u"alpha"), u"a");
    DWORD type = 0, size = 0, number = 0;
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 0u);
    // The query before left size at 0, which would offer no room for the number.
    size = sizeof number;
    EXPECT_EQ(
        RegQueryValueExW(key, u"ZETA", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(RegQueryValueExW(key, u"sp ace", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(key);

    // Each text has one defect. The less obvious ones: "abc" is one and a half bytes, the doubled
    // backslash encloses an empty key name, and 4294967296 is 2^32, one more than a 32-bit type
    // can hold.
    const struct {
        const char* what;
        const char* text;
    } damaged[] = {
        {"no header", "key Software\n"},
        {"value before any key", "pennet-registry 1\nvalue a 1 00\n"},
        {"same name in another case", "pennet-registry 1\nkey\nvalue a 1 00\nvalue A 1 00\n"},
        {"odd hex", "pennet-registry 1\nkey\nvalue a 3 abc\n"},
        {"not hex", "pennet-registry 1\nkey\nvalue a 3 zz\n"},
        {"bad escape", "pennet-registry 1\nkey\nvalue a%G0 3 00\n"},
        {"empty key name", "pennet-registry 1\nkey Software\\\\Hand\n"},
        {"type too large", "pennet-registry 1\nkey\nvalue a 4294967296 00\n"},
        {"extra field", "pennet-registry 1\nkey\nvalue a 3 00 00\n"},
        {"unknown line", "pennet-registry 1\nkey\nvalues a 3 00\n"},
    };
    auto replace = [&](const char* text) {
        std::ofstream(file + ".tmp") << text;
        std::filesystem::rename(file + ".tmp", file);
    };
    auto opens = [](LONG expected) {
        return Eventually([&] {
            HKEY k = nullptr;
            // A null subkey opens the hive's root, so the status depends on the file being
            // readable and not on a particular key being there.
            LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &k);
            if (k) RegCloseKey(k);
            return status == expected;
        });
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.what);
        // A good file comes first and must be accepted; otherwise the ERROR_BADDB expected below
        // could be left over from the previous case.
        replace("pennet-registry 1\nkey\n");
        ASSERT_TRUE(opens(ERROR_SUCCESS));
        replace(c.text);
        EXPECT_TRUE(opens(ERROR_BADDB));
        // The refused file must stay as it was, so that its contents are not lost to a write-back.
        EXPECT_EQ(FileText(file), c.text);
    }
}

TEST(Registry, ManyValuesInOneKey) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Many", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    constexpr DWORD kCount = 3000;
    for (DWORD k = 0; k < kCount; ++k) {
        std::string name = "v" + std::to_string(k);
        ASSERT_EQ(RegSetValueExW(key, std::u16string(name.begin(), name.end()).c_str(), 0,
                                 REG_DWORD, reinterpret_cast<const BYTE*>(&k), sizeof k),
                  ERROR_SUCCESS);
    }
    // Stored as "v7" and deleted as "V7"; the second deletion, in the original spelling, shows
    // that both names meant the same value.
    EXPECT_EQ(RegDeleteValueW(key, u"V7"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"v7"), ERROR_FILE_NOT_FOUND);
    // The hive's last handle closes here, which writes the values out before the file is read.
    RegCloseKey(key);
    std::string text = FileText(HiveFile("HKEY_CURRENT_USER"));
    size_t lines = 0;
    // The leading line break ties the match to the start of a line. 3000 values less the deleted
    // one leave 2999.
    for (size_t at = text.find("\nvalue v"); at != std::string::npos;
         at = text.find("\nvalue v", at + 1))
        ++lines;
    EXPECT_EQ(lines, kCount - 1);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Many", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD found = 0;
    for (DWORD k = 0; k < kCount; ++k) {
        // Read back with a capital V, so each lookup must ignore case; comparing with k also
        // catches a value stored under the wrong name.
        std::string name = "V" + std::to_string(k);
        DWORD value = 0, size = sizeof value;
        if (RegQueryValueExW(key, std::u16string(name.begin(), name.end()).c_str(), nullptr,
                             nullptr, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
            value == k)
            ++found;
    }
    EXPECT_EQ(found, kCount - 1);
    RegCloseKey(key);
}

} // namespace
