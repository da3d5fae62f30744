// vantrel-cli encode: one address per line in, one link per line out.
#include <optional>

#include "commands.h"
#include "session.h"
#include "vantrel/encoder.h"
#include "vantrel/record.h"

namespace vantrel::cli {

namespace {

// What the command line adds to the reader's reasons: its way out.
constexpr std::string_view RAW_HINT = " (--raw encodes the bytes as they are)";

EncodeOptions encodeOptions(const Options& options)
{
    // Links carry GBK unless told otherwise, as the download managers expect.
    return {.format = options.to,
            .text = options.inputCharset,
            .link = options.charset.value_or(Charset::Gbk),
            .raw = options.raw};
}

class Encoder : public LineConverter {
public:
    Encoder(const Options& options, const Input& input)
        : options_(options)
        , input_(input)
        , file_(input.name())
        , encoder_(encodeOptions(options))
    {}

    // Batches are encoded in several threads: each goes on from what the
    // lines before it proved, as the reading thread found it.
    void begin(const Batch& batch) override
    {
        if (input_.startedWithByteOrderMark())
            encoder_.startsWithByteOrderMark();
        encoder_.goOnFrom(batch.proved);
    }

    void convert(std::string_view line, std::uint64_t number, Batch& batch) override
    {
        encoder_.encode(line, encoding_);
        // A blank line stays blank.
        if (encoding_.blank) {
            if (!options_.json)
                batch.output += '\n';
            return;
        }
        if (!encoding_.ok()) {
            std::string why(errorMessage(encoding_.error));
            if (encoding_.error != EncodeError::LinkTooLong)
                why += RAW_HINT;
            return fail(line, number, why, errorKey(encoding_.error), batch);
        }
        if (!options_.json) {
            batch.output.append(encoding_.link);
            batch.output += '\n';
            return;
        }
        records_.encoding({file_, number}, line, encoder_.options().format, encoding_, batch.output);
        batch.output += '\n';
    }

    void skipped(std::uint64_t number, Batch& batch) override
    {
        fail(std::nullopt, number, LINE_TOO_LONG, TOO_LONG, batch);
    }

private:
    // `line` is nullopt for a line that was too long to keep.
    void fail(std::optional<std::string_view> line, std::uint64_t number, std::string_view why, std::string_view code,
              Batch& batch)
    {
        batch.failures.emplace_back(number, why);
        if (!options_.json) {
            batch.output += '\n';
            return;
        }
        records_.failure({file_, number}, line, encoder_.options().format, true, why, code, batch.output);
        batch.output += '\n';
    }

    const Options& options_;
    const Input& input_;
    const std::string file_;
    LinkEncoder encoder_;
    Encoding encoding_;
    RecordWriter records_;
};

}  // namespace

int encodeCommand(const Options& options, Reporter& reporter)
{
    Session session(options, reporter);
    return session.run([&](Input& input) {
        // What the input proves is found here, in its order, as far as the
        // first proof; the workers take it from there.
        LinkEncoder watcher(encodeOptions(options));
        const auto notice = [&](Batch& batch) {
            if (input.startedWithByteOrderMark())
                watcher.startsWithByteOrderMark();
            batch.proved = watcher.proved();
            // ASCII proves nothing: most inputs are all ASCII.
            if (batch.tooLong || isPlainAscii(batch.input.view()))
                return;
            for (std::string_view rest = batch.input.view(); !rest.empty() && !watcher.proved();) {
                const std::size_t lf = rest.find('\n');
                std::string_view line = rest.substr(0, lf);
                rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
                if (line.ends_with('\r'))
                    line.remove_suffix(1);
                if (line.size() <= MAX_LINE)  // as the workers take lines
                    watcher.notice(line);
            }
        };
        const auto make = [&] { return std::make_unique<Encoder>(options, input); };
        if (convertLines(input, session.output(), reporter, options.json, make, notice))
            session.someFailed();
    });
}

}  // namespace vantrel::cli
