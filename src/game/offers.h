// The four offers of the shop and buying them.
#pragma once

#include <array>
#include <string>

#include "game/amount.h"
#include "game/game_state.h"

namespace game {

// Click upgrades raise the click value; generators add a unit that the payment
// tasks turn into money. A digit in a name counts within its kind.
inline constexpr Amount upgrade1_value = Amount::fractional(0.05);  // "Drewniana ręka"
inline constexpr Amount upgrade1_price = Amount::whole(10);
inline constexpr Amount upgrade2_value = Amount::fractional(0.5);  // "Młotek"
inline constexpr Amount upgrade2_price = Amount::whole(200);

inline constexpr Amount passive_value1 = Amount::whole(1);  // "Kaczka", per unit and run
inline constexpr Amount passive_upgrade_price1 = Amount::whole(10);
inline constexpr int passive_time1 = 1000;                   // ms between payments
inline constexpr Amount passive_value2 = Amount::whole(10);  // "Farmer", per unit and run
inline constexpr Amount passive_upgrade_price2 = Amount::whole(50);
inline constexpr int passive_time2 = 10000;  // ms between payments

// Purchases. Each either completes (the price leaves the balance, the money line
// is set) or, when the balance is below the price, shows the refusal box and
// changes nothing. The balance is compared exactly, never as the rounded line.
void upgrade1F(Game& game);
void upgrade2F(Game& game);
void passive_upgrade1F(Game& game);
void passive_upgrade2F(Game& game);

inline constexpr const char* refusal_title = "Informacja";
// "Nie posiadasz wystarczająco pieniędzy na ulepszenie (balance/price)", unrounded.
std::string refusal_message(const Amount& balance, const Amount& price);

// One row of the shop, in the order the upgrades view lists them.
struct OfferRow {
    const char* name;
    std::string value_text;  // "+0.05", "+1/s", …
    std::string price_text;  // "10", …
    void (*buy)(Game&);
};
std::array<OfferRow, 4> offer_rows();

}  // namespace game
