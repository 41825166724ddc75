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
// A panel hidden at start-up need not cost its caption and scroll area before the
// window is first drawn: they are made the first time any of the three accessors
// below is called, so a view must be built into the panel before it is shown.
class ScrollPanel : public RoundedFrame {
public:
    ScrollPanel(QWidget* parent, const QString& caption, QSize size, int corner_radius);

    // The grid that the view builds its contents into (no spacing, no margins).
    QGridLayout* grid() { return build_once(), grid_; }
    QWidget* contents() { return build_once(), contents_; }
    QScrollArea* scroll_area() { return build_once(), scroll_area_; }

    static constexpr int caption_height = 25;

private:
    void build_once();

    QString caption_;
    QScrollArea* scroll_area_ = nullptr;
    QWidget* contents_ = nullptr;
    QGridLayout* grid_ = nullptr;
};

}  // namespace ui
