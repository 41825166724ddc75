// The window on the offscreen platform: layout, presses, views, the shop, statistics.
#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "game/game_state.h"
#include "game/periodic_tasks.h"
#include "game/text_variable.h"
#include "support/fake_platform.h"
#include "ui/dark_appearance.h"
#include "ui/main_window.h"
#include "ui/pressable_label.h"
#include "ui/qt_platform.h"
#include "ui/scroll_panel.h"
#include "ui/tab_bar.h"
#include "ui/text_binding.h"

using testing_support::FakePlatform;
using ui::MainWindow;
using ui::PressableLabel;

namespace {

QPixmap test_picture() {
    QPixmap picture(100, 100);
    picture.fill(Qt::yellow);
    return picture;
}

// A duck like the game's own: a yellow disc, its corners transparent, so that
// whatever lies behind the picture shows there.
QPixmap duck_with_transparent_corners() {
    QPixmap picture(100, 100);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::yellow);
    painter.drawEllipse(picture.rect());
    return picture;
}

QPoint in_window(const QWidget* widget) { return widget->mapTo(widget->window(), QPoint(0, 0)); }

// What grab() gives on a screen of pixel ratio `ratio`, whatever this one's is:
// grab() renders the widget into a pixmap of the screen's ratio.
QImage grab_at_ratio(QWidget* widget, qreal ratio) {
    QPixmap pixmap(widget->size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    widget->render(&pixmap);
    return pixmap.toImage();
}

// Something the player does to the window; a column of a test table.
using Input = std::function<void()>;

// A wheel turned over `where` in `window`, as the system delivers it: to the
// widget under the pointer, passed on to its parents while nobody takes it. X
// delivers buttons 6 and 7 as horizontal turns.
void turn_wheel(QWidget* window, QPoint where, QPoint angle, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* target = window->childAt(where);
    if (!target) target = window;
    const QPointF local = target->mapFrom(window, where);
    QWheelEvent event(local, window->mapToGlobal(QPointF(where)), QPoint(), angle, Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    // As QTest does for its presses: sendEvent() would make the event synthetic,
    // and synthetic wheel events are not passed on to parents.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
}

// Records which parts of a window are painted: the regions of every paint event
// of the window and of its widgets, in the window's coordinates.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }
    QRegion painted;
    int paint_events = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::Paint && widget &&
            (widget == window_ || window_->isAncestorOf(widget))) {
            ++paint_events;
            painted += static_cast<QPaintEvent*>(event)->region().translated(
                widget->mapTo(window_, QPoint(0, 0)));
        }
        return false;
    }

private:
    QWidget* window_;
};

// Where two pictures of a window differ first, and in how many pixels; empty when
// they are the same.
QString difference(const QImage& shown, const QImage& expected) {
    if (shown.size() != expected.size()) return "the sizes differ";
    QString first;
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y) && count++ == 0)
                first = QString("(%1, %2) is %3, not %4")
                            .arg(x)
                            .arg(y)
                            .arg(shown.pixelColor(x, y).name(), expected.pixelColor(x, y).name());
    return count ? QString("%1 pixels differ, first %2").arg(count).arg(first) : QString();
}

// Relative luminance and contrast ratio, as the WCAG define them.
double luminance(QColor c) {
    auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Whether every channel of `c` lies between those of `a` and `b`: a blend of the two.
bool between(QColor c, QColor a, QColor b) {
    auto in = [](int v, int x, int y) { return v >= std::min(x, y) && v <= std::max(x, y); };
    return in(c.red(), a.red(), b.red()) && in(c.green(), a.green(), b.green()) &&
           in(c.blue(), a.blue(), b.blue());
}

// A rounded frame as drawn in `shot`: within its corners, what lies well inside the
// arc of `radius` is `fill`, what lies well outside is `behind`. Returns what is
// wrong, or empty (the arc itself, a border on it included, is left a pixel and
// a half either way). Only the corners in `corners` are looked at (a cut-off end has
// none to show), and only within `within` (where nothing else stands over them).
// `blends` counts the pixels near the arcs that are neither fill,
// behind nor `edge`: an antialiased arc has some.
struct Corner {
    bool left, top;
};
QString check_corners(const QImage& shot, const QRect& frame, int radius, QColor fill, QColor behind,
                      QList<Corner> corners, QColor edge, int* blends, QRegion within = QRegion()) {
    if (within.isEmpty()) within = frame;
    const double r = std::min({double(radius), frame.height() / 2.0, frame.width() / 2.0});
    *blends = 0;
    for (const Corner& corner : corners) {
        // The arc's centre, in the window; pixels are judged at their centres.
        const QPointF centre(corner.left ? frame.left() + r : frame.right() + 1 - r,
                             corner.top ? frame.top() + r : frame.bottom() + 1 - r);
        const int x0 = corner.left ? frame.left() : frame.right() + 1 - int(r) - 1;
        const int y0 = corner.top ? frame.top() : frame.bottom() + 1 - int(r) - 1;
        for (int y = y0; y < y0 + int(r) + 1; ++y)
            for (int x = x0; x < x0 + int(r) + 1; ++x) {
                const QPointF p(x + 0.5, y + 0.5);
                if ((corner.left ? p.x() > centre.x() : p.x() < centre.x()) ||
                    (corner.top ? p.y() > centre.y() : p.y() < centre.y()))
                    continue;  // beside the arc, not at it
                if (!within.contains(QPoint(x, y))) continue;
                const double d = std::hypot(p.x() - centre.x(), p.y() - centre.y());
                const QColor got = shot.pixelColor(x, y);
                if (d < r - 2.5 && got != fill)
                    return QString("(%1, %2) is %3 inside the corner, not the fill %4")
                        .arg(x)
                        .arg(y)
                        .arg(got.name(), fill.name());
                if (d > r + 1.5 && got != behind)
                    return QString("(%1, %2) is %3 outside the corner, not %4 behind it")
                        .arg(x)
                        .arg(y)
                        .arg(got.name(), behind.name());
                if (got != fill && got != behind && got != edge) ++*blends;
            }
    }
    return {};
}

}  // namespace

Q_DECLARE_METATYPE(Input)

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePlatform> platform;
    std::unique_ptr<game::Game> g;
    std::unique_ptr<MainWindow> okno;

    // The hidden views' widgets come right after the first frame: wait for them.
    template <typename W = QWidget>
    W* child(const char* name) {
        W* widget = nullptr;
        const auto found = [&] { return (widget = okno->findChild<W*>(QString::fromUtf8(name))); };
        if (!QTest::qWaitFor(found)) qFatal("no widget named %s", name);
        return widget;
    }
    QString text_of(const char* name) { return child<QLabel>(name)->text(); }
    void press_duck(int times = 1) {
        for (int i = 0; i < times; ++i) QTest::mouseClick(okno->button1, Qt::LeftButton);
    }
    void press(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

private slots:
    void initTestCase() { ui::apply_dark_appearance(*qobject_cast<QApplication*>(qApp)); }

    void init() {
        platform = std::make_unique<FakePlatform>();
        g = std::make_unique<game::Game>(*platform);
        okno = std::make_unique<MainWindow>(*g, test_picture());
        okno->show();
        QVERIFY(QTest::qWaitForWindowExposed(okno.get()));
    }
    void cleanup() {
        okno.reset();
        g.reset();
        platform.reset();
    }

    void startsInTheMainViewLaidOutAsDesigned() {
        QCOMPARE(okno->windowTitle(), QString("Pondlet"));
        QCOMPARE(okno->size(), QSize(500, 500));
        QCOMPARE(okno->minimumSize(), QSize(500, 500));
        QCOMPARE(okno->maximumSize(), QSize(500, 500));
        QCOMPARE(okno->Bar_first->geometry(), QRect(10, 0, 480, 50));
        QCOMPARE(in_window(okno->bar_label1), QPoint(110, 8));
        QCOMPARE(in_window(okno->bar_label2), QPoint(235, 8));
        QCOMPARE(in_window(okno->bar_label3), QPoint(360, 8));
        QCOMPARE(okno->bar_label1->text(), QString("Pondlet"));
        QCOMPARE(okno->bar_label2->text(), QString("Ulepszenia"));
        QCOMPARE(okno->bar_label3->text(), QString("Statystyki"));
        QCOMPARE(okno->button1->geometry(), QRect(200, 200, 100, 100));
        QCOMPARE(okno->button1->text(), QString());
        QCOMPARE(okno->wyswietlacz->pos(), QPoint(0, 50));
        QCOMPARE(okno->wyswietlacz2->pos(), QPoint(0, 85));
        QCOMPARE(okno->wyswietlacz->text(), QString("Pieniądze: 0"));
        QCOMPARE(okno->wyswietlacz2->text(), QString("Wartość kliknięcia: 1"));
        QCOMPARE(okno->wyswietlacz->font().pixelSize(), 15);
        QCOMPARE(okno->wyswietlacz->palette().color(QPalette::WindowText), QColor("#ffff00"));
        QCOMPARE(okno->wyswietlacz2->palette().color(QPalette::WindowText), QColor("#008000"));
        QCOMPARE(okno->Bar_first->isVisible(), true);
        QCOMPARE(okno->ulepszenia_gfwe->isVisible(), false);
        QCOMPARE(okno->er->isVisible(), false);
    }

    // The lines ask for the toolkit's default family, which is the face that the
    // family "<bold>", which no font has, falls back to: they must look the same.
    void linesLookAsTheFallbackFaceAt15Px() {
        QFont fallback("<bold>");
        fallback.setPixelSize(15);
        for (QLabel* line : {okno->wyswietlacz, okno->wyswietlacz2}) {
            const QFontInfo shown(line->font()), expected(fallback);
            QCOMPARE(shown.family(), expected.family());
            QCOMPARE(shown.styleName(), expected.styleName());
            QCOMPARE(shown.weight(), expected.weight());
            QCOMPARE(shown.style(), expected.style());
            QCOMPARE(shown.pixelSize(), 15);
            QLabel same(line->text());
            same.setFont(fallback);
            same.setPalette(line->palette());
            same.setAutoFillBackground(true);
            same.resize(line->size());
            QCOMPARE(line->grab().toImage(), same.grab().toImage());
        }
    }

    // A tab pressed before the window is first drawn shows its whole panel, the
    // statistics with the latest texts; the other panel, built after the first
    // frame, adds nothing to it.
    void aPanelOpenedBeforeTheFirstFrameShowsItsContents_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("widgets");  // some of the view's own
        QTest::newRow("shop") << 2 << QStringList{"informacja_22", "price3", "button_buy_upgrade4"};
        QTest::newRow("statistics") << 3
                                    << QStringList{"liczba_klikniec_statystyki", "czas_gry",
                                                   "liczba_wszystkich_pieniadzy"};
    }
    void aPanelOpenedBeforeTheFirstFrameShowsItsContents() {
        QFETCH(int, tab);
        QFETCH(QStringList, widgets);
        MainWindow fresh(*g, test_picture());
        g->czas_gry.set("Czas gry: 00:00:09");
        if (tab == 2) fresh.ulepszenia_gui();
        if (tab == 3) fresh.gui_statystyki();
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        ui::ScrollPanel* shown = tab == 2 ? fresh.ulepszenia_gfwe : fresh.er;
        ui::ScrollPanel* other = tab == 2 ? fresh.er : fresh.ulepszenia_gfwe;
        QTRY_VERIFY(other->is_built());
        QCOMPARE(other->isVisible(), false);
        QVERIFY(shown->isVisible());
        const auto captions = shown->findChildren<QLabel*>("caption");
        QCOMPARE(captions.size(), 1);
        QVERIFY(captions[0]->isVisible());
        QVERIFY(shown->scroll_area()->isVisible());
        for (const QString& name : widgets) {
            const auto found = fresh.findChildren<QWidget*>(name);
            QCOMPARE(found.size(), 1);
            QVERIFY2(found[0]->isVisible(), qPrintable(name));
        }
        if (tab == 3)
            QCOMPARE(fresh.findChild<QLabel*>("czas_gry")->text(), QString("Czas gry: 00:00:09"));
    }

    // Each press on a tab shows the same panel again: nothing in it comes twice,
    // however often the tab is pressed.
    void tabsPressedAgainShowEachWidgetOnce() {
        for (int i = 0; i < 3; ++i) press(okno->bar_label3);
        press(okno->bar_label2);
        press(okno->bar_label2);
        press(okno->bar_label3);
        for (const char* name : {"liczba_klikniec_statystyki", "czas_gry", "liczba_wszystkich_pieniadzy",
                                 "infoformacje_ulepszenia", "ulepszenie4_frame", "button_buy_upgrade4"})
            QVERIFY2(okno->findChildren<QWidget*>(name).size() == 1, name);
        for (ui::ScrollPanel* panel : {okno->ulepszenia_gfwe, okno->er})
            QCOMPARE(panel->findChildren<QLabel*>("caption").size(), 1);
    }

    void aScreenReaderFindsThePictureTheTabsAndTheLines() {
        auto name = [](QWidget* w) {
            return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        };
        QCOMPARE(name(okno->button1), QString("Kaczka"));
        // What the picture does, read out after its name.
        QCOMPARE(QAccessible::queryAccessibleInterface(okno->button1)->text(QAccessible::Description),
                 QString("Kliknij kaczkę, aby zarobić pieniądze"));
        QCOMPARE(name(okno->bar_label3), QString("Statystyki"));
        QCOMPARE(name(okno->wyswietlacz), QString("Pieniądze: 0"));
        press_duck();
        QCOMPARE(name(okno->wyswietlacz), QString("Pieniądze: 1"));
    }

    // Space, Return and Enter press the duck and a "Kup" once per key press: the
    // keyboard's auto-repeat, which X sends as a release and a press at one and the
    // same time (give or take a busy server's milliseconds) while the key is held,
    // presses nothing more. Qt marks them as
    // repeats, but only when the press has come in by the time it reads the release;
    // on a busy machine it has not, and the two look like a real release and press.
    // Quick presses, even those that reach the window at one time, all count.
    void aHeldKeyPressesOnce_data() {
        QTest::addColumn<bool>("on_duck");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("held");     // ms from the press to the first release
        QTest::addColumn<int>("repeats");  // releases and presses after the first press
        QTest::addColumn<bool>("marked");  // by Qt, as repeats
        QTest::addColumn<int>("apart");    // ms between each release and the next press
        QTest::addColumn<int>("presses");
        QTest::addColumn<bool>("stamped");  // with the X server's times; else as they come
        for (const bool on_duck : {true, false})
            for (const auto& [name, key] : {std::pair{"Space", Qt::Key_Space},
                                            {"Return", Qt::Key_Return},
                                            {"Enter", Qt::Key_Enter}})
                for (const int repeats : {0, 5})
                    QTest::addRow("%s, %s, %d repeats", on_duck ? "duck" : "Kup", name, repeats)
                        << on_duck << int(key) << 660 << repeats << true << 0 << 1 << true;
        for (const bool on_duck : {true, false}) {
            const char* where = on_duck ? "duck" : "Kup";
            QTest::addRow("%s, Space, 5 repeats Qt took for presses", where)
                << on_duck << int(Qt::Key_Space) << 660 << 5 << false << 0 << 1 << true;
            QTest::addRow("%s, Return, 5 repeats Qt took for presses, stamped apart", where)
                << on_duck << int(Qt::Key_Return) << 500 << 5 << false << 3 << 1 << true;
            QTest::addRow("%s, Space, 3 quick presses more", where)
                << on_duck << int(Qt::Key_Space) << 40 << 3 << false << 40 << 4 << true;
            QTest::addRow("%s, Space, 3 quick presses more, each at its release's time", where)
                << on_duck << int(Qt::Key_Space) << 40 << 3 << false << 0 << 4 << true;
            // Qt hands key events to a screen reader first, and those it gets back
            // carry no time.
            QTest::addRow("%s, Space, 5 repeats Qt took for presses, unstamped", where)
                << on_duck << int(Qt::Key_Space) << 200 << 5 << false << 0 << 1 << false;
            QTest::addRow("%s, Space, 3 quick presses more, unstamped", where)
                << on_duck << int(Qt::Key_Space) << 40 << 3 << false << 0 << 4 << false;
        }
    }
    void aHeldKeyPressesOnce() {
        QFETCH(bool, on_duck);
        QFETCH(int, key);
        QFETCH(int, held);
        QFETCH(int, repeats);
        QFETCH(bool, marked);
        QFETCH(int, apart);
        QFETCH(int, presses);
        QFETCH(bool, stamped);
        const int clicks = 50;  // money for four Kaczka
        press_duck(clicks);
        if (!on_duck) press(okno->bar_label2);
        QWidget* target = on_duck ? okno->button1 : child("button_buy_upgrade2");  // "Kaczka", 10
        quint64 time = 1000;
        const auto send = [&](QEvent::Type type, bool repeat) {
            QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
            event.setTimestamp(stamped ? time : 0);
            QApplication::sendEvent(target, &event);
        };
        const auto wait = [&](int ms) {
            time += ms;
            if (!stamped) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
        send(QEvent::KeyPress, false);
        wait(held);
        for (int i = 0; i < repeats; ++i) {
            send(QEvent::KeyRelease, marked);
            wait(apart);
            send(QEvent::KeyPress, marked);
            wait(40);
        }
        // The duck counts as the key goes down, a "Kup" buys as it comes up (after a
        // long hold, once no repeat has followed the release at once).
        QCOMPARE(g->state.global_click, on_duck ? clicks + presses : clicks);
        QCOMPARE(g->state.pasive_upgrade1_onof, on_duck || held >= 150 ? 0 : presses - 1);
        send(QEvent::KeyRelease, false);
        QCOMPARE(g->state.global_click, on_duck ? clicks + presses : clicks);
        QTRY_COMPARE(g->state.pasive_upgrade1_onof, on_duck ? 0 : presses);
        QTest::qWait(100);  // and no more after it
        QCOMPARE(g->state.pasive_upgrade1_onof, on_duck ? 0 : presses);
    }

    // Tab and Shift+Tab go through the tabs and then the shown view's controls, in
    // reading order; Left and Right go round the tabs. Mouse presses take no focus.
    void theKeyboardFocusGoesInReadingOrder_data() {
        QTest::addColumn<QString>("view");  // the tab pressed first, with the mouse
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QStringList>("focused");  // after each key
        const int tab = Qt::Key_Tab, back = Qt::Key_Backtab, left = Qt::Key_Left, right = Qt::Key_Right;
        QTest::newRow("main view") << "bar_label1" << QList<int>{tab, tab, tab, tab, tab}
                                   << QStringList{"bar_label1", "bar_label2", "bar_label3", "button1",
                                                  "bar_label1"};
        QTest::newRow("shop") << "bar_label2" << QList<int>{tab, tab, tab, tab, tab, tab, tab, tab}
                              << QStringList{"bar_label1",          "bar_label2",
                                             "bar_label3",          "button_buy_upgrade1",
                                             "button_buy_upgrade2", "button_buy_upgrade3",
                                             "button_buy_upgrade4", "bar_label1"};
        QTest::newRow("statistics: nothing to press")
            << "bar_label3" << QList<int>{tab, tab, tab, tab}
            << QStringList{"bar_label1", "bar_label2", "bar_label3", "bar_label1"};
        QTest::newRow("Shift+Tab backwards") << "bar_label1" << QList<int>{back, back, back}
                                             << QStringList{"button1", "bar_label3", "bar_label2"};
        QTest::newRow("arrows round the tabs")
            << "bar_label1" << QList<int>{tab, left, left, right, right}
            << QStringList{"bar_label1", "bar_label3", "bar_label2", "bar_label3", "bar_label1"};
    }
    void theKeyboardFocusGoesInReadingOrder() {
        QFETCH(QString, view);
        QFETCH(QList<int>, keys);
        QFETCH(QStringList, focused);
        press(child(view.toUtf8().constData()));
        press_duck();
        okno->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(okno.get()));
        QCOMPARE(QApplication::focusWidget(), okno.get());
        QStringList went;
        for (int key : keys) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            went << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(went, focused);
    }

    // Only a key press shows the ring, two-toned so that one tone stands out from
    // whatever colour the window has; mouse presses leave the window exactly as it
    // was. The rows are backgrounds, each near one of the tones.
    void theFocusRingShowsOnlyAfterAKeyPress_data() {
        QTest::addColumn<QColor>("background");
        for (const char* colour : {"#000000", "#ffffff", "#0000ff", "#ffff00", "#777777"})
            QTest::newRow(colour) << QColor(colour);
    }
    void theFocusRingShowsOnlyAfterAKeyPress() {
        QFETCH(QColor, background);
        okno->set_background(background);
        okno->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(okno.get()));
        const QImage untouched = okno->grab().toImage();
        for (QWidget* tab : {okno->bar_label2, okno->bar_label1}) press(tab);
        QCOMPARE(difference(okno->grab().toImage(), untouched), QString());

        for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), okno->button1);
        const QImage ringed = okno->grab().toImage();
        // Around the duck (200 to 300), on all four sides: the window's colour 1 to 2
        // pixels out, white 3 to 4 out, black 5 to 6 out; nothing else changes.
        const auto tones_at = [&](int out) {
            return QList<QColor>{ringed.pixelColor(250, 200 - out), ringed.pixelColor(250, 299 + out),
                                 ringed.pixelColor(200 - out, 250), ringed.pixelColor(299 + out, 250)};
        };
        QCOMPARE(tones_at(6), QList<QColor>(4, Qt::black));
        QCOMPARE(tones_at(3), QList<QColor>(4, Qt::white));
        QCOMPARE(tones_at(1), QList<QColor>(4, background));
        QCOMPARE(tones_at(7), QList<QColor>(4, background));
        QVERIFY(std::max(contrast(Qt::black, background), contrast(Qt::white, background)) >= 4.5);
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 500; ++x)
                if (!QRect(193, 193, 114, 114).contains(x, y) &&
                    ringed.pixel(x, y) != untouched.pixel(x, y))
                    QFAIL(qPrintable(QString("(%1, %2) changed outside the ring").arg(x).arg(y)));

        // The next mouse press takes it away, though the duck keeps the focus.
        press(okno->bar_label1);
        QCOMPARE(QApplication::focusWidget(), okno->button1);
        QCOMPARE(difference(okno->grab().toImage(), untouched), QString());
    }

    // What assistive technology reads and does: the duck a push button, the tabs
    // page tabs in a page tab list with the shown view's selected; their first
    // action presses them as the mouse does.
    void assistiveTechnologyPressesTheDuckAndTheTabs() {
        const auto ui = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); };
        QCOMPARE(ui(okno->button1)->role(), QAccessible::Button);
        QCOMPARE(ui(okno->Bar_first)->role(), QAccessible::PageTabList);
        QCOMPARE(ui(okno->Bar_first)->text(QAccessible::Name), QString("Widoki"));
        QStringList selected;
        for (PressableLabel* tab : {okno->bar_label1, okno->bar_label2, okno->bar_label3}) {
            QCOMPARE(ui(tab)->role(), QAccessible::PageTab);
            QCOMPARE(ui(tab)->parent()->object(), okno->Bar_first);
            if (ui(tab)->state().selected) selected << tab->text();
        }
        QCOMPARE(selected, QStringList{"Pondlet"});

        const auto press_action = [&](QWidget* widget) {
            QAccessibleActionInterface* actions = ui(widget)->actionInterface();
            QVERIFY(actions);
            QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
            actions->doAction(QAccessibleActionInterface::pressAction());
        };
        press_action(okno->button1);
        QCOMPARE(okno->wyswietlacz->text(), QString("Pieniądze: 1"));
        press_action(okno->bar_label3);
        QCOMPARE(okno->er->isVisible(), true);
        QCOMPARE(ui(okno->bar_label3)->state().selected, true);
        QCOMPARE(ui(okno->bar_label1)->state().selected, false);
        QCOMPARE(text_of("liczba_klikniec_statystyki"), QString("Liczba kliknięć: 1"));
    }

    void pressesOnTheDuck_data() {
        QTest::addColumn<QEvent::Type>("type");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QString>("money");
        QTest::newRow("left press") << QEvent::MouseButtonPress << Qt::LeftButton << "1";
        QTest::newRow("second of a quick pair") << QEvent::MouseButtonDblClick << Qt::LeftButton << "1";
        QTest::newRow("left release") << QEvent::MouseButtonRelease << Qt::LeftButton << "0";
        QTest::newRow("right press") << QEvent::MouseButtonPress << Qt::RightButton << "0";
        QTest::newRow("middle press") << QEvent::MouseButtonPress << Qt::MiddleButton << "0";
        QTest::newRow("right double") << QEvent::MouseButtonDblClick << Qt::RightButton << "0";
    }
    void pressesOnTheDuck() {
        QFETCH(QEvent::Type, type);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QString, money);
        const QPointF where(50, 50);
        QMouseEvent event(type, where, okno->button1->mapToGlobal(where), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(okno->button1, &event);
        QCOMPARE(okno->wyswietlacz->text(), "Pieniądze: " + money);
    }

    void quickPressesAllCount() {
        // Real presses in quick succession: Qt turns every second one into a double click.
        for (int i = 0; i < 10; ++i) {
            QTest::mousePress(okno->button1, Qt::LeftButton, {}, QPoint(30, 30));
            QTest::mouseRelease(okno->button1, Qt::LeftButton, {}, QPoint(30, 30));
        }
        QCOMPARE(okno->wyswietlacz->text(), QString("Pieniądze: 10"));
        QCOMPARE(g->state.global_click, 10);
    }

    void pressesBesideTheTabsDoNothing() {
        QTest::mouseClick(okno->Bar_first, Qt::LeftButton, {}, QPoint(20, 25));
        QTest::mouseClick(okno->bar_label2, Qt::RightButton);
        QCOMPARE(okno->ulepszenia_gfwe->isVisible(), false);
        QCOMPARE(okno->button1->isVisible(), true);
    }

    void tabsSwitchViews_data() {
        QTest::addColumn<QString>("tabs");  // tab numbers pressed in order
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("value_line");
        QTest::addColumn<bool>("upgrades");
        QTest::addColumn<bool>("statistics");
        QTest::newRow("upgrades") << "2" << false << false << true << false;
        QTest::newRow("statistics") << "3" << false << false << false << true;
        QTest::newRow("upgrades then statistics") << "23" << false << false << false << true;
        QTest::newRow("statistics then upgrades") << "32" << false << false << true << false;
        QTest::newRow("back to the main view") << "231" << true << true << false << false;
        QTest::newRow("own tab again") << "22" << false << false << true << false;
        QTest::newRow("main view tab in main view") << "1" << true << true << false << false;
    }
    void tabsSwitchViews() {
        QFETCH(QString, tabs);
        QFETCH(bool, picture);
        QFETCH(bool, value_line);
        QFETCH(bool, upgrades);
        QFETCH(bool, statistics);
        ui::PressableLabel* tab[] = {okno->bar_label1, okno->bar_label2, okno->bar_label3};
        for (QChar c : tabs) press(tab[c.digitValue() - 1]);
        QCOMPARE(okno->button1->isVisible(), picture);
        QCOMPARE(okno->wyswietlacz2->isVisible(), value_line);
        QCOMPARE(okno->ulepszenia_gfwe->isVisible(), upgrades);
        QCOMPARE(okno->er->isVisible(), statistics);
        // The money line and the bar belong to every view and never move.
        QCOMPARE(okno->wyswietlacz->isVisible(), true);
        QCOMPARE(okno->wyswietlacz->pos(), QPoint(0, 50));
        QCOMPARE(okno->Bar_first->isVisible(), true);
        // A panel shown stands in its place, its caption across its top, centred on it.
        for (ui::ScrollPanel* panel : {okno->ulepszenia_gfwe, okno->er}) {
            if (!panel->isVisible()) continue;
            QCOMPARE(panel->geometry(), QRect(15, 75, 425, 275));
            auto* caption = panel->findChild<QLabel*>("caption");
            QCOMPARE(QRect(in_window(caption), caption->size()), QRect(15, 75, 425, 25));
            QCOMPARE(caption->alignment(), Qt::AlignCenter);
        }
    }

    void shopListsTheOffersInPlace() {
        press(okno->bar_label2);
        const char* headers[][2] = {{"informacja_1", "Nazwa"},
                                    {"informacja_22", "Wartość ulepszenia"},
                                    {"informacja_2", "Cena"},
                                    {"informacja_3", "Nazwa"}};
        const int column_x[] = {0, 112, 247, 337};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(text_of(headers[i][0]), QString::fromUtf8(headers[i][1]));
            QCOMPARE(child(headers[i][0])->pos(), QPoint(column_x[i], 12));
        }
        QCOMPARE(child("infoformacje_ulepszenia")->size(), QSize(450, 50));
        const char* rows[][4] = {{"statystyka_pierwsza", "Drewniana ręka", "+0.05", "10"},
                                 {"statystyka_druga", "Kaczka", "+1/s", "10"},
                                 {"statystyka_trzecia", "Młotek", "+0.5", "200"},
                                 {"statystyka_czwarta", "Farmer", "+10/10s", "50"}};
        for (int row = 1; row <= 4; ++row) {
            const QByteArray n = QByteArray::number(row);
            QWidget* frame = child(("ulepszenie" + n + "_frame").constData());
            QCOMPARE(frame->size(), QSize(450, 50));
            QCOMPARE(frame->y(), 50 * row);
            QCOMPARE(text_of(rows[row - 1][0]), QString::fromUtf8(rows[row - 1][1]));
            QCOMPARE(text_of(("wartość_ulepszenia" + n).constData()), QString(rows[row - 1][2]));
            QCOMPARE(text_of(("price" + n).constData()), QString(rows[row - 1][3]));
            // Each row's texts stand in the header's columns.
            QCOMPARE(child(rows[row - 1][0])->pos(), QPoint(column_x[0], 12));
            QCOMPARE(child(("wartość_ulepszenia" + n).constData())->pos(), QPoint(column_x[1], 12));
            QCOMPARE(child(("price" + n).constData())->pos(), QPoint(column_x[2], 12));
            auto* button = child<QPushButton>(("button_buy_upgrade" + n).constData());
            QCOMPARE(button->text(), QString("Kup"));
            QCOMPARE(button->pos(), QPoint(337, 12));
            // Every button starts inside the part of the panel that is not cut off.
            const QRect visible = okno->ulepszenia_gfwe->rect();
            QVERIFY(visible.contains(button->mapTo(okno->ulepszenia_gfwe, QPoint(0, 0))));
        }
        // All five frames fit without scrolling.
        QCOMPARE(okno->ulepszenia_gfwe->scroll_area()->verticalScrollBar()->isVisible(), false);
    }

    // The rows are wider than the panel, and their right-hand end is cut off; no
    // input may shift them left instead, which would cut off the names.
    void shopScrollsOnlyVertically_data() {
        QTest::addColumn<Input>("input");
        // The table is made before each row's window: the inputs find it when they run.
        const QPoint over_row(150, 180);  // in the window: the first offer row's value
        auto wheel = [this, over_row](QPoint angle, int times, Qt::KeyboardModifiers modifiers = {}) {
            for (int i = 0; i < times; ++i) turn_wheel(okno.get(), over_row, angle, modifiers);
        };
        auto keys_after_press = [this, over_row](QList<Qt::Key> keys) {
            return Input([this, over_row, keys] {
                QWidget* under = okno->childAt(over_row);
                QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(okno.get(), over_row));
                for (Qt::Key key : keys) QTest::keyClick(QApplication::focusWidget(), key);
            });
        };
        QTest::newRow("horizontal wheel to the right (button 7)") << Input([=] { wheel({-120, 0}, 5); });
        QTest::newRow("Right after a press inside") << keys_after_press({Qt::Key_Right, Qt::Key_Right});
        QTest::newRow("End after a press inside") << keys_after_press({Qt::Key_End});
        QTest::newRow("Tab through the buttons") << Input([this] {
            press(child("button_buy_upgrade1"));  // refused; the button takes the focus
            for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        });
        QTest::newRow("dragging to the left") << Input([this, over_row] {
            QWidget* under = okno->childAt(over_row);
            const QPoint start = under->mapFrom(okno.get(), over_row);
            QTest::mousePress(under, Qt::LeftButton, {}, start);
            for (int dx = 10; dx <= 140; dx += 10) QTest::mouseMove(under, start - QPoint(dx, 0));
            QTest::mouseRelease(under, Qt::LeftButton, {}, start - QPoint(140, 0));
        });
    }
    void shopScrollsOnlyVertically() {
        QFETCH(Input, input);
        press(okno->bar_label2);
        okno->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(okno.get()));
        const char* names[] = {"infoformacje_ulepszenia", "ulepszenie1_frame", "ulepszenie2_frame",
                               "ulepszenie3_frame", "ulepszenie4_frame"};
        QList<QPoint> before;
        for (const char* name : names) before << in_window(child(name));
        QCOMPARE(before.first(), QPoint(15, 100));  // at the panel's left edge, under its caption

        input();
        QCoreApplication::processEvents();

        for (int i = 0; i < 5; ++i) QCOMPARE(in_window(child(names[i])), before[i]);
        QCOMPARE(okno->ulepszenia_gfwe->isVisible(), true);
    }

    // A panel whose contents are taller than it scrolls them vertically, down to
    // the very end and no further, and still never sideways.
    void tallContentsScrollVerticallyToTheirEnd() {
        QWidget window;
        window.resize(500, 500);
        QWidget* last = nullptr;
        ui::ScrollPanel panel(&window, "Próba", {425, 275}, 30, [&last](QGridLayout& grid) {
            for (int row = 0; row < 10; ++row) {
                last = new QWidget(grid.parentWidget());
                last->setFixedSize(450, 50);
                grid.addWidget(last, row, 0);
            }
        });
        // Shown with its window, never built by hand.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollBar* bar = panel.scroll_area()->verticalScrollBar();
        QVERIFY(bar->isVisible());
        for (int i = 0; i < 40; ++i) turn_wheel(&window, QPoint(100, 150), {0, -120});
        QCOMPARE(bar->value(), bar->maximum());
        // The last row ends where the panel ends: all of it can be seen, nothing lies below.
        QCOMPARE(last->mapTo(&panel, QPoint(0, last->height())), QPoint(0, panel.height()));
    }

    void buyingThroughTheButtons() {
        press_duck(30);
        press(okno->bar_label2);
        // A press that leaves the button before it is released buys nothing.
        QWidget* first = child("button_buy_upgrade1");
        QTest::mousePress(first, Qt::LeftButton);
        QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(-20, -20));
        QCOMPARE(okno->wyswietlacz->text(), QString("Pieniądze: 30"));
        press(first);  // "Drewniana ręka"
        QCOMPARE(okno->wyswietlacz->text(), QString("Pieniądze: 20"));
        press(child("button_buy_upgrade2"));  // "Kaczka"
        QCOMPARE(okno->wyswietlacz->text(), QString("Pieniądze: 10"));
        QCOMPARE(g->state.pasive_upgrade1_onof, 1);
        QCOMPARE(platform->messages.size(), size_t(0));
        press(child("button_buy_upgrade3"));  // "Młotek": refused
        QCOMPARE(platform->messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(platform->messages[0].text),
                 QString("Nie posiadasz wystarczająco pieniędzy na ulepszenie (10/200)"));
        // The click-value line changed while hidden and shows in the main view.
        QCOMPARE(okno->wyswietlacz2->isVisible(), false);
        press(okno->bar_label1);
        QCOMPARE(okno->wyswietlacz2->text(), QString("Wartość kliknięcia: 1.05"));
        // The shop's texts never change.
        QCOMPARE(text_of("price1"), QString("10"));
        QCOMPARE(text_of("wartość_ulepszenia1"), QString("+0.05"));
    }

    // Without a mouse in the shop: Tab moves the focus to a "Kup", Space presses it.
    void buyingWithTheKeyboard() {
        press_duck(30);
        press(okno->bar_label2);
        okno->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(okno.get()));
        // Keys go where the system sends them: to the focus, or to the window itself.
        const auto type = [this](Qt::Key key) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : okno.get(), key);
        };
        QWidget* const first = child("button_buy_upgrade1");
        for (int i = 0; i < 5 && QApplication::focusWidget() != first; ++i) type(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), first);
        type(Qt::Key_Space);  // "Drewniana ręka"
        QCOMPARE(okno->wyswietlacz->text(), QString("Pieniądze: 20"));
        QCOMPARE(g->state.add_click.text(), std::string("1.05"));
        type(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), child("button_buy_upgrade2"));
        type(Qt::Key_Space);  // "Kaczka"
        QCOMPARE(okno->wyswietlacz->text(), QString("Pieniądze: 10"));
        QCOMPARE(g->state.pasive_upgrade1_onof, 1);
        QCOMPARE(platform->messages.size(), size_t(0));
    }

    void statisticsCountClicksWhenOpened() {
        press_duck(5);
        press(okno->bar_label3);
        QCOMPARE(text_of("liczba_klikniec_statystyki"), QString("Liczba kliknięć: 5"));
        QCOMPARE(text_of("czas_gry"), QString("Czas gry: 0"));
        QCOMPARE(text_of("liczba_wszystkich_pieniadzy"), QString("Wszystkie zdobyte pieniądze: 0"));
        press(okno->bar_label1);
        press_duck(3);
        press(okno->bar_label3);
        QCOMPARE(text_of("liczba_klikniec_statystyki"), QString("Liczba kliknięć: 8"));
        // The three lines stand one under the other at the upper left.
        QWidget* first = child("liczba_klikniec_statystyki");
        QWidget* second = child("czas_gry");
        QWidget* third = child("liczba_wszystkich_pieniadzy");
        QCOMPARE(first->pos(), QPoint(0, 0));
        QCOMPARE(second->x(), 0);
        QVERIFY(second->y() >= first->y() + first->height());
        QVERIFY(third->y() >= second->y() + second->height());
    }

    void playClockRewritesStatisticsInEveryView() {
        game::start_periodic_tasks(*g);
        press_duck(4);
        platform->advance_to(2000);
        QCOMPARE(text_of("czas_gry"), QString("Czas gry: 00:00:02"));
        QCOMPARE(text_of("liczba_wszystkich_pieniadzy"), QString("Wszystkie zdobyte pieniądze: 4"));
    }

    void theBackgroundChangesButTheWidgetsKeepTheirColours() {
        okno->set_background(QColor("#0aff00"));
        const QImage shot = okno->grab().toImage();
        QCOMPARE(shot.pixelColor(5, 480), QColor("#0aff00"));          // bare window
        QCOMPARE(shot.pixelColor(250, 25), QColor("blue"));            // the bar
        QCOMPARE(shot.pixelColor(202, 202), QColor(Qt::yellow));       // the picture
        const QPoint behind_line(okno->wyswietlacz->width() - 2, 51);  // the money line
        QCOMPARE(shot.pixelColor(behind_line), ui::label_colour);
    }

    // The background changes 2.5 times a second: the same colour again paints
    // nothing, and a new one paints only where the background shows, apart from
    // the rounded frames' corners and edges.
    void aNewBackgroundRepaintsOnlyWhereItShows_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("main view") << 0;
        QTest::newRow("upgrades view") << 1;
        QTest::newRow("statistics view") << 2;
    }
    void aNewBackgroundRepaintsOnlyWhereItShows() {
        QFETCH(int, tab);
        press(QList<QWidget*>{okno->bar_label1, okno->bar_label2, okno->bar_label3}[tab]);
        okno->set_background(QColor("#102030"));
        // A repaint of one pixel asked for by hand: once it is done, so is every
        // repaint asked for before it.
        const QRect sentinel(0, 499, 1, 1);
        {
            PaintRecorder settling(okno.get());
            okno->update(sentinel);
            QTRY_VERIFY(settling.paint_events > 0);
        }
        const QImage before = okno->grab().toImage();

        QRegion painted;
        {
            PaintRecorder unchanged(okno.get());
            okno->set_background(QColor("#102030"));
            okno->update(sentinel);
            QTRY_VERIFY(unchanged.paint_events > 0);
            QCOMPARE(unchanged.painted, QRegion(sentinel));
        }
        {
            PaintRecorder recorder(okno.get());
            okno->set_background(QColor("#e0d0c0"));
            QTRY_VERIFY(recorder.paint_events > 0);
            painted = recorder.painted;
        }
        const QImage after = okno->grab().toImage();
        // Where nothing changed, the paint was wasted; a frame's corners and edges
        // cost a little, the inside of a widget must not be painted at all.
        for (QWidget* widget : okno->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!widget->isVisible()) continue;
            const QRect area = widget->geometry();
            int wasted = 0;
            for (const QRect& rect : painted.intersected(area))
                for (int y = rect.top(); y <= rect.bottom(); ++y)
                    for (int x = rect.left(); x <= rect.right(); ++x)
                        wasted += before.pixel(x, y) == after.pixel(x, y);
            const double share = double(wasted) / (area.width() * area.height());
            QVERIFY2(share < 0.25, qPrintable(QString("%1 of %2 was painted again unchanged")
                                                  .arg(share, 0, 'f', 2)
                                                  .arg(widget->objectName())));
        }
    }

    // A label bound while it has no parent at all follows its text and takes its
    // size, as a label placed by hand does.
    void aLabelWithoutAParentFollowsItsText() {
        game::TextVariable text("Pieniądze: 0");
        QLabel label;
        ui::bind_label(&label, text);
        QCOMPARE(label.text(), QString("Pieniądze: 0"));
        text.set("Pieniądze: 123456789012345.67");
        QCOMPARE(label.text(), QString("Pieniądze: 123456789012345.67"));
        QCOMPARE(label.size(), label.sizeHint());
        // A label that went before its text is left alone when the text changes.
        {
            QLabel gone;
            ui::bind_label(&gone, text);
        }
        text.set("Pieniądze: 1");
        QCOMPARE(label.text(), QString("Pieniądze: 1"));
    }

    // Labels placed by hand take the size of their text whenever it changes, so a
    // long money line is never cut off, and their own ground reaches no further than
    // the text (a plain label of the same text and font, without a minimum size, is
    // the measure); the statistics lines grow in their grid.
    void linesTakeTheSizeOfTheirText() {
        const auto text_size = [](const QLabel* line) {
            QLabel same(line->text());
            same.setFont(line->font());
            return same.sizeHint();
        };
        QLabel* placed[] = {okno->wyswietlacz, okno->wyswietlacz2};
        for (QLabel* line : placed) QCOMPARE(line->size(), text_size(line));
        g->money_test.set("Pieniądze: 123456789012345.67");
        g->multiply_variable_text.set("Wartość kliknięcia: 98765.43");
        for (QLabel* line : placed) QCOMPARE(line->size(), text_size(line));
        g->money_test.set("Pieniądze: 5");
        QCOMPARE(okno->wyswietlacz->size(), text_size(okno->wyswietlacz));

        press(okno->bar_label3);
        g->czas_gry.set("Czas gry: 00:00:01 i jeszcze bardzo, bardzo długo potem");
        auto* line = child<QLabel>("czas_gry");
        QTRY_VERIFY2(line->width() >= line->sizeHint().width(),
                     qPrintable(QString::number(line->width())));
    }

    // The frames' look: the bar blue with semicircular ends, the panels' and rows'
    // corners rounded and antialiased, no border where none belongs and one that
    // shows on the rows of the shop.
    void framesAreRoundedAndSmooth() {
        const QColor behind("#00ff00");
        okno->set_background(behind);
        const QList<Corner> all{{true, true}, {true, false}, {false, true}, {false, false}};
        int blends = 0;

        QImage shot = okno->grab().toImage();
        const QRect bar = okno->Bar_first->geometry();
        const QColor blue = shot.pixelColor(bar.center().x(), bar.top() + 3);
        QCOMPARE(blue, QColor("blue"));
        const QColor bar_edge = shot.pixelColor(bar.center().x(), bar.top());
        QVERIFY2(between(bar_edge, blue, behind),
                 qPrintable("the bar has a border: " + bar_edge.name()));
        QString complaint = check_corners(shot, bar, 40, blue, behind, all, blue, &blends);
        QVERIFY2(complaint.isEmpty(), qPrintable("bar: " + complaint));
        QVERIFY2(blends > 20,
                 qPrintable(QString("the bar's ends are not antialiased (%1)").arg(blends)));

        for (ui::PressableLabel* tab : {okno->bar_label2, okno->bar_label3}) {
            press(tab);
            shot = okno->grab().toImage();
            QWidget* panel =
                tab == okno->bar_label2 ? static_cast<QWidget*>(okno->ulepszenia_gfwe) : okno->er;
            const QRect area = panel->geometry();
            const QColor fill = shot.pixelColor(area.left() + 33, area.top() + 3);
            QVERIFY2(luminance(fill) < 0.05, qPrintable("the panel is not dark: " + fill.name()));
            const QColor edge = shot.pixelColor(area.left() + 150, area.top());
            QVERIFY2(between(edge, fill, behind), qPrintable("the panel has a border: " + edge.name()));
            // Under the caption the contents begin; the shop's rows reach down into
            // the lower corners too.
            const QRect caption(area.topLeft(), QSize(area.width(), ui::ScrollPanel::caption_height));
            complaint = check_corners(shot, area, 30, fill, behind, {{true, true}, {false, true}}, fill,
                                      &blends, caption);
            int lower_blends = 0;
            if (complaint.isEmpty() && panel == okno->er)
                complaint = check_corners(shot, area, 30, fill, behind, {{true, false}, {false, false}},
                                          fill, &lower_blends);
            blends += lower_blends;
            QVERIFY2(complaint.isEmpty(), qPrintable(panel->objectName() + ": " + complaint));
            QVERIFY2(blends > 20, qPrintable(panel->objectName() + " is not antialiased"));
        }

        press(okno->bar_label2);
        shot = okno->grab().toImage();
        const QColor panel_fill =
            shot.pixelColor(okno->ulepszenia_gfwe->x() + 33, okno->ulepszenia_gfwe->y() + 3);
        // The first and last rows stand in the panel's own corners; these do not.
        for (const char* name : {"ulepszenie1_frame", "ulepszenie2_frame", "ulepszenie3_frame"}) {
            QWidget* row = child(name);
            const QRect area(row->mapTo(okno.get(), QPoint(0, 0)), row->size());
            const QColor fill = shot.pixelColor(area.left() + 23, area.bottom() - 3);
            const QColor edge = shot.pixelColor(area.left() + 150, area.top());
            QVERIFY2(!between(edge, fill, panel_fill),
                     qPrintable(QString("%1 has no border: %2").arg(name, edge.name())));
            // The right-hand end is cut off by the panel, so only the left corners show.
            // The panel's own antialiased edge runs down the rows' first column, and
            // the name stands in the upper corner.
            QRegion within(area.adjusted(1, 0, 0, 0));
            for (QWidget* inside : row->findChildren<QWidget*>())
                within -= QRect(inside->mapTo(okno.get(), QPoint(0, 0)), inside->size());
            complaint = check_corners(shot, area, 20, fill, panel_fill, {{true, true}, {true, false}},
                                      edge, &blends, within);
            QVERIFY2(complaint.isEmpty(), qPrintable(QString(name) + ": " + complaint));
            QVERIFY2(blends > 4, qPrintable(QString("%1's corners are not antialiased").arg(name)));
        }
    }

    // A shop row's outline is one logical pixel wide on any screen: down from the
    // straight top edge, the outline's own pixels (one, or two at ratio 2) are
    // its colour, and the pixel just inside is the row's fill.
    void rowOutlinesAreOneLogicalPixelWide_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("ratio 1") << 1.0;
        QTest::newRow("ratio 2") << 2.0;
    }
    void rowOutlinesAreOneLogicalPixelWide() {
        QFETCH(qreal, ratio);
        press(okno->bar_label2);
        QWidget* row = child("ulepszenie1_frame");
        const QImage shot = grab_at_ratio(row, ratio);
        const int x = int(row->width() / 2 * ratio);  // far from the rounded corners
        const int outline = int(ratio);
        QStringList column;
        for (int y = 0; y <= outline; ++y) column << shot.pixelColor(x, y).name();
        QStringList expected(outline, ui::row_border_colour.name());
        expected << ui::row_colour.name();
        QCOMPARE(column, expected);
    }

    // The dark appearance: every text of the shop and the statistics stands light on
    // a dark ground, readable (a contrast of at least 4.5, as the WCAG ask). The
    // text's own pixels are those that change when the widget is drawn again without
    // its text, and each is judged against what lies under it: a button's shaded
    // face is its ground, not the frame around it.
    void textsAreLightOnDarkAndReadable() {
        for (ui::PressableLabel* tab : {okno->bar_label2, okno->bar_label3}) {
            press(tab);
            const QImage shot = okno->grab().toImage();
            QWidget* panel =
                tab == okno->bar_label2 ? static_cast<QWidget*>(okno->ulepszenia_gfwe) : okno->er;
            for (QWidget* widget : panel->findChildren<QWidget*>()) {
                if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QPushButton*>(widget)) continue;
                const QRect area(widget->mapTo(okno.get(), QPoint(0, 0)), widget->size());
                const QString own = widget->property("text").toString();
                widget->setProperty("text", QString());
                const QImage bare = okno->grab().toImage();
                widget->setProperty("text", own);
                double best = 1;
                QColor text, ground;
                for (int y = area.top(); y <= area.bottom(); ++y)
                    for (int x = area.left(); x <= area.right(); ++x) {
                        const QColor drawn = shot.pixelColor(x, y), under = bare.pixelColor(x, y);
                        if (contrast(drawn, under) > best)
                            best = contrast(drawn, under), text = drawn, ground = under;
                    }
                const QString what = QString("%1 \"%2\": %3 on %4, contrast %5")
                                         .arg(widget->objectName(), own, text.name(), ground.name())
                                         .arg(best, 0, 'f', 1);
                QVERIFY2(luminance(ground) < 0.2 && luminance(text) > luminance(ground),
                         qPrintable("not light on dark: " + what));
                QVERIFY2(best >= 4.5, qPrintable("hard to read: " + what));
            }
        }
    }

    // The window repaints only where its background shows; what reaches the screen
    // must still equal a full repaint, in every view, with no stale colour left in
    // the rounded corners, behind widgets that were just hidden, or around the
    // duck, whose picture has transparent corners like the game's own.
    void partialRepaintsLeaveTheSameWindowAsAFullOne() {
        okno.reset();
        okno = std::make_unique<MainWindow>(*g, duck_with_transparent_corners());
        okno->show();
        QVERIFY(QTest::qWaitForWindowExposed(okno.get()));
        ui::PressableLabel* tabs[] = {okno->bar_label2, okno->bar_label3, okno->bar_label1};
        // Two colours in each view: the first comes right after the view changed,
        // the second to a view that stands on the screen, as the game's do.
        const char* colours[][2] = {
            {"#ff00ff", "#800080"}, {"#00ffff", "#008080"}, {"#123456", "#654321"}};
        const auto on_screen = [this] {
            return okno->screen()
                ->grabWindow(okno->winId())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        for (int i = 0; i < 3; ++i) {
            press(tabs[i]);
            for (const char* colour : colours[i]) {
                okno->set_background(QColor(colour));
                const QImage full = okno->grab().toImage().convertToFormat(QImage::Format_RGB32);
                const auto stale = [&] {
                    const QString where = difference(on_screen(), full);
                    return where.isEmpty() ? where : QString("after %1: %2").arg(colour, where);
                };
                QTRY_COMPARE(stale(), QString());
            }
        }
    }
};

// Real Qt timers and message boxes, with the platform the game itself uses.
class QtPlatformTest : public QObject {
    Q_OBJECT

private slots:
    // The colour task draws each of red, green and blue from 0 to 255 inclusive.
    void randomNumbersStayInTheirClosedRange_data() {
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::newRow("a colour channel") << 0 << 255;
        QTest::newRow("two values") << 0 << 1;
        QTest::newRow("a range away from zero") << 5 << 7;
        QTest::newRow("a single value") << 3 << 3;
    }
    void randomNumbersStayInTheirClosedRange() {
        QFETCH(int, low);
        QFETCH(int, high);
        ui::QtPlatform platform;
        QSet<int> seen;
        for (int i = 0; i < 4000; ++i) {
            const int value = platform.random_int(low, high);
            QVERIFY2(value >= low && value <= high, qPrintable(QString::number(value)));
            seen.insert(value);
        }
        // 4000 draws miss one of at most 256 values with a chance below 1e-6.
        QCOMPARE(seen.size(), high - low + 1);
    }

    void wallClockIsTheSystemClock() {
        ui::QtPlatform platform;
        const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        QVERIFY2(std::abs(platform.wall_clock_seconds() - now) < 2,
                 qPrintable(QString::number(platform.wall_clock_seconds(), 'f', 3)));
    }

    // Before a window is attached, timers run in the application's loop, and the
    // last background set is the window's first; a window attached before any was
    // set keeps its own.
    void aPlatformWithoutAWindowStillRunsTimersAndKeepsTheBackground_data() {
        QTest::addColumn<QStringList>("set");  // before the window is attached, in order
        QTest::addColumn<QString>("shown");    // empty: the window's own
        QTest::newRow("two set: the last") << QStringList{"#ff0000", "#00ff00"} << "#00ff00";
        QTest::newRow("none set: the window's own") << QStringList{} << QString();
    }
    void aPlatformWithoutAWindowStillRunsTimersAndKeepsTheBackground() {
        QFETCH(QStringList, set);
        QFETCH(QString, shown);
        ui::QtPlatform platform;
        bool ran = false;
        platform.arm_timer(0, [&ran] { ran = true; });
        QTRY_VERIFY(ran);

        for (const QString& colour : set) platform.set_window_background(colour.toStdString());
        game::Game g(platform);
        MainWindow okno(g, test_picture());
        const QColor expected = shown.isEmpty() ? okno.background() : QColor(shown);
        platform.attach(&okno);
        QCOMPARE(okno.background(), expected);
        QCOMPARE(okno.grab().toImage().pixelColor(5, 480), expected);  // the bare window
    }

    void refusalBoxIsModalAndSaysWhy() {
        ui::QtPlatform platform;
        game::Game g(platform);
        MainWindow okno(g, test_picture());
        platform.attach(&okno);
        okno.show();
        QString title, text;
        QWindow* over = nullptr;
        // Looks for the box from inside its own event loop, then dismisses it.
        QTimer watcher;
        watcher.setInterval(10);
        connect(&watcher, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            watcher.stop();
            title = box->windowTitle();
            text = box->text();
            over = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
            box->accept();
        });
        watcher.start();
        okno.ulepszenia_gui();
        QTest::mouseClick(okno.findChild<QPushButton*>("button_buy_upgrade4"), Qt::LeftButton);
        QCOMPARE(title, QString("Informacja"));
        QCOMPARE(text, QString("Nie posiadasz wystarczająco pieniędzy na ulepszenie (0/50)"));
        // The window system keeps the box over the game's window, not apart from it.
        QCOMPARE(over, okno.windowHandle());
    }

    void realTimersChangeTheBackgroundAndAdvanceTheClock() {
        ui::QtPlatform platform;
        game::Game g(platform);
        MainWindow okno(g, test_picture());
        platform.attach(&okno);
        g.state.time_start -= 3600;  // an hour into the game
        game::start_periodic_tasks(g);
        okno.show();
        QCOMPARE(g.czas_gry.get(), std::string("Czas gry: 01:00:00"));
        const QColor first = okno.background();
        QTRY_VERIFY_WITH_TIMEOUT(okno.background() != first, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(g.czas_gry.get()),
                                  QString("Czas gry: 01:00:01"), 3000);
    }
};

// The platform before the program has built its application object.
class QtPlatformBeforeTheApplicationTest : public QObject {
    Q_OBJECT

private slots:
    // Qt would take a timer armed now and never run it: the platform refuses it.
    void aTimerArmedBeforeTheApplicationIsRefused() {
        QVERIFY(!QCoreApplication::instance());
        ui::QtPlatform platform;
        bool ran = false;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, platform.arm_timer(0, [&ran] { ran = true; }));
        QVERIFY(!ran);
    }
};

// Runs one object's tests. QtTest 6.4 leaves its crash handler in place after
// qExec() where the program had none of its own, and the next qExec() takes it for
// the program's: a crash there is then reported over and over until the test is
// killed. So each run leaves the fatal signals' handlers as it found them.
int run(QObject* tests, int argc, char** argv) {
    constexpr std::array fatal{SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGILL,
                               SIGBUS, SIGFPE, SIGSEGV, SIGPIPE, SIGTERM};
    std::array<struct sigaction, fatal.size()> before{};
    for (std::size_t i = 0; i < fatal.size(); ++i) sigaction(fatal[i], nullptr, &before[i]);
    const int failed = QTest::qExec(tests, argc, argv);
    for (std::size_t i = 0; i < fatal.size(); ++i) sigaction(fatal[i], &before[i], nullptr);
    return failed;
}

int main(int argc, char** argv) {
    QtPlatformBeforeTheApplicationTest before;
    const int failed_before = run(&before, argc, argv);
    QApplication app(argc, argv);
    MainWindowTest window;
    QtPlatformTest platform;
    return failed_before | run(&window, argc, argv) | run(&platform, argc, argv);
}

#include "main_window_test.moc"
