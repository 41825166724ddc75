// The statistics view: click count, play time and all money earned.
#pragma once

class QGridLayout;

namespace game {
struct Game;
}

namespace ui {

// Three lines, one under the other, in the statistics panel's `grid`, bound to the
// game's statistics texts: each shows the latest text when it is made. The play
// clock rewrites two of them every second; the window rewrites the click count
// each time the view is opened.
void build_statistics_view(QGridLayout& grid, game::Game& game);

}  // namespace ui
