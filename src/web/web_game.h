// WebGame: one running game for the page, its texts pushed to the page's host object.
#pragma once

#include "game/game_state.h"
#include "web/web_platform.h"

namespace web {

// `host` numbers the page's host object, which has text(element, value),
// information(title, message) and background(colour). `element` is the id of the
// page's element that shows the line, its name in game::text_lines. Construction
// takes the wall clock as the game's start, pushes each text line once and from
// then on at every change; it starts no timer.
class WebGame {
public:
    explicit WebGame(int host);

    void start();                // the periodic tasks, each once; they re-arm themselves
    void click();                // a press on the duck
    bool buy(int row);           // row 1 to 4 in the shop's order; false for any other row
    void refresh_click_count();  // after the statistics view is shown

private:
    WebPlatform platform_;
    game::Game game_;
};

}  // namespace web
