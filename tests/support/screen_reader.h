// ScreenReader: reads a program's accessibility tree over AT-SPI, as a screen reader does.
#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace testing_support {

// One object of the tree as AT-SPI describes it.
struct AccessibleNode {
    QString name;  // for a label, its text
    QString description;
    QString role;          // AT-SPI's role name: "label", "push button", "page tab", ...
    bool showing = false;  // on screen now, as far as the program knows
    bool visible = false;
    bool selected = false;
    bool focused = false;
    int depth = 0;          // 0 for the application itself
    QString service, path;  // where it lives on the accessibility bus
};

// The nodes named `name`, optionally only those of `role`.
QList<AccessibleNode> named(const QList<AccessibleNode>& nodes, const QString& name,
                            const QString& role = {});
// One line per node, indented by depth, for failure messages and the log.
QString describe(const QList<AccessibleNode>& nodes);

// Something a screen reader should find: a role ("label", "push button", ...;
// empty for any), a name, how many of them there are at least, and whether they
// must be selected (a tab) or focused.
struct Seen {
    QString role;
    QString name;
    int count = 1;
    enum State { any, selected, focused } state = any;
};
// Why the tree does not show what is expected, or empty when it does: each of
// `showing` is on screen, in its state, as often as it says; each of `hidden` is
// in the tree but nowhere on screen. (A name may stand twice: a tab and its
// view's caption.)
QString mismatch(const QList<AccessibleNode>& tree, const QList<Seen>& showing,
                 const QList<Seen>& hidden = {});
// The first node on screen of `role` named `name`, or null.
const AccessibleNode* showing_node(const QList<AccessibleNode>& tree, const QString& role,
                                   const QString& name);

// An event that the application sent to screen readers: its kind, such as
// "object:state-changed:selected", the object it is about and its first detail
// (for a state: 1 when it was set, 0 when it was cleared).
struct AccessibleEvent {
    QString kind;
    QString service, path;
    int detail = 0;
};

class EventInbox;

class ScreenReader {
public:
    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Asks the session bus where the accessibility bus is and connects to it.
    // Empty on success; otherwise what went wrong.
    QString connect(const QString& session_bus_address);
    // Asks applications to send the state changes of their objects, as a screen
    // reader does before it listens for them; those sent afterwards are kept, once
    // an event loop has run (QTest::qWait), for events(). Empty on success.
    QString listen_for_state_changes();
    QList<AccessibleEvent> events() const;
    // Waits until an application named `name` has joined the accessibility bus.
    QString wait_for_application(const QString& name, QDeadlineTimer deadline);
    // The application's whole tree, depth first. Empty on success.
    QString read(QList<AccessibleNode>* nodes);
    // Reads the tree into `tree` until `why_not` has nothing to say about it, the
    // deadline passes or `worth_waiting` says no more. Returns the last complaint,
    // empty when the tree became right.
    QString wait_for(const std::function<QString(const QList<AccessibleNode>&)>& why_not,
                     QDeadlineTimer deadline, QList<AccessibleNode>* tree,
                     const std::function<bool()>& worth_waiting);
    // The size of the application's first window, as its Component interface
    // tells it. Empty on success.
    QString window_size(QSize* size);
    // The names of the node's actions (AT-SPI's Action interface), in its order.
    QString actions(const AccessibleNode& node, QStringList* names);
    // Runs the node's action named `name`, as a screen reader's "activate" or a
    // switch device does. Empty on success.
    QString do_action(const AccessibleNode& node, const QString& name);

private:
    QString connection_name_;
    std::unique_ptr<EventInbox> inbox_;
    QString service_;  // the application's bus name, once found
    QString root_path_;
};

}  // namespace testing_support
