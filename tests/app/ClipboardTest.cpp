// The clipboard inside the program: Copy puts the selection on it as audio/wav, Paste follows
// every change, and wave data offered under either MIME type pastes.

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <cstring>
#include <shared_mutex>

#include <QCheckBox>
#include <QLineEdit>

#include "app/QtClipboard.h"
#include "tests/app/WindowFixture.h"

namespace kestrune::test {
namespace {

using ClipboardTest = WindowTest;

// Skips the 44-byte header a canonical WAV has and reads the rest as 16-bit samples; an odd
// trailing byte is dropped by the division.
std::vector<std::int16_t> Samples(const QByteArray& wav) {
    std::vector<std::int16_t> s((wav.size() - 44) / 2);
    std::memcpy(s.data(), wav.constData() + 44, s.size() * 2);
    return s;
}

TEST_F(ClipboardTest, CopyPutsTheExactSamplesOnTheClipboardAndEnablesPaste) {
    Tmainform& w = Start();
    // Text on the clipboard before anything is copied, so Paste must start off.
    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    QApplication::processEvents();
    EXPECT_FALSE(w.PasteAction->isEnabled());

    const std::string path = Tone("copy.wav", 1);
    Load(path);
    w.selstart->setText("000:00.100");  // frame 4410
    w.selstop->setText("000:00.200");   // frame 8820
    QTest::mouseClick(w.sel, Qt::LeftButton);
    ASSERT_TRUE(w.CopyAction->isEnabled());
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
    WaitIdle();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasFormat("audio/wav"));
    const QByteArray wav = data->data("audio/wav");
    // 4410 frames × 2 channels × 2 bytes, plus the 44-byte header, makes 17684 bytes.
    ASSERT_EQ(wav.size(), 44 + 4410 * 2 * 2);
    const auto all = ReadWavSamples(path);
    // The file is interleaved stereo, so frame f starts at sample index 2f.
    EXPECT_EQ(Samples(wav),
              std::vector<std::int16_t>(all.begin() + 2 * 4410, all.begin() + 2 * 8820));
    // Paste turns on only once the window sees the clipboard change, so the test waits up to a
    // second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.PasteAction->isEnabled(); }, 1000));

    // Text replaces the audio: Paste goes off at once.
    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.PasteAction->isEnabled(); }, 1000));
}

TEST_F(ClipboardTest, WaveDataUnderTheOlderMimeTypePastesAtTheCursor) {
    Tmainform& w = Start();
    // A one-channel file, matching the one-channel clip, so each sample is a frame and getwave's
    // index equals the frame.
    Load(Tone("paste.wav", 1, 1));
    const std::vector<std::int16_t> clip = {100, -200, 300};
    auto header = WavHeader(1, 6);
    QByteArray wav(reinterpret_cast<const char*>(header.data()), 44);
    wav.append(reinterpret_cast<const char*>(clip.data()), 6);
    // The clipboard takes ownership of the QMimeData passed to setMimeData.
    auto* data = new QMimeData;
    data->setData(QtClipboard::AltWaveMime, wav);
    QGuiApplication::clipboard()->setMimeData(data);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.PasteAction->isEnabled(); }, 1000));

    w.View().SetCursorFrame(10);
    QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
    WaitIdle();
    ASSERT_TRUE(w.Document().Ready());
    // One second at 44100 frames, plus the 3 pasted frames.
    EXPECT_EQ(w.Document().Frames(), 44100u + 3);
    // The shared lock is held while the store's samples are read.
    const std::shared_lock lock(w.Document().StoreLock());
    TLargeFile& store = *w.Document().Current();
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(store.getwave(10 + i), clip[i]) << i;
}

}  // namespace
}  // namespace kestrune::test
