#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "platform/Config.h"

namespace kestrune {

namespace {

QRect AvailableArea(const QWidget& window, QPoint near) {
    const QScreen* screen = QGuiApplication::screenAt(near);
    if (screen == nullptr) screen = window.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

QRect WindowPlacement::Fit(QRect outer, QSize minimum, const QRect& area) {
    const int width = std::max(std::min(outer.width(), area.width()), minimum.width());
    const int height = std::max(std::min(outer.height(), area.height()), minimum.height());
    // The left, top corner stays on the area: the title bar can always be reached.
    const int x =
        std::clamp(outer.x(), area.left(), std::max(area.right() + 1 - width, area.left()));
    const int y =
        std::clamp(outer.y(), area.top(), std::max(area.bottom() + 1 - height, area.top()));
    return QRect(x, y, width, height);
}

void WindowPlacement::Restore(QWidget& window, const TConfig& record, const QByteArray& geometry) {
    // Qt's record places the client area itself (and keeps it on screen); the minimum size
    // still applies.
    if (!geometry.isEmpty() && window.restoreGeometry(geometry)) {
        const QRect area = AvailableArea(window, window.geometry().center());
        const QRect fitted = Fit(window.geometry(), window.minimumSize(), area);
        if (fitted != window.geometry()) window.setGeometry(fitted);
        return;
    }
    // The frame as far as it is known before the window is shown (a window manager may tell
    // it only later: then the client area takes the outer size).
    const QSize frame = window.frameGeometry().size() - window.size();
    const bool sized = record.width > 0 && record.height > 0;
    const bool placed = record.posx != -1 || record.posy != -1;
    const QRect area = AvailableArea(window, QPoint(record.posx, record.posy));
    QRect outer(QPoint(record.posx, record.posy),
                sized ? QSize(record.width, record.height) : window.size() + frame);
    if (!placed) outer.moveCenter(area.center());
    outer = Fit(outer, window.minimumSize() + frame, area);
    window.resize(outer.size() - frame);
    window.move(outer.topLeft());  // the frame's corner
}

bool WindowPlacement::KeepTitleBarOnScreen(QWidget& window) {
    const QRect outer = window.frameGeometry();
    if (outer == window.geometry()) return false;  // no frame yet
    const QRect area = AvailableArea(window, outer.center());
    const QPoint corner(std::max(outer.x(), area.left()), std::max(outer.y(), area.top()));
    if (corner != outer.topLeft()) window.move(corner);
    return true;
}

QByteArray WindowPlacement::Store(const QWidget& window, TConfig& record) {
    if (!window.isVisible() || window.isMinimized()) return {};
    const QRect outer = window.frameGeometry();
    if (outer.width() < window.minimumWidth() || outer.height() < window.minimumHeight()) return {};
    record.posx = outer.x();
    record.posy = outer.y();
    record.width = outer.width();
    record.height = outer.height();
    return window.saveGeometry();
}

}  // namespace kestrune
