// vantrel-cli decode: one link per line in, one address per line out.
#include "commands.h"
#include "session.h"
#include "vantrel/record.h"

namespace vantrel::cli {

namespace {

bool isBlankLine(std::string_view line)
{
    return line.find_first_not_of(" \t\f\v\r") == std::string_view::npos;
}

class Decoder : public LineConverter {
public:
    Decoder(const Options& options, const Input& input)
        : options_(options)
        , readOptions_{.strict = options.strict, .charset = options.charset}
        , file_(input.name())
    {}

    void convert(std::string_view line, std::uint64_t number, Batch& batch) override
    {
        // A blank line stays a blank line: lists have them, and nothing is lost.
        if (isBlankLine(line)) {
            if (!options_.json)
                batch.output += '\n';
            return;
        }
        readLink(line, reading_, readOptions_);
        unescapeIfAsked(options_, reading_);
        // With --keep, a line that is no link (a plain address) is its own result.
        const bool kept = options_.keep && reading_.error == ReadError::NotALink;
        if (!reading_.ok() && !kept)
            batch.failures.emplace_back(number, errorMessage(reading_.error));
        if (options_.json) {
            records_.reading({file_, number}, line, reading_, options_.url, batch.output, kept);
            batch.output += '\n';
            return;
        }
        if (reading_.ok())
            appendAddress(reading_, options_, gbk_, batch.output);
        else if (kept)
            batch.output.append(line);
        batch.output += '\n';
    }

    void skipped(std::uint64_t number, Batch& batch) override
    {
        batch.failures.emplace_back(number, LINE_TOO_LONG);
        if (!options_.json) {
            batch.output += '\n';
            return;
        }
        records_.failure({file_, number}, std::nullopt, std::nullopt, false, LINE_TOO_LONG, TOO_LONG, batch.output);
        batch.output += '\n';
    }

private:
    const Options& options_;
    const ReadOptions readOptions_;
    const std::string file_;
    Reading reading_;
    GbkConverter gbk_;
    RecordWriter records_;
};

}  // namespace

int decodeCommand(const Options& options, Reporter& reporter)
{
    return convertEachInput<Decoder>(options, reporter);
}

}  // namespace vantrel::cli
