// Building the three lines of the statistics view.
#include "ui/statistics_view.h"

#include <QGridLayout>
#include <QLabel>

#include "game/game_state.h"
#include "ui/text_binding.h"

namespace ui {

void build_statistics_view(QGridLayout& grid, game::Game& game) {
    const struct {
        const char* name;
        game::TextVariable& text;
    } lines[] = {
        {"liczba_klikniec_statystyki", game.klikniecia},
        {"czas_gry", game.czas_gry},
        {"liczba_wszystkich_pieniadzy", game.liczba_wszystkich_pieniadzy},
    };
    // The lines take rows 1 to 3 of column 1; row 0 and column 0 stay empty and take no room.
    int row = 1;
    for (const auto& line : lines) {
        auto* label = new QLabel(grid.parentWidget());
        label->setObjectName(line.name);
        // The label already has its parent here, so bind_label finds that widget's layout and
        // leaves the sizing to it.
        bind_label(label, line.text);
        grid.addWidget(label, row++, 1);
    }
}

}  // namespace ui
