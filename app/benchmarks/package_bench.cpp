// Opening a 10 MB form from a package (the program's open of the package, which unpacks it
// into the temporary folder, then the real core opening and showing the form) beside
// unpacking the same package with libzip alone and the core opening the form. The core is
// registered into a temporary store.
#include "app/benchmarks/benchregistry.h"
#include "app/corecall.h"
#include "app/formpackage.h"
#include "app/tempfolder.h"
#include "app/xmlobject.h"
#include "platform/com.h"
#include "platform/win32.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <zip.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Package {
    fs::path folder;
    fs::path form;
    fs::path package;
};

Package& ThePackage() {
    static Package package;
    return package;
}

// A form of about 10 MB: numbered paragraphs of text.
std::string LargeForm() {
    std::string flow;
    flow.reserve(10u << 20);
    for (int i = 0; flow.size() < (10u << 20); ++i)
        flow += "<fo:block>Paragraph " + std::to_string(i) +
                ": the applicant states the stall's place, size and goods for the market "
                "season.</fo:block>\n";
    return "<fo:root xmlns:fo='http://www.w3.org/1999/XSL/Format'><fo:layout-master-set>"
           "<fo:simple-page-master master-name='p' page-width='210mm' page-height='297mm' "
           "margin='20mm'><fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
           "<fo:page-sequence master-reference='p'><fo:flow flow-name='xsl-region-body'>" +
           flow + "</fo:flow></fo:page-sequence></fo:root>\n";
}

bool Prepare() {
    if (!benchregistry::UseTemporaryStore("pennet-packagebench")) return false;
    const QString path = QString::fromUtf8(TARVEX_LIBRARY);
    HMODULE library = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.utf16()));
    if (!library) return false;
    auto enter = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(library, "DllRegisterServer"));
    if (!enter || enter() != S_OK) return false;

    Package& package = ThePackage();
    std::string pattern = (fs::temp_directory_path() / "pennet-packagebench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    package.folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(ThePackage().folder, ignored);
    });
    // The program's temporary folder lies inside it.
    setenv("TMPDIR", package.folder.c_str(), 1);
    ResetTempFolder();
    package.form = package.folder / "form.fo";
    QFile out(QString::fromStdString(package.form.string()));
    if (!out.open(QIODevice::WriteOnly)) return false;
    const std::string form = LargeForm();
    out.write(form.data(), static_cast<qint64>(form.size()));
    out.close();
    package.package = package.folder / "large.zfo";
    const std::string command = "cd '" + package.folder.string() + "' && zip -q large.zfo form.fo";
    return std::system(command.c_str()) == 0;
}

// The core opening and showing the form at the path.
bool OpenInCore(const QString& path) {
    QWidget host;
    host.resize(800, 600);
    TXMLObject client;
    client.CreateApplication();
    VARIANT source = TextVariant(path);
    const bool opened = client.OpenDocument(source);
    VariantClear(&source);
    return opened && client.CreateView(HwndFromWidget(&host));
}

// The program's open of the package; with the core's open and showing of the form when
// run.range(0) is set.
void OpenFromPackage(benchmark::State& run) {
    const QString package = QString::fromStdString(ThePackage().package.string());
    for (auto _ : run) {
        FormSource opened;
        if (!OpenFormFile(nullptr, package, opened) ||
            (run.range(0) && !OpenInCore(opened.localPath)))
            return run.SkipWithError("the package does not open");
        run.PauseTiming();
        QDir(QFileInfo(opened.localPath).absolutePath()).removeRecursively();
        run.ResumeTiming();
    }
}

// libzip unpacking the package; then, when run.range(0) is set, the core's open and
// showing of the form.
void OpenFormAfterLibzipUnpack(benchmark::State& run) {
    const Package& package = ThePackage();
    const std::string target = (package.folder / "unpacked.fo").string();
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    for (auto _ : run) {
        int error = 0;
        zip_t* archive = zip_open(package.package.c_str(), ZIP_RDONLY, &error);
        zip_file_t* file = archive ? zip_fopen(archive, "form.fo", 0) : nullptr;
        if (!file) return run.SkipWithError("libzip cannot open the package");
        QFile out(QString::fromStdString(target));
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (zip_int64_t n; (n = zip_fread(file, buffer.get(), 1 << 16)) > 0;)
            out.write(buffer.get(), n);
        out.close();
        zip_fclose(file);
        zip_discard(archive);
        if (run.range(0) && !OpenInCore(QString::fromStdString(package.form.string())))
            return run.SkipWithError("the form does not open");
    }
}

} // namespace

BENCHMARK(OpenFromPackage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(OpenFormAfterLibzipUnpack)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    return benchregistry::RunWithQt(argc, argv, Prepare,
                                    "package_bench: the core or the package cannot be prepared");
}
