// Registration of the core as an in-process server: the registry tree it writes (compared
// whole with the table hosts and the automation marshaller rely on), its type-library
// file, unregistration, and stores that cannot take the change.
#include "core/automation/server.h"
#include "core/automation/typelibrary.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

namespace {

namespace fs = std::filesystem;

using Value = std::tuple<std::u16string, std::u16string, std::u16string>; // key, name, text

// Widens byte by byte without decoding, so the result is right for ASCII only; the registry keys,
// value names and paths used here must stay within it.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The environment is read at each call, so the path follows a later setenv. The variable must be
// set, because a path cannot be built from the null that getenv gives otherwise.
fs::path StoreFile() {
    return fs::path(std::getenv("PENNET_REGISTRY_ROOT")) / "HKEY_CLASSES_ROOT.reg";
}

// Every key and every value of HKEY_CLASSES_ROOT as the store file holds it.
struct Tree {
    // Kept apart from the values because a key may hold none, and such a key would not show in the
    // other set.
    std::set<std::u16string> keys;
    std::set<Value> values;
};

// Reads the store file line by line. A "key" line sets the current key, and the "value" lines
// after it belong to that key until the next one. Lines of another kind are skipped, and a file
// that cannot be opened gives an empty tree.
Tree ReadStore() {
    Tree tree;
    std::ifstream in(StoreFile());
    std::string line, key;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "key") {
            // Needed for a key line with nothing after the word: getline then fails at the end of
            // the line and leaves its string alone, so the values that follow would be filed under
            // the previous key.
            key.clear();
            // Takes the rest of the line and not one word, since a key path may contain spaces.
            std::getline(words >> std::ws, key);
            if (!key.empty()) tree.keys.insert(Wide(key));
        } else if (kind == "value") {
            std::string name, hex;
            int type = 0;
            words >> name >> type >> hex;
            EXPECT_EQ(REG_SZ, type) << key;
            std::u16string text;
            // Each UTF-16 unit is four hex digits with the low byte first, so the two halves are
            // swapped before conversion: "4100" becomes "0041", the letter A. Digits left over at
            // the end that do not fill a unit are ignored.
            for (size_t k = 0; k + 4 <= hex.size(); k += 4)
                text += static_cast<char16_t>(
                    std::stoi(hex.substr(k + 2, 2) + hex.substr(k, 2), nullptr, 16));
            if (!text.empty() && text.back() == 0) text.pop_back(); // the counted zero
            // The store writes the name of a key's default value as "@"; the expected table uses
            // an empty name for it.
            tree.values.insert({Wide(key), name == "@" ? u"" : Wide(name), text});
        }
    }
    return tree;
}

// A null module means the running program, so this is the path of the test program. The returned
// length leaves out the closing zero.
std::u16string ModulePath() {
    WCHAR path[4096];
    DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    return std::u16string(path, n);
}

// The tree hosts and the automation marshaller rely on.
std::set<Value> ExpectedValues(const std::u16string& module, const std::u16string& typeLib) {
    const std::u16string app = u"CLSID\\{EC2DB7CF-F355-41ED-B67F-DDC04FE30F83}";
    const std::u16string lib = u"TypeLib\\{EC2DB7C0-F355-41ED-B67F-DDC04FE30F83}";
    // The module path and the type library's path come from the caller because they depend on
    // where the test program lies. HELPDIR has an empty text but must still be there as a value.
    std::set<Value> values = {
        {u"Tarvex", u"", u"TarvexVrn"},
        {u"Tarvex\\CLSID", u"", u"{EC2DB7CF-F355-41ED-B67F-DDC04FE30F83}"},
        {app, u"", u"TarvexVrn"},
        {app + u"\\ProgID", u"", u"Tarvex"},
        {app + u"\\Version", u"", u"1.0"},
        {app + u"\\VersionIndependentProgID", u"", u"Tarvex"},
        {app + u"\\InprocServer32", u"", module},
        {app + u"\\InprocServer32", u"ThreadingModel", u"Both"},
        {app + u"\\TypeLib", u"", u"{EC2DB7C0-F355-41ED-B67F-DDC04FE30F83}"},
        {lib + u"\\1.0", u"", u"TarvexVrn Type Library"},
        {lib + u"\\1.0\\HELPDIR", u"", u""},
        {lib + u"\\1.0\\FLAGS", u"", u"0"},
        {lib + u"\\1.0\\0\\win32", u"", typeLib},
    };
    const std::pair<const char16_t*, const char16_t*> interfaces[] = {
        {u"{EC2DB7C1-F355-41ED-B67F-DDC04FE30F83}", u"_XMLVrnApplication"},
        {u"{EC2DB7C2-F355-41ED-B67F-DDC04FE30F83}", u"_XMLVrnDocuments"},
        {u"{EC2DB7C3-F355-41ED-B67F-DDC04FE30F83}", u"_XMLVrnDocument"},
        {u"{EC2DB7C4-F355-41ED-B67F-DDC04FE30F83}", u"_XMLVrnView"},
        {u"{EC2DB7C6-F355-41ED-B67F-DDC04FE30F83}", u"_XMLVrnMode"},
        {u"{EC2DB7C7-F355-41ED-B67F-DDC04FE30F83}", u"XMLVrnTextMode"},
    };
    // Adds five values for each of the six interfaces, which makes 30 beside the 13 above, 43 in
    // all. An interface added to the registration needs its row in the list, or the comparison of
    // the whole tree fails.
    for (auto [iid, name] : interfaces) {
        const std::u16string key = u"Interface\\" + std::u16string(iid);
        // The class of OLE automation's own marshaller. It builds proxies from the type library,
        // which is why every interface key also names its library and version.
        const std::u16string marshaller = u"{00020424-0000-0000-C000-000000000046}";
        values.insert({key, u"", name});
        values.insert({key + u"\\TypeLib", u"", u"{EC2DB7C0-F355-41ED-B67F-DDC04FE30F83}"});
        values.insert({key + u"\\TypeLib", u"Version", u"1.0"});
        values.insert({key + u"\\ProxyStubClsid", u"", marshaller});
        values.insert({key + u"\\ProxyStubClsid32", u"", marshaller});
    }
    return values;
}

// Puts in a class that is not the server's, so the tests can see that registering and
// unregistering leave foreign entries alone. A failed ASSERT here leaves only this helper; the
// calling test goes on.
void WriteOtherClass() {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Other.Thing\\CLSID", 0, nullptr,
                                             0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const char16_t text[] = u"{00000000-0000-0000-0000-000000000001}";
    // The size is in bytes and, with sizeof on the array, includes the closing zero that a REG_SZ
    // value is stored with.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(key);
    // ReadStore looks at the file and not at the registry functions, so the change has to be
    // written out first.
    RegFlushKey(HKEY_CLASSES_ROOT);
}

// Binary mode keeps the bytes as they are for an exact comparison; a missing file reads as an
// empty string.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ServerRegistration, WritesExactlyTheTableAndALoadableTypeLibrary) {
    WriteOtherClass();
    ASSERT_EQ(S_OK, DllRegisterServer());
    const std::u16string module = ModulePath();
    const std::u16string typeLib = module + u".tlb"; // the test program's name has no '.'
    Tree tree = ReadStore();
    std::set<Value> expected = ExpectedValues(module, typeLib);
    // The comparison covers the whole store, so the foreign value must be expected too, and a
    // value left there by anything else fails the test.
    expected.insert({u"Other.Thing\\CLSID", u"", u"{00000000-0000-0000-0000-000000000001}"});
    EXPECT_EQ(expected, tree.values);
    // This key has no value of its own, so the comparison of values cannot show it.
    EXPECT_TRUE(tree.keys.count(u"TypeLib\\{EC2DB7C0-F355-41ED-B67F-DDC04FE30F83}"));

    ITypeLib* lib = nullptr;
    // Finds the file through the registry entries just written, so it checks the registered path
    // and the file's contents together.
    ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_Tarvex, 1, 0, 0, &lib));
    ITypeInfo* info = nullptr;
    EXPECT_EQ(S_OK, lib->GetTypeInfoOfGuid(_XMLVrnDocument::iid, &info));
    if (info) info->Release();
    lib->Release();
}

TEST(ServerRegistration, UnregistrationRemovesExactlyItsTreeAndAcceptsAbsentKeys) {
    WriteOtherClass();
    // Taken after the foreign class is written, so that class counts among the things that must
    // survive.
    Tree before = ReadStore();
    ASSERT_EQ(S_OK, DllRegisterServer());
    ASSERT_EQ(S_OK, DllUnregisterServer());
    Tree after = ReadStore();
    EXPECT_EQ(before.values, after.values);
    // The shared folders of classes, libraries and interfaces stay.
    for (const char16_t* folder : {u"CLSID", u"TypeLib", u"Interface"})
        before.keys.insert(folder);
    // Checks one direction only: no key may be left over. A lost key that held a value already
    // shows in the comparison of values above.
    for (const std::u16string& key : after.keys)
        EXPECT_EQ(before.keys.count(key), 1u) << std::string(key.begin(), key.end());
    EXPECT_EQ(S_OK, DllUnregisterServer()); // never written: nothing to delete
}

TEST(ServerRegistration, DamagedStoreFailsAndStaysAsItWas) {
    const std::string damaged = "this is not a registry store\n";
    { std::ofstream(StoreFile(), std::ios::binary) << damaged; }
    EXPECT_TRUE(FAILED(DllRegisterServer()));
    EXPECT_TRUE(FAILED(DllUnregisterServer()));
    // Neither failed call may have rewritten or emptied the file, so it is compared byte for byte.
    EXPECT_EQ(damaged, FileBytes(StoreFile()));
}

TEST(ServerRegistration, StoreThatCannotBeWrittenFails) {
    // A store whose folder cannot be made (its parent is a file), whoever runs the test.
    fs::path blocker = fs::path(std::getenv("PENNET_REGISTRY_ROOT")) / "blocker";
    { std::ofstream(blocker) << "x"; }
    // The 1 replaces the value already set; with 0 the variable would keep the usable folder and
    // registration could succeed.
    setenv("PENNET_REGISTRY_ROOT", (blocker / "registry").c_str(), 1);
    EXPECT_TRUE(FAILED(DllRegisterServer()));
    EXPECT_FALSE(fs::exists(blocker / "registry"));
}

TEST(ServerRegistration, TypeLibraryFileNameBesideTheLibrary) {
    // An extension is replaced, so ".so" becomes ".tlb". The dot of "core.d" on the next line
    // belongs to a folder and must not be cut at, and a bare name stays without a folder.
    EXPECT_EQ(u"/opt/core/libtarvex.tlb", TypeLibPathFor(u"/opt/core/libtarvex.so"));
    EXPECT_EQ(u"/opt/core.d/tarvex.tlb", TypeLibPathFor(u"/opt/core.d/tarvex"));
    EXPECT_EQ(u"tarvex.tlb", TypeLibPathFor(u"tarvex"));
}

// A registered library that describes an interface otherwise (a library of another build)
// is not used: calls through it would reach the wrong slots.
TEST(ServerRegistration, RegisteredLibraryOfAnotherLayoutIsPassedOver) {
    ComTypeDesc other = _XMLVrnApplication::Description();
    // Keeps the interface's id but only its first three functions, which makes the layout differ
    // from the built-in description.
    other.funcs.resize(3);
    ComLibraryDesc stale = TarvexTypeLibrary();
    // The library description holds a pointer to the local copy, so the copy has to live until the
    // file is written.
    stale.types = {&other};
    const fs::path file = fs::path(std::getenv("PENNET_REGISTRY_ROOT")) / "stale.tlb";
    const std::u16string path = Wide(file.string());
    ASSERT_EQ(S_OK, WriteTypeLibFile(stale, path.c_str()));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CLASSES_ROOT,
                              u"TypeLib\\{EC2DB7C0-F355-41ED-B67F-DDC04FE30F83}\\1.0\\0\\win32", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // The size is in bytes with the closing zero: a path of 10 characters gives (10 + 1) * 2 = 22.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    ITypeLib* lib = nullptr;
    // Shows that the stale library is registered and loads, so the result below comes from its
    // being passed over and not from its being absent.
    ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_Tarvex, 1, 0, 0, &lib));
    lib->Release();

    ReleaseTypeInfos(); // what the process found before is forgotten
    ITypeInfo* info = TarvexTypeInfo(_XMLVrnApplication::iid);
    ASSERT_NE(nullptr, info);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
    // The stale library would give 3 here; the full count shows that the built-in description was
    // used.
    EXPECT_EQ(_XMLVrnApplication::Description().funcs.size(), attr->cFuncs);
    info->ReleaseTypeAttr(attr);
    // Forgets what this test found, so later tests in the process start afresh; info is not used
    // after this.
    ReleaseTypeInfos();
}

} // namespace
