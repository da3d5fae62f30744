// The faces the windows draw with where their forms ask for SimSun ("宋体").
#pragma once

#include <array>
#include <string_view>

namespace vantrel::app {

// SimSun first; without it another Song or Ming face keeps the look, rather
// than whatever sans face the system would pick.
inline constexpr std::array<std::u16string_view, 7> SONG_FACES = {
    u"宋体", u"SimSun", u"NSimSun", u"AR PL UMing CN", u"AR PL UMing TW", u"Noto Serif CJK SC", u"Source Han Serif SC"};

}  // namespace vantrel::app
