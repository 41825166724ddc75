// Painting a rounded, filled frame.
#include "ui/rounded_frame.h"

#include <QPainter>
#include <algorithm>

namespace ui {

RoundedFrame::RoundedFrame(QWidget* parent, QColor fill, int corner_radius, QColor border)
    : QWidget(parent), fill_(fill), border_(border), corner_radius_(corner_radius) {}

void RoundedFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A fully transparent border, the default, gets no pen.
    painter.setPen(border_.alpha() ? QPen(border_, 1) : QPen(Qt::NoPen));
    painter.setBrush(fill_);
    const qreal radius = std::min<qreal>({qreal(corner_radius_), height() / 2.0, width() / 2.0});
    // The 1-pixel pen is centred on the outline, so without the half-pixel inset its outer half
    // would fall outside the widget and be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace ui
