// Telling a held key's auto-repeat from real presses, where Qt cannot.
#pragma once

#include <QtGlobal>

class QKeyEvent;

namespace ui {

// X repeats a held key as a release and a press at (nearly) one time. Qt marks
// them as repeats only when the press has come in by the time it reads the
// release; on a busy server, or when Qt passes key events to a screen reader
// first, it has not, and the two look like a real release and press.
class KeyRepeats {
public:
    // Whether this press is a repeat: marked so by Qt, or of the key last released,
    // at once after a release that ended a long hold.
    bool is_repeat(const QKeyEvent* press) const;
    // A press that counted, and a release Qt did not mark as a repeat.
    void note_press(const QKeyEvent* press);
    void note_release(const QKeyEvent* release);
    // Whether the last release ended a hold long enough for X to repeat the key, so
    // that a repeat's press may still follow it.
    bool may_be_repeating() const;

    // The longest time between a repeat's release and its press.
    static constexpr int longest_repeat_gap_ms = 30;

private:
    static quint64 time_of(const QKeyEvent* event);

    quint64 pressed_at_ = 0;
    int released_key_ = 0;
    quint64 released_at_ = 0;
};

}  // namespace ui
