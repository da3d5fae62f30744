// The codec's Base64 beside OpenSSL's EVP_EncodeBlock and EVP_DecodeBlock,
// from 1 KiB to 256 MiB, under the same conditions: each writes into a
// buffer its caller owns and reuses. Also the value-returning functions
// beside their floor (a fresh string of the result's size, filled by the
// buffer-writing form), and link round trips. Prints Google Benchmark's
// table, then medians as ratios and as nanoseconds per input byte.
//   vantrel_bench_codec [google benchmark flags]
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

constexpr std::int64_t SIZES[] = {1 << 10,  4 << 10,  16 << 10, 64 << 10,  256 << 10,
                                  1 << 20,  4 << 20,  16 << 20, 64 << 20, 256 << 20};

const std::string& randomBytes(std::size_t n)
{
    static std::map<std::size_t, std::string> cache;
    auto& bytes = cache[n];
    if (bytes.empty()) {
        std::mt19937_64 rng(n);
        bytes.resize(n);
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            const std::uint64_t word = rng();
            std::memcpy(bytes.data() + i, &word, 8);
        }
    }
    return bytes;
}

const std::string& encodedText(std::size_t n)
{
    static std::map<std::size_t, std::string> cache;
    auto& text = cache[n];
    if (text.empty())
        text = vantrel::base64Encode(randomBytes(n)).str();
    return text;
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (auto n : SIZES)
        b->Arg(n);
}

// Bytes processed per second, and a reused output buffer touched once
// before timing so that neither side pays for fresh pages.
std::vector<unsigned char> reusedBuffer(std::size_t size)
{
    return std::vector<unsigned char>(size + 4, 0);
}

void Encode_vantrel(benchmark::State& state)
{
    const std::string& in = randomBytes(static_cast<std::size_t>(state.range(0)));
    auto out = reusedBuffer(vantrel::base64EncodedSize(in.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantrel::base64Encode(in, reinterpret_cast<char*>(out.data())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Encode_openssl(benchmark::State& state)
{
    const std::string& in = randomBytes(static_cast<std::size_t>(state.range(0)));
    auto out = reusedBuffer(vantrel::base64EncodedSize(in.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(in.data()),
                                                 static_cast<int>(in.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Decode_vantrel(benchmark::State& state)
{
    const std::string& in = encodedText(static_cast<std::size_t>(state.range(0)));
    auto out = reusedBuffer(vantrel::base64DecodedCapacity(in.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantrel::base64Decode(in, reinterpret_cast<char*>(out.data())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Decode_openssl(benchmark::State& state)
{
    const std::string& in = encodedText(static_cast<std::size_t>(state.range(0)));
    auto out = reusedBuffer(vantrel::base64DecodedCapacity(in.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(in.data()),
                                                 static_cast<int>(in.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The value-returning form, and its floor: a fresh string of the result's
// size, filled by the buffer-writing form.
void EncodeValue_vantrel(benchmark::State& state)
{
    const std::string& in = randomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vantrel::base64Encode(in));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void EncodeValue_floor(benchmark::State& state)
{
    const std::string& in = randomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string out(vantrel::base64EncodedSize(in.size()), '\0');
        vantrel::base64Encode(in, out.data());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void DecodeValue_vantrel(benchmark::State& state)
{
    const vantrel::Text in(encodedText(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(vantrel::base64Decode(in));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void DecodeValue_floor(benchmark::State& state)
{
    const std::string& in = encodedText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string out(vantrel::base64DecodedCapacity(in.size()), '\0');
        out.resize(static_cast<std::size_t>(vantrel::base64Decode(in, out.data()) - out.data()));
        benchmark::DoNotOptimize(out);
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
BENCHMARK(EncodeValue_vantrel)->Apply(sizes);
BENCHMARK(EncodeValue_floor)->Apply(sizes);
BENCHMARK(DecodeValue_vantrel)->Apply(sizes);
BENCHMARK(DecodeValue_floor)->Apply(sizes);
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
    std::string repetitions = "--benchmark_repetitions=7";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::string minTime = "--benchmark_min_time=0.1";
    args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data(), minTime.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto median = [&](std::string name, std::int64_t n) {
        name.append("/").append(std::to_string(n));
        const auto found = reporter.bytesPerSecond.find(name);
        return found == reporter.bytesPerSecond.end() ? 0.0 : found->second;
    };
    auto ratio = [](double ours, double theirs) { return theirs > 0 ? ours / theirs : 0.0; };
    auto nsPerByte = [](double rate) { return rate > 0 ? 1e9 / rate : 0.0; };
    std::printf("\nMedians. Throughput ratios: Vantrel's buffer forms over OpenSSL's (higher is faster);\n"
                "value forms over their floor (time, lower is better). Cost in ns per input byte.\n");
    std::printf("%10s %9s %9s %12s %12s %10s %10s\n", "bytes", "encode", "decode", "enc value", "dec value",
                "enc ns/B", "dec ns/B");
    for (auto n : SIZES) {
        std::printf("%10lld %8.2fx %8.2fx %11.2fx %11.2fx %10.3f %10.3f\n", static_cast<long long>(n),
                    ratio(median("Encode_vantrel", n), median("Encode_openssl", n)),
                    ratio(median("Decode_vantrel", n), median("Decode_openssl", n)),
                    ratio(median("EncodeValue_floor", n), median("EncodeValue_vantrel", n)),
                    ratio(median("DecodeValue_floor", n), median("DecodeValue_vantrel", n)),
                    nsPerByte(median("Encode_vantrel", n)), nsPerByte(median("Decode_vantrel", n)));
    }
    return 0;
}
