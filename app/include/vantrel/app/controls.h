// The windows' controls by what they do, and the object names that the forms
// (qt/MainWindow.ui, qt/AboutWindow.ui) give them. Those names are the forms'
// contract: the Win32 layout is generated from the forms, and tests find the
// widgets by them. This table is the one place where code meets them.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel::app {

enum class Control : std::uint8_t {
    // The main window.
    InputBox,
    OutputBox,
    ToThunder,
    ReadThunder,
    ToFlashget,
    ReadFlashget,
    Copy,
    Paste,
    About,
    Website,
    // The About window.
    AboutOk,
    NameLabel,
    VersionLabel,
    AuthorLabel,
    Notice,
    NoticePanel,
};

struct ControlName {
    Control control;
    std::u16string_view objectName;
};

inline constexpr ControlName MAIN_WINDOW_CONTROLS[] = {
    {Control::InputBox, u"编辑框1"},    // 输入区
    {Control::OutputBox, u"编辑框2"},   // 输出区
    {Control::ToThunder, u"按钮1"},     // 普通地址>>迅雷地址
    {Control::ReadThunder, u"按钮2"},   // 迅雷地址>>普通地址
    {Control::Copy, u"按钮3"},          // 复制内容到剪贴板
    {Control::Paste, u"按钮4"},         // 从剪贴板粘贴内容
    {Control::ToFlashget, u"按钮5"},    // 普通地址>>快车地址
    {Control::ReadFlashget, u"按钮6"},  // 快车地址>>普通地址
    {Control::About, u"按钮7"},         // 关于本软件
    {Control::Website, u"按钮8"},       // 访问Mellowby社区
};

inline constexpr ControlName ABOUT_WINDOW_CONTROLS[] = {
    {Control::AboutOk, u"按钮1"},       // 确定
    {Control::NameLabel, u"标签1"},     // 软件名:Vantrel
    {Control::VersionLabel, u"标签2"},  // 版本:V2.0
    {Control::AuthorLabel, u"标签3"},   // 作者:Korsa
    {Control::Notice, u"标签4"},        // the licence notice
    {Control::NoticePanel, u"标签5"},   // the white panel behind the texts
};

// The buttons of the main window, each a command (Commands::click).
inline constexpr Control BUTTONS[] = {Control::ToThunder,    Control::ReadThunder, Control::ToFlashget,
                                      Control::ReadFlashget, Control::Copy,        Control::Paste,
                                      Control::About,        Control::Website};

// The control's object name in its form.
[[nodiscard]] constexpr std::u16string_view objectName(Control control) noexcept
{
    for (const ControlName& entry : MAIN_WINDOW_CONTROLS)
        if (entry.control == control)
            return entry.objectName;
    for (const ControlName& entry : ABOUT_WINDOW_CONTROLS)
        if (entry.control == control)
            return entry.objectName;
    return {};
}

}  // namespace vantrel::app
