// The addresses that try to be shown as something else: line breaks that
// make one address two, terminal controls, direction overrides. One table,
// hostile_addresses.json, for the reader's tests and every front end's (the
// page's and the extension's read the file itself); here it is built in, so
// that tests under wine and in WebAssembly need no path to it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostile_addresses_json.h"

namespace vantrel::test_support {

struct HostileAddress {
    std::string name;
    std::string address;  // UTF-8
    std::string shown;    // as every front end shows it: one line of visible text
};

namespace detail {

inline void putUtf8(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The JSON string that begins at `at` (its opening quote), unescaped.
inline std::string jsonString(std::string_view json, std::size_t& at)
{
    std::string out;
    for (++at; at < json.size() && json[at] != '"'; ++at) {
        if (json[at] != '\\') {
            out += json[at];
            continue;
        }
        switch (json[++at]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'u':
            putUtf8(static_cast<char32_t>(std::stoul(std::string(json.substr(at + 1, 4)), nullptr, 16)), out);
            at += 4;
            break;
        default: out += json[at]; break;  // \" \\ \/
        }
    }
    ++at;
    return out;
}

}  // namespace detail

// The table's rows; a malformed table throws, failing the test that reads it.
inline std::vector<HostileAddress> hostileAddresses()
{
    const std::string_view json = HOSTILE_ADDRESSES_JSON;
    std::vector<HostileAddress> rows;
    for (std::size_t at = json.find('{'); at != std::string_view::npos; at = json.find('{', at)) {
        HostileAddress row;
        for (std::string* field : {&row.name, &row.address, &row.shown}) {
            at = json.find(':', at);
            at = json.find('"', at);
            if (at == std::string_view::npos)
                throw std::runtime_error("hostile_addresses.json: a row lacks a field");
            *field = detail::jsonString(json, at);
        }
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        throw std::runtime_error("hostile_addresses.json: no rows");
    return rows;
}

}  // namespace vantrel::test_support
