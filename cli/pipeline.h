// Line-by-line conversion in threads: this one reads and writes, workers
// convert, and the results leave in the order of the input. A few batches
// of lines are in flight at a time, so memory stays bounded whatever the
// size of the input; a batch leaves as soon as its lines are in, so that a
// line typed or piped in is answered at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantrel/reader.h"

namespace vantrel::cli {

class Input;
class Output;
class Reporter;

// A line longer than this (without its line break) is skipped whole and
// reported: the reader's limit, so that encode writes no line that decode
// refuses.
inline constexpr std::size_t MAX_LINE = MAX_LINK_SIZE;

// Bytes read from the input, in a buffer that grows without being zeroed.
class InputBytes {
public:
    [[nodiscard]] const char* data() const { return data_.get(); }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] std::string_view view() const { return {data_.get(), size_}; }
    void clear() { size_ = 0; }
    void shrink(std::size_t size) { size_ = size; }
    void assign(std::string_view bytes);
    // Room for `count` more bytes after the content; fill, then commit.
    char* room(std::size_t count);
    void commit(std::size_t count) { size_ += count; }
    void swap(InputBytes& other) noexcept
    {
        data_.swap(other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct Batch {
    InputBytes input;             // whole lines; only the input's last line may lack its "\n"
    std::uint64_t firstLine = 1;  // 1 when lines are numbered within the batch
    std::uint64_t lines = 0;      // how many it held, counted by the worker
    bool tooLong = false;         // instead of lines: line firstLine was longer than MAX_LINE
    bool outOfMemory = false;     // converting it ran out of memory
    std::string output;
    std::vector<std::pair<std::uint64_t, std::string>> failures;  // line number, reason
    // What the lines before these proved of the input's charset (encode's).
    std::optional<Charset> proved;
};

// What a command does with each line; runs on the worker thread.
class LineConverter {
public:
    virtual ~LineConverter() = default;
    // Appends the line's result, with its "\n", to batch.output, and notes a
    // failure in batch.failures. `line` comes without "\n" or "\r\n".
    virtual void convert(std::string_view line, std::uint64_t number, Batch& batch) = 0;
    // Line `number` was too long to hold and was skipped.
    virtual void skipped(std::uint64_t number, Batch& batch) = 0;
    // A batch's lines are next.
    virtual void begin(const Batch& /*batch*/) {}
};

// Converts every line of `input` with converters made by `makeConverter`,
// one for each worker thread; says whether some line failed. With
// `numberAhead`, lines are counted before they are converted, so that the
// converters see each line's number in the input (for output that carries
// it); otherwise they see its number within its batch, which saves a pass
// over the input, and failures are renumbered as they are reported.
// `beforeHanding`, if any, sees each batch on this thread, in the input's
// order, before a worker does.
bool convertLines(Input& input, Output& output, Reporter& reporter, bool numberAhead,
                  const std::function<std::unique_ptr<LineConverter>()>& makeConverter,
                  const std::function<void(Batch&)>& beforeHanding = {});

}  // namespace vantrel::cli
