// Moving the focus along the top bar's tabs with the arrow keys.
#include "ui/tab_bar.h"

#include <QApplication>
#include <QKeyEvent>

#include "ui/pressable_label.h"

namespace ui {

void TabBar::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Right ? 1 : event->key() == Qt::Key_Left ? -1 : 0;
    const QList<PressableLabel*> tabs = findChildren<PressableLabel*>(Qt::FindDirectChildrenOnly);
    const auto focused = tabs.indexOf(qobject_cast<PressableLabel*>(QApplication::focusWidget()));
    if (step == 0 || focused < 0) {
        RoundedFrame::keyPressEvent(event);
        return;
    }
    event->accept();
    tabs[(focused + step + tabs.size()) % tabs.size()]->setFocus(Qt::TabFocusReason);
}

}  // namespace ui

#include "moc_tab_bar.cpp"
