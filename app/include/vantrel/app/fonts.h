// The faces the windows draw with where their forms ask for SimSun ("宋体").
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace vantrel::app {

// SimSun first; without it another Song or Ming face keeps the look, rather
// than whatever sans face the system would pick.
inline constexpr std::array<std::u16string_view, 7> SONG_FACES = {
    u"宋体", u"SimSun", u"NSimSun", u"AR PL UMing CN", u"AR PL UMing TW", u"Noto Serif CJK SC", u"Source Han Serif SC"};

// SimSun itself, as a system names the face it found.
inline constexpr std::array<std::u16string_view, 4> SIMSUN_NAMES = {u"宋体", u"SimSun", u"新宋体", u"NSimSun"};

// Whether the Song face found, `family`, is drawn without anti-aliasing: any
// face but SimSun itself, which the system draws as users know it (black,
// from its bitmaps, at small sizes). A face standing in for it has strokes
// thinner than a pixel at every size a window uses, 12 pixels at 96 dpi as 24
// at 192, which anti-aliasing turns grey, so that its control looks disabled
// beside the others: drawn without, it is black too, and from its bitmaps
// where it has them (AR PL UMing, from 11 to 16 pixels).
[[nodiscard]] constexpr bool songWithoutAntialiasing(std::u16string_view family) noexcept
{
    return std::find(SIMSUN_NAMES.begin(), SIMSUN_NAMES.end(), family) == SIMSUN_NAMES.end();
}

}  // namespace vantrel::app
