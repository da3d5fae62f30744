// What every front end checks before it starts: the windows and vantrel-cli.
#pragma once

#include <string_view>

namespace vantrel::app {

// Whether the system can convert GBK (the ICU data on Linux, code page 936
// on Windows), asked without opening the converter. Without one no address
// could be written or read right, so no front end starts: a window would
// otherwise write the link of an empty address. VANTREL_PRETEND_NO_GBK in the
// environment says no, so that the refusal can be tried on any system.
[[nodiscard]] bool systemHasGbk();

// The windows' message box, and a terminal's line (after "program: ").
inline constexpr std::u16string_view NO_GBK_CONVERTER = u"系统缺少 GBK 编码转换器，Vantrel 无法转换地址，程序将退出。";
inline constexpr std::string_view NO_GBK_CONVERTER_LINE =
    "this system has no GBK converter (the ICU data, or code page 936 on Windows); cannot start";

}  // namespace vantrel::app
