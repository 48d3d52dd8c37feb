/*
 * Pins the text forms used by the time and sample fields. Values are formatted to fixed width and
 * parsed back, with anything that is not a digit refused and counts above 2147483647 refused. The
 * selected length is rounded to whole seconds, with halves going to the even second. The total
 * length keeps counting minutes past sixty.
 */
#include "app/TimeDisplay.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(TimeDisplay, FieldTextsHaveTheMasksWidths) {
    EXPECT_EQ(TimeFieldText(0), "000:00.000");
    EXPECT_EQ(TimeFieldText(65250), "001:05.250");
    EXPECT_EQ(TimeFieldText(6000000), "100:00.000");
    // 999*60000 + 59999 + 1 is 60,000,000 ms, one past the field's largest value; the text stops
    // at 999:59.999 rather than growing a fourth minute digit.
    EXPECT_EQ(TimeFieldText(999u * 60000 + 59999 + 1), "999:59.999");  // the field's largest
    EXPECT_EQ(SamplesFieldText(44100), "000000000044100");
    EXPECT_EQ(SamplesFieldText(0).size(), 15);
}

TEST(TimeDisplay, FieldsReadBackAndRefuseWhatIsNotANumber) {
    EXPECT_EQ(ReadTimeField("001:05.250"), 65250u);
    EXPECT_EQ(ReadTimeField("100:00.000"), 6000000u);
    EXPECT_EQ(ReadTimeField("001:0x.250"), std::nullopt);
    EXPECT_EQ(ReadSamplesField("000000000044100"), 44100u);
    EXPECT_EQ(ReadSamplesField("000002147483647"), 2147483647u);
    // 2147483647 is the largest count accepted; one more is refused rather than wrapped.
    EXPECT_EQ(ReadSamplesField("000002147483648"), std::nullopt);
    EXPECT_EQ(ReadSamplesField("00000000004 100"), std::nullopt);
    EXPECT_EQ(ReadSamplesField(""), std::nullopt);
    EXPECT_TRUE(SamplesConversionError("000002147483648").contains("000002147483648"));
}

// Halves go to the even second: 2500 ms gives 2, 3500 gives 4, 1500 gives 2 and 500 gives 0, while
// 2499 rounds down as usual.
TEST(TimeDisplay, SelectedLengthRoundsToEvenSeconds) {
    const struct {
        std::int64_t ms;
        const char* text;
    } cases[] = {{0, "0 sec"},    {2499, "2 sec"}, {2500, "2 sec"},    {3500, "4 sec"},
                 {1500, "2 sec"}, {500, "0 sec"},  {119999, "120 sec"}};
    for (const auto& c : cases) EXPECT_EQ(SelectedLengthText(c.ms), c.text) << c.ms;
    EXPECT_EQ(SelectedLengthFromFrames(110250, 44100), "2 sec");  // 2.5 s
    EXPECT_EQ(SelectedLengthFromFrames(154350, 44100), "4 sec");  // 3.5 s
    // A sample rate of zero gives 0 sec.
    EXPECT_EQ(SelectedLengthFromFrames(44100, 0), "0 sec");
}

TEST(TimeDisplay, TotalLengthCountsMinutesPastTheHour) {
    EXPECT_EQ(TotalLengthText(0), "00:00.000");
    EXPECT_EQ(TotalLengthText(3725.5), "62:05.500");
    EXPECT_EQ(TotalLengthText(70 * 60), "70:00.000");  // as the End field shows 070:00.000
    // 59:59.9996 rounds to whole milliseconds and carries into 60:00.000.
    EXPECT_EQ(TotalLengthText(59 * 60 + 59.9996), "60:00.000");  // rounds up to the hour
    EXPECT_EQ(TotalLengthText(202 * 60 + 53.943), "202:53.943");
    EXPECT_EQ(TotalLengthText(1.0), "00:01.000");
}

}  // namespace
}  // namespace kestrune
