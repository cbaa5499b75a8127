/*
 * Gives a fuzzing process a temporary folder of its own, points settings and runtime paths into it
 * through environment variables, and starts Qt without a screen. FuzzEnvironment has to run before
 * FuzzFolder and before code that reads those variables. The remaining functions read and write
 * files, convert text, read switches, report failures and cut the input into pieces.
 */
#include "fuzz/fuzzsupport.h"

#include "platform/win32.h"
#include "platform/win32/paths.h"

#include <QApplication>
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// First called before FuzzEnvironment registers its exit handler; since exit works in reverse
// order, the path still exists when the handler removes the folder.
std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
}

void Point(const char* variable, const char* subfolder) {
    const std::filesystem::path path = Folder() / subfolder;
    std::filesystem::create_directories(path);
    setenv(variable, path.c_str(), 1);
}

int AnswerBox(HWND, LPCWSTR, LPCWSTR, UINT) {
    return IDOK;
}

// libxml2 reports every error of a fuzzed input on standard error: kept quiet.
void QuietXml(void*, const char*, ...) {}

} // namespace

void FuzzEnvironment() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    // Qt chooses its platform when the QApplication is constructed, so this has to be set earlier.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "pennet-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) FuzzFailure("no temporary folder");
    Folder() = pattern;
    Point(PLATFORM_ENV_REGISTRY_ROOT, "registry");
    Point(PLATFORM_ENV_SETTINGS_ROOT, "settings");
    Point(PLATFORM_ENV_CERTSTORE_ROOT, "certstore");
    Point("XDG_CONFIG_HOME", "settings/xdg");
    Point("XDG_RUNTIME_DIR", "runtime");
    // The XDG runtime directory must be accessible to its owner alone.
    std::filesystem::permissions(Folder() / "runtime", std::filesystem::perms::owner_all);
    Point("TMPDIR", "tmp");
    std::filesystem::create_directories(Folder() / "work");
    // QApplication keeps references to argc and argv, so they have to outlive it.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    PlatformSetMessageBoxHook(AnswerBox);
    xmlSetGenericErrorFunc(nullptr, QuietXml);
    // The folder goes with the process.
    std::atexit([] {
        // The overload with an error code does not throw on a failed removal, which in an exit
        // handler would terminate the process.
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    });
}

const std::filesystem::path& FuzzFolder() {
    // Fixed at the first call: a call before FuzzEnvironment would keep a path without the
    // temporary folder.
    static const std::filesystem::path work = Folder() / "work";
    return work;
}

std::string ReadBytes(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string SourceFile(const std::string& relative) {
    return ReadBytes(std::filesystem::path(PROJECT_SOURCE_ROOT) / relative);
}

std::u16string FromUtf8(const std::string& text) {
    // MultiByteToWideChar treats a length of 0 as an error, hence the early return.
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

bool FuzzOption(const char* variable, bool byDefault) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') return byDefault;
    // Anything but exactly "0" or "off" switches the option on, even "false" or "OFF".
    return std::strcmp(value, "0") != 0 && std::strcmp(value, "off") != 0;
}

void FuzzFailure(const std::string& what) {
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    // Abort runs no exit handlers, so the temporary folder stays after a failure.
    std::abort();
}

std::string ByteReader::Text(size_t most) {
    // Cuts the request to what is left: with 10 bytes, position 8 and most 5, two bytes come back.
    // At the end the answer is empty.
    const size_t n = std::min(most, size_ - std::min(at_, size_));
    std::string out(reinterpret_cast<const char*>(data_ + std::min(at_, size_)), n);
    at_ += n;
    return out;
}

std::string ByteReader::Rest() {
    return Text(size_);
}
