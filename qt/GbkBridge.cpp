#include "GbkBridge.h"

#include <string>

namespace vantrel {

Text GbkBridge::toText(QStringView text)
{
    std::string gbk;
    // Room for the common case, ASCII with some Chinese: no regrowth.
    gbk.reserve(static_cast<std::size_t>(text.size()) * 2);
    appendGbk(text, gbk);
    return Text(std::move(gbk));
}

void GbkBridge::appendGbk(QStringView part, std::string& gbk)
{
    converter_.appendGbk(
        std::u16string_view(reinterpret_cast<const char16_t*>(part.utf16()), static_cast<std::size_t>(part.size())),
        gbk);
}

QString GbkBridge::toQString(std::string_view gbk)
{
    // Never more characters than bytes; a link, all ASCII, fills it exactly.
    QString unicode(static_cast<qsizetype>(gbk.size()), Qt::Uninitialized);
    auto* begin = reinterpret_cast<char16_t*>(unicode.data());
    const char16_t* end = converter_.toUtf16(gbk, begin);
    unicode.truncate(static_cast<qsizetype>(end - begin));
    if (unicode.capacity() - unicode.size() > unicode.size() / 8)
        unicode.squeeze();  // Chinese takes two bytes a character: give back the unused room
    return unicode;
}

}  // namespace vantrel
