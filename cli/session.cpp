#include "session.h"

#include <algorithm>

namespace vantrel::cli {

std::string asUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    appendUtf8Replacing(bytes, out);
    return out;
}

Session::Session(const Options& options, Reporter& reporter)
    : options_(options)
    , reporter_(reporter)
{
}

int Session::run(const std::function<void(Input&)>& each)
{
    const std::vector<std::string> stdinOnly{"-"};
    const std::vector<std::string>& names = options_.files.empty() ? stdinOnly : options_.files;
    for (const std::string& name : names) {
        std::string error;
        const auto input = Input::open(name, error);
        if (!input) {
            reporter_.error(name + ": " + error);
            status_ = TROUBLE;
            continue;
        }
        each(*input);
        reporter_.endOfFile();
        if (!input->error().empty()) {
            reporter_.error(name + ": " + input->error());
            status_ = TROUBLE;
        }
    }
    if (!output_.flush()) {
        reporter_.error("cannot write the output");
        status_ = TROUBLE;
    }
    return status_;
}

void Session::lineFailed(const Input& input, std::uint64_t line, std::string_view why)
{
    reporter_.atLine(input.name(), line, why);
    status_ = std::max(status_, SOME_FAILED);
}

void Session::writeRecord(const nlohmann::ordered_json& record)
{
    output_.line(record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

nlohmann::ordered_json Session::record(const Input& input, std::uint64_t line, std::string_view text)
{
    return {{"file", asUtf8(input.name())}, {"line", line}, {"input", asUtf8(text)}};
}

void Session::addReading(nlohmann::ordered_json& record, const Reading& reading)
{
    record["format"] = reading.format == LinkFormat::None ? nlohmann::ordered_json() : formatName(reading.format);
    if (reading.ok()) {
        scratch_.clear();
        appendAsUtf8(reading.address, reading.charset, gbk_, scratch_);
        record["address"] = scratch_;
        record["charset"] = charsetName(reading.charset);
    } else {
        record["address"] = nullptr;
        record["charset"] = nullptr;
    }
    nlohmann::ordered_json repairs = nlohmann::ordered_json::array();
    reading.repairs.forEach([&](Repair r) { repairs.push_back(repairName(r)); });
    record["repairs"] = std::move(repairs);
    record["error"] = reading.ok() ? nlohmann::ordered_json() : errorMessage(reading.error);
}

void Session::appendAddress(const Reading& reading, std::string& out)
{
    if (options_.raw)
        out.append(reading.address);
    else
        appendAsUtf8(reading.address, reading.charset, gbk_, out);
}

}  // namespace vantrel::cli
