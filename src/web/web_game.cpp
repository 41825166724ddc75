// WebGame, and the C functions through which web_game_api.js drives it.
#include "web/web_game.h"

#include <emscripten/emscripten.h>

#include <iterator>
#include <string>

#include "game/offers.h"
#include "game/periodic_tasks.h"

namespace web {

WebGame::WebGame(int host) : platform_(host), game_(platform_) {
    for (const game::TextLine& line : game::text_lines) {
        game::TextVariable& text = game_.*line.text;
        text.subscribe([this, element = line.name](const std::string& value) {
            platform_.show_text(element, value);
        });
        platform_.show_text(line.name, text.get());
    }
}

void WebGame::start() { game::start_periodic_tasks(game_); }

void WebGame::click() { game::click(game_); }

bool WebGame::buy(int row) {
    const auto rows = game::offer_rows();
    if (row < 1 || row > static_cast<int>(rows.size())) return false;
    rows[static_cast<std::size_t>(row - 1)].buy(game_);
    return true;
}

void WebGame::refresh_click_count() { game::refresh_click_count(game_); }

}  // namespace web

extern "C" {

EMSCRIPTEN_KEEPALIVE web::WebGame* pondlet_game_new(int host) { return new web::WebGame(host); }
EMSCRIPTEN_KEEPALIVE void pondlet_game_delete(web::WebGame* game) { delete game; }
EMSCRIPTEN_KEEPALIVE void pondlet_game_start(web::WebGame* game) { game->start(); }
EMSCRIPTEN_KEEPALIVE void pondlet_game_click(web::WebGame* game) { game->click(); }
EMSCRIPTEN_KEEPALIVE bool pondlet_game_buy(web::WebGame* game, int row) { return game->buy(row); }
EMSCRIPTEN_KEEPALIVE void pondlet_game_refresh_click_count(web::WebGame* game) {
    game->refresh_click_count();
}

// The id of the page's element for text line `index` (from 0, in the rules' order),
// or null past the last.
EMSCRIPTEN_KEEPALIVE const char* pondlet_text_line_name(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(game::text_lines))) return nullptr;
    return game::text_lines[index].name;
}

// One text of the shop's rows, row 1 to 4 in shop order, field 0 the name, 1 the
// value, 2 the price; null for any other row or field.
EMSCRIPTEN_KEEPALIVE const char* pondlet_offer_text(int row, int field) {
    static const auto rows = game::offer_rows();
    if (row < 1 || row > static_cast<int>(rows.size()) || field < 0 || field > 2) return nullptr;
    const auto& offer = rows[static_cast<std::size_t>(row - 1)];
    return field == 0 ? offer.name : field == 1 ? offer.value_text.c_str() : offer.price_text.c_str();
}

}  // extern "C"
