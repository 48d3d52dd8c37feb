// The window tests' entry: a QApplication (on the offscreen platform; the x11 tests on the X
// server of DISPLAY), settings, the Music folder, the runtime folder and the temporary folder in
// a temporary home of their own, SDL's dummy sound driver, then GoogleTest.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    const QByteArray h = home.path().toLocal8Bit();
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/config").constData(), 1);
    setenv("XDG_RUNTIME_DIR", h.constData(), 1);
    // The temporary folder too: the window looks there for what a crashed copy left behind.
    setenv("TMPDIR", h.constData(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
#ifdef KESTRUNE_X11_TESTS
    // On the X server named by DISPLAY; without one the tests are listed and skip themselves.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    else
        setenv("QT_QPA_PLATFORM", "xcb", 1);
#else
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
