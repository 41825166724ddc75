// Reading the accessibility tree over the AT-SPI D-Bus protocol.
#include "support/screen_reader.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>

namespace testing_support {
namespace {

// Finds a running application on the accessibility bus and flattens its tree of objects into a
// list, each entry with its depth, role, name and state. Control runs in a fixed order: connect()
// asks the session bus for the accessibility bus address and opens a connection there,
// wait_for_application() picks an application by name, then read() and window_size() query it.
// Between those calls the state kept is the connection's name, under which Qt holds the
// connection, and the service and path of the application found. Functions that can fail return an
// error text, empty on success, and hand results back through pointers.
const QString accessible_interface = QStringLiteral("org.a11y.atspi.Accessible");
const QString registry_service = QStringLiteral("org.a11y.atspi.Registry");
const QString root_path = QStringLiteral("/org/a11y/atspi/accessible/root");
// Bounds one call, not a whole operation: reading a tree makes four calls per node, each with its
// own limit.
constexpr int call_timeout_ms = 10000;
// Deeper than any real window; stops a tree that loops back on itself.
constexpr int deepest = 40;

// AtspiStateType: bit numbers in the 64-bit state set.
constexpr int state_showing = 25;
constexpr int state_visible = 30;

// An object path means something only together with the bus name that owns it, so the two travel
// as a pair.
struct ObjectRef {
    QString service;
    QString path;
};

// A reply that arrived but carried no arguments has no error name or message, so the text then
// ends after `what`.
QString failure(const QDBusMessage& reply, const QString& what) {
    return QString("%1: %2 %3").arg(what, reply.errorName(), reply.errorMessage());
}

// Blocks the calling thread until the answer, an error or the timeout, so callers need no event
// loop. Failure shows only in the type of the returned message, which callers check before they
// touch its arguments.
QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, call_timeout_ms);
}

// GetChildren answers a(so): the bus name and object path of each child.
QString children(const QDBusConnection& bus, const ObjectRef& parent, QList<ObjectRef>* out) {
    const QDBusMessage reply =
        call(bus, parent.service, parent.path, accessible_interface, "GetChildren");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return failure(reply, "GetChildren of " + parent.path);
    // Qt leaves a compound D-Bus value undecoded in a QDBusArgument. It must be taken apart in the
    // order of its signature, with every begin matched by its end.
    const auto list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        ObjectRef child;
        QDBusObjectPath path;
        list.beginStructure();
        list >> child.service >> path;
        list.endStructure();
        child.path = path.path();
        // Adds to `out` without clearing it, so callers pass an empty list.
        out->append(child);
    }
    list.endArray();
    return {};
}

QString name_of(const QDBusConnection& bus, const ObjectRef& object, QString* name) {
    const QDBusMessage reply = call(bus, object.service, object.path, "org.freedesktop.DBus.Properties",
                                    "Get", {accessible_interface, QStringLiteral("Name")});
    // Properties.Get wraps its answer in a D-Bus variant, hence the two steps of unwrapping below.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return failure(reply, "Name of " + object.path);
    *name = reply.arguments().first().value<QDBusVariant>().variant().toString();
    return {};
}

// Walks depth first and appends a node before its children, so list order plus depth is enough to
// rebuild the tree. The first error ends the whole walk and leaves the nodes read so far in the
// list.
QString read_node(const QDBusConnection& bus, const ObjectRef& object, int depth,
                  QList<AccessibleNode>* nodes) {
    // Depths 0 to 40 are read; a node at depth 41 is an error before any call is made for it.
    if (depth > deepest) return "the tree is deeper than " + QString::number(deepest);
    AccessibleNode node;
    node.depth = depth;
    if (QString error = name_of(bus, object, &node.name); !error.isEmpty()) return error;

    const QDBusMessage role =
        call(bus, object.service, object.path, accessible_interface, "GetRoleName");
    if (role.type() != QDBusMessage::ReplyMessage || role.arguments().isEmpty())
        return failure(role, "GetRoleName of " + object.path);
    node.role = role.arguments().first().toString();

    const QDBusMessage state = call(bus, object.service, object.path, accessible_interface, "GetState");
    if (state.type() != QDBusMessage::ReplyMessage || state.arguments().isEmpty())
        return failure(state, "GetState of " + object.path);
    // The state set comes as 32-bit words, lowest bits first. Bit 30 is in word 30 / 32 = 0 at
    // position 30; a bit from 32 on would be in word 1. A word absent from the reply counts as not
    // set.
    const auto words = qdbus_cast<QList<uint>>(state.arguments().first());
    const auto has = [&](int bit) {
        return words.size() > bit / 32 && (words[bit / 32] >> (bit % 32) & 1u);
    };
    node.showing = has(state_showing);
    node.visible = has(state_visible);
    nodes->append(node);

    QList<ObjectRef> kids;
    if (QString error = children(bus, object, &kids); !error.isEmpty()) return error;
    for (const ObjectRef& kid : kids) {
        if (QString error = read_node(bus, kid, depth + 1, nodes); !error.isEmpty()) return error;
    }
    return {};
}

}  // namespace

// Matches the whole name, case included, and keeps tree order. An empty role accepts every role.
QList<AccessibleNode> named(const QList<AccessibleNode>& nodes, const QString& name,
                            const QString& role) {
    QList<AccessibleNode> found;
    for (const AccessibleNode& node : nodes) {
        if (node.name == name && (role.isEmpty() || node.role == role)) found.append(node);
    }
    return found;
}

QString describe(const QList<AccessibleNode>& nodes) {
    QString text;
    for (const AccessibleNode& node : nodes) {
        // Two spaces per level: a node at depth 2 starts after four.
        text += QString(node.depth * 2, ' ') + QString("[%1] \"%2\"").arg(node.role, node.name);
        if (node.showing) text += " showing";
        if (node.visible) text += " visible";
        text += '\n';
    }
    return text;
}

// Qt keeps connections in a process-wide table by name; the object's address keeps readers that
// exist at the same time apart.
ScreenReader::ScreenReader()
    : connection_name_(QString("pondlet-e2e-a11y-%1").arg(reinterpret_cast<quintptr>(this))) {}

ScreenReader::~ScreenReader() { QDBusConnection::disconnectFromBus(connection_name_); }

QString ScreenReader::connect(const QString& session_bus_address) {
    // The same question any AT-SPI client asks first.
    const QString session_name = connection_name_ + "-session";
    QDBusMessage reply = call(QDBusConnection::connectToBus(session_bus_address, session_name),
                              "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    // The session bus serves only this one question. The temporary connection object above is gone
    // by now, so dropping the name really closes the connection.
    QDBusConnection::disconnectFromBus(session_name);
    const QString address = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                                ? reply.arguments().first().toString()
                                : QString();
    if (address.isEmpty()) return failure(reply, "asking for the accessibility bus");
    const QDBusConnection bus = QDBusConnection::connectToBus(address, connection_name_);
    if (!bus.isConnected())
        return "cannot connect to the accessibility bus at " + address + ": " +
               bus.lastError().message();
    return {};
}

QString ScreenReader::wait_for_application(const QString& name, QDeadlineTimer deadline) {
    // Looks up the connection that connect() opened under this name; it does not open one.
    const QDBusConnection bus(connection_name_);
    QString last_error;
    for (;;) {
        QList<ObjectRef> applications;
        // Overwritten each round, so the final message reports only the latest attempt.
        last_error = children(bus, {registry_service, root_path}, &applications);
        for (const ObjectRef& application : applications) {
            QString application_name;
            // An application whose name cannot be read is passed over, since another may still
            // match or the next round may succeed.
            if (name_of(bus, application, &application_name).isEmpty() && application_name == name) {
                service_ = application.service;
                root_path_ = application.path;
                return {};
            }
        }
        // Checked after a look, so even an expired deadline gets one full round. A slow call can
        // also carry the wait past the deadline.
        if (deadline.hasExpired()) break;
        QThread::msleep(50);
    }
    return QString("no application named %1 joined the accessibility bus%2")
        .arg(name, last_error.isEmpty() ? QString() : " (" + last_error + ")");
}

QString ScreenReader::read(QList<AccessibleNode>* nodes) {
    // Cleared before the check, so a failed read never leaves nodes of an earlier one.
    nodes->clear();
    if (service_.isEmpty()) return "no application found yet";
    return read_node(QDBusConnection(connection_name_), {service_, root_path_}, 0, nodes);
}

// Measures the application's first child, taken as its window. `size` is written only on success.
QString ScreenReader::window_size(QSize* size) {
    if (service_.isEmpty()) return "no application found yet";
    const QDBusConnection bus(connection_name_);
    QList<ObjectRef> windows;
    if (QString error = children(bus, {service_, root_path_}, &windows); !error.isEmpty()) return error;
    if (windows.isEmpty()) return "the application has no window";
    // GetExtents answers (iiii): x, y, width and height; 0 asks for screen coordinates.
    const QDBusMessage reply = call(bus, windows.first().service, windows.first().path,
                                    "org.a11y.atspi.Component", "GetExtents", {0u});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return failure(reply, "GetExtents of " + windows.first().path);
    const auto extents = reply.arguments().first().value<QDBusArgument>();
    // The position is decoded only because the fields must be read in order; it is then dropped.
    int x = 0, y = 0, width = 0, height = 0;
    extents.beginStructure();
    extents >> x >> y >> width >> height;
    extents.endStructure();
    *size = QSize(width, height);
    return {};
}

}  // namespace testing_support
