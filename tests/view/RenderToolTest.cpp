// kestrune-render run as a program on the demo clip: the picture it writes is the view's.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "tests/support/TestDir.h"
#include "view/LayerRaster.h"
#include "view/TWaveView.h"

namespace kestrune::test {
namespace {

// Runs the KESTRUNE_RENDER tool through the shell with stderr discarded and returns its exit code.
// A run that ends without exiting normally gives -1, which matches none of the expected codes.
int Render(const std::string& args) {
    const std::string cmd = std::string(KESTRUNE_RENDER) + " " + args + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RenderToolTest, DrawsTheDemoClipWithItsSelectionAndCursor) {
    TestDir dir;
    const std::string out = dir.file("demo.png");
    ASSERT_EQ(Render(std::string(KESTRUNE_DEMO_CLIP) + " " + out +
                     " --width 640 --height 200 --select 0:05.000 0:10.000 --cursor 0:20.000"),
              0);
    const QImage picture(QString::fromStdString(out));
    ASSERT_EQ(picture.size(), QSize(640, 200));
    // 1323000 frames over 640 columns: 2067 frames per pixel. The selection covers columns
    // 107 … 212, the cursor stands at column 427.
    const TViewColors colours;
    // Column 600 lies outside the selection and away from the cursor, so its row-22 pixel is taken
    // as the untinted colour under column 160.
    const QRgb under = picture.pixel(600, 22);
    const QRgb c = ColourToRgb(colours.selectionColor);
    // The tint weighs the selection colour 100/255 and the pixel under it 155/255, adding 127 to
    // round to nearest. For example, a=255 and b=0 give 100.
    const auto mix = [](int a, int b) { return (100 * a + 155 * b + 127) / 255; };
    EXPECT_EQ(picture.pixel(160, 22), qRgb(mix(qRed(c), qRed(under)), mix(qGreen(c), qGreen(under)),
                                           mix(qBlue(c), qBlue(under))));
    // Counting every matching column in row 100 makes both a missing mark and a second mark fail.
    int marks = 0;
    for (int x = 0; x < 640; ++x)
        if (picture.pixel(x, 100) == ColourToRgb(colours.cursorColor)) {
            ++marks;
            EXPECT_EQ(x, 427);
        }
    EXPECT_EQ(marks, 1);
}

TEST(RenderToolTest, RefusesWhatItCannotDraw) {
    TestDir dir;
    // A missing input is expected to exit with 1. Malformed arguments exit with 2: a bare-number
    // cursor, no output path, or zero width.
    EXPECT_EQ(Render(dir.file("missing.mp3") + " " + dir.file("a.png")), 1);
    EXPECT_EQ(Render(std::string(KESTRUNE_DEMO_CLIP) + " " + dir.file("b.png") + " --cursor 20"),
              2);
    EXPECT_EQ(Render(std::string(KESTRUNE_DEMO_CLIP)), 2);
    EXPECT_EQ(Render(std::string(KESTRUNE_DEMO_CLIP) + " " + dir.file("c.png") + " --width 0"), 2);
}

}  // namespace
}  // namespace kestrune::test
