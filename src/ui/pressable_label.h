// PressableLabel: a label that acts on presses of the left mouse button.
#pragma once

#include <QLabel>

namespace ui {

// Runs on the press, not the release, of the left button only. Qt delivers the
// second of two quick presses as a double-click event; that is a press too, so
// two quick presses are two presses.
class PressableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void leftPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace ui
