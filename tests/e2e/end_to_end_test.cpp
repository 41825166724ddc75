// The built game in a real X server, driven by xdotool and read through its accessibility tree.
#include <QSet>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <functional>
#include <memory>

#include "support/reader_session.h"

using testing_support::AccessibleNode;
using testing_support::Seen;

namespace {

using namespace std::chrono_literals;

// The presses on the duck: a quick burst arrives mostly as double-clicks, a slow
// one as single presses.
struct Burst {
    int times;
    int delay_ms;
};
// The three bursts add up to 40 + 15 + 5 = 60 presses. Rows may be added or changed freely, since
// the sums expected below are derived from this table.
constexpr Burst duck_bursts[] = {{40, 10}, {15, 150}, {5, 500}};
// Summed at compile time to 60. With nothing bought a press earns 1, so the same number stands for
// the money held, the clicks counted and the money earned in all.
constexpr int duck_presses = [] {
    int sum = 0;
    for (const Burst& burst : duck_bursts) sum += burst.times;
    return sum;
}();

// Serves messages and the log only. It takes matching nodes whether or not they are on screen, and
// gives an empty string when there is none.
QString money_lines(const QList<AccessibleNode>& tree) {
    QStringList lines;
    for (const AccessibleNode& node : tree) {
        if (node.name.startsWith("Pieniądze:")) lines << node.name;
    }
    return lines.join(", ");
}

}  // namespace

// Lets QList<Seen> travel through QVariant as a test data column, which addColumn and QFETCH in
// tabsSwitchViews rely on. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Seen)

class EndToEndTest : public QObject, public testing_support::ScreenReaderSession {
    Q_OBJECT

    // Presses at `at` in the window `times` times, `delay_ms` apart.
    QString click(QPoint at, int times = 1, int delay_ms = 0) {
        // An empty result means the presses were sent, not that the game has handled them; callers
        // wait on the accessibility tree for that.
        return with_game_state(desktop.click(at, window, times, delay_ms));
    }

private slots:
    // One game serves the whole class, and Qt Test runs the slots in the order they are declared.
    // The tests build on each other: the main view is checked at 0 money, then the duck is
    // pressed, then the tabs expect the sums of those presses. Moving a slot, or running
    // tabsSwitchViews alone, breaks these expectations.
    void initTestCase() {
        const QString error = start_desktop();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString start_error = start_game(PONDLET_EXECUTABLE, QDeadlineTimer(start_deadline));
        QVERIFY2(start_error.isEmpty(), qPrintable(start_error));
    }

    void cleanupTestCase() {
        // The game is a client of the desktop's X server, so it goes before the server does.
        game.reset();
        desktop.stop();
    }

    void windowIsFixedAt500By500() {
        QCOMPARE(desktop.x().title(window), QString("Pondlet"));
        QCOMPARE(desktop.x().size(window), QSize(500, 500));
        // Equal limits are how a window tells any window manager not to resize it.
        const testing_support::SizeLimits limits = desktop.x().size_limits(window);
        QVERIFY2(limits.minimum.has_value(), "WM_NORMAL_HINTS set no minimum size");
        QVERIFY2(limits.maximum.has_value(), "WM_NORMAL_HINTS set no maximum size");
        QCOMPARE(*limits.minimum, QSize(500, 500));
        QCOMPARE(*limits.maximum, QSize(500, 500));
    }

    // The duck at its own size: window managers scale it to what they need.
    void iconIsTheDuckAtItsOwnSize() {
        QList<QSize> sizes;
        for (const QImage& icon : desktop.x().icons(window)) sizes << icon.size();
        // The whole list is compared, so a second icon fails the test just as a wrong size does.
        QCOMPARE(sizes, QList<QSize>{QSize(256, 256)});
    }

    // Has to run before any press, as it expects the money line at 0. The second list names
    // widgets of the shop, which must not show while the main view is selected.
    void screenReaderFindsTheMainView() {
        const QString complaint = wait_for_tree([](const QList<AccessibleNode>& nodes) {
            return testing_support::mismatch(nodes,
                                             {{"push button", "Kaczka"},
                                              {"page tab", "Pondlet", 1, Seen::selected},
                                              {"page tab", "Ulepszenia"},
                                              {"page tab", "Statystyki"},
                                              {"label", "Pieniądze: 0"},
                                              {"label", "Wartość kliknięcia: 1"}},
                                             {{"push button", "Kup"}, {"label", "Drewniana ręka"}});
        });
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        qInfo().noquote() << "The accessibility tree at start:\n" + testing_support::describe(tree);
    }

    // Qt turns the second of two quick presses into a double-click; each of them
    // is a press all the same and earns one click's value.
    void everyPressOnTheDuckCounts() {
        for (const Burst& burst : duck_bursts) {
            const QString error = click({250, 250}, burst.times, burst.delay_ms);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        // The exact sum catches a press counted twice as well as one lost: with 60 presses,
        // neither 59 nor 61 passes.
        const QString expected = QString("Pieniądze: %1").arg(duck_presses);
        // An empty string ends the wait; any other is the complaint reported if the line never
        // gets there.
        const QString complaint = wait_for_tree([&](const QList<AccessibleNode>& nodes) {
            return testing_support::named(nodes, expected, "label").isEmpty()
                       ? "the money line reads " + money_lines(nodes)
                       : QString();
        });
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        qInfo().noquote() << "After" << duck_presses << "presses:" << money_lines(tree);
    }

    // Each row's name is also the name of its tab, which the test compares with the selected one.
    // From Pondlet at the start, the rows go to Ulepszenia, Statystyki and back to Pondlet, so
    // every click really changes the view.
    void tabsSwitchViews_data() {
        QTest::addColumn<QPoint>("tab");
        QTest::addColumn<QList<Seen>>("showing");
        QTest::addColumn<QList<Seen>>("hidden");
        // The role matters: the shop has a label "Kaczka" too, which must show there while the
        // push button of that name is hidden.
        const Seen duck{"push button", "Kaczka"};
        const Seen buy{"push button", "Kup", 4};
        // Switching views changes no sums.
        const Seen money{"label", QString("Pieniądze: %1").arg(duck_presses)};
        const Seen clicks{"label", QString("Liczba kliknięć: %1").arg(duck_presses)};
        const Seen earned{"label", QString("Wszystkie zdobyte pieniądze: %1").arg(duck_presses)};
        QTest::newRow("Ulepszenia") << QPoint(267, 16) << QList<Seen>{money,
                                                                      buy,
                                                                      {"label", "Drewniana ręka"},
                                                                      {"label", "Młotek"},
                                                                      {"label", "Kaczka"},
                                                                      {"label", "Farmer"}}
                                    << QList<Seen>{duck, {"label", "Wartość kliknięcia: 1"}};
        QTest::newRow("Statystyki") << QPoint(390, 16) << QList<Seen>{money, clicks, earned}
                                    << QList<Seen>{duck, buy, {"label", "Drewniana ręka"}};
        QTest::newRow("Pondlet") << QPoint(135, 16)
                                 << QList<Seen>{duck, money, {"label", "Wartość kliknięcia: 1"}}
                                 << QList<Seen>{buy, clicks};
    }
    void tabsSwitchViews() {
        QFETCH(QPoint, tab);
        QFETCH(QList<Seen>, showing);
        QFETCH(QList<Seen>, hidden);
        const QString error = click(tab);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString complaint = wait_for_tree([&](const QList<AccessibleNode>& nodes) {
            return testing_support::mismatch(nodes, showing, hidden);
        });
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        // The tab pressed is the one selected, and only that one.
        QStringList selected;
        for (const AccessibleNode& node : tree)
            if (node.role == "page tab" && node.selected) selected << node.name;
        // Comparing lists makes no selected tab, or two of them, a failure.
        QCOMPARE(selected, QStringList{QTest::currentDataTag()});
        QStringList on_screen;
        for (const AccessibleNode& node : tree) {
            if (node.showing && !node.name.isEmpty() && node.depth > 1) on_screen << node.name;
        }
        qInfo().noquote() << QTest::currentDataTag() << "shows:" << on_screen.join(" | ");
    }

    // (5, 480) lies under no widget in any view, so it shows the window's own colour.
    void backgroundChangesOverTime() {
        QSet<std::uint32_t> colours;
        QStringList seen;
        const QDeadlineTimer deadline(reaction_deadline);
        // Stops at the second distinct colour, so a run takes the full deadline only when the
        // background never changes.
        while (colours.size() < 2 && !deadline.hasExpired()) {
            const auto colour = desktop.x().pixel(window, 5, 480);
            QVERIFY2(colour.has_value(), "cannot read the window's pixels");
            if (!colours.contains(*colour)) {
                colours.insert(*colour);
                // Six hexadecimal digits padded with zeros: a pixel value of 255 is written
                // "#0000ff".
                seen << QString("#%1").arg(*colour, 6, 16, QChar('0'));
            }
            // Blocking is harmless here, as the game runs in a process of its own. A colour that
            // showed for less than this pause could be missed.
            QThread::msleep(50);
        }
        QVERIFY2(colours.size() >= 2, qPrintable("the background stayed " + seen.join(", ")));
        qInfo().noquote() << "Background colours seen:" << seen.join(", ");
    }
};

// The guiless main needs no display for the test program itself, which matters because the X
// server is started only in initTestCase.
QTEST_GUILESS_MAIN(EndToEndTest)
#include "end_to_end_test.moc"
