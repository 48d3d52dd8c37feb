// The clipboard between programs, on a real X server: audio copied in Kestrune is read by
// xclip with the exact samples, and wave data that xclip offers pastes into Kestrune. Skipped
// without an X server (DISPLAY) or without xclip.

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QStandardPaths>
#include <cstring>
#include <shared_mutex>

#include "tests/app/WindowFixture.h"
#include "tests/support/ChildProcess.h"

namespace kestrune::test {
namespace {

class ClipboardX11Test : public WindowTest {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (DISPLAY)";
        xclip = QStandardPaths::findExecutable(QStringLiteral("xclip")).toStdString();
        if (xclip.empty()) GTEST_SKIP() << "needs xclip";
        WindowTest::SetUp();
    }
    void TearDown() override {
        server.Stop();
        WindowTest::TearDown();
    }

    // Runs xclip to the end while this program keeps serving the clipboard.
    QByteArray Read(const char* type) {
        ChildProcess p;
        EXPECT_TRUE(p.Start({xclip, "-selection", "clipboard", "-t", type, "-o"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p.Running(); }, 10000));
        EXPECT_EQ(p.exitCode, 0) << p.errors;
        return QByteArray::fromStdString(p.output);
    }
    // xclip offers `file` as `type` on the clipboard until it is replaced.
    void Offer(const std::string& file, const char* type) {
        ASSERT_TRUE(
            server.Start({xclip, "-quiet", "-selection", "clipboard", "-t", type, "-i", file}));
    }

    std::string xclip;
    ChildProcess server;
};

TEST_F(ClipboardX11Test, AudioCopiedHereIsReadByAnotherProgramWithTheExactSamples) {
    Tmainform& w = Start();
    const std::string path = Tone("copied.wav", 1);
    Load(path);
    w.selstart->setText("000:00.100");  // frame 4410
    w.selstop->setText("000:00.300");   // frame 13230
    QTest::mouseClick(w.sel, Qt::LeftButton);
    w.CopyAction->trigger();
    WaitIdle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.PasteAction->isEnabled(); }, 5000));

    const QByteArray wav = Read("audio/wav");
    ASSERT_EQ(wav.size(), 44 + 8820 * 2 * 2);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    const auto all = ReadWavSamples(path);
    std::vector<std::int16_t> got(8820 * 2);
    std::memcpy(got.data(), wav.constData() + 44, got.size() * 2);
    EXPECT_EQ(got, std::vector<std::int16_t>(all.begin() + 2 * 4410, all.begin() + 2 * 13230));
}

TEST_F(ClipboardX11Test, WaveDataThatAnotherProgramOffersPastesHere) {
    Tmainform& w = Start();
    Load(Tone("target.wav", 1));
    const std::vector<std::int16_t> clip = {1, -2, 3, -4, 5, -6, 7, -8};  // 4 stereo frames
    const std::string offered = dir.file("offered.wav");
    WriteWav(offered, 2, clip);
    Offer(offered, "audio/wav");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.PasteAction->isEnabled(); }, 5000));

    w.View().SetCursorFrame(100);
    QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
    WaitIdle();
    ASSERT_TRUE(w.Document().Ready());
    ASSERT_EQ(w.Document().Frames(), 44100u + 4);
    {
        const std::shared_lock lock(w.Document().StoreLock());
        TLargeFile& store = *w.Document().Current();
        for (std::uint32_t i = 0; i < clip.size(); ++i)
            EXPECT_EQ(store.getwave(200 + i), clip[i]) << i;
    }

    // Text from another program: Paste goes off.
    const std::string text = dir.file("words.txt");
    WriteWav(text, 1, {});
    Offer(text, "text/plain");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.PasteAction->isEnabled(); }, 5000));
}

}  // namespace
}  // namespace kestrune::test
