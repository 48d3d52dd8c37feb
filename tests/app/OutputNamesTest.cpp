// The ringtone's path and the Save As name.
#include "app/OutputNames.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(OutputNames, RingtonePathJoinsThePartsAsTheyAre) {
    EXPECT_EQ(RingtonePath(QStringLiteral("/home/me/Tones"), QStringLiteral("Bell")),
              QStringLiteral("/home/me/Tones/Bell.m4r"));
    // A folder that ends in a separator gets a second one, which the file system accepts.
    EXPECT_EQ(RingtonePath(QStringLiteral("/"), QStringLiteral("Bell")),
              QStringLiteral("//Bell.m4r"));
    // No trimming: the blanks are part of the name.
    EXPECT_EQ(RingtonePath(QStringLiteral("/t"), QStringLiteral(" Bell ")),
              QStringLiteral("/t/ Bell .m4r"));
}

TEST(OutputNames, NamesThatFileNamesCannotHoldAreRefused) {
    EXPECT_TRUE(OutputNameProblem(QStringLiteral("Bell .. ~ é")).isEmpty());
    EXPECT_TRUE(OutputNameProblem(QString(249, u'x')).isEmpty());  // ".~" + 249 + ".m4r" = 255
    EXPECT_FALSE(OutputNameProblem(QString(250, u'x')).isEmpty());
    EXPECT_FALSE(OutputNameProblem(QString(125, u'é')).isEmpty());  // 250 bytes
    EXPECT_FALSE(OutputNameProblem(QString()).isEmpty());
    EXPECT_FALSE(OutputNameProblem(QStringLiteral("x/y")).isEmpty());
    EXPECT_FALSE(OutputNameProblem(QStringLiteral("x") + QChar(u'\0')).isEmpty());
}

TEST(OutputNames, SaveAsKeepsWavAndMp3AndAppendsTheChosenTypeToAnythingElse) {
    struct Case {
        const char* chosen;
        const char* extension;
        const char* saved;
    };
    const Case cases[] = {
        {"/m/tone.wav", ".mp3", "/m/tone.wav"},     {"/m/tone.mp3", ".wav", "/m/tone.mp3"},
        {"/m/tone", ".wav", "/m/tone.wav"},         {"/m/tone", ".mp3", "/m/tone.mp3"},
        {"/m/tone.m4r", ".wav", "/m/tone.m4r.wav"}, {"/m/tone.WAV", ".wav", "/m/tone.WAV.wav"},
        {"/m.wav/tone", ".mp3", "/m.wav/tone.mp3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaveAsName(c.chosen, c.extension), c.saved) << c.chosen << " " << c.extension;
}

}  // namespace
}  // namespace kestrune
