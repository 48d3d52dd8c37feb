// The view in a shown, active window: a press takes the keyboard focus, whichever button.

#include <gtest/gtest.h>

#include <QTest>

#include "tests/view/ViewFixture.h"

namespace kestrune::test {
namespace {

TEST_F(ViewTest, APressTakesTheFocusWhicheverButton) {
    Load(1,
         Signal(1, 80000, [](std::uint32_t f, int) { return static_cast<std::int16_t>(f % 300); }));
    QWidget other(view.get());
    other.setFocusPolicy(Qt::StrongFocus);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
        other.setFocus();
        ASSERT_FALSE(view->hasFocus());
        Press(300, button);
        Release(300, button);
        EXPECT_TRUE(view->hasFocus()) << button;
    }
    EXPECT_EQ(view->cursorFrame(), 30000u) << "only the left press moved the cursor";
}

}  // namespace
}  // namespace kestrune::test
