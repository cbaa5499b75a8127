// Plug-in calls from form expressions: every entry shape of a test plug-in, failing
// statuses, outputs of every size, one list entry however often a library is called, the
// project's own plug-in on the default list, and refusals of whatever the allow-list does
// not name (libraries, paths, class ids), told once per document and name.
#include "core/forms/expressioneval.h"
#include "core/forms/formplugins.h"

#include "core/document/tests/loadfixture.h"
#include "core/document/tests/tracecapture.h"
#include "core/foundation/utilities.h"
#include "core/layout/pluginlist.h"
#include "platform/com.h"
#include "platform/msxml.h"
#include "platform/testing/recordingsink.h"
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Values of the allow-list for the length of a test.
class ListedPlugins {
public:
    // Runs when the fixture is destroyed, after the test body and TearDown, so the entries stay
    // listed for the whole test and none reach the next one.
    ~ListedPlugins() {
        HKEY key = Key();
        for (const std::u16string& name : names_)
            RegDeleteValueW(key, name.c_str());
        RegCloseKey(key);
    }
    void Put(const std::u16string& name, const std::u16string& value) {
        HKEY key = Key();
        // The size is in bytes and includes the terminating null, as REG_SZ data requires: a value
        // of 3 characters is stored as 8 bytes.
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(WCHAR)));
        RegCloseKey(key);
        // Remembered so that the destructor can delete it; a value written without passing through
        // Put would stay in the registry.
        names_.push_back(name);
    }

private:
    // Creates the key if it is not there yet. The caller owns the handle and has to close it.
    static HKEY Key() {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, kFormPluginsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr);
        return key;
    }
    std::vector<std::u16string> names_;
};

// Fixture with one loaded form and one listed test library. Evaluate runs an expression as if it
// stood on the name field, and list_ takes further entries a test needs before it evaluates
// anything that depends on them.
class FormPluginsTest : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        ASSERT_TRUE(Load(_variant_t(Utf16(Sample("market-stall-application.fo")).c_str())));
        field_ = SelectSingle(doc_->dom, u"//*[@formVrn='name']");
        list_.Put(u"FormTest.dll", Utf16(FORMS_TEST_PLUGIN));
    }
    std::string Evaluate(const std::u16string& expression) {
        return Utf8Of(EvaluateExpression(doc_, field_, expression));
    }
    IXMLDOMNodePtr field_;
    ListedPlugins list_;
};

// One row of a table: the name labels a failure, the text is evaluated and its result is compared
// with expected.
struct Case {
    const char* name;
    std::u16string text;
    std::string expected;
};

// A class factory that hands out one recording object.
class RecordingFactory final : public IClassFactory {
public:
    // Create hands over a reference that belongs to the factory and is released in its destructor;
    // the test reads the recorded calls through this pointer.
    RecordingSink* object = RecordingSink::Create();
    ~RecordingFactory() { object->Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown && riid != IClassFactory::iid) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // The counts are constants because the factory lives on the test's stack: no Release may
    // delete it, and its registration has to be revoked before the test returns.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Every request gets the same object, so calls made through any instance end up in one record.
    // QueryInterface adds the reference the caller will release.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** out) override {
        return object->QueryInterface(riid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

constexpr CLSID kTestClass = GuidFromText("{6A1D0F3C-2B7E-4C59-9E11-3F5A7C2D8B40}");

} // namespace

TEST_F(FormPluginsTest, EveryEntryShapeIsCalledWithItsTexts) {
    // The arguments are the library, the export, the signature and then the texts. The signature
    // fixes how many texts are passed: with 2pStr and only a given, the second arrives as null and
    // Join2 shows it as a dash; with pStr and a,b,c given, only a is passed. Braces keep {f g}
    // together as one text. A failing status matters differently by shape: with one text the
    // output is still used, with three the whole StrCat yields nothing and its Message-Box is not
    // reached.
    const std::vector<Case> cases = {
        {"one text", u"CallDll(FormTest.dll,Join1,hwnd_ppStr_pStr,a)", "a"},
        {"a missing text is null", u"CallDll(FormTest.dll,Join2,hwnd_ppStr_2pStr,a)", "a|-"},
        {"three", u"CallDll(FormTest.dll,Join3,hwnd_ppStr_3pStr,a,b,c)", "a|b|c"},
        {"four", u"CallDll(FormTest.dll,Join4,hwnd_ppStr_4pStr,a,b,c,d)", "a|b|c|d"},
        {"five", u"CallDll(FormTest.dll,Join5,hwnd_ppStr_5pStr,a,b,c,d,e)", "a|b|c|d|e"},
        {"six", u"CallDll(FormTest.dll,Join6,hwnd_ppStr_6pStr,a,b,c,d,e,{f g})", "a|b|c|d|e|f g"},
        {"surplus texts are not passed", u"CallDll(FormTest.dll,Join1,hwnd_ppStr_pStr,a,b,c)", "a"},
        {"a signature in other letter case calls nothing",
         u"CallDll(FormTest.dll,Join1,hwnd_ppstr_pStr,a)", ""},
        {"an unknown signature", u"CallDll(FormTest.dll,Join1,cdecl,a)", ""},
        {"a failure at one text keeps the output",
         u"CallDll(FormTest.dll,FailWithOutput,hwnd_ppStr_pStr,x)", "failed x"},
        {"a failure at three texts ends the expression",
         u"StrCat(a,CallDll(FormTest.dll,Fail3,hwnd_ppStr_3pStr,x,y,z),Message-Box(after))", ""},
        {"no output", u"StrCat(<,CallDll(FormTest.dll,NoOutput,hwnd_ppStr_pStr,x),>)", "<>"},
        {"a missing export", u"CallDll(FormTest.dll,Missing,hwnd_ppStr_pStr,x)", ""},
        {"no arguments", u"CallDll()", "CallDll"},
    };
    ShownBoxes().clear();
    for (const Case& c : cases)
        EXPECT_EQ(Evaluate(c.text), c.expected) << c.name;
    EXPECT_TRUE(ShownBoxes().empty()); // the box after the failing call never showed
    // 10u << 20 is 10,485,760 bytes, so a long output must come back whole and not be cut to a
    // fixed buffer.
    EXPECT_EQ(Evaluate(u"CallDll(FormTest.dll,BigOutput,hwnd_ppStr_pStr,x)").size(), 10u << 20);
}

TEST_F(FormPluginsTest, AMissingExportIsReportedWithTheLibrarysName) {
    // The capture has to exist before the expression runs, or the message would be posted unseen.
    TraceCapture trace;
    Evaluate(u"CallDll(FormTest.dll,Missing,hwnd_ppStr_pStr,x)");
    const auto posted = trace.Posted();
    // The message is compared as a whole, so any change in its wording or spacing fails here.
    EXPECT_NE(std::find(posted.begin(), posted.end(),
                        std::u16string(u"funkce Missingnenalezena v knihovne FormTest.dll")),
              posted.end());
}

TEST_F(FormPluginsTest, ALibraryCalledAgainKeepsOneEntry) {
    Evaluate(u"CallDll(FormTest.dll,Join1,hwnd_ppStr_pStr,a)");
    Evaluate(u"CallDll(FormTest.dll,Join1,hwnd_ppStr_pStr,b)");
    // Loading a library that is already in the process returns the same handle, which gives the
    // test something to look for in the list.
    HMODULE module = LoadLibraryW(Utf16(FORMS_TEST_PLUGIN).c_str());
    ASSERT_NE(module, nullptr);
    const std::vector<HMODULE> listed = PluginList::Modules();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), module), 1);
    // Gives back only the reference taken by this test; the plug-in list keeps its own.
    FreeLibrary(module);
}

TEST_F(FormPluginsTest, TheProjectsOwnPluginIsOnTheDefaultList) {
    EXPECT_EQ(Utf8Of(AllowedFormLibrary(u"Specimen.dll")), "Specimen.dll");
    // It answers nothing without its records office, but it was loaded beside the core.
    EXPECT_EQ(Evaluate(u"CallDll(Specimen.dll,_fnSpecimen@28,hwnd_ppStr_5pStr,d,a,b,c,f)"), "");
    bool loaded = false;
    for (HMODULE module : PluginList::Modules()) {
        WCHAR path[1024] = {};
        GetModuleFileNameW(module, path, 1024);
        // The list names Specimen.dll, but the loaded module is known by its file, so the search
        // is for libspecimen.so anywhere in the module's path.
        loaded = loaded || Utf8Of(path).find("libspecimen.so") != std::string::npos;
    }
    EXPECT_TRUE(loaded);
}

TEST_F(FormPluginsTest, WhatTheListDoesNotNameIsRefusedAndToldOnce) {
    // These two names are on the list, yet their values are unusable: one path is not absolute,
    // the other is 10,241 characters long. They must be refused just like names that are not
    // listed at all.
    list_.Put(u"Relative.dll", u"plugins/librelative.so");
    list_.Put(u"Long.dll", u"/" + std::u16string(10 * 1024, u'l'));
    list_.Put(u"Empty.dll", u"");
    // Paths and system libraries are here to show that the name alone decides: a file that exists
    // on the machine is still refused when the list does not name it.
    const std::vector<std::u16string> refused = {
        u"Unlisted.dll", u"/usr/lib/x86_64-linux-gnu/libc.so.6",
        u"../x",         u"kernel32.dll",
        u"libc.so.6",    u"Relative.dll",
        u"Long.dll"};
    TraceCapture trace;
    ShownBoxes().clear();
    for (const std::u16string& name : refused) {
        // Each name is tried twice in the same document, which separates the two kinds of report:
        // the trace gets a line per attempt, so 2, while the user sees a box only the first time,
        // so 1.
        for (int twice = 0; twice < 2; ++twice)
            EXPECT_EQ(Evaluate(u"CallDll({" + name + u"},Join1,hwnd_ppStr_pStr,a)"), "")
                << Utf8Of(name);
    }
    const auto posted = trace.Posted();
    for (const std::u16string& name : refused) {
        const std::u16string text = u"form plug-in not allowed: " + name;
        EXPECT_EQ(std::count(posted.begin(), posted.end(), text), 2) << Utf8Of(name);
        EXPECT_EQ(std::count_if(ShownBoxes().begin(), ShownBoxes().end(),
                                [&](const ShownBox& box) { return box.text == text; }),
                  1)
            << Utf8Of(name);
    }
    // An empty value means the core's own folder, where no such library lies: nothing runs.
    EXPECT_EQ(Evaluate(u"CallDll(Empty.dll,Join1,hwnd_ppStr_pStr,a)"), "");
}

TEST_F(FormPluginsTest, ClassesRunOnlyWhenListed) {
    RecordingFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kTestClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie),
              S_OK);
    WCHAR classText[40] = {};
    // The text form takes 38 characters and a terminating null, which fits the 40 reserved.
    StringFromGUID2(kTestClass, classText, 40);
    // A form writes the class id without its braces, which quote texts in expressions.
    const std::u16string bare = std::u16string(classText).substr(1, 36);
    const std::u16string call = u"CallInterface(" + bare + u",x)";
    ShownBoxes().clear();
    // CallInterface yields its own name whether or not the class ran, so the result cannot tell
    // the cases apart; the recorded calls and the box do.
    EXPECT_EQ(Evaluate(call), "CallInterface");
    EXPECT_TRUE(factory.object->CallsOf(0).empty());
    EXPECT_EQ(ShownBoxes().size(), 1u);

    // The list holds the class id with its braces, although the expression writes it without them.
    list_.Put(classText, u"");
    EXPECT_EQ(Evaluate(call), "CallInterface");
    // The count was zero while the class was merely registered; the entry in the list is what lets
    // this one call through.
    EXPECT_EQ(factory.object->CallsOf(0).size(), 1u);
    // COM still holds the factory's address, so the registration must end before the local object
    // goes out of scope.
    CoRevokeClassObject(cookie);

    // The XML layer's own classes are not on the list either.
    WCHAR xmlClass[40] = {};
    StringFromGUID2(CLSID_DOMDocument40, xmlClass, 40);
    TraceCapture trace;
    EXPECT_EQ(Evaluate(u"CallInterface(" + std::u16string(xmlClass).substr(1, 36) + u")"),
              "CallInterface");
    const auto posted = trace.Posted();
    EXPECT_NE(std::find(posted.begin(), posted.end(),
                        u"form plug-in not allowed: " + std::u16string(xmlClass).substr(1, 36)),
              posted.end());
    // A ProgID, and a text that is no class id at all, also end with the function's name and
    // nothing else.
    EXPECT_EQ(Evaluate(u"CallInterface(Msxml2.DOMDocument.4.0)"), "CallInterface");
    EXPECT_EQ(Evaluate(u"CallInterface({not a class id})"), "CallInterface");
}
