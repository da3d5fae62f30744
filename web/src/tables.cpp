// Writes the table that the page's and the extension's scripts are built
// with (tables.h): run by Node at build time, from the same headers that
// the module and vantrel-cli are built from.
//   node vantrel-tables.js OUT.json
#include <cstdio>
#include <string>

#include "tables.h"
#include "vantrel/reader.h"

namespace {

using namespace vantrel;

std::string quoted(std::string_view text)
{
    // Names and keys only: lower-case ASCII, nothing to escape.
    return "\"" + std::string(text) + "\"";
}

std::string table()
{
    std::string json = "{\n  \"schemes\": [";
    for (const LinkScheme& scheme : LINK_SCHEMES)
        json += (&scheme == LINK_SCHEMES ? "" : ", ") + quoted(scheme.name);
    json += "],\n  \"charsetCodes\": {";
    for (std::size_t code = 0; code < std::size(web::CHARSET_CHOICES); ++code) {
        const auto& choice = web::CHARSET_CHOICES[code];
        json +=
            (code == 0 ? "" : ", ") + quoted(choice ? charsetName(*choice) : "detected") + ": " + std::to_string(code);
    }
    json += "},\n  \"formatCodes\": {";
    for (std::size_t code = 0; code < std::size(web::FORMAT_CHOICES); ++code)
        json += (code == 0 ? "" : ", ") + quoted(formatName(web::FORMAT_CHOICES[code])) + ": " + std::to_string(code);
    json += "},\n  \"maxLinkSize\": " + std::to_string(MAX_LINK_SIZE);
    json += ",\n  \"maxPageLinks\": " + std::to_string(web::MAX_PAGE_LINKS);
    json += ",\n  \"maxPageHrefCharacters\": " + std::to_string(web::MAX_PAGE_HREF_CHARACTERS);
    json += ",\n  \"maxPageTextCharacters\": " + std::to_string(web::MAX_PAGE_TEXT_CHARACTERS);
    json += "\n}\n";
    return json;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: vantrel-tables OUT.json\n", stderr);
        return 2;
    }
    const std::string json = table();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(json.data(), 1, json.size(), out) != json.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
