// PressableLabel: a label pressed with the left mouse button or, once focused, with a key.
#pragma once

#include <QLabel>

#include "ui/key_repeats.h"

namespace ui {

// Runs on the press, not the release, of the left button only. Qt delivers the
// second of two quick presses as a double-click event; that is a press too, so
// two quick presses are two presses.
// Once it has the keyboard's focus (see FocusRing), Space, Return or Enter press
// it once per key press: a held key's auto-repeat presses nothing more.
// A label given a view is the tab of that view: selected while the view's widget
// is not hidden. Without one it is a push button.
class PressableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // What a left press does; assistive technology's press action calls it too.
    void press() { emit pressed(); }

    void set_view(const QWidget* view) { view_ = view; }
    bool is_tab() const { return view_ != nullptr; }
    bool selected() const { return view_ && !view_->isHidden(); }

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    const QWidget* view_ = nullptr;
    KeyRepeats repeats_;
};

}  // namespace ui
