// What the windows check before they start.
#pragma once

#include <string_view>

namespace vantrel::app {

// Whether the system can convert GBK (the ICU data on Linux, code page 936
// on Windows), asked without opening the converter: the reader's own answer,
// which vantrel-cli asks too. Without one no window starts: it would
// otherwise write the link of an empty address.
[[nodiscard]] bool systemHasGbk();

// The windows' message box, and a terminal's line (after "program: "): the
// reader's, as vantrel-cli writes it.
inline constexpr std::u16string_view NO_GBK_CONVERTER = u"系统缺少 GBK 编码转换器，Vantrel 无法转换地址，程序将退出。";
extern const std::string_view NO_GBK_CONVERTER_LINE;

}  // namespace vantrel::app
