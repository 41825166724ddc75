// Buying click upgrades and generators, and the shop's rows.
#include "game/offers.h"

#include <cstdint>

namespace game {
namespace {

// Composed before the box opens, so nothing that runs while it is open can
// change what it says.
bool pay_or_refuse(Game& game, const Amount& price) {
    Amount& balance = game.state.number_click;
    if (balance >= price) return true;
    const std::string message = refusal_message(balance, price);
    game.platform.show_information(refusal_title, message);
    return false;
}

void buy_click_upgrade(Game& game, const Amount& value, const Amount& price) {
    if (!pay_or_refuse(game, price)) return;
    GameState& s = game.state;
    s.number_click = s.number_click - price;
    // Rounding to 15 places keeps sums such as 1.1 + 0.05 at 1.15 rather than
    // 1.1500000000000001; above 8 the doubles are coarser and pass unchanged.
    s.add_click = (s.add_click + value).rounded(15);
    set_money_line(game);
    set_click_value_line(game);
}

void buy_generator(Game& game, std::int64_t& count, const Amount& price) {
    if (!pay_or_refuse(game, price)) return;
    count += 1;
    game.state.number_click = game.state.number_click - price;
    set_money_line(game);
}

}  // namespace

void upgrade1F(Game& game) { buy_click_upgrade(game, upgrade1_value, upgrade1_price); }
void upgrade2F(Game& game) { buy_click_upgrade(game, upgrade2_value, upgrade2_price); }
void passive_upgrade1F(Game& game) {
    buy_generator(game, game.state.pasive_upgrade1_onof, passive_upgrade_price1);
}
void passive_upgrade2F(Game& game) {
    buy_generator(game, game.state.pasive_upgrade2_onof, passive_upgrade_price2);
}

std::string refusal_message(const Amount& balance, const Amount& price) {
    return "Nie posiadasz wystarczająco pieniędzy na ulepszenie (" + balance.text() + "/" +
           price.text() + ")";
}

namespace {

std::string value_text(const Amount& value, const char* suffix = "") {
    return std::string("+").append(value.text()).append(suffix);
}

}  // namespace

// The generator suffixes are fixed texts of the shop, not derived from the periods.
std::array<OfferRow, 4> offer_rows() {
    return {{
        {"Drewniana ręka", value_text(upgrade1_value), upgrade1_price.text(), &upgrade1F},
        {"Kaczka", value_text(passive_value1, "/s"), passive_upgrade_price1.text(), &passive_upgrade1F},
        {"Młotek", value_text(upgrade2_value), upgrade2_price.text(), &upgrade2F},
        {"Farmer", value_text(passive_value2, "/10s"), passive_upgrade_price2.text(),
         &passive_upgrade2F},
    }};
}

}  // namespace game
