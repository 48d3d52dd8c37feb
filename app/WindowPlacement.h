#pragma once

// The main window's place on the screen between runs. Two records keep it: the settings' outer
// rectangle (posx, posy, width, height: the frame's corner and size, as the window manager
// shows them) and Qt's own geometry record (value "geometry" of the same group), which knows
// the client area apart from the frame, so that a restart puts the window exactly where it was
// left, however thick the window manager's frame is. Without Qt's record the outer rectangle is
// used; with neither the window is centred.
//
// Whatever is stored, the window opens no smaller than its minimum size, no larger than the
// screen's free area, and with its title bar on that area.
//
// Threads: UI thread only.

#include <QByteArray>
#include <QRect>
#include <QSize>

class QWidget;

namespace kestrune {

struct TConfig;

class WindowPlacement {
  public:
    // Places `window` (not shown yet) from `record` and Qt's record `geometry` (may be empty).
    static void Restore(QWidget& window, const TConfig& record, const QByteArray& geometry);
    // Once the shown `window`'s frame is known: moves it down or right when its title bar lies
    // off the screen's free area (a frame the window manager added around a corner that was
    // placed at the edge). Answers whether the frame was known.
    static bool KeepTitleBarOnScreen(QWidget& window);
    // Takes the placement of the shown `window` into `record` and answers Qt's record; a window
    // that is minimised or was never shown leaves `record` as it is and answers nothing.
    static QByteArray Store(const QWidget& window, TConfig& record);

    // `outer` moved and shrunk to lie in `area`, and grown to `minimum` (which wins over the
    // area): the pure rule behind Restore.
    static QRect Fit(QRect outer, QSize minimum, const QRect& area);
};

}  // namespace kestrune
