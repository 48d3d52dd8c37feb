#pragma once

// A main window on the test's own settings and temporary folder, with scripted dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QStringList>
#include <QTest>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/PlaybackControl.h"
#include "app/RingtoneExport.h"
#include "app/Tmainform.h"
#include "document/Twavefile.h"
#include "tests/app/ScriptedDialogs.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"
#include "view/TWaveView.h"

namespace kestrune::test {

class WindowTest : public testing::Test {
  protected:
    void SetUp() override {
        QSettings s(QStringLiteral("Quillmark"), QStringLiteral("KesTrune"));
        s.clear();
        // Working files go to the test's folder.
        s.setValue(QStringLiteral("Settings/tempfolder"), QString::fromStdString(dir.path()));
        s.sync();
    }
    void TearDown() override {
        form.reset();
        QSettings(QStringLiteral("Quillmark"), QStringLiteral("KesTrune")).clear();
    }

    // A stored setting, as text.
    static QString Stored(const char* name) {
        return QSettings(QStringLiteral("Quillmark"), QStringLiteral("KesTrune"))
            .value(QStringLiteral("Settings/") + QLatin1String(name))
            .toString();
    }
    static void Store(const char* name, const QVariant& value) {
        QSettings s(QStringLiteral("Quillmark"), QStringLiteral("KesTrune"));
        s.setValue(QStringLiteral("Settings/") + QLatin1String(name), value);
        s.sync();
    }

    // Builds the window and, unless `show` is false, shows it and waits for its start to end.
    Tmainform& Start(const QStringList& arguments = {}, bool show = true) {
        form = std::make_unique<Tmainform>(dialogs, arguments);
        if (!show) return *form;
        form->show();
        QApplication::setActiveWindow(form.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        WaitIdle();
        return *form;
    }

    // Runs the event loop until no document operation runs.
    void WaitIdle() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form->Document().Busy(); }, 20000));
        QApplication::processEvents();
    }

    void Load(const std::string& path) {
        form->openfile(path);
        WaitIdle();
        ASSERT_TRUE(form->Document().Ready());
        // The offscreen platform activates every window it shows, the progress dialog too
        // (real window systems leave the keyboard with the main window): take it back.
        QApplication::setActiveWindow(form.get());
    }

    // A WAV file of `seconds` of a 440 Hz tone in the test folder (named so that the temporary
    // working files cannot be mistaken for it).
    std::string Tone(const std::string& name, double seconds, std::uint16_t channels = 2) {
        const auto frames = static_cast<std::size_t>(seconds * 44100);
        std::vector<std::int16_t> samples(frames * channels);
        for (std::size_t f = 0; f < frames; ++f)
            for (std::uint16_t c = 0; c < channels; ++c)
                samples[f * channels + c] =
                    static_cast<std::int16_t>(8000 * std::sin(f * 2 * M_PI * 440 / 44100) + c);
        const std::string path = dir.file(name);
        WriteWav(path, channels, samples);
        return path;
    }

    // A press, moves and a release of the left button over the view, x in view pixels.
    void Drag(int fromX, int toX) {
        TWaveView& view = form->View();
        const int y = view.height() / 2;
        const auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
            const QPointF local(x, y);
            QMouseEvent e(type, local, view.mapToGlobal(local), Qt::LeftButton, buttons,
                          Qt::NoModifier);
            QApplication::sendEvent(&view, &e);
        };
        send(QEvent::MouseButtonPress, fromX, Qt::LeftButton);
        const int step = toX > fromX ? 5 : -5;
        for (int x = fromX + step; step > 0 ? x < toX : x > toX; x += step)
            send(QEvent::MouseMove, x, Qt::LeftButton);
        send(QEvent::MouseMove, toX, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, toX, Qt::NoButton);
        QApplication::processEvents();
    }
    void Click(int x) { Drag(x, x); }

    TestDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<Tmainform> form;
};

}  // namespace kestrune::test
