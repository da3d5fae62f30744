// vantrel-cli extract: every link inside any text, decoded.
#include <unordered_set>
#include <vector>

#include "commands.h"
#include "session.h"
#include "vantrel/record.h"
#include "vantrel/scanner.h"

namespace vantrel::cli {

namespace {

constexpr std::size_t PIECE = std::size_t{256} << 10;

// Prose mentions schemes too ("thunder:// links"): a scheme with nothing
// after it is no link and no failure.
bool isBareScheme(std::string_view link)
{
    const std::size_t separator = link.find("//");
    return separator != std::string_view::npos && separator + 2 == link.size();
}

}  // namespace

int extractCommand(const Options& options, Reporter& reporter)
{
    Session session(options, reporter);
    const ReadOptions readOptions{.strict = options.strict, .charset = options.charset};
    GbkConverter gbk;
    Reading reading;
    RecordWriter records;
    std::string out;
    std::unordered_set<std::string> seen;  // with --unique
    bool anyFound = false;
    std::vector<char> piece(PIECE);
    std::vector<FoundLink> found;
    const int status = session.run([&](Input& input) {
        LinkScanner scanner;
        std::uint64_t bytes = 0;
        const auto handleFound = [&] {
            for (const FoundLink& f : found) {
                if (f.tooLong) {
                    anyFound = true;
                    session.lineFailed(input, f.line, FOUND_LINK_TOO_LONG);
                    continue;
                }
                if (isBareScheme(f.link) || (options.unique && !seen.insert(f.link).second))
                    continue;
                anyFound = true;
                readLink(f.link, reading, readOptions);
                unescapeIfAsked(options, reading);
                if (!reading.ok()) {
                    // Quoted as an address is shown: one line, no control bytes.
                    std::string why = std::string(errorMessage(reading.error)) + ": ";
                    appendAsUtf8(std::string_view(f.link).substr(0, 80), Charset::Utf8, gbk, why);
                    session.lineFailed(input, f.line, why);
                }
                if (options.json) {
                    out.clear();
                    records.reading({input.name(), f.line}, f.link, reading, options.url, out);
                    out += '\n';
                    session.output().write(out);
                } else if (reading.ok()) {
                    out.clear();
                    if (options.links)
                        out.append(f.link).append("\t");
                    appendAddress(reading, options, gbk, out);
                    session.output().line(out);
                }
            }
            found.clear();
        };
        for (std::size_t n; (n = input.read(piece.data(), piece.size())) > 0;) {
            bytes += n;
            reporter.progress(input.name(), bytes, input.size());
            scanner.feed(std::string_view(piece.data(), n), found);
            handleFound();
            session.output().flush();
        }
        scanner.finish(found);
        handleFound();
    });
    // As grep does: no link found is a status of its own.
    return status == ALL_CONVERTED && !anyFound ? SOME_FAILED : status;
}

}  // namespace vantrel::cli
