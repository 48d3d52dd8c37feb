#pragma once

// TActionMenu: a popup menu of the window's own actions that shows each caption without its
// trailing blanks. The actions keep their captions as they are; only the menu's items are
// trimmed, so the same action (with its enabled and checked state) serves the menu, the
// toolbar and the shortcuts alike.
//
// Threads: UI thread only.

#include <QMenu>
#include <QString>

class QAction;
class QStyleOptionMenuItem;

namespace kestrune {

class TActionMenu : public QMenu {
    Q_OBJECT

  public:
    explicit TActionMenu(QWidget* parent = nullptr);

    // The text the menu shows for `action`: its caption without trailing blanks.
    static QString ItemText(const QAction* action);

    // The item as the menu draws and measures it (public for tests that read it).
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

}  // namespace kestrune
