#include "app/TActionMenu.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace kestrune {

TActionMenu::TActionMenu(QWidget* parent) : QMenu(parent) {}

QString TActionMenu::ItemText(const QAction* action) {
    QString text = action->text();
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    text.truncate(end);
    return text;
}

void TActionMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    if (action->isSeparator()) return;
    // The item's text is the caption, then a tab and the shortcut when there is one.
    const QString shortcut = action->shortcut().toString(QKeySequence::NativeText);
    option->text = ItemText(action);
    if (!shortcut.isEmpty()) option->text += QLatin1Char('\t') + shortcut;
}

}  // namespace kestrune
