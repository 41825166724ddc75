// ScreenReader: reads a program's accessibility tree over AT-SPI, as a screen reader does.
#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QSize>
#include <QString>

namespace testing_support {

// One object of the tree as AT-SPI describes it.
struct AccessibleNode {
    QString name;          // for a label, its text
    QString role;          // AT-SPI's role name: "label", "push button", "graphic", ...
    bool showing = false;  // on screen now, as far as the program knows
    bool visible = false;
    int depth = 0;  // 0 for the application itself
};

// The nodes named `name`, optionally only those of `role`.
QList<AccessibleNode> named(const QList<AccessibleNode>& nodes, const QString& name,
                            const QString& role = {});
// One line per node, indented by depth, for failure messages and the log.
QString describe(const QList<AccessibleNode>& nodes);

class ScreenReader {
public:
    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Asks the session bus where the accessibility bus is and connects to it.
    // Empty on success; otherwise what went wrong.
    QString connect(const QString& session_bus_address);
    // Waits until an application named `name` has joined the accessibility bus.
    QString wait_for_application(const QString& name, QDeadlineTimer deadline);
    // The application's whole tree, depth first. Empty on success.
    QString read(QList<AccessibleNode>* nodes);
    // The size of the application's first window, as its Component interface
    // tells it. Empty on success.
    QString window_size(QSize* size);

private:
    QString connection_name_;
    QString service_;  // the application's bus name, once found
    QString root_path_;
};

}  // namespace testing_support
