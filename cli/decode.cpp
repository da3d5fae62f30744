// vantrel-cli decode: one link per line in, one address per line out.
#include "commands.h"
#include "session.h"

namespace vantrel::cli {

namespace {

bool isBlankLine(std::string_view line)
{
    return line.find_first_not_of(" \t\f\v\r") == std::string_view::npos;
}

}  // namespace

int decodeCommand(const Options& options, Reporter& reporter)
{
    Session session(options, reporter);
    const ReadOptions readOptions{.strict = options.strict, .charset = options.charset};
    Reading reading;
    return session.run([&](Input& input) {
        LineReader lines(input, &session.output());
        std::string_view line;
        for (LineReader::Status status; (status = lines.next(line)) != LineReader::Status::End;) {
            reporter.progress(input.name(), lines.bytesRead());
            if (status == LineReader::Status::TooLong) {
                session.lineFailed(input, lines.lineNumber(), "line longer than 4 MiB, skipped");
                if (!options.json)
                    session.output().line({});
                continue;
            }
            // A blank line stays a blank line: lists have them, and nothing is lost.
            if (isBlankLine(line)) {
                if (!options.json)
                    session.output().line({});
                continue;
            }
            readLink(line, reading, readOptions);
            if (!reading.ok())
                session.lineFailed(input, lines.lineNumber(), errorMessage(reading.error));
            if (options.json) {
                nlohmann::ordered_json record = Session::record(input, lines.lineNumber(), line);
                session.addReading(record, reading);
                session.writeRecord(record);
            } else if (reading.ok()) {
                session.appendAddress(reading, session.output().pending());
                session.output().endLine();
            } else {
                session.output().line({});
            }
        }
    });
}

}  // namespace vantrel::cli
