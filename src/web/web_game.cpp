// WebGame and the core module's JavaScript API (embind).
#include "web/web_game.h"

#include <emscripten/bind.h>

#include <string>
#include <utility>

#include "game/offers.h"
#include "game/periodic_tasks.h"

namespace web {

using emscripten::val;

WebGame::WebGame(val host) : platform_(host), game_(platform_) {
    const std::pair<const char*, game::TextVariable*> lines[] = {
        {"money_test", &game_.money_test},
        {"multiply_variable_text", &game_.multiply_variable_text},
        {"klikniecia", &game_.klikniecia},
        {"czas_gry", &game_.czas_gry},
        {"liczba_wszystkich_pieniadzy", &game_.liczba_wszystkich_pieniadzy},
    };
    for (const auto& [name, line] : lines) {
        line->subscribe([host, name = std::string(name)](const std::string& text) {
            host.call<void>("text", name, text);
        });
        host.call<void>("text", std::string(name), line->get());
    }
}

val WebGame::offers() const {
    val rows = val::array();
    for (const auto& offer : game::offer_rows()) {
        val row = val::object();
        row.set("name", std::string(offer.name));
        row.set("value", offer.value_text);
        row.set("price", offer.price_text);
        rows.call<void>("push", row);
    }
    return rows;
}

void WebGame::start() { game::start_periodic_tasks(game_); }

void WebGame::click() { game::click(game_); }

void WebGame::buy(int row) {
    const auto rows = game::offer_rows();
    if (row < 1 || row > static_cast<int>(rows.size()))
        val::global("RangeError")
            .new_(std::string("WebGame.buy: no shop row ") + std::to_string(row))
            .throw_();
    rows[static_cast<std::size_t>(row - 1)].buy(game_);
}

void WebGame::refresh_click_count() { game::refresh_click_count(game_); }

}  // namespace web

EMSCRIPTEN_BINDINGS(pondlet_core) {
    emscripten::class_<web::WebGame>("WebGame")
        .constructor<emscripten::val>()
        .function("offers", &web::WebGame::offers)
        .function("start", &web::WebGame::start)
        .function("click", &web::WebGame::click)
        .function("buy", &web::WebGame::buy)
        .function("refreshClickCount", &web::WebGame::refresh_click_count);
}
