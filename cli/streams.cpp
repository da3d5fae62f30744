/*
 * Reads inputs, buffers standard output and writes messages on standard error. Input reads
 * whatever bytes are available from a file or standard input and drops a leading UTF-8 byte-order
 * mark. Output gathers text in a buffer and writes it to stdout once the buffer reaches 64 KiB.
 * Reporter prints errors and a throttled progress line, and it erases that line before printing
 * any other message.
 */
#include "streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform.h"

namespace vantrel::cli {

namespace {

// Output writes its buffer once it holds this much, and a single write this large goes straight to
// stdout.
constexpr std::size_t OUTPUT_SIZE = std::size_t{64} << 10;

}  // namespace

std::unique_ptr<Input> Input::open(const std::string& name, std::string& error)
{
    // Standard input is not owned, so the destructor leaves it open.
    if (name == "-")
        return std::unique_ptr<Input>(new Input(name, stdin, false));
    std::FILE* file = openForReading(name);
    if (file == nullptr) {
        error = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<Input>(new Input(name, file, true));
}

// The size is taken once, at open; a pipe or terminal has none.
Input::Input(std::string name, std::FILE* file, bool owned)
    : name_(std::move(name))
    , file_(file)
    , owned_(owned)
    , size_(fileSize(file))
{}

Input::~Input()
{
    if (owned_)
        std::fclose(file_);
}

std::size_t Input::readSomeBytes(char* buffer, std::size_t size)
{
    // What is there, without waiting for a full buffer: a line typed or piped
    // in is answered at once.
    const long n = readSome(file_, buffer, size);
    // The error is kept and 0 is returned, so the caller sees an end and must check error().
    if (n < 0) {
        error_ = std::strerror(errno);
        return 0;
    }
    return static_cast<std::size_t>(n);
}

std::size_t Input::read(char* buffer, std::size_t size)
{
    std::size_t n = readSomeBytes(buffer, size);
    if (started_)
        return n;
    // A UTF-8 byte-order mark, which Windows Notepad writes at the start of a
    // file, is no part of the first line. A pipe may hand its bytes over one
    // at a time.
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    // Reads on while the bytes so far are a proper prefix of the mark and the buffer has room. For
    // example, "\xEF" alone leads to further reads until 3 bytes are in, a byte differs, or the
    // input ends.
    while (n > 0 && n < BOM.size() && n < size && BOM.starts_with(std::string_view(buffer, n))) {
        const std::size_t more = readSomeBytes(buffer + n, size - n);
        if (more == 0)
            break;
        n += more;
    }
    started_ = true;
    if (!std::string_view(buffer, n).starts_with(BOM))
        return n;
    byteOrderMark_ = true;
    std::memmove(buffer, buffer + BOM.size(), n - BOM.size());
    n -= BOM.size();
    // If the mark was all that came (3 bytes, leaving 0), this reads again; started_ is already
    // set, so a 0 then means a real end.
    return n > 0 ? n : read(buffer, size);  // 0 would say the input has ended
}

Output::Output()
{
    // The extra room is there because line and write append before they compare the size.
    buffer_.reserve(OUTPUT_SIZE + 4096);
}

Output::~Output()
{
    flush();
}

void Output::line(std::string_view text)
{
    buffer_.append(text);
    buffer_ += '\n';
    if (buffer_.size() >= OUTPUT_SIZE)
        flush();
}

void Output::write(std::string_view text)
{
    // A batch's output goes out as it is, not copied into the buffer first.
    if (text.size() >= OUTPUT_SIZE) {
        flush();
        check(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
        return;
    }
    buffer_.append(text);
    if (buffer_.size() >= OUTPUT_SIZE)
        flush();
}

bool Output::flush()
{
    check(buffer_.empty() || std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) == buffer_.size());
    buffer_.clear();
    // Flushes stdio's own buffer every time, even when this one was empty.
    check(std::fflush(stdout) == 0);
    return error_.empty();
}

void Output::check(bool ok)
{
    // Only the first failure is kept; "write error" is used when errno gives nothing.
    if (!ok && error_.empty())
        error_ = errno != 0 ? std::strerror(errno) : "write error";
}

Reporter::Reporter(std::string program, bool quiet, bool progress)
    : program_(std::move(program))
    , quiet_(quiet)
    , showProgress_(progress && !quiet && isTerminal(stderr) && !isTerminal(stdout))
{}

Reporter::~Reporter()
{
    clearProgress();
}

void Reporter::error(std::string_view message)
{
    // Errors that stop a file are shown even with --quiet.
    clearProgress();
    std::fprintf(stderr, "%s: %.*s\n", program_.c_str(), static_cast<int>(message.size()), message.data());
}

void Reporter::atLine(std::string_view file, std::uint64_t line, std::string_view message)
{
    if (quiet_)
        return;
    clearProgress();
    std::fprintf(stderr, "%.*s:%llu: %.*s\n", static_cast<int>(file.size()), file.data(),
                 static_cast<unsigned long long>(line), static_cast<int>(message.size()), message.data());
}

void Reporter::progress(std::string_view file, std::uint64_t bytes, std::optional<std::uint64_t> total)
{
    if (!showProgress_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first call only starts the clock.
    if (!timing_) {
        timing_ = true;
        started_ = now;
        drawnAt_ = now;
        return;
    }
    using namespace std::chrono_literals;
    if (now - started_ < 1s || now - drawnAt_ < 250ms)
        return;
    drawnAt_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    const double rate = mib / seconds;
    const int name = static_cast<int>(file.size());
    // A percentage needs a known, non-zero total not passed yet. With 25 MiB of 100 read after 5
    // s, this shows 25%, 5.0 MiB/s and 15 s left; the 0.001 floor keeps the division finite.
    if (total && *total >= bytes && *total > 0) {
        const double left = static_cast<double>(*total - bytes) / (1024.0 * 1024.0) / std::max(rate, 0.001);
        std::fprintf(stderr, "\r%s: %.*s: %.0f%%, %.1f MiB/s, %.0f s left ", program_.c_str(), name, file.data(),
                     100.0 * static_cast<double>(bytes) / static_cast<double>(*total), rate, left);
    } else {
        std::fprintf(stderr, "\r%s: %.*s: %.1f MiB read, %.1f MiB/s ", program_.c_str(), name, file.data(), mib, rate);
    }
    std::fflush(stderr);
    drawn_ = true;
}

void Reporter::endOfFile()
{
    clearProgress();
    timing_ = false;
}

void Reporter::clearProgress()
{
    if (!drawn_)
        return;
    // The carriage return and the erase-to-end-of-line escape wipe the drawn line in place.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace vantrel::cli
