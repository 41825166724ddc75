// RoundedFrame: a plain frame filled with one colour, with rounded corners.
#pragma once

#include <QColor>
#include <QWidget>

namespace ui {

// A corner radius above half the height is drawn as half the height, which gives
// a frame semicircular ends.
class RoundedFrame : public QWidget {
public:
    RoundedFrame(QWidget* parent, QColor fill, int corner_radius, QColor border = Qt::transparent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;
    int corner_radius_;
};

}  // namespace ui
