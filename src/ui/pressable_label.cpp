// Left presses (single or the second of a quick pair) and key presses on a label.
#include "ui/pressable_label.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <chrono>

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
            pressed_at_ = time_of(event);
            press();
            return;
        default:
            // Left and Right go on to the tab bar.
            QLabel::keyPressEvent(event);
    }
}

// When a key event happened: the X server's time, or, for one that Qt passes on
// without it (as it does when a screen reader listens to the keyboard), when it
// comes here.
quint64 PressableLabel::time_of(const QKeyEvent* event) {
    if (event->timestamp() != 0) return event->timestamp();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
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
    return event->key() == released_key_ && time_of(event) - released_at_ <= longest_repeat_gap_ms &&
           released_at_ - pressed_at_ >= shortest_repeat_delay_ms;
}

void PressableLabel::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat()) {
        released_key_ = event->key();
        released_at_ = time_of(event);
    }
    QLabel::keyReleaseEvent(event);
}

}  // namespace ui

// Its signal's code, compiled here rather than in a file of its own.
#include "moc_pressable_label.cpp"
