// Start values of a game, the lines of text, and clicking.
#include "game/game_state.h"

#include <string>

namespace game {
namespace {

std::string count_text(std::int64_t count) { return Amount::whole(count).text(); }

}  // namespace

// The start-up texts are not rounded, so they read "0" and "1" like the whole
// values they show.
Game::Game(Platform& platform_)
    : platform(platform_),
      state{.time_start = platform_.wall_clock_seconds()},
      money_test("Pieniądze: " + state.number_click.text()),
      multiply_variable_text("Wartość kliknięcia: " + state.add_click.text()),
      klikniecia("Liczba kliknięć: " + count_text(state.global_click)),
      czas_gry("Czas gry: 0"),
      liczba_wszystkich_pieniadzy("Wszystkie zdobyte pieniądze: " +
                                  state.wszystkie_pieniadze_zarobione.text()) {}

void click(Game& game) {
    GameState& s = game.state;
    s.global_click += 1;
    s.number_click = s.number_click + s.add_click;
    s.wszystkie_pieniadze_zarobione = s.wszystkie_pieniadze_zarobione + s.add_click;
    set_money_line(game);
}

void set_money_line(Game& game) {
    game.money_test.set("Pieniądze: " + game.state.number_click.rounded(2).text());
}

void set_click_value_line(Game& game) {
    game.multiply_variable_text.set("Wartość kliknięcia: " + game.state.add_click.rounded(2).text());
}

void refresh_click_count(Game& game) {
    game.klikniecia.set("Liczba kliknięć: " + count_text(game.state.global_click));
}

}  // namespace game
