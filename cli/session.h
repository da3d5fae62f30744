// What every command shares: the inputs in turn, the output, a JSON record.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "io.h"

namespace vantrel::cli {

class Session {
public:
    Session(const Options& options, Reporter& reporter);

    // Runs `each` on every input in turn; an input that cannot be opened or
    // read is reported and makes the status TROUBLE. Returns the exit status.
    int run(const std::function<void(Input&)>& each);

    void lineFailed(const Input& input, std::uint64_t line, std::string_view why);
    void writeRecord(const nlohmann::ordered_json& record);

    // A JSON record's common fields.
    static nlohmann::ordered_json record(const Input& input, std::uint64_t line, std::string_view text);
    // The reading's fields, the address as UTF-8.
    void addReading(nlohmann::ordered_json& record, const Reading& reading);

    // The address as the output should carry it: raw bytes with --raw,
    // otherwise UTF-8 by its charset.
    void appendAddress(const Reading& reading, std::string& out);

    Output& output() { return output_; }
    Reporter& reporter() { return reporter_; }
    const Options& options() const { return options_; }
    GbkConverter& gbk() { return gbk_; }

private:
    const Options& options_;
    Reporter& reporter_;
    Output output_;
    GbkConverter gbk_;
    int status_ = ALL_CONVERTED;
    std::string scratch_;
};

// JSON needs UTF-8: bytes that are not become U+FFFD.
std::string asUtf8(std::string_view bytes);

}  // namespace vantrel::cli
