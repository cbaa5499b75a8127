// The main of every test program: an offscreen Qt application, and for every test a
// fresh temporary folder holding its registry, settings and certificate stores, so that
// tests never see each other's state nor the user's.
#include "platform/win32/paths.h"
#include "platform/testing/unattended.h"
#include "platform/win32.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The system's temporary folder, read before any test points TMPDIR at its own folder.
// Published for what outlives one test (the shared test PKI).
std::filesystem::path SystemTemporaryFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path system = std::filesystem::temp_directory_path();
        setenv("PENNET_TEST_SYSTEM_TMPDIR", system.c_str(), 1);
        return system;
    }();
    return folder;
}

class TemporaryStores : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        // The system's folder, read once: TMPDIR below points into the test's own
        // folder, which is gone when the next test starts.
        static const std::filesystem::path base = SystemTemporaryFolder();
        std::string pattern = (base / "pennet-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            ADD_FAILURE() << "cannot create a temporary folder for the test";
            return;
        }
        folder_ = pattern;
        Point(PLATFORM_ENV_REGISTRY_ROOT, "registry");
        Point(PLATFORM_ENV_SETTINGS_ROOT, "settings");
        Point(PLATFORM_ENV_CERTSTORE_ROOT, "certstore");
        Point("XDG_CONFIG_HOME", "settings/xdg");
        Point("XDG_DATA_HOME", "settings/data");
        Point("XDG_CACHE_HOME", "settings/cache");
        // Temporary files too: tests running side by side never share one.
        Point("TMPDIR", "tmp");
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        if (folder_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }

private:
    void Point(const char* variable, const char* subfolder) {
        std::filesystem::path path = folder_ / subfolder;
        std::filesystem::create_directories(path);
        setenv(variable, path.c_str(), 1);
    }

    std::filesystem::path folder_;
};

// A message box that no test answers would wait for a person who never comes: the test
// fails, naming the box, and the box is closed as a person closing it would.
int UnansweredBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    auto narrow = [](LPCWSTR s) { return QString::fromUtf16(s ? s : u"").toStdString(); };
    ADD_FAILURE() << "a message box nobody answers: " << narrow(caption) << ": " << narrow(text);
    return testing_support::ClosedBoxAnswer(type);
}

} // namespace

int main(int argc, char** argv) {
    // Tests never need a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        std::string runtime =
            (std::filesystem::temp_directory_path() / "pennet-runtime-XXXXXX").string();
        if (mkdtemp(runtime.data())) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    SystemTemporaryFolder();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    PlatformSetMessageBoxHook(&UnansweredBox);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TemporaryStores);
    return RUN_ALL_TESTS();
}
