// The links the page writes for a file, as its script hands the file to the
// module: after a UTF-8 byte-order mark as UTF-8 text, otherwise found out,
// in runs of whole lines of about 32 KiB. One link a line, "" for a line the
// page refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page_api.h"

namespace vantrel::test_support {

inline std::vector<std::string> pageLinks(std::string_view file, LinkFormat format)
{
    constexpr std::size_t PIECE = 32 * 1024;
    EncodeOptions options;
    options.format = format;
    if (file.starts_with("\xEF\xBB\xBF")) {
        file.remove_prefix(3);
        options.text = Charset::Utf8;
    }
    web::Encoder encoder(options);
    std::vector<std::string> links;
    std::string json;
    std::uint64_t line = 1;
    while (!file.empty()) {
        std::size_t end = file.size();
        if (file.size() > PIECE) {
            std::size_t lf = file.substr(0, PIECE).rfind('\n');
            if (lf == std::string_view::npos)
                lf = file.find('\n', PIECE);
            if (lf != std::string_view::npos)
                end = lf + 1;
        }
        const std::string_view run = file.substr(0, end);
        const std::size_t before = encoder.size();
        encoder.encode(run, line);
        json.clear();
        encoder.json(before, encoder.size() - before, json);
        for (std::size_t at = 0; (at = json.find("\"link\":", at)) != std::string::npos;) {
            at += 7;
            if (json[at] == '"') {
                const std::size_t close = json.find('"', at + 1);
                links.push_back(json.substr(at + 1, close - at - 1));
            } else {
                links.emplace_back();
            }
        }
        for (const char c : run)
            line += c == '\n' ? 1 : 0;
        file.remove_prefix(end);
    }
    return links;
}

}  // namespace vantrel::test_support
