/*
 * Exposes each TWaveView to Qt's accessibility as a graphic whose Value text comes from the view's
 * AccessibleValue; every other text is QAccessibleWidget's. Install registers a factory once per
 * process, and Qt then asks it for one interface per object.
 */
#include "view/TWaveViewAccessible.h"

#include <mutex>

#include "view/TWaveView.h"

namespace kestrune {

TWaveViewAccessible::TWaveViewAccessible(TWaveView* view)
    : QAccessibleWidget(view, QAccessible::Graphic) {}

QString TWaveViewAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) return static_cast<const TWaveView*>(widget())->AccessibleValue();
    return QAccessibleWidget::text(t);
}

void TWaveViewAccessible::Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        QAccessible::installFactory([](const QString& key,
                                       QObject* object) -> QAccessibleInterface* {
            auto* view = qobject_cast<TWaveView*>(object);
            // Answering nullptr leaves the object to Qt's other factories and its default
            // interfaces.
            if (view == nullptr || key != QLatin1String(TWaveView::staticMetaObject.className()))
                return nullptr;
            // Owned by Qt's accessibility cache, which deletes it with the widget.
            return new TWaveViewAccessible(view);
        });
    });
}

}  // namespace kestrune
