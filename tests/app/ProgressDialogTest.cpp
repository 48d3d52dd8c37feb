// The progress dialog of an operation and the message boxes that come while it runs: a box is
// never covered by the progress dialog, whose Cancel and bar would otherwise hide the box's OK.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/QtDialogs.h"
#include "app/TProgress.h"

namespace kestrune::test {
namespace {

TEST(ProgressDialog, StepsAsideForAMessageBoxAndComesBackAfterIt) {
    QWidget window;
    window.resize(640, 360);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TProgress progress(&window);
    progress.show();
    ASSERT_TRUE(progress.isVisible());
    QtDialogs dialogs;

    struct Seen {
        QString text;
        bool progressVisible = true;
        bool progressShownAgain = true;
        QWidget* owner = nullptr;
    };
    std::vector<Seen> seen;
    // While each box is up: what the person sees, then OK.
    auto inspectThenOk = [&] {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                ADD_FAILURE() << "no message box is up";
                if (QWidget* w = QApplication::activeModalWidget()) w->close();
                return;
            }
            Seen s;
            s.text = box->text();
            s.progressVisible = progress.isVisible();
            progress.show();  // what the window's progress timer does while an operation runs
            s.progressShownAgain = progress.isVisible();
            s.owner = box->parentWidget();
            seen.push_back(s);
            box->button(QMessageBox::Ok)->click();
        });
    };
    inspectThenOk();
    dialogs.ShowError("The disk is full (/tmp/a.wav)");
    progress.show();
    inspectThenOk();
    dialogs.ShowWarning("Only its beginning was loaded.", "File Loading Error!");

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, QStringLiteral("The disk is full (/tmp/a.wav)"));
    EXPECT_EQ(seen[1].text, QStringLiteral("Only its beginning was loaded."));
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.progressVisible);
        EXPECT_FALSE(s.progressShownAgain);
        EXPECT_EQ(s.owner, &window);  // modal over the window it belongs to
    }
    // The box gone, the window's timer shows the progress dialog again.
    progress.show();
    EXPECT_TRUE(progress.isVisible());
}

}  // namespace
}  // namespace kestrune::test
