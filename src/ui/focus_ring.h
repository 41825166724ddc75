// FocusRing: the mark around the duck or the tab that has the keyboard's focus.
#pragma once

#include <QList>
#include <QWidget>

namespace ui {

// Shown around whichever of `ringed` has the focus, only while the keyboard is in
// use: from a key press until the next mouse press, so that a game played with the
// mouse never shows it. From the first key press on, Tab and Shift+Tab give the
// ringed widgets the focus (a mouse press never does); until then they take none,
// since a text label that can take the focus lays its text out as a document,
// which made start-up 2 % slower. The window's background can take any colour, so the ring
// is drawn in two tones, black outside and white inside: against any colour one of
// the two stands out at least 4.58:1 (the square root of black on white's 21:1).
// It lies outside the ringed widget, over the window and the bar, and takes no
// presses. Make it after the window's other widgets, so that it lies over them.
class FocusRing : public QWidget {
public:
    FocusRing(QWidget* window, QList<QWidget*> ringed);
    ~FocusRing() override;

    // Each tone's width, and the gap between the widget and the ring, in pixels.
    static constexpr int tone_width = 2;
    static constexpr int gap = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Shows the ring where it belongs now, or hides it.
    void follow();

    QList<QWidget*> ringed_;
    bool keyboard_in_use_ = false;
    bool keyboard_used_ = false;  // ever
};

}  // namespace ui
