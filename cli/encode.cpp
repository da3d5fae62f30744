// vantrel-cli encode: one address per line in, one link per line out.
#include <optional>

#include "commands.h"
#include "session.h"

namespace vantrel::cli {

namespace {

std::string_view trimBlanks(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t\f\v\r");
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\f\v\r") - first + 1);
}

constexpr std::string_view NOT_UTF8 = "not UTF-8 text (--raw encodes the bytes as they are)";
constexpr std::string_view NOT_GBK = "not GBK text (--raw encodes the bytes as they are)";
// decode takes no longer line: a link it cannot read is not written.
constexpr std::string_view LINK_TOO_LONG = "its link would be longer than 4 MiB, skipped";

// A zero byte cannot travel in a link; it goes percent-encoded.
void escapeZeros(std::string& bytes)
{
    if (bytes.find('\0') == std::string::npos)
        return;
    std::string escaped;
    for (char c : bytes)
        c == '\0' ? escaped.append("%00") : escaped.append(1, c);
    bytes = std::move(escaped);
}

class Encoder : public LineConverter {
public:
    Encoder(const Options& options, const Input& input)
        : options_(options)
        // Links carry GBK unless told otherwise, as the download managers expect.
        , charset_(options.charset.value_or(Charset::Gbk))
        , input_(input)
        , file_(input.name())
    {}

    void convert(std::string_view line, std::uint64_t number, Batch& batch) override
    {
        // Blanks around an address are no part of it; a blank line stays blank.
        const std::string_view address = trimBlanks(line);
        if (address.empty()) {
            if (!options_.json)
                batch.output += '\n';
            return;
        }
        // Most addresses are ASCII without a zero: the same bytes in every charset.
        std::string_view bytes = address;
        if (!isPlainAscii(address)) {
            bytes_.clear();
            if (options_.raw) {
                bytes_.assign(address);
            } else if (textCharset(address) == Charset::Utf8) {
                if (charset_ == Charset::Gbk) {
                    if (!gbk_.appendGbkFromUtf8(address, bytes_))
                        return fail(line, number, NOT_UTF8, batch);
                } else if (!isValidUtf8(address)) {
                    return fail(line, number, NOT_UTF8, batch);
                } else {
                    bytes_.assign(address);
                }
            } else {
                if (!isValidGbk(address))
                    return fail(line, number, NOT_GBK, batch);
                if (charset_ == Charset::Gbk)
                    bytes_.assign(address);
                else
                    gbk_.appendUtf8(address, bytes_);
            }
            escapeZeros(bytes_);
            bytes = bytes_;
        }
        writeLink(options_.to, bytes, link_);
        if (link_.size() > MAX_LINE)
            return fail(line, number, LINK_TOO_LONG, batch);
        if (!options_.json) {
            batch.output.append(link_);
            batch.output += '\n';
            return;
        }
        Json r = record(file_, number, line);
        r["format"] = formatName(options_.to);
        r["address"] = options_.raw || textCharset(address) == Charset::Utf8 ? asUtf8(address) : gbkAsUtf8(address);
        r["charset"] = charsetName(options_.raw ? detectCharset(bytes) : charset_);
        r["link"] = link_;
        r["repairs"] = Json::array();
        r["error"] = nullptr;
        appendRecord(r, batch.output);
    }

    void skipped(std::uint64_t number, Batch& batch) override { fail(std::nullopt, number, LINE_TOO_LONG, batch); }

private:
    // `line` is nullopt for a line that was too long to keep.
    void fail(std::optional<std::string_view> line, std::uint64_t number, std::string_view why, Batch& batch)
    {
        batch.failures.emplace_back(number, why);
        if (!options_.json) {
            batch.output += '\n';
            return;
        }
        appendRecord(failedRecord(file_, number, line, formatName(options_.to), true, why), batch.output);
    }

    // How the line's text is written: as told, UTF-8 after a byte-order
    // mark, else UTF-8 where it is valid UTF-8 and GBK where not.
    Charset textCharset(std::string_view text) const
    {
        if (options_.inputCharset)
            return *options_.inputCharset;
        return input_.startedWithByteOrderMark() || isValidUtf8(text) ? Charset::Utf8 : Charset::Gbk;
    }

    std::string gbkAsUtf8(std::string_view gbk)
    {
        std::string utf8;
        gbk_.appendUtf8(gbk, utf8);
        return utf8;
    }

    const Options& options_;
    const Charset charset_;
    const Input& input_;
    const std::string file_;
    GbkConverter gbk_;
    std::string bytes_;
    std::string link_;
};

}  // namespace

int encodeCommand(const Options& options, Reporter& reporter)
{
    return convertEachInput<Encoder>(options, reporter);
}

}  // namespace vantrel::cli
