/*
 * Paints one of three icons, picked by State from the pressed state and a hover flag that the
 * enter and leave events keep, plus a dotted frame while focused.
 */
#include "app/TPngButton.h"

#include <QPainter>

namespace kestrune {

TPngButton::TPngButton(const QIcon& normal, const QIcon& hotImage, const QIcon& down,
                       QWidget* parent)
    : QAbstractButton(parent), images{normal, hotImage, down} {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    resize(32, 32);
}

int TPngButton::State() const {
    // Pressed wins over hover: held down under the pointer, the button shows picture 2.
    if (isDown()) return 2;
    return hot ? 1 : 0;
}

void TPngButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    images[State()].paint(&painter, rect());
    if (hasFocus()) {
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        // Shrunk by one pixel at right and bottom so the 1-pixel line stays inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TPngButton::enterEvent(QEnterEvent* event) {
    hot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TPngButton::leaveEvent(QEvent* event) {
    hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace kestrune
