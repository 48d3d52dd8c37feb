// The widget tests run inside one QApplication on the offscreen platform, with SDL's dummy
// sound driver for the view's player; a suite built with KESTRUNE_VIEW_SCALE runs at that scale
// factor, as on a HiDPI screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
#ifdef KESTRUNE_VIEW_SCALE
    ::setenv("QT_SCALE_FACTOR", KESTRUNE_VIEW_SCALE, 1);
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
