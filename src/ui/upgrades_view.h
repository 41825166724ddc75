// The upgrades view: the shop's header row and one row for each offer.
#pragma once

class QGridLayout;

namespace game {
struct Game;
}

namespace ui {

// Built once into the upgrades panel's `grid`; its texts never change. Each
// "Kup" button runs its row's purchase.
void build_upgrades_view(QGridLayout& grid, game::Game& game);

}  // namespace ui
