#include "GbkBridge.h"

#include <string>

namespace vantrel {

Text GbkBridge::toText(QStringView text)
{
    std::string gbk;
    // Room for the common case, ASCII with some Chinese: no regrowth.
    gbk.reserve(static_cast<std::size_t>(text.size()) * 2);
    converter_.appendGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                             static_cast<std::size_t>(text.size())),
                         gbk);
    return Text(std::move(gbk));
}

QString GbkBridge::toQString(std::string_view gbk)
{
    // Never more characters than bytes; a link, all ASCII, fills it exactly.
    QString unicode(static_cast<qsizetype>(gbk.size()), Qt::Uninitialized);
    auto* begin = reinterpret_cast<char16_t*>(unicode.data());
    const char16_t* end = converter_.toUtf16(gbk, begin);
    unicode.truncate(static_cast<qsizetype>(end - begin));
    return unicode;
}

}  // namespace vantrel
