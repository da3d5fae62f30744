// The codec's Base64 beside OpenSSL's EVP_EncodeBlock and EVP_DecodeBlock,
// from 1 KiB to 256 MiB, under the same conditions: each writes into a
// buffer its caller owns and reuses. Also the value-returning functions
// beside their floor (a fresh string of the result's size, filled by the
// buffer-writing form), and link round trips. Prints Google Benchmark's
// table, then the ratios measured pair by pair: each round times both sides
// back to back, so that a shared machine's load weighs on both alike.
//   vantrel_bench_codec [google benchmark flags]
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "vantrel/base64.h"
#include "vantrel/links.h"

namespace {

// Ten sizes from 1 KiB to 256 MiB, each a multiple of 8, so randomBytes fills every byte.
constexpr std::int64_t SIZES[] = {1 << 10, 4 << 10, 16 << 10, 64 << 10, 256 << 10,
                                  1 << 20, 4 << 20, 16 << 20, 64 << 20, 256 << 20};

// Generated once per size and kept for the whole program; seeding with n gives each size the same
// bytes in every run, and map nodes never move, so returned references stay valid.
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

// Valid Base64 of randomBytes(n), so both decoders read the same well-formed text.
const std::string& encodedText(std::size_t n)
{
    static std::map<std::size_t, std::string> cache;
    auto& text = cache[n];
    if (text.empty())
        text = vantrel::base64Encode(randomBytes(n)).str();
    return text;
}

// Registers one run of a benchmark for each entry of SIZES, read back as state.range(0).
void sizes(benchmark::internal::Benchmark* b)
{
    for (auto n : SIZES)
        b->Arg(n);
}

// Bytes processed per second, and a reused output buffer touched once
// before timing so that neither side pays for fresh pages.
std::vector<unsigned char> reusedBuffer(std::size_t size)
{
    // Four spare bytes past the computed output size give each side room at the end.
    return std::vector<unsigned char>(size + 4, 0);
}

void Encode_vantrel(benchmark::State& state)
{
    const std::string& in = randomBytes(static_cast<std::size_t>(state.range(0)));
    auto out = reusedBuffer(vantrel::base64EncodedSize(in.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantrel::base64Encode(in, reinterpret_cast<char*>(out.data())));
        // ClobberMemory makes the writes into out count as observed, so the compiler cannot drop
        // or merge them across iterations.
        benchmark::ClobberMemory();
    }
    // The table's bytes per second are range(0) input bytes times iterations.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Encode_openssl(benchmark::State& state)
{
    const std::string& in = randomBytes(static_cast<std::size_t>(state.range(0)));
    // OpenSSL writes into a buffer of the same size, reused the same way.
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
    // Throughput counts decoded bytes, range(0), not the longer Base64 text, on both sides alike.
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
        // The floor: one allocation of the exact size, zero-filled, then the buffer form writes
        // into it.
        std::string out(vantrel::base64EncodedSize(in.size()), '\0');
        vantrel::base64Encode(in, out.data());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void DecodeValue_vantrel(benchmark::State& state)
{
    // The Text is built once outside the loop, so only the decode is timed.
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
        // The buffer form returns a pointer past its last byte; the difference trims the string to
        // the decoded length.
        out.resize(static_cast<std::size_t>(vantrel::base64Decode(in, out.data()) - out.data()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

const vantrel::Text
    ADDRESS("http://dl.example.com/software/2026/release/vantrel-setup-2.0.0-x64.zip?token=4f1c2a9e7b3d5f60&from=web");

void ThunderRoundTrip(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vantrel::fromThunderLink(vantrel::toThunderLink(ADDRESS)));
    // Counted in items, one round trip each, since the address has a fixed size.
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
// Each round trip turns the address into a link and back.
BENCHMARK(ThunderRoundTrip);
BENCHMARK(FlashgetRoundTrip);

double nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // A monotonic clock, so changes to the wall clock do not bend a round's timing.
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Time per call of `f`, over `repeats` calls.
template <class F>
double perCallNs(F& f, int repeats)
{
    const double start = nowNs();
    for (int i = 0; i < repeats; ++i) {
        f();
        // Clobbering after every call keeps the repeats from being merged or hoisted out of the
        // loop.
        benchmark::ClobberMemory();
    }
    return (nowNs() - start) / repeats;
}

struct Paired {
    double median, low, high;  // theirs over ours in time: above 1, ours is faster
    double oursNs;             // median time per call of ours
};

// Both timed alternately, so that a machine shared with other work slows
// both alike within a round.
template <class Ours, class Theirs>
Paired paired(Ours ours, Theirs theirs)
{
    // One untimed call of each first, so neither side pays alone for first-touch costs.
    ours();
    theirs();
    int repeats = 1;
    // Doubles until a batch of theirs takes at least 5 ms, capped at 2^24 calls: at 1 µs a call,
    // 4096 repeats take 4.1 ms, so 8192 are used.
    while (perCallNs(theirs, repeats) * repeats < 5e6 && repeats < (1 << 24))
        repeats *= 2;
    std::vector<double> ratios, oursTimes;
    for (int round = 0; round < 15; ++round) {
        double a, b;
        // The order alternates so neither side always runs first in a round.
        if (round % 2 == 0) {
            a = perCallNs(ours, repeats);
            b = perCallNs(theirs, repeats);
        } else {
            b = perCallNs(theirs, repeats);
            a = perCallNs(ours, repeats);
        }
        // Theirs over ours: ours at 2 ms and theirs at 3 ms give 1.5.
        ratios.push_back(b / a);
        oursTimes.push_back(a);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(oursTimes.begin(), oursTimes.end());
    // Fifteen sorted values put the median at index 7; the two lists are sorted apart, so oursNs
    // need not come from the round of the median ratio.
    return {ratios[ratios.size() / 2], ratios.front(), ratios.back(), oursTimes[oursTimes.size() / 2]};
}

}  // namespace

int main(int argc, char** argv)
{
    // Medians of interleaved repetitions unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=7";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::string minTime = "--benchmark_min_time=0.1";
    // The defaults go straight after the program name, before the user's own flags; the strings
    // must outlive Initialize since args points into them.
    args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data(), minTime.data()});
    int count = static_cast<int>(args.size());
    // Initialize takes the count by pointer and removes the flags it recognizes from args.
    benchmark::Initialize(&count, args.data());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The pairs run only after the library's own benchmarks have finished and shut down.
    std::printf("\nSide by side: each of 15 rounds times both, back to back on the same buffers (the order\n"
                "alternating), at least 5 ms each; medians (ranges) of the rounds' ratios.\n"
                "Throughput of Vantrel's buffer forms over OpenSSL's (higher is faster); time of the value\n"
                "forms over their floor (lower is better); Vantrel's cost in ns per input byte.\n");
    std::printf("%10s %18s %18s %18s %18s %9s %9s\n", "bytes", "encode", "decode", "enc value", "dec value", "enc ns/B",
                "dec ns/B");
    // Each size reuses the cached bytes and text, so the pairs work on the same inputs as the
    // benchmarks above.
    for (const auto n : SIZES) {
        const auto size = static_cast<std::size_t>(n);
        const std::string& bytes = randomBytes(size);
        const std::string& text = encodedText(size);
        const vantrel::Text textValue(text);
        auto encoded = reusedBuffer(vantrel::base64EncodedSize(size));
        // Decoded output is sized from the text's length, as in the benchmarks above.
        auto decoded = reusedBuffer(vantrel::base64DecodedCapacity(text.size()));
        const auto in = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto inText = reinterpret_cast<const unsigned char*>(text.data());
        // Buffer forms: a ratio above 1 means ours took less time than OpenSSL's.
        const Paired encode = paired(
            [&] { benchmark::DoNotOptimize(vantrel::base64Encode(bytes, reinterpret_cast<char*>(encoded.data()))); },
            [&] { benchmark::DoNotOptimize(EVP_EncodeBlock(encoded.data(), in, static_cast<int>(size))); });
        const Paired decode = paired(
            [&] { benchmark::DoNotOptimize(vantrel::base64Decode(text, reinterpret_cast<char*>(decoded.data()))); },
            [&] { benchmark::DoNotOptimize(EVP_DecodeBlock(decoded.data(), inText, static_cast<int>(text.size()))); });
        // Value forms against their floor, built as in EncodeValue_floor and DecodeValue_floor.
        const Paired encodeValue = paired([&] { benchmark::DoNotOptimize(vantrel::base64Encode(bytes)); },
                                          [&] {
                                              std::string out(vantrel::base64EncodedSize(size), '\0');
                                              vantrel::base64Encode(bytes, out.data());
                                              benchmark::DoNotOptimize(out);
                                          });
        const Paired decodeValue =
            paired([&] { benchmark::DoNotOptimize(vantrel::base64Decode(textValue)); },
                   [&] {
                       std::string out(vantrel::base64DecodedCapacity(text.size()), '\0');
                       out.resize(static_cast<std::size_t>(vantrel::base64Decode(text, out.data()) - out.data()));
                       benchmark::DoNotOptimize(out);
                   });
        auto ratio = [](const Paired& p, bool time) {
            char cell[48];
            // For the value forms the ratio is inverted to ours over the floor: a median of 0.8
            // prints as 1.25x, and the inverted high becomes the low end.
            if (time)  // ours over theirs in time
                std::snprintf(cell, sizeof cell, "%.2fx (%.2f-%.2f)", 1 / p.median, 1 / p.high, 1 / p.low);
            else
                std::snprintf(cell, sizeof cell, "%.2fx (%.2f-%.2f)", p.median, p.low, p.high);
            return std::string(cell);
        };
        // Encode cost is per input byte and decode cost per Base64 text byte, unlike the
        // benchmarks' byte counts, which use the input size for both.
        std::printf("%10lld %18s %18s %18s %18s %9.3f %9.3f\n", static_cast<long long>(n), ratio(encode, false).c_str(),
                    ratio(decode, false).c_str(), ratio(encodeValue, true).c_str(), ratio(decodeValue, true).c_str(),
                    encode.oursNs / static_cast<double>(size), decode.oursNs / static_cast<double>(text.size()));
    }
    return 0;
}
