// The selection panel's loudness text and the typographic minus signs of the window's messages.

#include <gtest/gtest.h>

#include <limits>

#include "app/LoudnessText.h"

namespace kestrune {
namespace {

TEST(LoudnessText, RoundsToTenthsWithMinusSignsAndNamesWhatCannotBeMeasured) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        Loudness loudness;
        const char* text;
    } table[] = {
        {{-13.84, -0.36}, "−13.8 LUFS, peak −0.4 dBTP"},
        {{-6.0, 0.44}, "−6.0 LUFS, peak 0.4 dBTP"},     // a true peak over full scale
        {{-20.0, -0.04}, "−20.0 LUFS, peak 0.0 dBTP"},  // no negative zero
        {{-inf, -31.2}, "Too quiet or short, peak −31.2 dBTP"},
        {{-inf, -inf}, "Silence"},
    };
    for (const auto& row : table)
        EXPECT_EQ(LoudnessText(row.loudness).toStdString(), row.text) << row.text;
}

TEST(LoudnessText, MinusSignsOnlyBeforeDigits) {
    EXPECT_EQ(
        WithMinusSigns(QStringLiteral("Loudness -14.0 LUFS (gain +2.5 dB, -1 dBTP)")).toStdString(),
        "Loudness −14.0 LUFS (gain +2.5 dB, −1 dBTP)");
    EXPECT_EQ(WithMinusSigns(QStringLiteral("true-peak - ceiling-")).toStdString(),
              "true-peak - ceiling-");
}

}  // namespace
}  // namespace kestrune
