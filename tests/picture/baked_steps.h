// The sizes the browser can draw, for the picture tests: the classic picture's and the widths
// its caption font is baked for, as picture steps, read from the baked font's own table.
#pragma once

#include <iterator>

#include "platform/common/picture_size.h"
#include "platform/platform.h"
#include "platform/web/baked_font.h"

namespace test_support {

constexpr int kBakedCount = int(std::size(baked_font::kSharpWidths)) + 1;
struct BakedSteps {
    int steps[kBakedCount];
};
constexpr BakedSteps kBakedSteps = [] {
    BakedSteps out{};
    out.steps[0] = platform::kPictureWidth / picture_size::kStepWidth;
    for (int i = 1; i < kBakedCount; ++i) out.steps[i] = baked_font::kSharpWidths[i - 1] / picture_size::kStepWidth;
    return out;
}();

}  // namespace test_support
