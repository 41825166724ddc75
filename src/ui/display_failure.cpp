// Turning the toolkit's fatal "no platform plugin" message into the game's one-line error.
#include "ui/display_failure.h"

#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ui {
namespace {

// A message as Qt hands it over. The context's strings are literals and category
// names that live as long as the program.
struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};

// Qt's handler, kept while the game's own stands in for it. Set before any thread
// but the main one can log.
QtMessageHandler qt_handler = nullptr;

// Qt's X event thread may log while the main thread builds the application and
// hands the held messages on: `held` is read and changed only under the lock, and
// is null once they have been handed on.
std::mutex held_lock;
QList<HeldMessage>* held = nullptr;

QString environment_value(const char* name) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString("%1 is not set").arg(name)
                           : QString("%1=%2").arg(name, QString::fromLocal8Bit(value));
}

// Qt names each plugin that failed in a message of its own, after the plugin's own
// reason ("could not connect to display :7", then "Could not load the Qt platform
// plugin "xcb" ..."); a plugin that is not installed has no reason of its own. The
// fatal message itself only says that no plugin could be used.
QString explanation(const QString& fatal) {
    static const QRegularExpression plugin_message(R"re(platform plugin "([^"]*)")re");
    QStringList tried;
    QStringList reasons;
    for (const HeldMessage& message : *held) {
        const QString text = message.text.simplified();
        const QRegularExpressionMatch plugin = plugin_message.match(text);
        if (!plugin.hasMatch()) {
            if (!text.isEmpty()) reasons << text;
            continue;
        }
        const QString reason = text.startsWith("Could not find") ? QString("not installed")
                               : reasons.isEmpty()               ? QString("could not be loaded")
                                                                 : reasons.join("; ");
        tried << QString("\"%1\" (%2)").arg(plugin.captured(1), reason);
        reasons.clear();
    }
    if (tried.isEmpty()) {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        tried << (platform.isEmpty() ? QString("Qt's default platform plugin")
                                     : "QT_QPA_PLATFORM=" + QString::fromLocal8Bit(platform)) +
                     " (" + fatal.simplified().section(". ", 0, 0) + ")";
    }
    return QString("cannot open a window: tried %1; %2, %3")
        .arg(tried.join(" and "), environment_value("DISPLAY"), environment_value("WAYLAND_DISPLAY"));
}

void hold_until_built(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::unique_lock lock(held_lock);
    if (!held) {
        // Came in from another thread while the held ones were handed on.
        lock.unlock();
        qt_handler(type, context, text);
        return;
    }
    if (type != QtFatalMsg) {
        held->append({type, context.file, context.line, context.function, context.category, text});
        return;
    }
    const QString line = explanation(text);
    std::fprintf(stderr, "pondlet: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    // Qt would abort as soon as this returns; the half-built application must not
    // be torn down either.
    std::_Exit(1);
}

// Runs inside the QApplication constructor once its platform plugin is up. A
// message that reaches the game's handler meanwhile waits for the lock and then
// follows the held ones, as do all that reach Qt's own after the swap.
void release_held_messages() {
    const std::lock_guard lock(held_lock);
    for (const HeldMessage& message : *held) {
        const QMessageLogContext context(message.file, message.line, message.function, message.category);
        qt_handler(message.type, context, message.text);
    }
    qInstallMessageHandler(qt_handler);
    delete held;
    held = nullptr;
}

}  // namespace

void explain_display_failure() {
    held = new QList<HeldMessage>;
    qt_handler = qInstallMessageHandler(hold_until_built);
    qAddPreRoutine(release_held_messages);
}

}  // namespace ui
