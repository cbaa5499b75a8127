// Base64 in both directions on 50 MB, beside OpenSSL's EVP_EncodeBlock and
// EVP_DecodeBlock on the same bytes. The coder is reused from one conversion to the
// next, as a caller that converts many pictures would; the peer writes into a buffer
// allocated once.
#include "core/foundation/base64.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBytes = 50u << 20;

const std::vector<uint8_t>& Bytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kBytes);
        std::mt19937 random(3);
        for (uint8_t& x : b)
            x = uint8_t(random());
        return b;
    }();
    return bytes;
}

const std::string& Text() {
    static const std::string text = [] {
        Base64Coder coder;
        coder.Encode(Bytes().data(), kBytes);
        return std::string(coder.Text(), coder.TextLength());
    }();
    return text;
}

void Encode(benchmark::State& state) {
    Base64Coder coder;
    coder.Encode(Bytes().data(), kBytes); // the buffer's pages are in place, as for the peer
    for (auto _ : state) {
        coder.Encode(Bytes().data(), kBytes);
        benchmark::DoNotOptimize(coder.Text());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}
BENCHMARK(Encode)->Unit(benchmark::kMillisecond);

void EncodeOpenSsl(benchmark::State& state) {
    std::vector<unsigned char> out(kBytes / 3 * 4 + 8);
    for (auto _ : state) {
        int n = EVP_EncodeBlock(out.data(), Bytes().data(), int(kBytes));
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}
BENCHMARK(EncodeOpenSsl)->Unit(benchmark::kMillisecond);

void Decode(benchmark::State& state) {
    const std::string& text = Text();
    Base64Coder coder;
    coder.Decode(text.data(), uint32_t(text.size()));
    for (auto _ : state) {
        bool ok = coder.Decode(text.data(), uint32_t(text.size()));
        benchmark::DoNotOptimize(ok);
    }
    if (coder.DataLength() != kBytes) state.SkipWithError("wrong length");
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}
BENCHMARK(Decode)->Unit(benchmark::kMillisecond);

void DecodeOpenSsl(benchmark::State& state) {
    const std::string& text = Text();
    std::vector<unsigned char> out(text.size() / 4 * 3 + 8);
    for (auto _ : state) {
        int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                int(text.size()));
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}
BENCHMARK(DecodeOpenSsl)->Unit(benchmark::kMillisecond);

} // namespace
