#include "vantrel/shown.h"

#include "ascii.h"
#include "unicode.h"

namespace vantrel {

void appendAsUrl(std::string_view address, std::string& url)
{
    for (std::size_t i = 0; i < address.size(); ++i) {
        const auto b = static_cast<unsigned char>(address[i]);
        if (b > 0x20 && b < 0x7F && (b != '%' || detail::escapedByteAt(address, i) >= 0))
            url += address[i];
        else
            detail::appendPercentEscape(b, url);
    }
}

void appendAsUtf8(std::string_view address, Charset charset, GbkConverter& gbk, std::string& utf8)
{
    const std::size_t at = utf8.size();
    switch (charset) {
    case Charset::Ascii: utf8.append(address); break;
    case Charset::Utf8:
        appendUtf8Replacing(address, utf8);  // the bytes as they are when they are UTF-8
        break;
    case Charset::Gbk:
    case Charset::Binary: gbk.appendUtf8(address, utf8); break;
    }
    detail::escapeHiddenCharacters(utf8, at);
}

}  // namespace vantrel
