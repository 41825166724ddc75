// The statistics view: the figures of the running game, one line each.
#pragma once

class QGridLayout;

namespace game {
struct Game;
}

namespace ui {

// The statistics lines of game::text_lines, one under the other in the table's
// order, in the statistics panel's `grid`, each a label named as the table names
// it and bound to its text: each shows the latest text when it is made.
void build_statistics_view(QGridLayout& grid, game::Game& game);

}  // namespace ui
