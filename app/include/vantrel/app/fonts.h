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

// The largest text, in pixels, that SimSun draws from its own bitmaps (as AR
// PL UMing does, from 11 to 16).
inline constexpr int SONG_BITMAP_PIXELS = 16;

// Whether the Song face found, `family` at `pixels` high, is drawn without
// anti-aliasing. SimSun's small sizes are bitmaps, black. A face standing in
// for it has strokes thinner than a pixel there, which anti-aliasing turns
// grey, so that its control looks disabled beside the others: drawn without,
// it is black too, and from its bitmaps where it has them.
[[nodiscard]] constexpr bool songWithoutAntialiasing(std::u16string_view family, int pixels) noexcept
{
    return pixels <= SONG_BITMAP_PIXELS &&
           std::find(SIMSUN_NAMES.begin(), SIMSUN_NAMES.end(), family) == SIMSUN_NAMES.end();
}

}  // namespace vantrel::app
