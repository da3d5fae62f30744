#include "vantrel/links.h"

#include <algorithm>
#include <cstring>

#include "vantrel/base64.h"

#include "base64_impl.h"
#include "text_access.h"

namespace vantrel {

namespace {

// A Text ends at its first zero byte; the view forms read their input the same way.
std::string_view asText(std::string_view bytes) noexcept
{
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    return zero == nullptr ? bytes
                           : bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data()));
}

void toLink(std::string_view prefix, std::string_view open, std::string_view address, std::string_view close,
            std::string& link)
{
    address = asText(address);
    link.resize(prefix.size() + base64EncodedSize(open.size() + address.size() + close.size()));
    std::memcpy(link.data(), prefix.data(), prefix.size());
    detail::Base64Writer writer(link.data() + prefix.size());
    writer.write(open);
    writer.write(address);
    writer.write(close);
    writer.finish();
}

Text toLink(std::string_view prefix, std::string_view open, const Text& address, std::string_view close)
{
    std::string link;
    link.reserve(prefix.size() + base64EncodedSize(open.size() + address.size() + close.size()));
    toLink(prefix, open, address.view(), close, link);
    return detail::TextAccess::adopt(std::move(link));
}

// Decodes the payload that begins `offset` bytes into the link, if any; says
// whether it was strict Base64 that decoded whole, no zero byte left out.
bool decodePayload(std::string_view link, std::size_t offset, std::string& out)
{
    const std::string_view payload = link.substr(std::min(offset, link.size()));
    base64Decode(payload, out);
    if (payload.empty() || !isStrictBase64(payload))
        return false;
    const std::size_t pads = payload.ends_with("==") ? 2 : payload.ends_with('=') ? 1 : 0;
    return out.size() == payload.size() / 4 * 3 - pads;
}

// Not a framed text: keep the reading that older links were made for, the
// address from after the first "AA" for b - 3 bytes, with b the 1-based
// position of the first "ZZ" (reckoned from the start, not from the "AA").
void stripUnframedThunder(std::string& decoded)
{
    const std::size_t a = decoded.find(THUNDER_OPEN);
    const std::size_t b = decoded.find(THUNDER_CLOSE);
    const std::size_t from = a == std::string::npos ? 0 : a + THUNDER_OPEN.size();
    if (b == std::string::npos || b < 2 || from >= decoded.size()) {
        decoded.clear();
        return;
    }
    const std::size_t count = std::min(b - 2, decoded.size() - from);
    decoded.erase(0, from);
    decoded.resize(count);
}

// Every "[FLASHGET]", found from the left without overlap, deleted in place.
void deleteMarkers(std::string& decoded)
{
    std::size_t hit = decoded.find(FLASHGET_MARKER);
    std::size_t to = hit;
    while (hit != std::string::npos) {
        const std::size_t keep = hit + FLASHGET_MARKER.size();
        const std::size_t next = decoded.find(FLASHGET_MARKER, keep);
        const std::size_t end = next == std::string::npos ? decoded.size() : next;
        std::memmove(decoded.data() + to, decoded.data() + keep, end - keep);
        to += end - keep;
        hit = next;
    }
    if (to != std::string::npos)
        decoded.resize(to);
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

Text toQqdlLink(const Text& address)
{
    return toLink(QQDL_PREFIX, {}, address, {});
}

void toThunderLink(std::string_view address, std::string& link)
{
    toLink(THUNDER_PREFIX, THUNDER_OPEN, address, THUNDER_CLOSE, link);
}

void toFlashgetLink(std::string_view address, std::string& link)
{
    toLink(FLASHGET_PREFIX, FLASHGET_MARKER, address, FLASHGET_MARKER, link);
}

void toQqdlLink(std::string_view address, std::string& link)
{
    toLink(QQDL_PREFIX, {}, address, {}, link);
}

bool fromThunderLink(std::string_view link, std::string& address)
{
    // The scheme is not read: any 10 bytes may stand in front of the payload.
    const bool whole = decodePayload(asText(link), THUNDER_PREFIX.size(), address);
    if (unwrapMarkers(address, THUNDER_OPEN, THUNDER_CLOSE))
        return whole && !address.empty();
    stripUnframedThunder(address);
    return false;
}

bool fromFlashgetLink(std::string_view link, std::string& address)
{
    std::string_view source = asText(link);
    const std::size_t prefixAt = source.find(FLASHGET_PREFIX);
    // Fields that some pages append after "&" are not part of the address.
    source = source.substr(0, source.find('&'));
    // Without the prefix, position -1 + 11 (1-based) still names byte 10.
    const std::size_t payloadAt = prefixAt == std::string_view::npos ? 9 : prefixAt + FLASHGET_PREFIX.size();
    const bool whole = decodePayload(source, payloadAt, address);
    if (unwrapMarkers(address, FLASHGET_MARKER, FLASHGET_MARKER))
        return whole && !address.empty();
    deleteMarkers(address);
    return false;
}

bool fromQqdlLink(std::string_view link, std::string& address)
{
    return decodePayload(asText(link), QQDL_PREFIX.size(), address) && !address.empty();
}

Text fromThunderLink(const Text& link)
{
    std::string address;
    fromThunderLink(link.view(), address);
    return detail::TextAccess::adopt(std::move(address));
}

Text fromFlashgetLink(const Text& link)
{
    std::string address;
    fromFlashgetLink(link.view(), address);
    return detail::TextAccess::adopt(std::move(address));
}

Text fromQqdlLink(const Text& link)
{
    std::string address;
    fromQqdlLink(link.view(), address);
    return detail::TextAccess::adopt(std::move(address));
}

bool unwrapMarkers(std::string& decoded, std::string_view open, std::string_view close)
{
    const std::string_view v = decoded;
    if (v.size() < open.size() + close.size() || !v.starts_with(open) || !v.ends_with(close))
        return false;
    decoded.resize(decoded.size() - close.size());
    decoded.erase(0, open.size());
    return true;
}

Text stripThunderMarkers(Text decoded)
{
    std::string& bytes = detail::TextAccess::bytes(decoded);
    if (!unwrapMarkers(bytes, THUNDER_OPEN, THUNDER_CLOSE))
        stripUnframedThunder(bytes);
    return decoded;
}

}  // namespace vantrel
