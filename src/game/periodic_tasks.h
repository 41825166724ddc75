// The four tasks that keep the game going: play clock, background, generator payments.
#pragma once

#include <string>

#include "game/game_state.h"

namespace game {

inline constexpr int play_clock_delay_ms = 1000;
inline constexpr int background_delay_ms = 400;

// Each task does its work and, as its very last step, arms a one-shot timer for
// itself: runs never overlap, a late run is not made up, and the real period is
// the delay plus the work plus the event loop's latency.
void time_window_live(Game& game);      // rewrites the play-time and money-earned lines
void zmien_tlo(Game& game);             // a new random window background
void dodawanie_pieniadzy1(Game& game);  // pays the "Kaczka" generators
void dodawanie_pieniadzy2(Game& game);  // pays the "Farmer" generators

// Runs the four tasks once, in the order above; the last step of start-up
// before the event loop.
void start_periodic_tasks(Game& game);

// Elapsed play time as a UTC time of day, "HH:MM:SS": the fraction of a second
// is dropped and whole days wrap around (24 h 5 s reads "00:00:05"). A negative
// elapsed time, after the system clock was set back, reads "00:00:00".
std::string play_time_text(double elapsed_seconds);

// "#rrggbb" in lower-case hexadecimal; each component 0 to 255.
std::string colour_text(int red, int green, int blue);

}  // namespace game
