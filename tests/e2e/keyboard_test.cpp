// The built game played without a mouse: real key presses through the X server, and the
// actions of its accessibility tree as a screen reader or a switch device runs them.
#include <QImage>
#include <QTest>
#include <functional>
#include <memory>

#include "support/reader_session.h"

using testing_support::AccessibleNode;
using testing_support::Seen;

namespace {

const QString refusal = "Nie posiadasz wystarczająco pieniędzy na ulepszenie (49.999999999999964/50)";

// One step of a game: keys typed (or one held), then what a screen reader finds.
struct KeyStep {
    QStringList keys;
    QString held;  // a key held down for a second instead
    QList<Seen> showing;
    QList<Seen> hidden;
    QString gone;  // a name that no longer shows anywhere
};

QStringList times(int count, const QString& key) {
    QStringList keys;
    for (int i = 0; i < count; ++i) keys << key;
    return keys;
}

// Where a focus ring would show, and what lies there without one: the point of
// the ring's outer (black) and of its inner (white) tone above the widget's middle.
struct RingSpot {
    QString name;
    QPoint outer, inner;
    std::function<QRgb(const QImage&)> backdrop;
};
// The ring's tones lie 2 to 6 pixels outside the widget: the duck spans 200 to 300,
// the tabs start 8 pixels down the blue bar.
const QList<RingSpot> ring_spots = {
    {"Kaczka", {250, 195}, {250, 197}, [](const QImage& shot) { return shot.pixel(5, 480); }},
    {"Pondlet", {130, 3}, {130, 5}, [](const QImage&) { return qRgb(0, 0, 255); }},
    {"Ulepszenia", {260, 3}, {260, 5}, [](const QImage&) { return qRgb(0, 0, 255); }},
    {"Statystyki", {385, 3}, {385, 5}, [](const QImage&) { return qRgb(0, 0, 255); }},
};

}  // namespace

class KeyboardTest : public QObject, public testing_support::ScreenReaderSession {
    Q_OBJECT

    QString wait_for(const QList<Seen>& showing, const QList<Seen>& hidden = {},
                     const QString& gone = {}) {
        return wait_for_tree([&](const QList<AccessibleNode>& nodes) {
            const QString complaint = testing_support::mismatch(nodes, showing, hidden);
            if (!complaint.isEmpty() || gone.isEmpty()) return complaint;
            for (const AccessibleNode& node : testing_support::named(nodes, gone))
                if (node.showing) return '"' + gone + "\" still shows";
            return QString();
        });
    }

    // Runs the action `action` of the `index`th node on screen of `role` named `name`.
    QString act(const QString& role, const QString& name, int index = 0,
                const QString& action = "Press") {
        QString complaint = wait_for_tree([&](const QList<AccessibleNode>& nodes) {
            int found = 0;
            for (const AccessibleNode& node : nodes)
                if (node.role == role && node.name == name && node.showing && found++ == index)
                    return QString();
            return QString("no [%1] \"%2\" number %3 on screen").arg(role, name).arg(index + 1);
        });
        if (!complaint.isEmpty()) return complaint;
        int found = 0;
        for (const AccessibleNode& node : std::as_const(tree))
            if (node.role == role && node.name == name && node.showing && found++ == index)
                return with_game_state(reader.do_action(node, action));
        return "lost";
    }

    // Waits until the selections that this game has told screen readers of are `expected` ("Ulepszenia
    // 1": selected; sorted), and says what they are if they do not become that.
    QString selection_news(const QStringList& expected) {
        QStringList news;
        const auto told = [&] {
            news.clear();
            for (const testing_support::AccessibleEvent& event : reader.events())
                if (event.kind == "object:state-changed:selected")
                    for (const AccessibleNode& node : std::as_const(tree))
                        if (node.service == event.service && node.path == event.path)
                            news << QString("%1 %2").arg(node.name).arg(event.detail);
            news.sort();
            return news == expected;
        };
        return QTest::qWaitFor(told, 10000) ? QString()
                                            : "screen readers were told of: " + news.join(", ");
    }

    // The widgets that a focus ring marks in the window as it shows now; a spot
    // that is neither ringed nor as it is without a ring is named with its colours.
    QString rings_shown() {
        const QImage shot = desktop.x().pixels(window, QRect(0, 0, 500, 500));
        if (shot.isNull()) return "cannot read the window's pixels";
        QStringList ringed;
        for (const RingSpot& spot : ring_spots) {
            const QRgb outer = shot.pixel(spot.outer), inner = shot.pixel(spot.inner);
            if (qRgb(0, 0, 0) == (outer | 0xff000000) && qRgb(255, 255, 255) == (inner | 0xff000000))
                ringed << spot.name;
            else if ((outer | 0xff000000) != (spot.backdrop(shot) | 0xff000000) ||
                     (inner | 0xff000000) != (spot.backdrop(shot) | 0xff000000))
                ringed << QString("%1 in odd colours: %2 and %3")
                              .arg(spot.name, QColor(outer).name(), QColor(inner).name());
        }
        return ringed.join(", ");
    }
    // Waits until the rings shown are `expected`.
    QString wait_for_rings(const QString& expected) {
        const QDeadlineTimer deadline(reaction_deadline);
        QString shown;
        while ((shown = rings_shown()) != expected && !deadline.hasExpired()) QTest::qWait(20);
        return shown == expected ? QString()
                                 : QString("focus rings shown: \"%1\", not \"%2\"").arg(shown, expected);
    }

private slots:
    void initTestCase() {
        const QString error = start_desktop();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString listen_error = reader.listen_for_state_changes();
        QVERIFY2(listen_error.isEmpty(), qPrintable(listen_error));
    }
    // Every test plays a game of its own, from the start.
    void init() {
        const QString error = start_game(PONDLET_EXECUTABLE, QDeadlineTimer(start_deadline));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString complaint = wait_for({{"push button", "Kaczka"}});
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
    }
    void cleanup() { game.reset(); }
    void cleanupTestCase() { desktop.stop(); }

    // From the start to the refusal of "Farmer" with the keyboard alone, step by
    // step on one game.
    void theWholeGameByKeyboard() {
        const Seen duck{"push button", "Kaczka"}, buy{"push button", "Kup", 4};
        const auto tab = [](const char* name, Seen::State state) {
            return Seen{"page tab", name, 1, state};
        };
        const QList<std::pair<const char*, KeyStep>> steps = {
            {"Tab reaches the first tab",
             {{"Tab"}, {}, {tab("Pondlet", Seen::focused), tab("Pondlet", Seen::selected)}, {}, {}}},
            {"Tab reaches the other tabs, then the duck",
             {{"Tab", "Tab", "Tab"}, {}, {{"push button", "Kaczka", 1, Seen::focused}}, {}, {}}},
            {"Space and Return click once each",
             {times(9, "space") + times(8, "Return"), {}, {{"label", "Pieniądze: 17"}}, {}, {}}},
            {"a held key is one press", {{}, "space", {{"label", "Pieniądze: 18"}}, {}, {}}},
            {"Shift+Tab back to Ulepszenia, Return opens the shop",
             {{"shift+Tab", "shift+Tab", "Return"},
              {},
              {tab("Ulepszenia", Seen::selected), tab("Ulepszenia", Seen::focused), buy},
              {duck},
              {}}},
            {"Tab to the first Kup, Space buys Drewniana ręka",
             {{"Tab", "Tab", "space"}, {}, {{"label", "Pieniądze: 8"}}, {}, {}}},
            {"Left moves to Pondlet, Return shows the main view",
             {{"shift+Tab", "shift+Tab", "Left", "Return"},
              {},
              {tab("Pondlet", Seen::selected), duck, {"label", "Wartość kliknięcia: 1.05"}},
              {buy},
              {}}},
            {"forty clicks",
             {QStringList{"Tab", "Tab", "Tab"} + times(40, "space"),
              {},
              {{"label", "Pieniądze: 50.0"}},
              {},
              {}}},
            {"Right moves on to Statystyki, Space shows it",
             {{"shift+Tab", "shift+Tab", "shift+Tab", "Right", "Right", "space"},
              {},
              {tab("Statystyki", Seen::selected), {"label", "Liczba kliknięć: 58"}},
              {duck},
              {}}},
            {"Right from the last tab comes round to the first, and on",
             {{"Right", "Right", "Return"}, {}, {tab("Ulepszenia", Seen::selected), buy}, {}, {}}},
            {"Tab to Farmer's Kup, Return: refused, as the box says",
             {times(5, "Tab") + QStringList{"Return"}, {}, {{"label", refusal}}, {}, {}}},
            {"Return closes the box", {{"Return"}, {}, {buy}, {}, refusal}},
        };
        const QString focus_error = desktop.focus(window);
        QVERIFY2(focus_error.isEmpty(), qPrintable(focus_error));
        for (const auto& [what, step] : steps) {
            const QString error =
                step.held.isEmpty() ? desktop.type(step.keys) : desktop.hold(step.held, 1000);
            QVERIFY2(error.isEmpty(), qPrintable(QString(what) + ": " + with_game_state(error)));
            const QString complaint = wait_for(step.showing, step.hidden, step.gone);
            QVERIFY2(complaint.isEmpty(), qPrintable(QString(what) + ": " + complaint));
        }
    }

    // What a screen reader finds to say and to do: the duck a push button with its
    // description, the tabs page tabs in a page tab list; each can be pressed.
    void theDuckAndTheTabsCanBePressed() {
        const QString complaint = wait_for_tree([](const QList<AccessibleNode>& nodes) -> QString {
            const AccessibleNode* duck = testing_support::showing_node(nodes, "push button", "Kaczka");
            if (!duck) return "no duck";
            if (duck->description != "Kliknij kaczkę, aby zarobić pieniądze")
                return "the duck's description is " + duck->description;
            // A node's parent is the last node before it one level up.
            for (int i = 0; i < nodes.size(); ++i) {
                if (nodes[i].role != "page tab") continue;
                int parent = i - 1;
                while (parent >= 0 && nodes[parent].depth >= nodes[i].depth) --parent;
                if (parent < 0 || nodes[parent].role != "page tab list" ||
                    nodes[parent].name != "Widoki")
                    return "the tab " + nodes[i].name + " stands in no page tab list \"Widoki\"";
            }
            return {};
        });
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        for (const auto& [role, name] : {std::pair{"push button", "Kaczka"},
                                         {"page tab", "Pondlet"},
                                         {"page tab", "Ulepszenia"},
                                         {"page tab", "Statystyki"}}) {
            QStringList actions;
            const QString error =
                reader.actions(*testing_support::showing_node(tree, role, name), &actions);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // The first action is the one a screen reader's "activate" runs.
            QVERIFY2(!actions.isEmpty() && actions.first() == "Press",
                     qPrintable(QString("%1 offers: %2").arg(name, actions.join(", "))));
        }
    }

    // From the start to the refusal of "Farmer" with assistive actions alone.
    void theWholeGameByAssistiveActions() {
        const Seen buy{"push button", "Kup", 4};
        const auto check = [this](const char* what, const QString& error) {
            return error.isEmpty() ? QString() : QString(what) + ": " + error;
        };
        QString error;
        const auto duck = [&](int presses) {
            for (int i = 0; i < presses && error.isEmpty(); ++i) error = act("push button", "Kaczka");
            return error;
        };
        QVERIFY2((error = check("18 presses on the duck", duck(18))).isEmpty(), qPrintable(error));
        QVERIFY2((error = wait_for({{"label", "Pieniądze: 18"}})).isEmpty(), qPrintable(error));
        QVERIFY2((error = act("page tab", "Ulepszenia")).isEmpty(), qPrintable(error));
        QVERIFY2((error = wait_for({{"page tab", "Ulepszenia", 1, Seen::selected}, buy})).isEmpty(),
                 qPrintable(error));
        // A screen reader is told that Ulepszenia is now selected and Pondlet not.
        QVERIFY2((error = selection_news({"Pondlet 0", "Ulepszenia 1"})).isEmpty(), qPrintable(error));
        QVERIFY2((error = act("push button", "Kup")).isEmpty(), qPrintable(error));
        QVERIFY2((error = wait_for({{"label", "Pieniądze: 8"}})).isEmpty(), qPrintable(error));
        QVERIFY2((error = act("page tab", "Pondlet")).isEmpty(), qPrintable(error));
        QVERIFY2((error = wait_for({{"page tab", "Pondlet", 1, Seen::selected},
                                    {"label", "Wartość kliknięcia: 1.05"}}))
                     .isEmpty(),
                 qPrintable(error));
        QVERIFY2((error = check("40 presses on the duck", duck(40))).isEmpty(), qPrintable(error));
        QVERIFY2((error = wait_for({{"label", "Pieniądze: 50.0"}})).isEmpty(), qPrintable(error));
        QVERIFY2((error = act("page tab", "Ulepszenia")).isEmpty(), qPrintable(error));
        QVERIFY2((error = act("push button", "Kup", 3)).isEmpty(), qPrintable(error));  // "Farmer"
        QVERIFY2((error = wait_for({{"label", refusal}})).isEmpty(), qPrintable(error));
        QVERIFY2((error = act("push button", "OK")).isEmpty(), qPrintable(error));
        QVERIFY2((error = wait_for({buy}, {}, refusal)).isEmpty(), qPrintable(error));
    }

    // A game played with the mouse shows no focus ring, as before there was one; a
    // key press shows it around the focused duck or tab, and the next mouse press
    // takes it away again.
    void theFocusRingShowsOnlyWhileTheKeyboardIsInUse() {
        const auto mouse = [this](QPoint at, int times = 1) {
            return desktop.click(at, window, times, 150);
        };
        QString error;
        QVERIFY2((error = mouse({250, 250}, 3)).isEmpty(), qPrintable(error));
        QVERIFY2((error = mouse({267, 16})).isEmpty(), qPrintable(error));  // Ulepszenia
        QVERIFY2((error = mouse({135, 16})).isEmpty(), qPrintable(error));  // Pondlet
        QVERIFY2((error = wait_for({{"label", "Pieniądze: 3"}, {"push button", "Kaczka"}})).isEmpty(),
                 qPrintable(error));
        QVERIFY2((error = wait_for_rings("")).isEmpty(), qPrintable(error));

        QVERIFY2((error = desktop.focus(window)).isEmpty(), qPrintable(error));
        QVERIFY2((error = desktop.type({"Tab"})).isEmpty(), qPrintable(error));
        QVERIFY2((error = wait_for_rings("Pondlet")).isEmpty(), qPrintable(error));
        QVERIFY2((error = desktop.type({"Tab", "Tab", "Tab"})).isEmpty(), qPrintable(error));
        QVERIFY2((error = wait_for_rings("Kaczka")).isEmpty(), qPrintable(error));
        // Pressed with the mouse, the focused duck counts and loses its ring.
        QVERIFY2((error = mouse({250, 250})).isEmpty(), qPrintable(error));
        QVERIFY2((error = wait_for({{"label", "Pieniądze: 4"}})).isEmpty(), qPrintable(error));
        QVERIFY2((error = wait_for_rings("")).isEmpty(), qPrintable(error));
        // Any key brings it back where the focus still is.
        QVERIFY2((error = desktop.type({"space"})).isEmpty(), qPrintable(error));
        QVERIFY2((error = wait_for({{"label", "Pieniądze: 5"}})).isEmpty(), qPrintable(error));
        QVERIFY2((error = wait_for_rings("Kaczka")).isEmpty(), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(KeyboardTest)
#include "keyboard_test.moc"
