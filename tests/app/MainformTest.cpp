// The window as it opens: its regions, controls, actions and geometry.

#include <set>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include "app/TPngButton.h"
#include "platform/Config.h"

#include "tests/app/WindowFixture.h"

namespace kestrune::test {
namespace {

using MainformTest = WindowTest;

TEST_F(MainformTest, OpensWithItsRegionsCaptionsAndLabels) {
    Tmainform& w = Start();
    EXPECT_EQ(w.windowTitle(), "Kestrune");
    EXPECT_EQ(w.size(), QSize(646, 464));
    // Top to bottom, with their heights; the output panel is as tall as its rows need (80 at
    // least), and the view's panel takes the rest.
    const int output = std::max(80, w.Panel2->sizeHint().height());
    const std::pair<QWidget*, int> regions[] = {{w.Panel3, 51},    {w.Panel1, 464 - 154 - output},
                                                {w.Scroll, 14},    {w.Panel7, 3},
                                                {w.Panel6, 41},    {w.Panel4, 45},
                                                {w.Panel2, output}};
    int top = 0;
    for (const auto& [panel, height] : regions) {
        EXPECT_EQ(panel->geometry(), QRect(0, top, 646, height))
            << panel->objectName().toStdString();
        top += height;
    }
    EXPECT_EQ(w.Panel3->palette().color(QPalette::Window), QColor(32, 64, 102));
    EXPECT_EQ(w.Panel4->palette().color(QPalette::Window), QColor(32, 64, 102));
    EXPECT_EQ(w.sel->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(w.View().geometry(), QRect(QPoint(0, 0), w.Panel1->size()));
    // The view takes the settings' colours and shows the getting-started card on blue.
    EXPECT_EQ(w.View().colors.waveColor, 0xE9D9C8u);
    EXPECT_EQ(w.View().colors.scaleColor, 0xDCDCDCu);
    EXPECT_EQ(w.View().colors.backColor, 0x88582Eu);
    EXPECT_EQ(w.View().Backgroundcolor, 0xD59302u);
    EXPECT_EQ(w.View().Background.deviceIndependentSize(), QSizeF(520, 212));
    EXPECT_EQ(w.PngButton1->geometry(), QRect(16, 9, 32, 32));
    EXPECT_EQ(w.SongLabel->text(), "Load audio file");
    EXPECT_EQ(w.SongLabel->pos(), QPoint(60, 6));
    EXPECT_EQ(w.ArtistLabel->text(), "Unknown artist");
    EXPECT_EQ(w.CurLabel->text(), "00:00.000");
    EXPECT_EQ(w.TotalLabel->text(), "00:00.000");
    EXPECT_EQ(w.sellenLabel->text(), "0 sec");
    EXPECT_EQ(w.FilenameEdit->text(), "ringtone");
    EXPECT_FALSE(w.PathEdit->isReadOnly());  // a folder can be typed or pasted
    // The output panel's captions show whole, colon included, in the font they have.
    for (const char* name : {"NameCaption", "FolderCaption"}) {
        auto* caption = w.Panel2->findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(caption, nullptr) << name;
        EXPECT_TRUE(caption->text().endsWith(u':'));
        EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()),
                  caption->contentsRect().width())
            << name;
    }
    EXPECT_EQ(w.selstart->displayText(), "000:00.000");
    EXPECT_EQ(w.selstop->displayText(), "000:00.000");
    // Fifteen digits of the samples unit fit the field in its own font.
    EXPECT_GE(w.selstart->width(),
              w.selstart->fontMetrics().horizontalAdvance(QString(15, u'0')) + 8);
    // Labels that show a value carry it to screen readers.
    EXPECT_EQ(w.TotalLabel->accessibleName(), "Total Length 00:00.000");
    EXPECT_EQ(w.CurLabel->accessibleName(), "Current time 00:00.000");
    EXPECT_EQ(w.sellenLabel->accessibleName(), "Selected length 0 sec");
    EXPECT_EQ(w.SongLabel->accessibleName(), "Load audio file");
    EXPECT_FALSE(w.Scroll->isEnabled());
    EXPECT_EQ(w.Scroll->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(w.CreateRingtone->isEnabled());
    EXPECT_EQ(w.CreateRingtone->size(), QSize(92, 65));
    EXPECT_EQ(w.CreateRingtone->text(), "Create!");
    EXPECT_EQ(w.CreateRingtone->toolTip(), "Create Ringtone!");
    EXPECT_FALSE(w.Image1->isVisible());
    EXPECT_EQ(w.Image1->pixmap().deviceIndependentSize(), QSizeF(520, 212));
    // The time group is centred on the window.
    EXPECT_EQ(w.Panel5->x(), w.frameGeometry().width() / 2 - 225 / 2);
    w.resize(801, 500);
    QApplication::processEvents();
    EXPECT_EQ(w.Panel5->x(), w.frameGeometry().width() / 2 - 225 / 2);
}

TEST_F(MainformTest, ToolbarButtonsAreSizedAndInOrder) {
    Tmainform& w = Start();
    EXPECT_EQ(w.ToolBar1->iconSize(), QSize(32, 32));
    const char* order[] = {"PlayButton",   "StopButton",    "LoopButton",
                           "PickStartS",   "PickStopS",     "SpacerButton",
                           "ZoomInButton", "ZoomOutButton", "ZoomFullButton"};
    int left = -1;
    for (const char* name : order) {
        auto* b = w.ToolBar1->findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->size(), QSize(47, 38)) << name;
        EXPECT_GT(b->x(), left) << name;
        left = b->x();
        EXPECT_FALSE(b->icon().isNull() && std::string(name) != "SpacerButton") << name;
    }
    EXPECT_FALSE(w.SpacerButton->isEnabled());
    EXPECT_EQ(w.PickStartS->toolTip(), "Set the current time as the start point");
    EXPECT_EQ(w.PickStopS->toolTip(), "Set the current time as the end point");
    // Help and About keep to the right edge.
    EXPECT_EQ(w.HelpButton->size(), QSize(75, 25));
    EXPECT_GT(w.AboutButton->x(), w.HelpButton->x());
    EXPECT_GT(w.AboutButton->geometry().right(), 646 - 20);
}

TEST_F(MainformTest, ShortcutsAreUniqueAndButtonsAreEnabledExactlyWithTheirActions) {
    Tmainform& w = Start();
    const auto actions = w.findChildren<QAction*>();
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        // No key means two commands at once.
        std::set<QString> keys;
        for (QAction* a : actions) {
            if (a->objectName().isEmpty() || a->shortcut().isEmpty()) continue;
            EXPECT_TRUE(keys.insert(a->shortcut().toString()).second)
                << a->shortcut().toString().toStdString() << " " << a->objectName().toStdString();
        }
        // A button is its action's widget: never enabled while its command is not.
        for (QToolButton* b : w.findChildren<QToolButton*>()) {
            if (QAction* a = b->defaultAction()) {
                EXPECT_EQ(b->isEnabled(), a->isEnabled()) << b->objectName().toStdString();
            }
        }
        EXPECT_EQ(w.CreateRingtone->isEnabled(), w.SplitAction->isEnabled());
        EXPECT_EQ(w.CreateRingtone->defaultAction(), w.SplitAction);
        EXPECT_EQ(w.CreateRingtone->text(), "Create!");
        EXPECT_EQ(w.CreateRingtone->toolTip(), "Create Ringtone!");
    };
    // Without a document only what needs none is on.
    check("no document");
    for (QAction* a : {w.OpenAction, w.ExitAction, w.ContentsAction, w.AboutAction, w.UpdateAction,
                       w.MsAction, w.SmplAction})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction* a :
         {w.CloseAction,         w.SaveAction,    w.SaveAsAction,    w.SplitAction,
          w.ZoomInAction,        w.UndoAction,    w.RedoAction,      w.CutAction,
          w.CopyAction,          w.PasteAction,   w.SelectAllAction, w.PlayAction,
          w.StopAction,          w.PauseAction,   w.FadeInAction,    w.SilenceAction,
          w.NormalizationAction, w.ReverseAction, w.PickStartAction, w.ScaleFormatAction})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(w.PlayAction->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_TRUE(w.MsAction->isChecked());
    EXPECT_FALSE(w.SmplAction->isChecked());

    Load(Tone("buttons.wav", 3));
    check("a document");
    EXPECT_TRUE(w.PlayAction->isEnabled());
    EXPECT_FALSE(w.SaveAction->isEnabled());  // nothing to save yet
    w.SelectAllAction->trigger();
    check("a selection");
    EXPECT_TRUE(w.SplitAction->isEnabled());
    // The Stop button looks as it works: grey until something plays, red while it plays.
    auto* stopButton = w.ToolBar1->findChild<QToolButton*>(QStringLiteral("StopButton"));
    ASSERT_NE(stopButton, nullptr);
    const auto redPixels = [&] {
        const QImage shown = stopButton->grab().toImage();
        int red = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 110 && c.blue() < 110;
            }
        return red;
    };
    EXPECT_EQ(redPixels(), 0) << "stopped";
    w.PlayAction->trigger();
    check("playing");
    EXPECT_GT(redPixels(), 50) << "playing";
    EXPECT_EQ(w.StopAction->shortcut(), QKeySequence(Qt::Key_Space));
    w.StopAction->trigger();
    EXPECT_EQ(redPixels(), 0) << "stopped again";
    w.Document().Reverse();
    check("an operation running");
    WaitIdle();
    EXPECT_TRUE(w.SaveAction->isEnabled());
}

TEST_F(MainformTest, EveryControlCanBeReachedByNameAndByAccessibleName) {
    Tmainform& w = Start();
    const auto widgets = w.findChildren<QWidget*>();
    int focusable = 0;
    for (QWidget* c : widgets) {
        const bool control = c->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(c) ||
                             qobject_cast<QLabel*>(c);
        if (!control || c->objectName().startsWith(QLatin1String("qt_"))) continue;
        if (c->parent() && QString(c->parent()->metaObject()->className()).contains("QToolBar") &&
            !qobject_cast<QToolButton*>(c))
            continue;  // the toolbar's own handle and extension button
        if (qobject_cast<QToolButton*>(c) && c->objectName() == "qt_toolbar_ext_button") continue;
        EXPECT_FALSE(c->objectName().isEmpty()) << c->metaObject()->className();
        EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
        if (c->focusPolicy() & Qt::TabFocus) ++focusable;
    }
    EXPECT_GE(focusable, 10);
}

TEST_F(MainformTest, LabelsShowAndSpeakTheirValues) {
    Tmainform& w = Start();
    // A name far too long for the header: elided with "…", whole in the tooltip and for
    // screen readers.
    const std::string name = "Ça ira — " + std::string(120, 'x') + ".wav";
    Load(Tone(name, 45));
    EXPECT_TRUE(w.SongLabel->text().endsWith(u'…')) << w.SongLabel->text().toStdString();
    EXPECT_LE(w.SongLabel->fontMetrics().horizontalAdvance(w.SongLabel->text()),
              w.SongLabel->width());
    EXPECT_EQ(w.SongLabel->toolTip(), QString::fromStdString(name));
    EXPECT_EQ(w.SongLabel->accessibleName(), QString::fromStdString(name));
    EXPECT_EQ(w.TotalLabel->accessibleName(), "Total Length 00:45.000");

    // The selection's length, and the iPhone limit in words beside it, not colour alone.
    auto* caption = w.Panel3->findChild<QLabel*>(QStringLiteral("SellenCaption"));
    ASSERT_NE(caption, nullptr);
    w.SelectAllAction->trigger();
    EXPECT_EQ(w.sellenLabel->accessibleName(), "Selected length 45 sec");
    EXPECT_EQ(caption->text(), "Over 40 s for iPhone");
    EXPECT_FALSE(w.sellenLabel->accessibleDescription().isEmpty());
    EXPECT_EQ(w.selstop->accessibleDescription(), "000:45.000");
    w.selstart->setText("000:10.000");
    QTest::mouseClick(w.sel, Qt::LeftButton);
    QTest::mouseClick(w.sel, Qt::LeftButton);
    EXPECT_EQ(w.sellenLabel->accessibleName(), "Selected length 35 sec");
    EXPECT_EQ(caption->text(), "Selected length");
    EXPECT_EQ(w.selstart->accessibleDescription(), "000:10.000");

    // The current time follows the user's moves.
    w.View().SetCursorFrame(3 * 44100);
    EXPECT_EQ(w.CurLabel->accessibleName(), "Current time 00:03.000");
}

TEST_F(MainformTest, PlacementFollowsTheStoredGeometryAndStaysOnTheScreen) {
    {
        // No settings: centred on the screen at the designed size.
        Tmainform& w = Start();
        const QRect screen = w.screen()->availableGeometry();
        EXPECT_LE(std::abs(w.frameGeometry().center().x() - screen.center().x()), 2);
        EXPECT_LE(std::abs(w.frameGeometry().center().y() - screen.center().y()), 2);
        EXPECT_EQ(w.size(), QSize(646, 464));
        // Below the smallest outer size the window refuses.
        w.resize(100, 100);
        EXPECT_EQ(w.frameGeometry().size(), QSize(600, 390));
        form.reset();
    }
    // The outer rectangle of the settings: only a pair of sizes sizes; the title bar stays on
    // the screen and the window never opens below its smallest size.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        int posx, posy, width, height;
        QPoint at;
        QSize outer;  // empty: the designed client size
    } cases[] = {
        {100, -1, 700, -1, {100, 0}, {}},
        {-1, 200, 720, 300, {0, 200}, {720, 390}},
        {10, 20, 640, 480, {10, 20}, {640, 480}},
        {-300, -50, 1, 1, {0, 0}, {600, 390}},
        // Far off the screen: brought back into its corner (at is not checked).
        {screen.width() + 500, screen.height() + 500, 0, 0, {-1, -1}, {}},
    };
    for (const auto& c : cases) {
        Store("posx", c.posx);
        Store("posy", c.posy);
        Store("width", c.width);
        Store("height", c.height);
        Tmainform& w = Start({}, false);
        if (c.at == QPoint(-1, -1))
            EXPECT_EQ(w.frameGeometry().bottomRight(), screen.bottomRight());
        else
            EXPECT_EQ(w.frameGeometry().topLeft(), c.at) << c.posx << "," << c.posy;
        if (c.outer.isEmpty())
            EXPECT_EQ(w.size(), QSize(646, 464)) << c.width << "x" << c.height;
        else
            EXPECT_EQ(w.frameGeometry().size(), c.outer) << c.width << "x" << c.height;
        form.reset();
    }

    // What was left is what comes back, start after start.
    const QRect left(37, 53, 701, 433);
    for (int run = 0; run < 3; ++run) {
        Tmainform& w = Start();
        if (run == 0) w.setGeometry(left);
        QApplication::processEvents();
        EXPECT_EQ(w.geometry(), left) << "run " << run;
        const QRect outer = w.frameGeometry();
        EXPECT_TRUE(w.close());
        // The settings keep the outer rectangle, as the window manager shows it.
        EXPECT_EQ(Stored("width").toInt(), outer.width());
        EXPECT_EQ(Stored("posy").toInt(), outer.y());
        form.reset();
    }
}

TEST_F(MainformTest, SettingsAreWrittenAtExitAndReadAtTheNextStart) {
    Store("lang", 7);
    Store("volume", -100);
    Store("wavecolor", 255);
    QRect outer;
    {
        Tmainform& w = Start();
        w.SmplAction->trigger();
        w.move(30, 40);
        w.resize(700, 420);
        QApplication::processEvents();
        outer = w.frameGeometry();
        ASSERT_TRUE(w.close());
        form.reset();
    }
    EXPECT_EQ(Stored("selectiontype"), "1");
    EXPECT_EQ(Stored("posx"), "30");
    EXPECT_EQ(Stored("posy"), "40");
    EXPECT_EQ(Stored("width"), QString::number(outer.width()));
    EXPECT_EQ(Stored("height"), QString::number(outer.height()));
    EXPECT_EQ(Stored("lang"), "7");
    EXPECT_EQ(Stored("volume"), "-100");
    EXPECT_EQ(Stored("wavecolor"), "15325640");
    EXPECT_EQ(Stored("itunesexport"), "0");
    EXPECT_EQ(Stored("outfolder").toStdString(), config.outfolder);
    EXPECT_EQ(Stored("tempfolder").toStdString(), dir.path());

    // The next start puts the window exactly where it was: same outer rectangle.
    Tmainform& w = Start();
    QApplication::processEvents();
    EXPECT_TRUE(w.SmplAction->isChecked());
    EXPECT_EQ(w.selstart->displayText(), "000000000000000");
    EXPECT_EQ(w.frameGeometry(), outer);
    EXPECT_FALSE(w.View().timeRulerMs);
}

}  // namespace
}  // namespace kestrune::test
