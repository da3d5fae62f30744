// Every text that the windows' commands show, once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::app {

// What the input box holds at start; a click into the box, or typing or
// pasting into it, clears it.
inline constexpr std::u16string_view INPUT_PROMPT = u"请输入Http://,Ftp://,Thunder://或Flashget://开头的地址!";

// The community page, without its scheme.
inline constexpr std::u16string_view WEBSITE_ADDRESS = u"mellowby.example/?u=2006";

inline constexpr std::u16string_view ASK_FOR_ADDRESS = u"请先输入您要加密的Http://或Ftp://等地址!";
inline constexpr std::u16string_view ASK_FOR_THUNDER_LINK = u"请在输入区中输入thunder://迅雷加密地址!";
inline constexpr std::u16string_view ASK_FOR_FLASHGET_LINK = u"请在输入区中输入Flashget://快车加密地址!";
inline constexpr std::u16string_view NO_THUNDER_ADDRESS = u"未能从输入区的内容中读出迅雷地址对应的普通地址!";
inline constexpr std::u16string_view NO_FLASHGET_ADDRESS = u"未能从输入区的内容中读出快车地址对应的普通地址!";
inline constexpr std::u16string_view COPIED = u"已复制输出区内容到剪贴板!";
inline constexpr std::u16string_view PASTED = u"已从剪贴板粘贴内容到输入区!";
// Links handed to the program beyond what it takes (MAX_OPENED_TEXT units).
inline constexpr std::u16string_view LINKS_TOO_LONG =
    u"交给本程序的链接过长(超过1048576个字符)，未能打开，输入区未作改动!";

// For input of several lines, some of which held no address: "输入区中有3行
// 未能读出迅雷地址对应的普通地址，输出区中对应的行已留空!"
[[nodiscard]] std::u16string linesWithoutThunderAddress(std::size_t count);
[[nodiscard]] std::u16string linesWithoutFlashgetAddress(std::size_t count);

// The main window's title: "VantrelV2.0 byKorsa".
[[nodiscard]] std::u16string windowTitle();
// The About window's version label: "版本:V2.0".
[[nodiscard]] std::u16string versionLabel();
// The version as --version prints it: "2.0.0".
[[nodiscard]] std::u16string programVersion();

}  // namespace vantrel::app
