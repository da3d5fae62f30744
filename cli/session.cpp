#include "session.h"

#include <algorithm>

namespace vantrel::cli {

std::string asUtf8(std::string_view bytes)
{
    std::string out;
    appendUtf8Replacing(bytes, out);
    return out;
}

Session::Session(const Options& options, Reporter& reporter)
    : options_(options)
    , reporter_(reporter)
{}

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
        reporter_.error("cannot write the output: " + output_.error());
        status_ = TROUBLE;
    }
    return status_;
}

void Session::someFailed()
{
    status_ = std::max(status_, SOME_FAILED);
}

void Session::lineFailed(const Input& input, std::uint64_t line, std::string_view why)
{
    reporter_.atLine(input.name(), line, why);
    someFailed();
}

Json record(std::string_view file, std::uint64_t line, std::string_view text)
{
    return {{"file", asUtf8(file)}, {"line", line}, {"input", asUtf8(text)}};
}

Json failedRecord(std::string_view file, std::uint64_t line, std::optional<std::string_view> text, Json format,
                  bool withLink, std::string_view why)
{
    Json r = record(file, line, text.value_or(std::string_view()));
    if (!text)
        r["input"] = nullptr;
    r["format"] = std::move(format);
    r["address"] = nullptr;
    r["charset"] = nullptr;
    if (withLink)
        r["link"] = nullptr;
    r["repairs"] = Json::array();
    r["error"] = why;
    return r;
}

void addReading(Json& record, const Reading& reading, const Options& options, GbkConverter& gbk)
{
    record["format"] = reading.format == LinkFormat::None ? Json() : Json(formatName(reading.format));
    if (reading.ok()) {
        std::string address;
        appendAsUtf8(reading.address, reading.charset, gbk, address);
        record["address"] = std::move(address);
        record["charset"] = charsetName(reading.charset);
        if (options.url) {
            std::string url;
            appendAsUrl(reading.address, url);
            record["url"] = std::move(url);
        }
    } else {
        record["address"] = nullptr;
        record["charset"] = nullptr;
    }
    Json repairs = Json::array();
    reading.repairs.forEach([&](Repair r) { repairs.push_back(repairName(r)); });
    record["repairs"] = std::move(repairs);
    record["error"] = reading.ok() ? Json() : Json(errorMessage(reading.error));
}

void appendRecord(const Json& record, std::string& out)
{
    out.append(record.dump(-1, ' ', false, Json::error_handler_t::replace));
    out += '\n';
}

void unescapeIfAsked(const Options& options, Reading& reading)
{
    if (options.unescape && reading.ok() && (reading.charset == Charset::Ascii || reading.charset == Charset::Utf8) &&
        unescapeUtf8(reading.address))
        reading.charset = Charset::Utf8;
}

void appendAddress(const Reading& reading, const Options& options, GbkConverter& gbk, std::string& out)
{
    if (options.raw) {
        out.append(reading.address);
    } else if (options.url) {
        appendAsUrl(reading.address, out);
    } else {
        const std::size_t at = out.size();
        appendAsUtf8(reading.address, reading.charset, gbk, out);
        // One address a line: a line break inside one would show it as two,
        // and a CR in a terminal would write its end over its start.
        const std::string_view shown = std::string_view(out).substr(at);
        if (shown.find('\n') != std::string_view::npos || shown.find('\r') != std::string_view::npos) {
            const std::string copy(shown);
            out.resize(at);
            for (const char c : copy)
                c == '\r' ? out.append("%0D") : c == '\n' ? out.append("%0A") : out.append(1, c);
        }
    }
}

}  // namespace vantrel::cli
