// Left presses (single or the second of a quick pair) and key presses on a label.
#include "ui/pressable_label.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace ui {

void PressableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        press();
        return;
    }
    QLabel::mousePressEvent(event);
}

void PressableLabel::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void PressableLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            if (repeats_.is_repeat(event)) return;
            repeats_.note_press(event);
            press();
            return;
        default:
            // Left and Right go on to the tab bar.
            QLabel::keyPressEvent(event);
    }
}

void PressableLabel::keyReleaseEvent(QKeyEvent* event) {
    repeats_.note_release(event);
    QLabel::keyReleaseEvent(event);
}

}  // namespace ui

// Its signal's code, compiled here rather than in a file of its own.
#include "moc_pressable_label.cpp"
