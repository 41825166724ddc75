// The window on the offscreen platform: layout, presses, views, the shop, statistics.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "game/game_state.h"
#include "game/periodic_tasks.h"
#include "support/fake_platform.h"
#include "ui/dark_appearance.h"
#include "ui/main_window.h"
#include "ui/pressable_label.h"
#include "ui/qt_platform.h"
#include "ui/scroll_panel.h"

using testing_support::FakePlatform;
using ui::MainWindow;

namespace {

QPixmap test_picture() {
    QPixmap picture(100, 100);
    picture.fill(Qt::yellow);
    return picture;
}

QPoint in_window(const QWidget* widget) {
    return widget->mapTo(widget->window(), QPoint(0, 0));
}

}  // namespace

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

    // The hidden shop and statistics are built right after the first frame, or by
    // their tab if that is pressed sooner; the statistics then show the latest texts.
    void hiddenViewsAreBuiltAfterTheFirstFrameOrWhenOpened_data() {
        QTest::addColumn<QString>("widget");  // one of the view's widgets
        QTest::addColumn<int>("tab");
        QTest::newRow("shop") << "button_buy_upgrade1" << 2;
        QTest::newRow("statistics") << "czas_gry" << 3;
    }
    void hiddenViewsAreBuiltAfterTheFirstFrameOrWhenOpened() {
        QFETCH(QString, widget);
        QFETCH(int, tab);
        QTRY_VERIFY(okno->findChild<QWidget*>(widget));
        MainWindow unshown(*g, test_picture());
        QVERIFY(!unshown.findChild<QWidget*>(widget));
        QVERIFY(!unshown.findChild<QLabel*>("caption"));
        g->czas_gry.set("Czas gry: 00:00:09");
        if (tab == 2) unshown.ulepszenia_gui();
        if (tab == 3) unshown.gui_statystyki();
        QVERIFY(unshown.findChild<QWidget*>(widget));
        ui::ScrollPanel* panel = tab == 2 ? unshown.ulepszenia_gfwe : unshown.er;
        QVERIFY(panel->isVisibleTo(&unshown));
        QVERIFY(panel->findChild<QLabel*>("caption")->isVisibleTo(&unshown));
        QVERIFY(panel->scroll_area()->isVisibleTo(&unshown));
        if (tab == 3)
            QCOMPARE(unshown.findChild<QLabel*>("czas_gry")->text(), QString("Czas gry: 00:00:09"));
    }

    void aScreenReaderFindsThePictureTheTabsAndTheLines() {
        auto name = [](QWidget* w) {
            return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        };
        QCOMPARE(name(okno->button1), QString("Kaczka"));
        QCOMPARE(name(okno->bar_label3), QString("Statystyki"));
        QCOMPARE(name(okno->wyswietlacz), QString("Pieniądze: 0"));
        press_duck();
        QCOMPARE(name(okno->wyswietlacz), QString("Pieniądze: 1"));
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
        if (upgrades) QCOMPARE(okno->ulepszenia_gfwe->geometry(), QRect(15, 75, 425, 275));
        if (statistics) QCOMPARE(okno->er->geometry(), QRect(15, 75, 425, 275));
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

    void buyingThroughTheButtons() {
        press_duck(30);
        press(okno->bar_label2);
        press(child("button_buy_upgrade1"));  // "Drewniana ręka"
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
        QCOMPARE(shot.pixelColor(5, 480), QColor("#0aff00"));            // bare window
        QCOMPARE(shot.pixelColor(250, 25), QColor("blue"));             // the bar
        QCOMPARE(shot.pixelColor(202, 202), QColor(Qt::yellow));        // the picture
        const QPoint behind_line(okno->wyswietlacz->width() - 2, 51);  // the money line
        QCOMPARE(shot.pixelColor(behind_line), ui::label_colour);
    }

    // The window repaints only where its background shows; what reaches the screen
    // must still equal a full repaint, in every view, with no stale colour left in
    // the rounded corners or behind widgets that were just hidden.
    void partialRepaintsLeaveTheSameWindowAsAFullOne() {
        ui::PressableLabel* tabs[] = {okno->bar_label2, okno->bar_label3, okno->bar_label1};
        const char* colours[] = {"#ff00ff", "#00ffff", "#123456"};
        for (int i = 0; i < 3; ++i) {
            press(tabs[i]);
            okno->set_background(QColor(colours[i]));
            QCoreApplication::processEvents();
            QTest::qWait(0);
            const QImage on_screen =
                okno->screen()->grabWindow(okno->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage full = okno->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(on_screen.size(), full.size());
            QVERIFY2(on_screen == full, colours[i]);
        }
    }
};

// Real Qt timers and message boxes, with the platform the game itself uses.
class QtPlatformTest : public QObject {
    Q_OBJECT

private slots:
    void refusalBoxIsModalAndSaysWhy() {
        ui::QtPlatform platform;
        game::Game g(platform);
        MainWindow okno(g, test_picture());
        platform.attach(&okno);
        okno.show();
        QString title, text;
        // Looks for the box from inside its own event loop, then dismisses it.
        QTimer watcher;
        watcher.setInterval(10);
        connect(&watcher, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            watcher.stop();
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        watcher.start();
        okno.ulepszenia_gui();
        QTest::mouseClick(okno.findChild<QPushButton*>("button_buy_upgrade4"), Qt::LeftButton);
        QCOMPARE(title, QString("Informacja"));
        QCOMPARE(text, QString("Nie posiadasz wystarczająco pieniędzy na ulepszenie (0/50)"));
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

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MainWindowTest window;
    QtPlatformTest platform;
    return QTest::qExec(&window, argc, argv) | QTest::qExec(&platform, argc, argv);
}

#include "main_window_test.moc"
