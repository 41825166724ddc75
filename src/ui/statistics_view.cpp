// Building the lines of the statistics view.
#include "ui/statistics_view.h"

#include <QGridLayout>
#include <QLabel>

#include "game/game_state.h"
#include "ui/text_binding.h"

namespace ui {

void build_statistics_view(QGridLayout& grid, game::Game& game) {
    int row = 1;
    for (const game::TextLine& line : game::text_lines) {
        // Lines of other views leave `row` unchanged, so the labels fill rows from 1 without gaps.
        if (line.view != game::LineView::statistics) continue;
        auto* label = new QLabel(grid.parentWidget());
        label->setObjectName(line.name);
        // The label's parent already has a layout, so bind_label leaves the sizing to the grid.
        bind_label(label, game.*line.text);
        grid.addWidget(label, row++, 1);
    }
}

}  // namespace ui
