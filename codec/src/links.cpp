#include "vantrel/links.h"

#include <algorithm>
#include <cstring>

#include "base64_impl.h"
#include "text_access.h"

namespace vantrel {

namespace {

Text toLink(std::string_view prefix, std::string_view open, const Text& address, std::string_view close)
{
    const std::size_t wrapped = open.size() + address.size() + close.size();
    std::string link(prefix.size() + detail::encodedSize(wrapped), '\0');
    std::memcpy(link.data(), prefix.data(), prefix.size());
    detail::Base64Writer writer(link.data() + prefix.size());
    writer.write(open);
    writer.write(address.view());
    writer.write(close);
    writer.finish();
    return detail::TextAccess::adopt(std::move(link));
}

Text decodePayload(std::string_view link, std::size_t offset)
{
    return detail::TextAccess::adopt(detail::decodeBase64(link.substr(std::min(offset, link.size()))));
}

// A decoded text that begins with `open` and ends with `close` is a link this
// format wrote: the address is exactly what lies between, even when it holds
// the markers itself. Cuts the markers off in place and says whether it did.
bool unwrapFramed(Text& decoded, std::string_view open, std::string_view close)
{
    std::string& bytes = detail::TextAccess::bytes(decoded);
    const std::string_view v = bytes;
    if (v.size() < open.size() + close.size() || !v.starts_with(open) || !v.ends_with(close))
        return false;
    bytes.resize(bytes.size() - close.size());
    bytes.erase(0, open.size());
    return true;
}

}  // namespace

Text toThunderLink(const Text& address)
{
    return toLink(THUNDER_PREFIX, THUNDER_OPEN, address, THUNDER_CLOSE);
}

Text toFlashgetLink(const Text& address)
{
    return toLink(FLASHGET_PREFIX, FLASHGET_MARKER, address, FLASHGET_MARKER);
}

Text fromThunderLink(const Text& link)
{
    // The scheme is not read: any 10 bytes may stand in front of the payload.
    return stripThunderMarkers(decodePayload(link.view(), THUNDER_PREFIX.size()));
}

Text stripThunderMarkers(Text decoded)
{
    if (unwrapFramed(decoded, THUNDER_OPEN, THUNDER_CLOSE))
        return decoded;
    // Not a framed text: keep the reading that older links were made for. The
    // count is reckoned from the start of the text, not from the "AA".
    const std::ptrdiff_t a = findText(decoded, Text(THUNDER_OPEN));
    const std::ptrdiff_t b = findText(decoded, Text(THUNDER_CLOSE));
    return midText(decoded, a + 2, b - 3);
}

Text fromFlashgetLink(const Text& link)
{
    std::string_view source = link.view();
    const std::size_t prefixAt = source.find(FLASHGET_PREFIX);
    // Fields that some pages append after "&" are not part of the address.
    source = source.substr(0, source.find('&'));
    // Without the prefix, position -1 + 11 (1-based) still names byte 10.
    const std::size_t payloadAt = prefixAt == std::string_view::npos ? 9 : prefixAt + FLASHGET_PREFIX.size();

    Text decoded = decodePayload(source, payloadAt);
    if (unwrapFramed(decoded, FLASHGET_MARKER, FLASHGET_MARKER))
        return decoded;
    return replaceAllText(std::move(decoded), Text(FLASHGET_MARKER), Text());
}

}  // namespace vantrel
