// Streaming input and output for the commands: bounded memory whatever the
// size of what passes through.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// A named file, or standard input for "-".
class Input {
public:
    // Null, with `error` saying why, when the file cannot be opened.
    static std::unique_ptr<Input> open(const std::string& name, std::string& error);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // How a message names it: the file name, or "-" for standard input.
    [[nodiscard]] const std::string& name() const { return name_; }
    // Bytes read into `buffer`; 0 at the end or on an error (see error()).
    // A UTF-8 byte-order mark at the start is left out.
    std::size_t read(char* buffer, std::size_t size);
    // Empty unless reading failed.
    [[nodiscard]] const std::string& error() const { return error_; }
    // The size of a regular file; nothing for a pipe or a terminal.
    [[nodiscard]] std::optional<std::uint64_t> size() const { return size_; }
    // Known once the first bytes are read: the input began with a UTF-8
    // byte-order mark, which says its text is UTF-8.
    [[nodiscard]] bool startedWithByteOrderMark() const { return byteOrderMark_; }

private:
    Input(std::string name, std::FILE* file, bool owned);
    std::size_t readSomeBytes(char* buffer, std::size_t size);
    std::string name_;
    std::FILE* file_;
    bool owned_;
    std::optional<std::uint64_t> size_;
    bool started_ = false;
    bool byteOrderMark_ = false;
    std::string error_;
};

// Standard output through a buffer; written in whole lines.
class Output {
public:
    Output();
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void line(std::string_view text);
    void write(std::string_view text);
    // False when some writing failed (a full disk, a closed pipe).
    bool flush();
    // Why the first failed write failed ("No space left on device").
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    void check(bool ok);
    std::string buffer_;
    std::string error_;
};

// Messages on standard error, and the progress line while a large file is
// read in a terminal whose output goes elsewhere (a file, a pipe): so that
// it never mixes into the output.
class Reporter {
public:
    Reporter(std::string program, bool quiet, bool progress);
    ~Reporter();

    // "program: message"
    void error(std::string_view message);
    // "FILE:LINE: message"
    void atLine(std::string_view file, std::uint64_t line, std::string_view message);
    // Bytes of `file` read so far, of `total` where known; draws the
    // progress line at most a few times a second, once reading has taken
    // more than a second.
    void progress(std::string_view file, std::uint64_t bytes, std::optional<std::uint64_t> total);
    void endOfFile();

private:
    void clearProgress();
    std::string program_;
    bool quiet_;
    bool showProgress_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_{};
    std::chrono::steady_clock::time_point drawnAt_{};
    bool timing_ = false;
};

}  // namespace vantrel::cli
