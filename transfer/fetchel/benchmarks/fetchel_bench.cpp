// Fetchel's benchmarks: a plain download of 100 MB from loopback against libcurl writing
// the same URL to a file, with the growth of the peak memory; and the page rewrite of 500
// against 5,000 markers.
#include "transfer/fetchel/capture.h"
#include "transfer/fetchel/webtransfer.h"

#include "platform/inet/tests/servers/loopback.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Times whole downloads and the page rewrite under Google Benchmark. Both download benchmarks
// fetch the same URL from one in-process server, created on first use and kept until exit, and
// write into one folder named by the process id. Each iteration deletes the file it wrote, inside
// the timed loop. The rewrite benchmark uses neither server nor disk: it builds its page and
// resource list once and times only the rewriting.
constexpr size_t kFileSize = 100u << 20;

// Serves kFileSize bytes, made as they are written, to every request.
class FileServer {
public:
    FileServer() {
        chunk_.resize(1 << 20);
        for (size_t i = 0; i < chunk_.size(); ++i)
            chunk_[i] = char(i % 251);
    }
    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.Port()) + "/data/file.bin";
    }

private:
    // The body goes out as 100 chunks of 1 MiB. kFileSize must stay a multiple of the chunk size,
    // or the last chunk would overshoot the announced Content-Length.
    void Serve(int fd) {
        loopback::Stream stream(fd, nullptr);
        std::string head;
        if (!stream.ReadUntil("\r\n\r\n", head)) return;
        stream.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kFileSize) +
                     "\r\nConnection: close\r\n\r\n");
        for (size_t sent = 0; sent < kFileSize; sent += chunk_.size())
            if (!stream.Write(chunk_)) return;
    }
    std::string chunk_;
    // Declared after chunk_, so it is destroyed first and chunk_ outlives it.
    loopback::Acceptor acceptor_{[this](int fd) { Serve(fd); }};
};

FileServer& Server() {
    static FileServer server;
    return server;
}

fs::path Folder() {
    static fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("fetchel_bench_" + std::to_string(getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// On Linux ru_maxrss is a high-water mark in kilobytes; it never falls, so two readings can only
// show growth.
long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_FetchelDownload(benchmark::State& state) {
    const std::string url = Server().Url();
    // Static, because the library may call this function several times while it settles the
    // iteration count, and later calls must keep the first baseline. The server already exists
    // here, so its chunk is not counted as growth.
    static const long before = PeakKilobytes(); // before the first download of the run
    for (auto _ : state) {
        fetchel::WebTransfer transfer(nullptr, fetchel::kPlainDownload, url, Folder().string(),
                                      false, 0, nullptr, 0, 0);
        if (!transfer.Download() || fs::file_size(transfer.ResultPath()) != kFileSize)
            state.SkipWithError("download failed");
        fs::remove(transfer.ResultPath());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kFileSize));
    state.counters["peak_growth_MB"] = double(PeakKilobytes() - before) / 1024.0;
}

void BM_CurlDownload(benchmark::State& state) {
    const std::string url = Server().Url();
    const fs::path file = Folder() / "curl.bin";
    for (auto _ : state) {
        FILE* out = std::fopen(file.c_str(), "wb");
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // With no write callback set, libcurl hands the data to fwrite on this FILE pointer.
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("curl failed");
        curl_easy_cleanup(curl);
        std::fclose(out);
        fs::remove(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kFileSize));
}

// A serialised page with n marked images and as many hyperlinks between text.
void BM_RewritePage(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<fetchel::CaptureResource> resources;
    std::string page = "<html><head><title>t</title></head><body>\n";
    for (int i = 1; i <= n; ++i) {
        // Odd numbers become fetched images, even ones kept hyperlinks. Marker i belongs to
        // resources[i - 1], as RewritePage counts from 1; for i = 1 the source pics/p1.gif becomes
        // p1.gif.
        const bool image = i % 2;
        resources.push_back({image ? "img" : "a", image ? "src" : "href",
                             "pics/p" + std::to_string(i) + ".gif",
                             image ? fetchel::kStateFetched : fetchel::kStateKeep, 0,
                             "p" + std::to_string(i) + ".gif"});
        page += std::string("<p>Some text of the page, paragraph ") + std::to_string(i) + ".</p>" +
                (image ? "<img src=\"pics/p" : "<a href=\"pics/p") + std::to_string(i) +
                ".gif\" moorboxID=\"" + std::to_string(i) + "\">\n";
    }
    page += "</body></html>";
    for (auto _ : state)
        benchmark::DoNotOptimize(fetchel::RewritePage(page, resources, "http://host/dir/page.htm"));
    state.SetComplexityN(n);
}

// Real time is used since waiting on the socket costs no CPU time. Benchmarks run in the order
// registered here, so the curl run cannot raise the peak reported for Fetchel.
BENCHMARK(BM_FetchelDownload)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_RewritePage)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
