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
            if (is_repeat(event)) return;
            pressed_at_ = event->timestamp();
            press();
            return;
        default:
            // Left and Right go on to the tab bar.
            QLabel::keyPressEvent(event);
    }
}

bool PressableLabel::is_repeat(const QKeyEvent* event) const {
    if (event->isAutoRepeat()) return true;
    // X stamps a repeat's release and press as it makes each, so a busy server can
    // stamp them some milliseconds apart; a finger takes far longer to lift and
    // press again. Repeats begin only after the key has been held a while (X's
    // default: 660 ms; 150 ms would be short for any desktop), while quick presses
    // may come through a busy X server as close to their releases.
    constexpr quint64 longest_repeat_gap_ms = 30;
    constexpr quint64 shortest_repeat_delay_ms = 150;
    return event->key() == released_key_ && event->timestamp() - released_at_ <= longest_repeat_gap_ms &&
           released_at_ - pressed_at_ >= shortest_repeat_delay_ms;
}

void PressableLabel::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat()) {
        released_key_ = event->key();
        released_at_ = event->timestamp();
    }
    QLabel::keyReleaseEvent(event);
}

}  // namespace ui

// Its signal's code, compiled here rather than in a file of its own.
#include "moc_pressable_label.cpp"
