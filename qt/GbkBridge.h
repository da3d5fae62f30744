// The one place where the widgets' Unicode meets the codec's GBK bytes: a
// thin adapter from Qt's strings to the shared converter.
#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

#include "vantrel/charset.h"
#include "vantrel/text.h"

namespace vantrel {

// Converts with the system's code page 936 (see vantrel/charset.h): a
// character that GBK cannot hold (an emoji, a CJK character outside GBK, a
// zero) is written as its UTF-8 bytes, percent-encoded ("%F0%9F%98%80"), so
// that no address is silently corrupted. Bytes that are not GBK read back as
// U+FFFD, except 0x80 and 0xFF, which code page 936 reads as characters of
// its own. Both directions run in linear time; the converter opens on first use.
class GbkBridge {
public:
    // Whether the system can convert GBK at all; cheap, for the start-up check.
    [[nodiscard]] static bool systemHasGbk() { return GbkConverter::systemHasGbk(); }

    [[nodiscard]] Text toText(QStringView text);
    // Appends the GBK bytes of one part of a longer text, for a text read a
    // part at a time; parts must not split a surrogate pair.
    void appendGbk(QStringView part, std::string& gbk);
    [[nodiscard]] QString toQString(std::string_view gbk);
    [[nodiscard]] QString toQString(const Text& text) { return toQString(text.view()); }

private:
    GbkConverter converter_;
};

}  // namespace vantrel
