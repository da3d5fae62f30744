// vantrel-cli encode: one address per line in, one link per line out.
#include <algorithm>

#include "commands.h"
#include "session.h"
#include "vantrel/links.h"

namespace vantrel::cli {

namespace {

std::string_view trimBlanks(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t\f\v\r");
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\f\v\r") - first + 1);
}

void toLink(LinkFormat format, std::string_view address, std::string& link)
{
    switch (format) {
    case LinkFormat::Flashget: toFlashgetLink(address, link); break;
    case LinkFormat::Qqdl: toQqdlLink(address, link); break;
    case LinkFormat::Thunder:
    case LinkFormat::None: toThunderLink(address, link); break;
    }
}

}  // namespace

int encodeCommand(const Options& options, Reporter& reporter)
{
    Session session(options, reporter);
    // Links carry GBK unless told otherwise, as the download managers expect.
    const Charset charset = options.charset.value_or(Charset::Gbk);
    std::string bytes;
    std::string link;
    return session.run([&](Input& input) {
        LineReader lines(input, &session.output());
        std::string_view line;
        for (LineReader::Status status; (status = lines.next(line)) != LineReader::Status::End;) {
            reporter.progress(input.name(), lines.bytesRead());
            const std::string_view address = status == LineReader::Status::Line ? trimBlanks(line) : "";
            std::string_view error;
            if (status == LineReader::Status::TooLong) {
                error = "line longer than 4 MiB, skipped";
            } else if (address.empty()) {
                if (!options.json)
                    session.output().line({});
                continue;
            } else if (!options.raw && !isValidUtf8(address)) {
                error = "not UTF-8 text (--raw encodes the bytes as they are)";
            }

            link.clear();
            if (error.empty()) {
                bytes.clear();
                if (charset == Charset::Gbk && !options.raw) {
                    session.gbk().appendGbkFromUtf8(address, bytes);
                } else {
                    // A zero byte cannot travel in a link; it goes percent-encoded.
                    for (char c : address)
                        c == '\0' ? bytes.append("%00") : bytes.append(1, c);
                }
                toLink(options.to, bytes, link);
            } else {
                session.lineFailed(input, lines.lineNumber(), error);
            }

            if (options.json) {
                nlohmann::ordered_json record = Session::record(input, lines.lineNumber(), line);
                record["format"] = formatName(options.to);
                record["address"] = error.empty() ? nlohmann::ordered_json(asUtf8(address)) : nlohmann::ordered_json();
                record["charset"] = error.empty() ? nlohmann::ordered_json(charsetName(options.raw ? detectCharset(bytes)
                                                                                          : charset))
                                                  : nlohmann::ordered_json();
                record["link"] = error.empty() ? nlohmann::ordered_json(link) : nlohmann::ordered_json();
                record["repairs"] = nlohmann::ordered_json::array();
                record["error"] = error.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(error);
                session.writeRecord(record);
            } else {
                session.output().line(link);
            }
        }
    });
}

}  // namespace vantrel::cli
