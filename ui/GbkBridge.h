// The one place where the widgets' Unicode meets the codec's GBK bytes.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>

#include "vantrel/text.h"

namespace vantrel {

// Converts with the system's GBK converter (code page 936, through ICU).
// A character that GBK cannot hold (an emoji, a CJK character outside GBK, a
// zero) is written as its UTF-8 bytes, percent-encoded ("%F0%9F%98%80"), so
// that no address is silently corrupted. Bytes that are not valid GBK read
// back as U+FFFD. Both directions run in linear time.
class GbkBridge {
public:
    explicit GbkBridge(const char* encoding = "GBK");
    ~GbkBridge();
    GbkBridge(const GbkBridge&) = delete;
    GbkBridge& operator=(const GbkBridge&) = delete;

    // False when the system has no such converter; nothing else works then.
    [[nodiscard]] bool isValid() const { return valid_; }

    [[nodiscard]] Text toText(QStringView text);
    [[nodiscard]] QString toQString(const Text& text) const;

private:
    // GBK bytes of one BMP character, learnt from the converter on first use.
    struct Entry {
        std::uint8_t length;  // 0: not learnt yet; kUnmappable: GBK cannot hold it
        char bytes[2];
    };
    static constexpr std::uint8_t kUnmappable = 0xFF;
    using Table = std::array<Entry, 0x10000>;

    Text toTextSlowly(QStringView text);
    const Entry& entryFor(char16_t c);

    QByteArray encoding_;
    bool valid_;
    std::unique_ptr<Table> table_;
};

}  // namespace vantrel
