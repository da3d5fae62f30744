// Throughput of the codec's Base64 beside OpenSSL's EVP_EncodeBlock and
// EVP_DecodeBlock and memcpy, on the same buffers, plus link round trips.
// Prints Google Benchmark's table, then the medians as ratios.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "vantrel/base64.h"
#include "vantrel/links.h"

namespace {

constexpr std::int64_t SIZES[] = {1 << 10, 64 << 10, 16 << 20};

const std::string& randomBytes(std::size_t n)
{
    static std::map<std::size_t, std::string> cache;
    auto& bytes = cache[n];
    if (bytes.empty()) {
        std::mt19937_64 rng(n);
        bytes.resize(n);
        for (char& c : bytes)
            c = static_cast<char>(rng());
    }
    return bytes;
}

const vantrel::Text& encodedText(std::size_t n)
{
    static std::map<std::size_t, vantrel::Text> cache;
    auto& text = cache[n];
    if (text.empty())
        text = vantrel::base64Encode(randomBytes(n));
    return text;
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (auto n : SIZES)
        b->Arg(n);
}

void Encode_vantrel(benchmark::State& state)
{
    const std::string& in = randomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vantrel::base64Encode(in));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Encode_openssl(benchmark::State& state)
{
    const std::string& in = randomBytes(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> out(in.size() / 3 * 4 + 5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(in.data()),
                                                 static_cast<int>(in.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Decode_vantrel(benchmark::State& state)
{
    const vantrel::Text& in = encodedText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vantrel::base64Decode(in));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Decode_openssl(benchmark::State& state)
{
    const vantrel::Text& in = encodedText(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> out(in.size() / 4 * 3 + 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(in.c_str()),
                                                 static_cast<int>(in.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Memcpy(benchmark::State& state)
{
    const std::string& in = randomBytes(static_cast<std::size_t>(state.range(0)));
    std::vector<char> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

const vantrel::Text ADDRESS(
    "http://dl.example.com/software/2026/release/vantrel-setup-2.0.0-x64.zip?token=4f1c2a9e7b3d5f60&from=web");

void ThunderRoundTrip(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vantrel::fromThunderLink(vantrel::toThunderLink(ADDRESS)));
    state.SetItemsProcessed(state.iterations());
}

void FlashgetRoundTrip(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vantrel::fromFlashgetLink(vantrel::toFlashgetLink(ADDRESS)));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Encode_vantrel)->Apply(sizes);
BENCHMARK(Encode_openssl)->Apply(sizes);
BENCHMARK(Decode_vantrel)->Apply(sizes);
BENCHMARK(Decode_openssl)->Apply(sizes);
BENCHMARK(Memcpy)->Apply(sizes);
BENCHMARK(ThunderRoundTrip);
BENCHMARK(FlashgetRoundTrip);

// Keeps the median throughput of every benchmark for the ratio table.
class MedianCollector : public benchmark::ConsoleReporter {
public:
    MedianCollector() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_ColorTabular : OO_Tabular) {}

    std::map<std::string, double> bytesPerSecond;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                const auto rate = run.counters.find("bytes_per_second");
                if (rate != run.counters.end())
                    bytesPerSecond[run.run_name.str()] = rate->second;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // Medians of interleaved repetitions unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=11";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedian throughput, vantrel / OpenSSL (memcpy for scale):\n");
    std::printf("%10s %12s %12s %14s\n", "bytes", "encode", "decode", "memcpy GB/s");
    auto median = [&](std::string name, std::int64_t n) {
        name.append("/").append(std::to_string(n));
        const auto found = reporter.bytesPerSecond.find(name);
        return found == reporter.bytesPerSecond.end() ? 0.0 : found->second;
    };
    auto ratio = [&](double ours, double theirs) { return theirs > 0 ? ours / theirs : 0.0; };
    for (auto n : SIZES) {
        std::printf("%10lld %11.2fx %11.2fx %14.1f\n", static_cast<long long>(n),
                    ratio(median("Encode_vantrel", n), median("Encode_openssl", n)),
                    ratio(median("Decode_vantrel", n), median("Decode_openssl", n)), median("Memcpy", n) / 1e9);
    }
    return 0;
}
