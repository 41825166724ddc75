// Painting a rounded, filled frame.
#include "ui/rounded_frame.h"

#include <QPainter>
#include <algorithm>

namespace ui {

RoundedFrame::RoundedFrame(QWidget* parent, QColor fill, int corner_radius)
    : QWidget(parent), fill_(fill), corner_radius_(corner_radius) {}

void RoundedFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    const qreal radius = std::min<qreal>({qreal(corner_radius_), height() / 2.0, width() / 2.0});
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

}  // namespace ui
