// MainWindow: the game's one window, its top bar, the main view and the view switching.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace game {
struct Game;
}

class QLabel;

namespace ui {

class FocusRing;
class PressableLabel;
class ScrollPanel;
class TabBar;

inline constexpr int x_window = 500;
inline constexpr int y_window = 500;

// The window `okno`. It makes every widget once, starts in the main view, and
// switches views only by hiding and showing; nothing is destroyed before the end.
// The shop's and the statistics' panels are hidden at the start, so they are built
// right after the first frame, which then shows sooner; a tab pressed before that
// builds its panel as it shows it.
// The window paints its own background, so the widgets on it keep their colours
// when it changes.
class MainWindow : public QWidget {
public:
    // `kaczka1` is the clickable picture (100 x 100 logical pixels).
    MainWindow(game::Game& game, const QPixmap& kaczka1);

    // The three tabs' operations.
    void gui_pondlet_button();  // main view
    void ulepszenia_gui();      // upgrades view
    void gui_statystyki();      // statistics view

    void set_background(const QColor& colour);
    QColor background() const { return background_; }

    TabBar* Bar_first;
    PressableLabel* bar_label1;
    PressableLabel* bar_label2;
    PressableLabel* bar_label3;
    PressableLabel* button1;
    QLabel* wyswietlacz;
    QLabel* wyswietlacz2;
    ScrollPanel* ulepszenia_gfwe;
    ScrollPanel* er;
    FocusRing* focus_ring;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Shows the view of `panel`, or the main view for none.
    void show_view(ScrollPanel* panel);
    void build_hidden_panels();

    game::Game& game_;
    QColor background_;
    bool first_frame_drawn_ = false;
};

}  // namespace ui
