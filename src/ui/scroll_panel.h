// ScrollPanel: a rounded frame with a caption, whose contents scroll vertically.
#pragma once

#include <QString>
#include <functional>

#include "ui/rounded_frame.h"

class QGridLayout;
class QScrollArea;

namespace ui {

// The caption and the scroll area both lie inside the panel's own size. The
// contents sit at the upper left at their natural size; what is wider than the
// panel is cut off, since the panel never scrolls sideways.
//
// A panel is made empty and built in one step, build(): the caption, the scroll
// area and the contents, which its view's `fill` puts into their grid. A window
// can so draw its first frame before it builds the panels it hides. A panel is
// never seen unbuilt: showing it builds it first if nothing has yet.
class ScrollPanel : public RoundedFrame {
public:
    // Builds a view into `grid` (no spacing, no margins); the grid's widget is
    // the contents, the parent of the view's widgets.
    using Fill = std::function<void(QGridLayout& grid)>;

    ScrollPanel(QWidget* parent, const QString& caption, QSize size, int corner_radius, Fill fill);

    // Builds the panel once; later calls do nothing.
    void build();
    bool is_built() const { return scroll_area_ != nullptr; }

    // Null until the panel is built.
    QScrollArea* scroll_area() const { return scroll_area_; }

    // Shown, the panel is built first.
    void setVisible(bool visible) override;

    static constexpr int caption_height = 25;

private:
    QString caption_;
    Fill fill_;
    QScrollArea* scroll_area_ = nullptr;
};

}  // namespace ui
