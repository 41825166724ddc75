// Building the window and switching between its three views.
#include "ui/main_window.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <algorithm>
#include <array>

#include "game/game_state.h"
#include "ui/accessible_widgets.h"
#include "ui/dark_appearance.h"
#include "ui/focus_ring.h"
#include "ui/pressable_label.h"
#include "ui/rounded_frame.h"
#include "ui/scroll_panel.h"
#include "ui/statistics_view.h"
#include "ui/tab_bar.h"
#include "ui/text_binding.h"
#include "ui/upgrades_view.h"

namespace ui {
namespace {

constexpr QPoint panel_position{15, 75};
constexpr QSize panel_size{425, 275};
constexpr int panel_corner_radius = 30;
constexpr int bar_corner_radius = 40;

// The part of a RoundedFrame that its fill covers whatever lies behind: all but
// the corners and the antialiased one-pixel edge. RoundedFrame draws a radius
// above half the height or width as half of it.
QRegion rounded_interior(const QRect& frame, int corner_radius) {
    const int r = std::min({corner_radius, frame.height() / 2, frame.width() / 2}) + 1;
    return QRegion(frame.adjusted(r, 1, -r, -1)) + QRegion(frame.adjusted(1, r, -1, -r));
}

// A point given as fractions of the window's width and height.
QPoint relative_point(double relx, double rely) {
    return {static_cast<int>(relx * x_window), static_cast<int>(rely * y_window)};
}

PressableLabel* make_tab(QWidget* bar, const QString& text, QPoint top_left) {
    auto* tab = new PressableLabel(text, bar);
    tab->adjustSize();
    tab->move(top_left);
    return tab;
}

// The money and click-value lines: bold-looking in colour, on their own
// background so that the window's changing colour does not show through.
QLabel* make_line(QWidget* window, const char* name, const QColor& colour) {
    auto* line = new QLabel(window);
    line->setObjectName(name);
    // The lines show the face that a family no font has (such as "<bold>") falls
    // back to, in its default weight and slant, at 15 px: the toolkit's default
    // font. It is taken as that, since naming a family that exists nowhere costs a
    // fontconfig search for it at start-up.
    QFont font = QApplication::font();
    font.setPixelSize(15);
    line->setFont(font);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, colour);
    line->setPalette(palette);
    line->setAutoFillBackground(true);
    line->setMinimumSize(15, 2);
    return line;
}

}  // namespace

MainWindow::MainWindow(game::Game& game, const QPixmap& kaczka1) : game_(game) {
    setObjectName("okno");
    setWindowTitle("Pondlet");
    setFixedSize(x_window, y_window);
    // The background is all painted here, in whatever colour it currently has.
    setAttribute(Qt::WA_OpaquePaintEvent);
    background_ = palette().color(QPalette::Window);
    install_accessible_widgets();

    Bar_first = new TabBar(this, QColor("blue"), bar_corner_radius);
    Bar_first->setObjectName("Bar_first");
    Bar_first->setGeometry(10, 0, 480, 50);
    // Read out as the page's tab list is: "Widoki", the views.
    Bar_first->setAccessibleName("Widoki");
    bar_label1 = make_tab(Bar_first, "Pondlet", {100, 8});
    bar_label2 = make_tab(Bar_first, "Ulepszenia", {225, 8});
    bar_label3 = make_tab(Bar_first, "Statystyki", {350, 8});
    bar_label1->setObjectName("bar_label1");
    bar_label2->setObjectName("bar_label2");
    bar_label3->setObjectName("bar_label3");
    connect(bar_label1, &PressableLabel::pressed, this, &MainWindow::gui_pondlet_button);
    connect(bar_label2, &PressableLabel::pressed, this, &MainWindow::ulepszenia_gui);
    connect(bar_label3, &PressableLabel::pressed, this, &MainWindow::gui_statystyki);

    button1 = new PressableLabel(this);
    button1->setObjectName("button1");
    button1->setPixmap(kaczka1);
    button1->setFixedSize(kaczka1.deviceIndependentSize().toSize());
    button1->setAutoFillBackground(true);
    button1->setAccessibleName("Kaczka");
    button1->setAccessibleDescription("Kliknij kaczkę, aby zarobić pieniądze");
    connect(button1, &PressableLabel::pressed, this, [this] { game::click(game_); });

    // Named as the rules name each line.
    wyswietlacz = make_line(this, game::line_name(&game::Game::money_test), QColor("yellow"));
    bind_label(wyswietlacz, game_.money_test);
    wyswietlacz2 =
        make_line(this, game::line_name(&game::Game::multiply_variable_text), QColor("Green"));
    bind_label(wyswietlacz2, game_.multiply_variable_text);

    ulepszenia_gfwe = new ScrollPanel(this, "Ulepszenia", panel_size, panel_corner_radius,
                                      [this](QGridLayout& grid) { build_upgrades_view(grid, game_); });
    ulepszenia_gfwe->setObjectName("ulepszenia_gfwe");

    er = new ScrollPanel(this, "Statystyki", panel_size, panel_corner_radius,
                         [this](QGridLayout& grid) { build_statistics_view(grid, game_); });
    er->setObjectName("er");

    bar_label1->set_view(button1);
    bar_label2->set_view(ulepszenia_gfwe);
    bar_label3->set_view(er);
    focus_ring = new FocusRing(this, {bar_label1, bar_label2, bar_label3, button1});
    // The window holds the focus until Tab gives it to a tab: the first Tab
    // reaches the first tab, and the keys do nothing before it.
    setFocus();

    // Nothing moves in the window: each view only shows and hides.
    button1->move(relative_point(0.5, 0.5) - QPoint(button1->width() / 2, button1->height() / 2));
    wyswietlacz->move(relative_point(0, 0.1));
    wyswietlacz2->move(relative_point(0, 0.17));
    ulepszenia_gfwe->move(panel_position);
    er->move(panel_position);
    gui_pondlet_button();
}

void MainWindow::gui_pondlet_button() { show_view(nullptr); }
void MainWindow::ulepszenia_gui() { show_view(ulepszenia_gfwe); }

void MainWindow::gui_statystyki() {
    show_view(er);
    game::refresh_click_count(game_);
}

void MainWindow::show_view(ScrollPanel* panel) {
    const std::array<PressableLabel*, 3> tabs{bar_label1, bar_label2, bar_label3};
    std::array<bool, 3> was_selected{};
    for (std::size_t i = 0; i < tabs.size(); ++i) was_selected[i] = tabs[i]->selected();
    button1->setVisible(!panel);
    wyswietlacz->show();
    wyswietlacz2->setVisible(!panel);
    // Showing a panel builds it if the first frame has not yet.
    ulepszenia_gfwe->setVisible(panel == ulepszenia_gfwe);
    er->setVisible(panel == er);
    // A screen reader says which tab is now the selected one.
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i]->selected() != was_selected[i]) announce_selection(tabs[i]);
}

void MainWindow::set_background(const QColor& colour) {
    if (colour == background_) return;
    background_ = colour;
    // The background changes 2.5 times a second: repaint only where it shows, so
    // that the texts, the duck and the frames are not drawn again each time. The
    // duck and the two lines fill their own opaque background.
    QRegion shows(rect());
    const QWidget* const opaque[] = {button1, wyswietlacz, wyswietlacz2};
    for (const QWidget* widget : opaque)
        if (widget->isVisible()) shows -= widget->geometry();
    if (Bar_first->isVisible()) shows -= rounded_interior(Bar_first->geometry(), bar_corner_radius);
    for (ScrollPanel* panel : {ulepszenia_gfwe, er})
        if (panel->isVisible()) shows -= rounded_interior(panel->geometry(), panel_corner_radius);
    update(shows);
}

void MainWindow::build_hidden_panels() {
    ulepszenia_gfwe->build();
    er->build();
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), background_);
    // The first frame goes to the screen at the end of this paint pass; the hidden
    // panels are built once the event loop is free again.
    if (!first_frame_drawn_) {
        first_frame_drawn_ = true;
        QTimer::singleShot(0, this, &MainWindow::build_hidden_panels);
    }
}

}  // namespace ui
