// The game's state, the lines of text the window shows, and clicking the duck.
#pragma once

#include <cstdint>

#include "game/amount.h"
#include "game/platform.h"
#include "game/text_variable.h"

namespace game {

// Everything that changes during play. Every start begins from these values;
// nothing is loaded or saved.
struct GameState {
    Amount number_click = Amount::whole(0);                   // balance
    Amount add_click = Amount::whole(1);                      // money one click earns
    std::int64_t global_click = 0;                            // clicks since start
    Amount wszystkie_pieniadze_zarobione = Amount::whole(0);  // all income; purchases never lower it
    std::int64_t pasive_upgrade1_onof = 0;                    // "Kaczka" generators owned
    std::int64_t pasive_upgrade2_onof = 0;                    // "Farmer" generators owned
    double time_start = 0;                                    // wall clock at start, seconds
};

// One running game: its state, the platform it runs on, and the texts that the
// window's labels follow. Construction takes the wall clock as the start time,
// so it must come first in start-up, before the window is built.
struct Game {
    explicit Game(Platform& platform);
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    Platform& platform;
    GameState state;

    TextVariable money_test;                   // "Pieniądze: …", the money line
    TextVariable multiply_variable_text;       // "Wartość kliknięcia: …", the click-value line
    TextVariable klikniecia;                   // "Liczba kliknięć: …", statistics view
    TextVariable czas_gry;                     // "Czas gry: …", statistics view
    TextVariable liczba_wszystkich_pieniadzy;  // "Wszystkie zdobyte pieniądze: …", statistics view
};

// The view that shows a line of text.
enum class LineView { main, statistics };

// One line of text that the front ends show, under one name: the object name of
// the desktop window's label and the id of the page's element.
struct TextLine {
    const char* name;
    TextVariable Game::*text;
    LineView view;
};

// Every line of text, in the order of their places: a view shows its lines one
// under the other in this order.
inline constexpr TextLine text_lines[] = {
    {"wyswietlacz", &Game::money_test, LineView::main},
    {"wyswietlacz2", &Game::multiply_variable_text, LineView::main},
    {"liczba_klikniec_statystyki", &Game::klikniecia, LineView::statistics},
    {"czas_gry", &Game::czas_gry, LineView::statistics},
    {"liczba_wszystkich_pieniadzy", &Game::liczba_wszystkich_pieniadzy, LineView::statistics},
};

// The name of `text`'s line in text_lines.
constexpr const char* line_name(TextVariable Game::*text) {
    for (const TextLine& line : text_lines)
        if (line.text == text) return line.name;
    return nullptr;
}

// A press of the left mouse button on the duck.
void click(Game& game);

// The money line shows the balance rounded to two places.
void set_money_line(Game& game);
// The click-value line shows the click value rounded to two places.
void set_click_value_line(Game& game);
// The statistics view rewrites its click count each time it is opened.
void refresh_click_count(Game& game);

}  // namespace game
