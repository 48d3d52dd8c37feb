// The effect parameter dialog as the person at the window uses it: the proposal is selected,
// typing replaces it, OK or Cancel closes the dialog.
#include "app/Tfilterform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace kestrune {
namespace {

// The four child widgets the tests drive, each found by its object name.
struct Parts {
    QGroupBox* group;
    QSpinBox* edit;
    QPushButton* ok;
    QPushButton* cancel;
};

Parts Find(Tfilterform& form) {
    Parts p{form.findChild<QGroupBox*>("ValueName"), form.findChild<QSpinBox*>("ValueEdit"),
            form.findChild<QPushButton*>("OkButton"), form.findChild<QPushButton*>("CancelButton")};
    // findChild gives null for a missing name, and this records a test failure if any of the four
    // widgets is absent.
    EXPECT_TRUE(p.group && p.edit && p.ok && p.cancel);
    return p;
}

TEST(Tfilterform, LooksAsDesigned) {
    Tfilterform form;
    const Parts p = Find(form);
    EXPECT_EQ(form.windowTitle(), "Effect");
    EXPECT_EQ(form.size(), QSize(323, 76));
    EXPECT_EQ(p.group->title(), " Param Name");
    EXPECT_EQ(p.group->geometry(), QRect(8, 8, 137, 60));
    EXPECT_EQ(p.edit->geometry(), QRect(24, 22, 85, 22));
    // Before any setproperties call, the field shows 1.
    EXPECT_EQ(p.edit->text(), "1");
    EXPECT_EQ(p.ok->text(), "&Ok");
    EXPECT_EQ(p.ok->geometry(), QRect(159, 24, 75, 25));
    EXPECT_EQ(p.cancel->text(), "&Cancel");
    EXPECT_EQ(p.cancel->geometry(), QRect(240, 24, 75, 25));
}

TEST(Tfilterform, TypedValueIsHeldWithinTheBounds) {
    struct Case {
        const char* caption;
        const char* group;
        int proposed, maximum, minimum;
        const char* typed;  // replaces the proposal; nullptr: keep it
        int result;
    };
    // A maximum and minimum both of 0 mean no bounds, as the Silence cases show by taking 123456
    // and -20. Empty text yields the minimum, and a proposal beyond the maximum is shown as the
    // maximum.
    const Case cases[] = {
        {"Amplify", "Amplify (%)", 10, 200, 0, "250", 200},
        {"Amplify", "Amplify (%)", 101, 200, 0, nullptr, 101},
        {"Normalization settings", "Normalization (%)", 95, 100, 0, "120", 100},
        {"Normalization settings", "Normalization (%)", 95, 100, 0, "-5", 0},
        {"Silence Duration", "Silence (ms)", 500, 0, 0, "123456", 123456},  // no bounds
        {"Silence Duration", "Silence (ms)", 500, 0, 0, "-20", -20},
        {"Silence Duration", "Silence (ms)", 500, 0, 0, "", 0},  // not a number: the minimum
        {"Amplify", "Amplify (%)", 500, 200, 0, nullptr, 200},   // a proposal beyond the bounds
        {"Amplify", "Amplify (%)", 10, 200, 50, "", 50},
    };
    // One form serves every case, so each case also checks that setproperties replaces whatever
    // the previous case left.
    Tfilterform form;
    const Parts p = Find(form);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " typed " + (c.typed ? c.typed : "nothing"));
        form.setproperties(c.caption, c.group, c.proposed, c.maximum, c.minimum);
        form.open();
        ASSERT_TRUE(form.isVisible());
        EXPECT_EQ(form.windowTitle(), c.caption);
        EXPECT_EQ(p.group->title(), c.group);
        if (c.typed) {
            // The proposal is selected, so typing replaces it.
            QTest::keyClick(p.edit, Qt::Key_Backspace);
            QTest::keyClicks(p.edit, c.typed);
        }
        QTest::mouseClick(p.ok, Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.resultValue(), c.result);
        // The field shows the value taken, and keeps it for the next use.
        EXPECT_EQ(p.edit->text(), QString::number(c.result));
        EXPECT_EQ(form.value(), c.result);
    }
}

TEST(Tfilterform, ArrowsStepByOneWithinTheBounds) {
    Tfilterform form;
    const Parts p = Find(form);
    form.setproperties("Amplify", "Amplify (%)", 199, 200, 0);
    // From 199, two steps up stop at the maximum of 200.
    QTest::keyClick(p.edit, Qt::Key_Up);
    QTest::keyClick(p.edit, Qt::Key_Up);
    EXPECT_EQ(form.value(), 200);
    QTest::keyClick(p.edit, Qt::Key_Down);
    EXPECT_EQ(form.value(), 199);

    form.setproperties("Silence Duration", "Silence (ms)", 0, 0, 0);
    // With no bounds, Down goes below zero to -1.
    QTest::keyClick(p.edit, Qt::Key_Down);
    EXPECT_EQ(p.edit->text(), "-1");
}

TEST(Tfilterform, CancelGivesNothing) {
    Tfilterform form;
    const Parts p = Find(form);
    form.setproperties("Amplify", "Amplify (%)", 10, 200, 0);
    form.open();
    // Text typed before Cancel is discarded: the result is nullopt.
    QTest::keyClicks(p.edit, "150");
    QTest::mouseClick(p.cancel, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.resultValue(), std::nullopt);

    form.open();
    // Escape closes the dialog as Cancel does.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.resultValue(), std::nullopt);
}

TEST(Tfilterform, ExecuteReturnsWhatTheModalDialogGave) {
    Tfilterform form;
    const Parts p = Find(form);
    form.setproperties("Amplify", "Amplify (%)", 10, 200, 0);
    // The modal loop runs these once the dialog is up.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_TRUE(form.isModal() && form.isVisible());
        QTest::keyClicks(p.edit, "250");
        QTest::keyClick(p.edit, Qt::Key_Return);  // OK is the default button
    });
    // The typed 250 is clamped to the maximum of 200.
    EXPECT_EQ(form.execute(), 200);

    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(p.cancel, Qt::LeftButton); });
    EXPECT_EQ(form.execute(), std::nullopt);
}

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
    // The offscreen platform must be set before QApplication is constructed, since the platform is
    // chosen then; it lets the widgets run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
