// The periodic tasks on a fake clock: re-arming, payments, the play clock, colours.
#include "game/periodic_tasks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "game/game_state.h"
#include "game/offers.h"
#include "support/fake_platform.h"

namespace {

using testing_support::FakePlatform;

// Drives the game's timed tasks on a clock that moves only when a test moves it, then checks the
// texts, timers and colours they leave. The fixture joins a fresh game to a fake platform, which
// holds the armed timers in `pending` and records the backgrounds set. A test earns and buys
// through the game's own functions and advances the clock to a time in milliseconds; tasks that
// fall due on the way run and arm their next timer. The table of play times calls the formatter
// alone and needs no fixture.
class Tasks : public ::testing::Test {
protected:
    // Must stay declared before `g`, which is built from it: members are built in this order and
    // destroyed in reverse.
    FakePlatform platform;
    game::Game g{platform};
    int money_line_sets = 0;

    void SetUp() override {
        // Subscribed once the game is built, so the count covers only what a test causes. A
        // payment of nothing must leave it at 0.
        g.money_test.subscribe([this](const std::string&) { ++money_line_sets; });
    }
    void clicks(int n) {
        for (int i = 0; i < n; ++i) game::click(g);
    }
};

TEST_F(Tasks, StartUpRunsEachTaskOnceAndArmsOneTimerEach) {
    game::start_periodic_tasks(g);
    EXPECT_EQ(g.czas_gry.get(), "Czas gry: 00:00:00");
    EXPECT_EQ(g.liczba_wszystkich_pieniadzy.get(), "Wszystkie zdobyte pieniądze: 0");
    ASSERT_EQ(platform.backgrounds.size(), 1u);
    EXPECT_EQ(money_line_sets, 0);
    // "0" and not "0.0": a run that pays nothing must not turn the whole balance into a fractional
    // one.
    EXPECT_EQ(g.state.number_click.text(), "0");
    // Armed in start-up order: play clock, background, generator 1, generator 2.
    ASSERT_EQ(platform.pending.size(), 4u);
    // The clock still stands at 0, so each due time equals the task's delay.
    const int delays[] = {1000, 400, 1000, 10000};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(platform.pending[i].due_ms, delays[i]) << i;
}

TEST_F(Tasks, KeepExactlyOneTimerEachWhilePayingNothing) {
    game::start_periodic_tasks(g);
    platform.advance_to(60'000);
    // A timer leaves the list when it fires and its task arms one successor. A task that armed two
    // would make the list grow, one that forgot would shrink it.
    EXPECT_EQ(platform.pending.size(), 4u);
    EXPECT_EQ(money_line_sets, 0);
    EXPECT_EQ(platform.backgrounds.size(), 1u + 60'000 / 400);
    EXPECT_EQ(g.czas_gry.get(), "Czas gry: 00:01:00");
}

TEST_F(Tasks, ThreeDucksPayThreeEverySecondAndTheMoneyLineFollowsAtOnce) {
    game::start_periodic_tasks(g);
    clicks(30);
    for (int i = 0; i < 3; ++i) game::passive_upgrade1F(g);
    platform.advance_to(999);
    EXPECT_EQ(g.money_test.get(), "Pieniądze: 0");
    platform.advance_to(1000);
    EXPECT_EQ(g.money_test.get(), "Pieniądze: 3");
    platform.advance_to(5000);
    EXPECT_EQ(g.money_test.get(), "Pieniądze: 15");
    // 30 from clicks plus five payments of 3. The 30 spent on the ducks is not taken off what was
    // earned.
    EXPECT_EQ(g.state.wszystkie_pieniadze_zarobione.text(), "45");
}

TEST_F(Tasks, MoneyEarnedLineCatchesUpAtTheNextTickOfThePlayClock) {
    game::start_periodic_tasks(g);
    clicks(20);
    game::passive_upgrade1F(g);
    // Generator 1 was armed after the play clock, so at 1 s it pays after the
    // clock has already written its lines.
    platform.advance_to(1000);
    EXPECT_EQ(g.state.wszystkie_pieniadze_zarobione.text(), "21");
    EXPECT_EQ(g.liczba_wszystkich_pieniadzy.get(), "Wszystkie zdobyte pieniądze: 20");
    platform.advance_to(2000);
    // The clock writes 21 before this second's payment raises the sum to 22, so the line stays one
    // payment behind.
    EXPECT_EQ(g.liczba_wszystkich_pieniadzy.get(), "Wszystkie zdobyte pieniądze: 21");
}

TEST_F(Tasks, AFarmerBoughtJustBeforeARunPaysInFull) {
    clicks(100);
    game::start_periodic_tasks(g);
    platform.advance_to(9900);
    // Bought 100 ms before the run at 10 s, yet it pays its whole 10: 50 + 10 = 60. The pay
    // depends on the number owned at the run, not on how long each was owned.
    game::passive_upgrade2F(g);  // balance 50
    platform.advance_to(10'000);
    EXPECT_EQ(g.money_test.get(), "Pieniądze: 60");
    platform.advance_to(15'000);
    game::passive_upgrade2F(g);  // balance 10
    platform.advance_to(19'999);
    EXPECT_EQ(g.money_test.get(), "Pieniądze: 10");
    platform.advance_to(20'000);
    EXPECT_EQ(g.money_test.get(), "Pieniądze: 30");
}

TEST_F(Tasks, ALateRunIsNotMadeUpAndTheNextDelayCountsFromIt) {
    game::start_periodic_tasks(g);
    clicks(10);
    game::passive_upgrade1F(g);
    platform.stall_for(3500);  // the event loop is busy for three and a half seconds
    // Moves no time, but lets the overdue timers run. The payment due at 1000 comes at 3500, once
    // and not three times, and the next falls due at 3500 + 1000 = 4500.
    platform.advance_by(0);
    EXPECT_EQ(g.money_test.get(), "Pieniądze: 1");
    platform.advance_to(4499);
    EXPECT_EQ(g.money_test.get(), "Pieniądze: 1");
    platform.advance_to(4500);
    EXPECT_EQ(g.money_test.get(), "Pieniądze: 2");
    EXPECT_EQ(platform.pending.size(), 4u);
}

TEST_F(Tasks, EarnedLineIsNotRounded) {
    clicks(10);
    game::upgrade1F(g);
    clicks(2);
    // Runs the play clock's task directly, since no periodic task was started here. It writes the
    // earned line, which clicking alone leaves as it was.
    game::time_window_live(g);
    EXPECT_EQ(g.liczba_wszystkich_pieniadzy.get(), "Wszystkie zdobyte pieniądze: 12.100000000000001");
    EXPECT_EQ(g.money_test.get(), "Pieniądze: 2.1");
}

TEST_F(Tasks, PlayClockFollowsTheWallClockNotTheNumberOfRuns) {
    game::start_periodic_tasks(g);
    platform.advance_to(3000);
    EXPECT_EQ(g.czas_gry.get(), "Czas gry: 00:00:03");
    // Shifts only the wall clock; timers stay due as before. At 4 s the text is 3600 + 4 seconds,
    // where a count of runs would give 00:00:04.
    platform.clock_shift_seconds = 3600;  // the system clock jumps an hour ahead
    platform.advance_to(4000);
    EXPECT_EQ(g.czas_gry.get(), "Czas gry: 01:00:04");
}

TEST_F(Tasks, PlayClockSetBackBeforeTheStartShowsZeroAndGoesOn) {
    game::start_periodic_tasks(g);
    platform.clock_shift_seconds = -100;
    platform.advance_to(2000);
    EXPECT_EQ(g.czas_gry.get(), "Czas gry: 00:00:00");
    EXPECT_EQ(platform.pending.size(), 4u);
    // The start time must survive the negative span: once the clock is right again, the text shows
    // the full 7 seconds, not the time since the correction.
    platform.clock_shift_seconds = 0;
    platform.advance_to(7000);
    EXPECT_EQ(g.czas_gry.get(), "Czas gry: 00:00:07");
}

TEST(PlayTimeText, DropsTheFractionAndWrapsAtADay) {
    // Negative times and NaN must be caught before any conversion to an integer, which is
    // undefined for NaN. A test for `seconds < 0` alone would let NaN through, as it compares
    // false.
    const struct {
        const char* why;
        double seconds;
        const char* text;
    } cases[] = {
        {"the start", 0, "00:00:00"},
        {"a fraction is dropped", 0.999, "00:00:00"},
        {"exactly one second", 1.0, "00:00:01"},
        {"a fraction is dropped, not rounded", 59.9, "00:00:59"},
        {"minutes", 65.9, "00:01:05"},
        {"the last second of the first hour", 3599.5, "00:59:59"},
        {"exactly one hour", 3600, "01:00:00"},
        {"hours", 3 * 3600 + 7, "03:00:07"},
        {"the last second of a day", 86399.99, "23:59:59"},
        {"a full day starts again at zero", 86400, "00:00:00"},
        {"a day and five seconds", 24 * 3600 + 5, "00:00:05"},
        {"a day, an hour, a minute and a second", 25 * 3600 + 61, "01:01:01"},
        {"the clock was set back before the start", -0.5, "00:00:00"},
        {"the clock was set back an hour", -3600, "00:00:00"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
        {"11574074 days and 6400 s", 1e12, "01:46:40"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(game::play_time_text(c.seconds), c.text) << c.why << " (" << c.seconds << " s)";
}

TEST_F(Tasks, BackgroundDrawsRedGreenBlueAndFormatsLowerCaseHex) {
    // Two colours of three draws each: 10, 255, 0 gives 0a, ff, 00 and 171, 205, 239 gives ab, cd,
    // ef. The first is drawn by the direct call, the second by the timer it arms.
    platform.random_script = {10, 255, 0, 171, 205, 239};
    game::zmien_tlo(g);
    platform.advance_to(400);
    ASSERT_EQ(platform.backgrounds.size(), 2u);
    EXPECT_EQ(platform.backgrounds[0], "#0aff00");
    EXPECT_EQ(platform.backgrounds[1], "#abcdef");
    for (const auto& range : platform.random_ranges) EXPECT_EQ(range, std::make_pair(0, 255));
    // Each part keeps two digits even when it is zero, or the colour would come out too short.
    EXPECT_EQ(game::colour_text(0, 0, 0), "#000000");
}

}  // namespace
