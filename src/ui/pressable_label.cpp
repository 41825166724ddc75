// Left presses (single or the second of a quick pair) on a label.
#include "ui/pressable_label.h"

#include <QMouseEvent>

namespace ui {

void PressableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit leftPressed();
        return;
    }
    QLabel::mousePressEvent(event);
}

void PressableLabel::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

}  // namespace ui

// Its signal's code, compiled here rather than in a file of its own.
#include "moc_pressable_label.cpp"
