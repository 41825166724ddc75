// A held key's auto-repeat, told from presses by the key events' times.
#include "ui/key_repeats.h"

#include <QKeyEvent>
#include <chrono>

namespace ui {
namespace {

// Repeats begin only after the key has been held a while (X's default: 660 ms;
// 150 ms would be short for any desktop), while quick presses may come through a
// busy X server as close to their releases. A finger takes far longer than the
// gap to lift and press again.
constexpr quint64 shortest_repeat_delay_ms = 150;

}  // namespace

// When a key event happened: the X server's time, or, for one that Qt passes on
// without it (as it does when a screen reader listens to the keyboard), when it
// comes here.
quint64 KeyRepeats::time_of(const QKeyEvent* event) {
    if (event->timestamp() != 0) return event->timestamp();
    using namespace std::chrono;
    return quint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool KeyRepeats::is_repeat(const QKeyEvent* press) const {
    if (press->isAutoRepeat()) return true;
    return press->key() == released_key_ &&
           time_of(press) - released_at_ <= quint64(longest_repeat_gap_ms) && may_be_repeating();
}

bool KeyRepeats::may_be_repeating() const {
    return released_at_ - pressed_at_ >= shortest_repeat_delay_ms;
}

void KeyRepeats::note_press(const QKeyEvent* press) { pressed_at_ = time_of(press); }

void KeyRepeats::note_release(const QKeyEvent* release) {
    if (release->isAutoRepeat()) return;
    released_key_ = release->key();
    released_at_ = time_of(release);
}

}  // namespace ui
