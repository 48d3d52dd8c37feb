// The output panel's choices: the phone a ringtone is made for (its format, its extension, its
// tags and the length hint), smooth edges, and sending the ringtone to a phone over KDE Connect
// (a stand-in `kdeconnect-cli` on PATH that records what it is asked).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "app/PhoneSender.h"
#include "platform/Config.h"
#include "tests/app/CommandsFixture.h"

namespace kestrune::test {
namespace {

// What ffprobe says of `path`'s first audio stream and its tags, as "key=value" lines joined.
std::map<std::string, std::string> ProbeTags(const std::string& path) {
    const std::string cmd =
        "ffprobe -v error -select_streams a:0 -show_entries "
        "stream=codec_name:format_tags:stream_tags -of default=nw=1 '" +
        path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    std::map<std::string, std::string> out;
    char line[1024];
    while (p && std::fgets(line, sizeof line, p.get())) {
        std::string l(line);
        while (!l.empty() && l.back() == '\n') l.pop_back();
        const auto eq = l.find('=');
        if (eq == std::string::npos) continue;
        std::string key = l.substr(0, eq);
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        out[key] = l.substr(eq + 1);
    }
    return out;
}

// The first channel of `path` decoded by ffmpeg to 16-bit samples at 44100 Hz.
std::vector<std::int16_t> Decode(const std::string& path) {
    const std::string cmd = "ffmpeg -nostdin -v error -i '" + path +
                            "' -map 0:a:0 -af 'pan=mono|c0=c0' -ar 44100 -f s16le - 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    std::vector<std::int16_t> samples;
    std::int16_t block[4096];
    std::size_t n = 0;
    while (p && (n = std::fread(block, sizeof block[0], 4096, p.get())) > 0)
        samples.insert(samples.end(), block, block + n);
    return samples;
}

// The largest magnitude among samples [from, to).
int Peak(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i)
        peak = std::max(peak, std::abs(int{s[i]}));
    return peak;
}

// Under ThreadSanitizer (GCC 12) a QProcess start leaves the test process taken for the child of
// a multi-threaded fork, which dies at its next thread (tests/support/ChildProcess.h): the tests
// in which the window starts the stand-in run in the plain and the AddressSanitizer builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kStartsNoProcesses = true;
#else
constexpr bool kStartsNoProcesses = false;
#endif

// KDE Connect's listing: "ID NAME" lines; a name may hold blanks, an id alone names itself, and
// neither blank lines, carriage returns nor an id that would pass for an option get through.
TEST(PhoneSender, ReadsTheListingOfReachablePhones) {
    using D = PhoneSender::Device;
    EXPECT_EQ(PhoneSender::ParseDevices(QStringLiteral("a1 Pixel 7\r\n\n  \nb2\n--all oops\n"
                                                       "c3  Tom's  tablet \n")),
              (std::vector<D>{{"a1", "Pixel 7"}, {"b2", "b2"}, {"c3", "Tom's  tablet"}}));
    EXPECT_TRUE(PhoneSender::ParseDevices(QString()).empty());
}

class OutputPanelTest : public CommandsTest {
  protected:
    void SetUp() override {
        CommandsTest::SetUp();
        tones = QString::fromStdString(dir.file("tones"));
        QDir().mkpath(tones);
        Store("outfolder", tones);
        // The stand-in, once installed, comes first on PATH.
        bin = dir.file("bin");
        QDir().mkpath(QString::fromStdString(bin));
        oldPath = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(bin) + ':' + oldPath);
    }
    void TearDown() override {
        CommandsTest::TearDown();
        qputenv("PATH", oldPath);
    }

    // A stand-in kdeconnect-cli: it lists the lines of bin/devices, records the arguments of any
    // other call in bin/args (each ended by a NUL), and fails that call with a message on its
    // error output while bin/fail exists.
    void InstallStandIn() {
        const std::string tool = bin + "/kdeconnect-cli";
        std::ofstream(tool) << "#!/bin/sh\n"
                               "dir=${0%/*}\n"
                               "if [ \"$1\" = --list-available ]; then\n"
                               "  printf '%s\\0' \"$@\" > \"$dir/listed\"\n"
                               "  [ -f \"$dir/devices\" ] || exit 0\n"
                               "  while IFS= read -r line; do printf '%s\\n' \"$line\"; done "
                               "< \"$dir/devices\"\n"
                               "  exit 0\n"
                               "fi\n"
                               "printf '%s\\0' \"$@\" > \"$dir/args\"\n"
                               "if [ -f \"$dir/fail\" ]; then\n"
                               "  echo 'error: Device not reachable' >&2; exit 1\n"
                               "fi\n";
        QFile::setPermissions(QString::fromStdString(tool),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void Devices(const std::string& lines) { std::ofstream(bin + "/devices") << lines; }
    // The arguments of the stand-in's last call of `kind` ("args" or "listed").
    std::vector<std::string> Recorded(const char* kind) {
        std::ifstream in(bin + "/" + kind, std::ios::binary);
        std::vector<std::string> args;
        std::string arg;
        while (std::getline(in, arg, '\0')) args.push_back(arg);
        return args;
    }
    void WaitForPhones() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form->Phones().Listing(); }, 20000));
        QApplication::processEvents();
    }
    void WaitForSend() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form->Phones().Sending(); }, 20000));
        QApplication::processEvents();
    }
    void Create() {
        QTest::mouseClick(form->CreateRingtone, Qt::LeftButton);
        WaitIdle();
    }
    // A two-second stereo song with a title and an artist.
    std::string TaggedSong() {
        const std::string song = dir.file("song.flac");
        const std::string make =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=2 -ac 2 "
            "-metadata title='Lied' -metadata artist='Die Ärzte' '" +
            song + "'";
        EXPECT_EQ(std::system(make.c_str()), 0);
        return song;
    }

    QString tones;
    std::string bin;
    QByteArray oldPath;
};

// Each phone gets its own format under its own extension, named so in the overwrite question and
// on the feedback line, titled with the output name and signed with the source's artist.
TEST_F(OutputPanelTest, EachPhoneGetsItsFormatExtensionAndTags) {
    Tmainform& w = StartCommands();
    EXPECT_EQ(w.PhoneCombo->currentText(), "iPhone");  // the first start
    Load(TaggedSong());
    w.SelectAllAction->trigger();
    struct Case {
        const char* phone;
        const char* file;
        const char* codec;
    };
    for (const Case c :
         {Case{"Android", "Wake up.ogg", "vorbis"}, Case{"Any phone", "Wake up.mp3", "mp3"},
          Case{"iPhone", "Wake up.m4r", "aac"}}) {
        SCOPED_TRACE(c.phone);
        commandDialogs.shown.clear();
        w.PhoneCombo->setCurrentText(QString::fromUtf8(c.phone));
        ASSERT_EQ(w.PhoneCombo->currentText(), c.phone);
        w.FilenameEdit->setText(QStringLiteral("Wake up"));
        Create();
        const std::string tone = (tones + u'/' + QLatin1String(c.file)).toStdString();
        auto probe = ProbeTags(tone);
        EXPECT_EQ(probe["codec_name"], c.codec);
        EXPECT_EQ(probe["tag:title"], "Wake up");
        EXPECT_EQ(probe["tag:artist"], "Die Ärzte");
        EXPECT_EQ(w.Ringtone().LastWritten(), tone);
        EXPECT_TRUE(w.FeedbackLabel->accessibleName().startsWith(
            QStringLiteral("Saved ") + QLatin1String(c.file) + QStringLiteral(" in ") + tones))
            << w.FeedbackLabel->accessibleName().toStdString();
        EXPECT_TRUE(commandDialogs.shown.empty());
        // Once more: the question names this phone's file, and No keeps it.
        commandDialogs.answers.push_back(TDlgResult::No);
        Create();
        EXPECT_EQ(commandDialogs.Texts("Confirmation"),
                  std::vector<std::string>{tone + "\n\nThis file already exists. Overwrite?"});
    }
    // One file per phone, nothing else (no hidden partial file).
    EXPECT_EQ(QDir(tones).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"Wake up.m4r", "Wake up.mp3", "Wake up.ogg"}));
    EXPECT_FALSE(w.Document().Modified());
}

// The phone and smooth edges are settings: kept across windows, an unknown phone is the
// iPhone. The length hint is the iPhone's alone.
TEST_F(OutputPanelTest, ThePhoneAndSmoothEdgesAreKeptAndTheLengthHintIsTheIPhones) {
    for (const QVariant& stored : {QVariant(7), QVariant(-1), QVariant("android")}) {
        Store("phone", stored);
        EXPECT_EQ(StartCommands().PhoneCombo->currentText(), "iPhone");
        form.reset();
    }
    Tmainform& w = StartCommands();
    EXPECT_FALSE(w.SmoothEdgesCheckBox->isChecked());  // off unless chosen
    Load(Tone("long.wav", 45));
    w.SelectAllAction->trigger();
    auto* caption = w.Panel3->findChild<QLabel*>(QStringLiteral("SellenCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), "Over 40 s for iPhone");
    EXPECT_FALSE(w.sellenLabel->toolTip().isEmpty());
    w.PhoneCombo->setCurrentText(QStringLiteral("Android"));
    EXPECT_EQ(caption->text(), "Selected length");
    EXPECT_TRUE(w.sellenLabel->toolTip().isEmpty());
    w.PhoneCombo->setCurrentText(QStringLiteral("iPhone"));
    EXPECT_EQ(caption->text(), "Over 40 s for iPhone");
    w.PhoneCombo->setCurrentText(QStringLiteral("Any phone"));
    EXPECT_EQ(caption->text(), "Selected length");
    QTest::mouseClick(w.SmoothEdgesCheckBox, Qt::LeftButton);
    ASSERT_TRUE(w.SmoothEdgesCheckBox->isChecked());
    EXPECT_TRUE(w.close());
    EXPECT_EQ(Stored("phone"), "2");
    EXPECT_EQ(Stored("smoothedges"), "1");
    form.reset();

    Tmainform& again = StartCommands();
    EXPECT_EQ(again.PhoneCombo->currentText(), "Any phone");
    EXPECT_TRUE(again.SmoothEdgesCheckBox->isChecked());
    Load(Tone("long.wav", 45));
    again.SelectAllAction->trigger();
    EXPECT_EQ(again.Panel3->findChild<QLabel*>(QStringLiteral("SellenCaption"))->text(),
              "Selected length");
}

// Smooth edges fade the written ringtone in and out over 10 ms; the document keeps its audio.
// Without them the ringtone is the selection as it is, edges and all.
TEST_F(OutputPanelTest, SmoothEdgesFadeTheRingtoneAndNeverTheDocument) {
    Tmainform& w = StartCommands();
    Load(Tone("song.wav", 3));
    w.PhoneCombo->setCurrentText(QStringLiteral("Android"));  // Vorbis keeps the timing exact
    // A selection that starts and ends at the tone's full height (8000), a quarter period in.
    const std::uint32_t start = 25, end = start + 2 * 44100;
    w.Selection().Set(start, end, true);
    ASSERT_EQ(w.Selection().Selection().length(), end - start);
    std::vector<std::int16_t> before;
    for (std::uint32_t f = start; f < start + 1000; ++f) before.push_back(Sample(f));

    w.FilenameEdit->setText(QStringLiteral("plain"));
    Create();
    QTest::mouseClick(w.SmoothEdgesCheckBox, Qt::LeftButton);
    EXPECT_TRUE(config.smoothedges);
    w.FilenameEdit->setText(QStringLiteral("smooth"));
    Create();
    ASSERT_TRUE(commandDialogs.shown.empty());

    const auto plain = Decode((tones + QStringLiteral("/plain.ogg")).toStdString());
    const auto smooth = Decode((tones + QStringLiteral("/smooth.ogg")).toStdString());
    ASSERT_EQ(plain.size(), end - start);
    ASSERT_EQ(smooth.size(), end - start);
    const std::size_t ms = 44, n = smooth.size();
    // Plain: the full height at once, and up to the last sample.
    EXPECT_GT(Peak(plain, 0, ms), 6000);
    EXPECT_GT(Peak(plain, n - ms, n), 6000);
    // Smooth: from silence (the first millisecond under sin 9°) to the full height by 10 ms, and
    // back to silence over the last 10 ms.
    EXPECT_LT(Peak(smooth, 0, ms), 2000);
    EXPECT_LT(Peak(smooth, 4 * ms, 5 * ms), 6500);
    EXPECT_GT(Peak(smooth, 10 * ms, 20 * ms), 7000);
    EXPECT_GT(Peak(smooth, n - 20 * ms, n - 10 * ms), 7000);
    EXPECT_LT(Peak(smooth, n - ms, n), 2000);
    // Between the fades both files are the same audio.
    EXPECT_LT(std::abs(Peak(smooth, n / 2, n / 2 + 1000) - Peak(plain, n / 2, n / 2 + 1000)), 200);

    // The document is as it was: its samples, no change to save, nothing to undo.
    for (std::uint32_t i = 0; i < before.size(); ++i) ASSERT_EQ(Sample(start + i), before[i]) << i;
    EXPECT_FALSE(w.Document().Modified());
    EXPECT_FALSE(w.UndoAction->isEnabled());
}

// The output panel grows with its fonts: with large ones every control shows whole, none
// squeezed below the height it asks for, the phone's button included.
TEST_F(OutputPanelTest, TheOutputPanelHoldsItsControlsWholeWithLargeFonts) {
    if (kStartsNoProcesses) GTEST_SKIP() << "QProcess under ThreadSanitizer";
    InstallStandIn();
    Devices("a1b2c3d4 Pixel 7\n");
    const QFont font = QApplication::font();
    QFont large = font;
    large.setPixelSize(24);
    QApplication::setFont(large);
    Tmainform& w = StartCommands();
    WaitForPhones();
    ASSERT_TRUE(w.SendToPhoneButton->isVisible());
    EXPECT_GT(w.Panel2->height(), 80);
    const QRect panel = w.Panel2->rect();
    for (QWidget* child : w.Panel2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible()) continue;
        SCOPED_TRACE(child->objectName().toStdString());
        EXPECT_TRUE(panel.contains(child->geometry()))
            << child->geometry().y() << "+" << child->height() << " in " << panel.height();
        EXPECT_GE(child->height(), child->minimumSizeHint().height());
    }
    form.reset();
    QApplication::setFont(font);
}

// Send to phone: hidden without KDE Connect or without a reachable phone; with one it sends the
// last ringtone's path and the phone's id, as separate arguments; with several the person picks
// one; a failure is said plainly.
TEST_F(OutputPanelTest, SendToPhoneHandsTheRingtoneToThePhoneChosen) {
    if (kStartsNoProcesses) GTEST_SKIP() << "QProcess under ThreadSanitizer";
    // No KDE Connect at all (where the machine has none of its own).
    if (QStandardPaths::findExecutable(QStringLiteral("kdeconnect-cli")).isEmpty()) {
        Tmainform& none = StartCommands();
        WaitForPhones();
        EXPECT_FALSE(none.SendToPhoneButton->isVisibleTo(&none));
        EXPECT_TRUE(none.Phones().Devices().empty());
        form.reset();
    }

    // KDE Connect without a reachable phone: listed with exactly its options, and hidden.
    InstallStandIn();
    Tmainform& w = StartCommands();
    WaitForPhones();
    EXPECT_EQ(Recorded("listed"), (std::vector<std::string>{"--list-available", "--id-name-only"}));
    EXPECT_FALSE(w.SendToPhoneButton->isVisibleTo(&w));

    // A phone paired meanwhile shows up with the next ringtone, whose name has blanks and
    // quotes that no shell may touch.
    Devices("a1b2c3d4 Pixel 7\n");
    Load(TaggedSong());
    w.SelectAllAction->trigger();
    w.FilenameEdit->setText(QStringLiteral("it's a \"bell\" $HOME"));
    Create();
    WaitForPhones();
    ASSERT_TRUE(w.SendToPhoneButton->isVisibleTo(&w));
    ASSERT_TRUE(w.SendToPhoneAction->isEnabled());
    const std::string tone = w.Ringtone().LastWritten();
    EXPECT_EQ(tone, (tones + QStringLiteral("/it's a \"bell\" $HOME.m4r")).toStdString());
    QTest::mouseClick(w.SendToPhoneButton, Qt::LeftButton);
    EXPECT_FALSE(w.SendToPhoneAction->isEnabled());  // one send at a time
    WaitForSend();
    EXPECT_EQ(Recorded("args"),
              (std::vector<std::string>{"--share", tone, "--device", "a1b2c3d4"}));
    EXPECT_EQ(w.FeedbackLabel->accessibleName(), "Sent it's a \"bell\" $HOME.m4r to Pixel 7");
    EXPECT_TRUE(commandDialogs.shown.empty());
    WaitForPhones();
    EXPECT_TRUE(w.SendToPhoneAction->isEnabled());

    // Two phones: the button opens a menu of their names; the one picked gets the ringtone.
    Devices("a1b2c3d4 Pixel 7\nffee-0011 Tom & Jerry's tablet\n");
    w.Phones().Refresh();
    WaitForPhones();
    ASSERT_EQ(w.Phones().Devices().size(), 2u);
    std::remove((bin + "/args").c_str());
    w.SendToPhoneAction->trigger();
    ASSERT_TRUE(w.PhoneMenu->isVisible());
    EXPECT_FALSE(w.Phones().Sending());  // nothing is sent before a phone is picked
    const QList<QAction*> entries = w.PhoneMenu->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), "Pixel 7");
    EXPECT_EQ(entries[1]->text(), "Tom && Jerry's tablet");  // shown as it is
    entries[1]->trigger();
    w.PhoneMenu->hide();
    WaitForSend();
    EXPECT_EQ(Recorded("args"),
              (std::vector<std::string>{"--share", tone, "--device", "ffee-0011"}));
    EXPECT_EQ(w.FeedbackLabel->accessibleName(),
              "Sent it's a \"bell\" $HOME.m4r to Tom & Jerry's tablet");

    // The tool fails: its own words, in an error box.
    std::ofstream(bin + "/fail") << "";
    entries[0]->trigger();
    WaitForSend();
    EXPECT_EQ(commandDialogs.Texts("Error"),
              std::vector<std::string>{"Could not send it's a \"bell\" $HOME.m4r to Pixel 7: "
                                       "error: Device not reachable"});
    EXPECT_TRUE(w.FeedbackLabel->text().isEmpty());

    // The phones go away: so does the button.
    Devices("");
    w.Phones().Refresh();
    WaitForPhones();
    EXPECT_FALSE(w.SendToPhoneButton->isVisibleTo(&w));
    EXPECT_FALSE(w.SendToPhoneAction->isEnabled());
}

}  // namespace
}  // namespace kestrune::test
