// The statistics view: click count, play time and all money earned.
#pragma once

namespace game {
struct Game;
}

namespace ui {

class ScrollPanel;

// Three lines, one under the other, bound to the game's statistics texts. The
// play clock rewrites two of them every second; the window rewrites the click
// count each time the view is opened.
void build_statistics_view(ScrollPanel& panel, game::Game& game);

}  // namespace ui
