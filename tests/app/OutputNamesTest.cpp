// The ringtone's path and the Save As name.
#include "app/OutputNames.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(OutputNames, RingtonePathJoinsThePartsAsTheyAre) {
    const QString m4r = QStringLiteral(".m4r");
    EXPECT_EQ(RingtonePath(QStringLiteral("/home/me/Tones"), QStringLiteral("Bell"), m4r),
              QStringLiteral("/home/me/Tones/Bell.m4r"));
    // The phone's extension, whatever the name already ends in.
    EXPECT_EQ(
        RingtonePath(QStringLiteral("/t"), QStringLiteral("Bell.m4r"), QStringLiteral(".ogg")),
        QStringLiteral("/t/Bell.m4r.ogg"));
    // A folder that ends in a separator gets a second one, which the file system accepts.
    EXPECT_EQ(RingtonePath(QStringLiteral("/"), QStringLiteral("Bell"), m4r),
              QStringLiteral("//Bell.m4r"));
    // No trimming: the blanks are part of the name.
    EXPECT_EQ(RingtonePath(QStringLiteral("/t"), QStringLiteral(" Bell "), QStringLiteral(".mp3")),
              QStringLiteral("/t/ Bell .mp3"));
}

TEST(OutputNames, NamesThatFileNamesCannotHoldAreRefused) {
    const QString m4r = QStringLiteral(".m4r");
    EXPECT_TRUE(OutputNameProblem(QStringLiteral("Bell .. ~ é"), m4r).isEmpty());
    EXPECT_TRUE(OutputNameProblem(QString(249, u'x'), m4r).isEmpty());  // ".~" + 249 + ".m4r"
    EXPECT_FALSE(OutputNameProblem(QString(250, u'x'), m4r).isEmpty());
    EXPECT_FALSE(OutputNameProblem(QString(125, u'é'), m4r).isEmpty());  // 250 bytes
    // The room the extension leaves counts.
    EXPECT_FALSE(OutputNameProblem(QString(249, u'x'), QStringLiteral(".mp3x")).isEmpty());
    EXPECT_FALSE(OutputNameProblem(QString(), m4r).isEmpty());
    EXPECT_FALSE(OutputNameProblem(QStringLiteral("x/y"), m4r).isEmpty());
    EXPECT_FALSE(OutputNameProblem(QStringLiteral("x") + QChar(u'\0'), m4r).isEmpty());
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
