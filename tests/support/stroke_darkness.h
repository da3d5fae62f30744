// How dark a control's text reads, from its pixels: for the window tests of
// both toolkits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel::test_support {

// The mean darkness, from 0 (the face) to 1 (black), of the strokes' cores:
// along every row and every column, the darkest pixel of each run of pixels
// clearly darker than the face, which is the median (the text covers far less
// than half). Anti-aliasing draws a stroke thinner than a pixel grey, however
// dark its colour: that is what makes a control look disabled.
inline double strokeDarkness(std::span<const std::uint8_t> grey, int width, int height)
{
    std::vector<std::uint8_t> sorted(grey.begin(), grey.end());
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double face = std::max<int>(sorted[sorted.size() / 2], 1);
    const auto darkness = [&](int x, int y) {
        return std::max(0.0, (face - grey[static_cast<std::size_t>(y * width + x)]) / face);
    };
    double sum = 0;
    int strokes = 0;
    const auto scan = [&](int lines, int length, auto at) {
        for (int line = 0; line < lines; ++line) {
            double peak = 0;
            for (int i = 0; i <= length; ++i) {
                const double here = i < length ? at(line, i) : 0;
                if (here > 0.2) {
                    peak = std::max(peak, here);
                } else if (peak > 0) {
                    sum += peak;
                    ++strokes;
                    peak = 0;
                }
            }
        }
    };
    scan(height, width, [&](int y, int x) { return darkness(x, y); });
    scan(width, height, [&](int x, int y) { return darkness(x, y); });
    return strokes == 0 ? 0 : sum / strokes;
}

}  // namespace vantrel::test_support
