#include "GbkBridge.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>
#include <string>

namespace vantrel {

namespace {

void appendPercentEncoded(std::string& out, char32_t c)
{
    char utf8[4];
    std::size_t n = 0;
    if (c < 0x80) {
        utf8[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        utf8[n++] = static_cast<char>(0xC0 | c >> 6);
        utf8[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        utf8[n++] = static_cast<char>(0xE0 | c >> 12);
        utf8[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        utf8[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        utf8[n++] = static_cast<char>(0xF0 | c >> 18);
        utf8[n++] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        utf8[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        utf8[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
}

}  // namespace

GbkBridge::GbkBridge(const char* encoding)
    : encoding_(encoding)
    , valid_(QStringEncoder(encoding).isValid() && QStringDecoder(encoding).isValid())
{
}

GbkBridge::~GbkBridge() = default;

Text GbkBridge::toText(QStringView text)
{
    if (!valid_)
        return {};
    // Nearly every text converts whole; only one that the converter refuses,
    // or that holds a zero, needs looking at character by character.
    // A high surrogate at the very end would wait in the converter for its
    // other half and be lost, without an error.
    if (text.isEmpty() || text.back().isHighSurrogate())
        return toTextSlowly(text);
    QStringEncoder encoder(encoding_.constData(), QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError() && std::memchr(bytes.constData(), 0, static_cast<std::size_t>(bytes.size())) == nullptr)
        return Text(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return toTextSlowly(text);
}

Text GbkBridge::toTextSlowly(QStringView text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()) * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // GBK holds nothing outside the Basic Multilingual Plane.
            appendPercentEncoded(out, QChar::surrogateToUcs4(c, text[++i].unicode()));
        } else if (QChar::isSurrogate(c)) {
            appendPercentEncoded(out, QChar::ReplacementCharacter);  // half a pair is no character
        } else if (const Entry& entry = entryFor(c); entry.length == kUnmappable) {
            appendPercentEncoded(out, c);
        } else {
            out.append(entry.bytes, entry.length);
        }
    }
    return Text(std::move(out));
}

const GbkBridge::Entry& GbkBridge::entryFor(char16_t c)
{
    if (!table_)
        table_ = std::make_unique<Table>();
    Entry& entry = (*table_)[c];
    if (entry.length != 0)
        return entry;
    QStringEncoder encoder(encoding_.constData(), QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(QStringView(&c, 1));
    if (encoder.hasError() || bytes.isEmpty() || bytes.size() > 2 || bytes.contains('\0')) {
        entry.length = kUnmappable;
    } else {
        entry.length = static_cast<std::uint8_t>(bytes.size());
        std::memcpy(entry.bytes, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return entry;
}

QString GbkBridge::toQString(const Text& text) const
{
    if (!valid_)
        return {};
    // The converter drops a lead byte that ends the input, as if more were to
    // come. 0x7F follows every text: it is never a trail byte, so such a lead
    // byte shows as U+FFFD, and it comes back as U+007F, which is cut again.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(text.size()) + 1);
    bytes.append(text.c_str(), static_cast<qsizetype>(text.size())).append('\x7F');
    QStringDecoder decoder(encoding_.constData(), QStringConverter::Flag::Stateless);
    QString unicode = decoder.decode(bytes);
    Q_ASSERT(unicode.endsWith(QChar(0x7F)));
    unicode.chop(1);
    return unicode;
}

}  // namespace vantrel
