// vantrel-cli extract: every link inside any text, decoded.
#include <unordered_set>
#include <vector>

#include "commands.h"
#include "session.h"
#include "vantrel/extractor.h"
#include "vantrel/record.h"
#include "vantrel/shown.h"

namespace vantrel::cli {

namespace {

constexpr std::size_t PIECE = std::size_t{256} << 10;

}  // namespace

int extractCommand(const Options& options, Reporter& reporter)
{
    Session session(options, reporter);
    const ReadOptions readOptions{.strict = options.strict, .charset = options.charset};
    GbkConverter gbk;
    RecordWriter records;
    std::string out;
    std::unordered_set<std::string> seen;  // with --unique
    bool anyFound = false;
    std::vector<char> piece(PIECE);
    const int status = session.run([&](Input& input) {
        LinkExtractor extractor(readOptions);
        std::uint64_t bytes = 0;
        const auto handOn = [&](const ExtractedLink& found) {
            anyFound = true;
            if (found.tooLong) {
                session.lineFailed(input, found.line, FOUND_LINK_TOO_LONG);
                return;
            }
            if (options.unique && !seen.emplace(found.link).second)
                return;
            Reading& reading = found.reading;
            unescapeIfAsked(options, reading);
            if (!reading.ok()) {
                // Quoted as an address is shown: one line, no control bytes.
                std::string why = std::string(errorMessage(reading.error)) + ": ";
                appendAsUtf8(found.link.substr(0, 80), Charset::Utf8, gbk, why);
                session.lineFailed(input, found.line, why);
            }
            if (options.json) {
                out.clear();
                records.reading({input.name(), found.line}, found.link, reading, options.url, out);
                out += '\n';
                session.output().write(out);
            } else if (reading.ok()) {
                out.clear();
                if (options.links)
                    out.append(found.link).append("\t");
                appendAddress(reading, options, gbk, out);
                session.output().line(out);
            }
        };
        for (std::size_t n; (n = input.read(piece.data(), piece.size())) > 0;) {
            bytes += n;
            reporter.progress(input.name(), bytes, input.size());
            extractor.feed(std::string_view(piece.data(), n), handOn);
            session.output().flush();
        }
        extractor.finish(handOn);
    });
    // As grep does: no link found is a status of its own.
    return status == ALL_CONVERTED && !anyFound ? SOME_FAILED : status;
}

}  // namespace vantrel::cli
