// ScrollPanel: a rounded frame with a caption, whose contents scroll vertically.
#include "ui/scroll_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <utility>

#include "ui/dark_appearance.h"

namespace ui {

ScrollPanel::ScrollPanel(QWidget* parent, const QString& caption, QSize size, int corner_radius,
                         Fill fill)
    : RoundedFrame(parent, panel_colour, corner_radius), caption_(caption), fill_(std::move(fill)) {
    setFixedSize(size);
}

void ScrollPanel::setVisible(bool visible) {
    if (visible) build();
    RoundedFrame::setVisible(visible);
}

void ScrollPanel::build() {
    if (is_built()) return;
    const QSize size = this->size();
    auto* caption_label = new QLabel(caption_, this);
    caption_label->setObjectName("caption");
    caption_label->setAlignment(Qt::AlignCenter);
    caption_label->setGeometry(0, 0, size.width(), caption_height);

    scroll_area_ = new QScrollArea(this);
    scroll_area_->setGeometry(0, caption_height, size.width(), size.height() - caption_height);
    scroll_area_->setFrameShape(QFrame::NoFrame);
    // Tab goes from the tabs straight to the panel's buttons: a press inside still
    // gives the area the focus, for its keys to scroll.
    scroll_area_->setFocusPolicy(Qt::ClickFocus);
    scroll_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Hiding the horizontal bar does not stop sideways scrolling: a horizontal
    // wheel, the arrow keys, End or moving the focus would still shift wider
    // contents left through it. Every such scroll goes through the bar's value,
    // so a bar with nowhere to go keeps the contents at the left edge.
    QScrollBar* sideways = scroll_area_->horizontalScrollBar();
    QObject::connect(sideways, &QScrollBar::rangeChanged, sideways,
                     [sideways] { sideways->setRange(0, 0); });
    scroll_area_->setWidgetResizable(false);
    // Let the panel's rounded fill show through.
    scroll_area_->setAutoFillBackground(false);
    scroll_area_->viewport()->setAutoFillBackground(false);

    auto* contents = new QWidget;
    auto* grid = new QGridLayout(contents);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The contents always take their natural size, also when a line grows longer.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    scroll_area_->setWidget(contents);
    // setWidget() makes the contents opaque; they should show the panel behind them.
    contents->setAutoFillBackground(false);
    fill_(*grid);
    // The panel is not visible yet (showing it builds it first), so everything
    // made here shows with it.
}

}  // namespace ui
