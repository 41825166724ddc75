// ScrollPanel: a rounded frame with a caption whose contents scroll vertically.
#pragma once

#include <QString>

#include "ui/rounded_frame.h"

class QGridLayout;
class QLabel;
class QScrollArea;

namespace ui {

// The caption and the scroll area both lie inside the panel's own size. The
// contents sit at the upper left at their natural size; what is wider than the
// panel is cut off, since the panel never scrolls sideways.
class ScrollPanel : public RoundedFrame {
public:
    ScrollPanel(QWidget* parent, const QString& caption, QSize size, int corner_radius);

    // The grid that the view builds its contents into (no spacing, no margins).
    QGridLayout* grid() const { return grid_; }
    QWidget* contents() const { return contents_; }
    QScrollArea* scroll_area() const { return scroll_area_; }

    static constexpr int caption_height = 25;

private:
    QScrollArea* scroll_area_;
    QWidget* contents_;
    QGridLayout* grid_;
};

}  // namespace ui
