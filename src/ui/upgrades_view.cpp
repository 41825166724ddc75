// Building the shop: five frames of four columns each.
#include "ui/upgrades_view.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <iterator>
#include <tuple>

#include "game/offers.h"
#include "ui/dark_appearance.h"
#include "ui/key_repeats.h"
#include "ui/main_window.h"
#include "ui/rounded_frame.h"

namespace ui {
namespace {

constexpr QSize row_size{450, 50};
constexpr int row_corner_radius = 20;

// Where each column starts, as fractions of its frame's width and height.
constexpr std::array<double, 4> column_relx{0, 0.25, 0.55, 0.75};
constexpr double column_rely = 0.25;

RoundedFrame* add_row_frame(QGridLayout& grid, int grid_row, const char* name, QSize size) {
    auto* frame =
        new RoundedFrame(grid.parentWidget(), row_colour, row_corner_radius, row_border_colour);
    frame->setObjectName(name);
    frame->setFixedSize(size);
    grid.addWidget(frame, grid_row, 0);
    return frame;
}

// Places `widget` in column `column` of its frame, with at least `min_width`.
template <typename W>
W* place(W* widget, int column, const char* name, int min_width = 0) {
    const QWidget* frame = widget->parentWidget();
    widget->setObjectName(name);
    widget->setMinimumWidth(min_width);
    widget->adjustSize();
    widget->move(static_cast<int>(column_relx[column] * frame->width()),
                 static_cast<int>(column_rely * frame->height()));
    return widget;
}

QLabel* label(QWidget* frame, const QString& text) { return new QLabel(text, frame); }

// A "Kup" pressed by Space, Return or Enter: down while the key is held, bought
// when it comes up, and a held key's auto-repeat buys nothing more, also where Qt
// takes the repeats for real releases and presses (KeyRepeats): after a long hold a
// release buys only once no repeat's press has followed it at once. So a refused
// purchase's box opens once the key is up, where a repeat cannot close it.
class BuyButton : public QPushButton {
public:
    explicit BuyButton(const QString& text, QWidget* parent = nullptr) : QPushButton(text, parent) {
        pending_.setSingleShot(true);
        pending_.setInterval(KeyRepeats::longest_repeat_gap_ms + 1);
        connect(&pending_, &QTimer::timeout, this, &BuyButton::buy);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!is_press_key(event)) return QPushButton::keyPressEvent(event);
        event->accept();
        if (repeats_.is_repeat(event)) {
            pending_.stop();  // the key is still held: the release before bought nothing
            return;
        }
        repeats_.note_press(event);
        setDown(true);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (!is_press_key(event)) return QPushButton::keyReleaseEvent(event);
        event->accept();
        if (event->isAutoRepeat() || !isDown()) return;
        repeats_.note_release(event);
        if (repeats_.may_be_repeating()) {
            pending_.start();
            return;
        }
        buy();
    }

private:
    void buy() {
        setDown(false);
        click();
    }
    static bool is_press_key(const QKeyEvent* event) {
        return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
               event->key() == Qt::Key_Enter;
    }

    KeyRepeats repeats_;
    QTimer pending_;
};

// The object names of one offer row's widgets; the digit in them is the row.
struct RowNames {
    const char* frame;
    const char* name;
    const char* value;
    const char* price;
    const char* button;
};

// One entry for each offer of the shop, in its order.
constexpr RowNames row_names[] = {
    {"ulepszenie1_frame", "statystyka_pierwsza", "wartość_ulepszenia1", "price1", "button_buy_upgrade1"},
    {"ulepszenie2_frame", "statystyka_druga", "wartość_ulepszenia2", "price2", "button_buy_upgrade2"},
    {"ulepszenie3_frame", "statystyka_trzecia", "wartość_ulepszenia3", "price3", "button_buy_upgrade3"},
    {"ulepszenie4_frame", "statystyka_czwarta", "wartość_ulepszenia4", "price4", "button_buy_upgrade4"},
};
static_assert(std::size(row_names) == std::tuple_size_v<decltype(game::offer_rows())>,
              "every offer of the shop needs the names of its row, and every row an offer");

}  // namespace

void build_upgrades_view(QGridLayout& grid, game::Game& game) {
    // The header follows the window's size; at 500 x 500 it is as large as a row.
    auto* header = add_row_frame(grid, 0, "infoformacje_ulepszenia", {x_window - 50, y_window - 450});
    place(label(header, "Nazwa"), 0, "informacja_1", 15);
    place(label(header, "Wartość ulepszenia"), 1, "informacja_22");
    place(label(header, "Cena"), 2, "informacja_2", 15);
    // Stands above the "Kup" buttons.
    place(label(header, "Nazwa"), 3, "informacja_3", 15);

    const auto offers = game::offer_rows();
    for (std::size_t i = 0; i < offers.size(); ++i) {
        const game::OfferRow& offer = offers[i];
        const RowNames& names = row_names[i];
        auto* frame = add_row_frame(grid, static_cast<int>(i) + 1, names.frame, row_size);
        place(label(frame, QString::fromUtf8(offer.name)), 0, names.name, 15);
        place(label(frame, QString::fromStdString(offer.value_text)), 1, names.value);
        place(label(frame, QString::fromStdString(offer.price_text)), 2, names.price, 10);
        auto* button = place(new BuyButton("Kup", frame), 3, names.button, 12);
        QObject::connect(button, &QPushButton::clicked, button, [&game, buy = offer.buy] { buy(game); });
    }
}

}  // namespace ui
