// Clicking and buying, played as scripts from a fresh game.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/offers.h"
#include "game/periodic_tasks.h"
#include "support/fake_platform.h"

namespace {

using testing_support::FakePlatform;

// A script is a list of steps separated by spaces, each a letter and an
// optional count: c = click, r = "Drewniana ręka", k = "Kaczka", m = "Młotek",
// f = "Farmer" (each a press of its "Kup" button), p = one payment of the
// "Kaczka" generators. "c18 r c40 f" is 18 clicks, a hand, 40 clicks, a farmer.
void play(game::Game& g, const std::string& script) {
    // Extraction skips whitespace, so an empty script yields no steps and the game stays fresh,
    // which is what the FreshGame scenario relies on.
    std::istringstream steps(script);
    std::string step;
    while (steps >> step) {
        // The count is whatever follows the first character: "c40" gives stoi("40") = 40, while a
        // bare "r" gives 1. A tail that doesn't start with a number makes stoi throw, which ends
        // the test as a failure.
        const int times = step.size() > 1 ? std::stoi(step.substr(1)) : 1;
        for (int i = 0; i < times; ++i) {
            switch (step[0]) {
                case 'c': game::click(g); break;
                case 'r': game::upgrade1F(g); break;
                case 'k': game::passive_upgrade1F(g); break;
                case 'm': game::upgrade2F(g); break;
                case 'f': game::passive_upgrade2F(g); break;
                case 'p': game::dodawanie_pieniadzy1(g); break;
                // FAIL records a fatal failure and returns from play alone, so the rest of the
                // script is dropped but the calling test carries on with its own checks. It also
                // requires play to return void.
                default: FAIL() << "unknown step " << step;
            }
        }
    }
}

struct Scenario {
    // Becomes the last part of the generated test's name, so it must be unique in the list and
    // made of letters and digits, without spaces.
    const char* name;
    const char* script;
    const char* money_line;             // after "Pieniądze: "
    const char* value_line;             // after "Wartość kliknięcia: "
    // Compared as text, so it also pins the kind of number: "0" is a whole zero and "0.0" a
    // fractional one, though the two are equal in value.
    const char* balance;                // unrounded
    const char* earned;                 // unrounded money earned
    // Each entry is the balance at the time of the press, a slash and the price, in brackets. An
    // empty list means that no message box may appear.
    std::vector<std::string> refusals;  // the ends of the refusal messages, in order
};

// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter, so a failure shows the script to replay instead of raw bytes.
void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name << " \"" << s.script << "\""; }

class Play : public ::testing::TestWithParam<Scenario> {};

TEST_P(Play, EndsWithTheseTexts) {
    const Scenario& s = GetParam();
    FakePlatform platform;
    game::Game g(platform);
    play(g, s.script);

    EXPECT_EQ(g.money_test.get(), std::string("Pieniądze: ") + s.money_line);
    EXPECT_EQ(g.multiply_variable_text.get(), std::string("Wartość kliknięcia: ") + s.value_line);
    EXPECT_EQ(g.state.number_click.text(), s.balance);
    EXPECT_EQ(g.state.wszystkie_pieniadze_zarobione.text(), s.earned);
    // Has to be an ASSERT: the loop below indexes messages by the positions of refusals, and a
    // shorter message list would be read past its end.
    ASSERT_EQ(platform.messages.size(), s.refusals.size());
    for (std::size_t i = 0; i < s.refusals.size(); ++i) {
        EXPECT_EQ(platform.messages[i].title, "Informacja");
        EXPECT_EQ(platform.messages[i].text,
                  "Nie posiadasz wystarczająco pieniędzy na ulepszenie " + s.refusals[i]);
    }
}

// The prices are 10 for r and k, 50 for f and 200 for m; r adds 0.05 to the click value and m adds
// 0.5. In "c18 r c40 f", 18 - 10 leaves 8 and 40 clicks at 1.05 add 42. Summing in floating point
// stops just short of 50, so the line shows 50.0 and the farmer is still refused.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, Play,
    ::testing::Values(
        Scenario{"FreshGame", "", "0", "1", "0", "0", {}},
        Scenario{"FirstClick", "c1", "1", "1", "1", "1", {}},
        Scenario{"TenClicks", "c10", "10", "1", "10", "10", {}},
        Scenario{"HandAtExactPriceLeavesWholeZero", "c10 r", "0", "1.05", "0", "10", {}},
        Scenario{"ClicksAfterHand", "c10 r c2", "2.1", "1.05", "2.1", "12.100000000000001", {}},
        Scenario{"ThreeClicksAfterHand",
                 "c10 r c3",
                 "3.15",
                 "1.05",
                 "3.1500000000000004",
                 "13.150000000000002",
                 {}},
        Scenario{"RefusalShowsUnroundedBalance",
                 "c10 r c3 r",
                 "3.15",
                 "1.05",
                 "3.1500000000000004",
                 "13.150000000000002",
                 {"(3.1500000000000004/10)"}},
        Scenario{"NineClicksAfterHand",
                 "c10 r c9 r",
                 "9.45",
                 "1.05",
                 "9.450000000000001",
                 "19.450000000000006",
                 {"(9.450000000000001/10)"}},
        Scenario{"WholeBalanceBelowPrice", "c9 r", "9", "1", "9", "9", {"(9/10)"}},
        Scenario{"NothingAgainstFarmer", "f", "0", "1", "0", "0", {"(0/50)"}},
        Scenario{"HammerKeepsPointZero", "c200 m c2", "3.0", "1.5", "3.0", "203.0", {}},
        Scenario{"HammerFromExactlyTwoHundred", "c200 m", "0", "1.5", "0", "200", {}},
        Scenario{"TwoHammers", "c400 m2", "0", "2.0", "0", "400", {}},
        Scenario{"FractionalBalanceEqualToPrice", "c400 m2 c5 r", "0.0", "2.05", "0.0", "410.0", {}},
        Scenario{"JustBelowFarmerShowsItsPrice",
                 "c18 r c40 f",
                 "50.0",
                 "1.05",
                 "49.999999999999964",
                 "59.999999999999936",
                 {"(49.999999999999964/50)"}},
        Scenario{"TinyResidue",
                 "c19 r c20 r3 k",
                 "0.0",
                 "1.2",
                 "1.4210854715202004e-14",
                 "39.999999999999986",
                 {"(1.4210854715202004e-14/10)"}},
        Scenario{"ClickAfterTinyResidue",
                 "c19 r c20 r3 k c",
                 "1.2",
                 "1.2",
                 "1.2000000000000142",
                 "41.19999999999999",
                 {"(1.4210854715202004e-14/10)"}},
        Scenario{"TwentyHandsMakeTwo", "c200 r20", "0", "2.0", "0", "200", {}},
        Scenario{"RoundingOnlyHelpsBelowEight", "c2800 m14 c3 r2", "4.0", "8.1", "4.0", "2824.0", {}},
        // Above 8 the stored click value keeps its last digit, and the next click adds it.
        Scenario{"ClickAboveEightAddsTheUnroundedValue",
                 "c2800 m14 c3 r2 c",
                 "12.1",
                 "8.1",
                 "12.100000000000001",
                 "2832.1",
                 {}},
        Scenario{"PaymentsKeepWholeBalanceWhole", "c210 m k p", "1", "1.5", "1", "211", {}},
        Scenario{"PaymentsKeepFractionalBalanceFractional",
                 "c10 k c10 r c3 p",
                 "4.15",
                 "1.05",
                 "4.15",
                 "24.150000000000002",
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clicking, CountsEveryClickAndTouchesNothingElse) {
    FakePlatform platform;
    game::Game g(platform);
    int value_line_sets = 0;
    // The zero expected at the end covers sets to the same text too, provided the variable reports
    // them, and needs subscribe itself to make no call.
    g.multiply_variable_text.subscribe([&](const std::string&) { ++value_line_sets; });
    play(g, "c25");
    EXPECT_EQ(g.state.global_click, 25);
    EXPECT_EQ(g.state.pasive_upgrade1_onof, 0);
    EXPECT_EQ(g.state.pasive_upgrade2_onof, 0);
    EXPECT_EQ(value_line_sets, 0);
    EXPECT_TRUE(platform.pending.empty());
}

TEST(Buying, GeneratorsCountUpAndLeaveClicksAndEarningsAlone) {
    FakePlatform platform;
    game::Game g(platform);
    int value_line_sets = 0;
    g.multiply_variable_text.subscribe([&](const std::string&) { ++value_line_sets; });
    // Spends everything: 70 - 2 * 10 - 50 = 0. The earned total stays at 70 because purchases are
    // taken from the balance alone.
    play(g, "c70 k2 f");
    // Holds the number of generators bought, not a flag, so two purchases give 2.
    EXPECT_EQ(g.state.pasive_upgrade1_onof, 2);
    EXPECT_EQ(g.state.pasive_upgrade2_onof, 1);
    EXPECT_EQ(g.money_test.get(), "Pieniądze: 0");
    EXPECT_EQ(g.state.wszystkie_pieniadze_zarobione.text(), "70");
    EXPECT_EQ(g.state.global_click, 70);
    EXPECT_EQ(value_line_sets, 0);
}

TEST(Buying, RefusalChangesNothing) {
    FakePlatform platform;
    game::Game g(platform);
    // Nine is one short of the lowest price, 10, so each of the four purchases below must be
    // refused.
    play(g, "c9");
    int line_sets = 0;
    // Subscribed after the clicks, because those set the money line and would be counted.
    g.money_test.subscribe([&](const std::string&) { ++line_sets; });
    g.multiply_variable_text.subscribe([&](const std::string&) { ++line_sets; });
    play(g, "r k m f");
    EXPECT_EQ(platform.messages.size(), 4u);
    EXPECT_EQ(line_sets, 0);
    EXPECT_EQ(g.state.number_click.text(), "9");
    EXPECT_EQ(g.state.add_click.text(), "1");
    EXPECT_EQ(g.state.pasive_upgrade1_onof + g.state.pasive_upgrade2_onof, 0);
}

TEST(Buying, MessageIsComposedBeforeTheBoxOpens) {
    FakePlatform platform;
    game::Game g(platform);
    play(g, "c3");
    // Something else runs while the box is open (a timer does, in Qt).
    platform.while_box_open = [&] { play(g, "c20"); };
    // The press finds 3 and is refused; the 20 clicks made while the box is open raise the balance
    // to 23. The message must still say 3, and the purchase must not go through afterwards
    // although 23 would cover the price.
    play(g, "r");
    // Stops the test here if there is no message, since the next line reads the first one.
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "Nie posiadasz wystarczająco pieniędzy na ulepszenie (3/10)");
    EXPECT_EQ(g.state.number_click.text(), "23");
    EXPECT_EQ(g.state.add_click.text(), "1");
}

// The money and click-value lines show their sums to two places, whatever sum
// they were set from. The shop's steps never give the click value a third
// decimal, so its row has one of its own.
TEST(TwoPlaceLines, ShowTheirSumToTwoPlaces) {
    const struct {
        // Pointers to members let one row pick the sum to overwrite, the function that rewrites
        // the line and the line to read, so both lines share the loop below.
        game::Amount game::GameState::*sum;
        void (*set_line)(game::Game&);
        game::TextVariable game::Game::*line;
        game::Amount value;
        // A fractional sum keeps at least one decimal: 0.996 rounds to 1.00 and is shown as "1.0",
        // while 1.126 becomes "1.13".
        const char* text;
    } cases[] = {
        {&game::GameState::number_click, game::set_money_line, &game::Game::money_test,
         game::Amount::fractional(1.23456), "Pieniądze: 1.23"},
        {&game::GameState::number_click, game::set_money_line, &game::Game::money_test,
         game::Amount::fractional(0.996), "Pieniądze: 1.0"},
        {&game::GameState::add_click, game::set_click_value_line, &game::Game::multiply_variable_text,
         game::Amount::fractional(1.126), "Wartość kliknięcia: 1.13"},
    };
    for (const auto& c : cases) {
        FakePlatform platform;
        game::Game g(platform);
        // Writes the sum directly, without a click or purchase, so the line has to be set by hand
        // before it is read. The dot binds tighter than .*, so this reads as (g.state).*(c.sum).
        g.state.*c.sum = c.value;
        c.set_line(g);
        // The brackets are needed because a call binds tighter than .*; the unrounded value is
        // added to a failure to tell the rows apart.
        EXPECT_EQ((g.*c.line).get(), c.text) << c.value.text();
    }
}

}  // namespace
