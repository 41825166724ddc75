// The upgrades view: the shop's header row and one row for each offer.
#pragma once

namespace game {
struct Game;
}

namespace ui {

class ScrollPanel;

// Built once into the (hidden) upgrades panel; its texts never change. Each
// "Kup" button runs its row's purchase.
void build_upgrades_view(ScrollPanel& panel, game::Game& game);

}  // namespace ui
