#pragma once

// The header's image button: no frame, one picture per state (normal, under the pointer,
// pressed), drawn at the button's size. Clicks like any button; hand cursor.

#include <QAbstractButton>
#include <QIcon>

namespace kestrune {

class TPngButton : public QAbstractButton {
    Q_OBJECT

  public:
    TPngButton(const QIcon& normal, const QIcon& hot, const QIcon& down, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {32, 32}; }
    // The picture of the current state: 0 normal, 1 under the pointer, 2 pressed.
    int State() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QIcon images[3];
    bool hot = false;
};

}  // namespace kestrune
