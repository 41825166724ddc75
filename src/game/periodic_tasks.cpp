// The play clock, the changing background and the generators' payments.
#include "game/periodic_tasks.h"

#include <cmath>
#include <cstdint>

#include "game/offers.h"

namespace game {
namespace {

// Credits one run's income, `per_unit` times `count`, to the balance and to the lifetime earnings
// alike: three units at 10 add 30 to both. Only the money line is rewritten here; the earnings
// line catches up at the next run of time_window_live.
void pay_generator(Game& game, std::int64_t count, const Amount& per_unit) {
    if (count <= 0) return;
    const Amount income = per_unit * Amount::whole(count);
    GameState& s = game.state;
    s.number_click = s.number_click + income;
    s.wszystkie_pieniadze_zarobione = s.wszystkie_pieniadze_zarobione + income;
    set_money_line(game);
}

// Two digits of `value` (below base²) in `base`, lower-case, with a leading zero.
void append_two_digits(std::string& text, int value, int base) {
    constexpr char digits[] = "0123456789abcdef";
    // 255 in base 16 gives 15 and 15, "ff"; 7 in base 10 gives 0 and 7, "07".
    text += digits[value / base % base];
    text += digits[value % base];
}

}  // namespace

std::string play_time_text(double elapsed_seconds) {
    constexpr double seconds_per_day = 86400;
    // Clamping before the conversion keeps it defined for any double, NaN included.
    const double within_day =
        elapsed_seconds > 0 ? std::fmod(std::floor(elapsed_seconds), seconds_per_day) : 0;
    // Below 86400 here, so it fits an int and the hours stop at 23; 3725.9 becomes 3725 and reads
    // "01:02:05".
    const auto seconds = static_cast<int>(within_day);
    std::string text;
    append_two_digits(text, seconds / 3600, 10);
    text += ':';
    append_two_digits(text, seconds / 60 % 60, 10);
    text += ':';
    append_two_digits(text, seconds % 60, 10);
    return text;
}

std::string colour_text(int red, int green, int blue) {
    std::string text = "#";
    // The mask keeps both digit indexes inside the table for any int; 256 would read "00".
    for (int component : {red, green, blue}) append_two_digits(text, component & 0xff, 16);
    return text;
}

void time_window_live(Game& game) {
    const double elapsed = game.platform.wall_clock_seconds() - game.state.time_start;
    game.czas_gry.set("Czas gry: " + play_time_text(elapsed));
    game.liczba_wszystkich_pieniadzy.set("Wszystkie zdobyte pieniądze: " +
                                         game.state.wszystkie_pieniadze_zarobione.text());
    // The task holds `game` by reference, so the game must outlive every armed timer.
    game.platform.arm_timer(play_clock_delay_ms, [&game] { time_window_live(game); });
}

void zmien_tlo(Game& game) {
    // Three draws in this order: red, green, blue.
    const int red = game.platform.random_int(0, 255);
    // Separate statements fix the order of the draws; C++ leaves the evaluation order of a call's
    // arguments open.
    const int green = game.platform.random_int(0, 255);
    const int blue = game.platform.random_int(0, 255);
    game.platform.set_window_background(colour_text(red, green, blue));
    game.platform.arm_timer(background_delay_ms, [&game] { zmien_tlo(game); });
}

void dodawanie_pieniadzy1(Game& game) {
    pay_generator(game, game.state.pasive_upgrade1_onof, passive_value1);
    // Armed even with no generator owned, so a purchase starts no timer: the new unit is first
    // paid at the next run.
    game.platform.arm_timer(passive_time1, [&game] { dodawanie_pieniadzy1(game); });
}

void dodawanie_pieniadzy2(Game& game) {
    pay_generator(game, game.state.pasive_upgrade2_onof, passive_value2);
    game.platform.arm_timer(passive_time2, [&game] { dodawanie_pieniadzy2(game); });
}

// Call it once per game: every call starts another self-renewing chain of each task, and a second
// one would double the payments.
void start_periodic_tasks(Game& game) {
    time_window_live(game);
    zmien_tlo(game);
    dodawanie_pieniadzy1(game);
    dodawanie_pieniadzy2(game);
}

}  // namespace game
