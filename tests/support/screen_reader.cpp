// Reading the accessibility tree over the AT-SPI D-Bus protocol.
#include "support/screen_reader.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>
#include <algorithm>

namespace testing_support {

// Takes in the events of AT-SPI's Object interface as they come.
class EventInbox : public QObject {
    Q_OBJECT
public:
    // take() appends here and nothing removes, so the list covers the whole time since listening
    // began. To see what one action caused, compare with the length before it.
    QList<AccessibleEvent> events;

public slots:
    // StateChanged carries (s minor, i detail1, i detail2, v data, a{sv} properties).
    void take(const QDBusMessage& message) {
        const QList<QVariant> arguments = message.arguments();
        // Both arguments[0] and arguments[1] are read below, so a shorter message is dropped.
        if (arguments.size() < 2) return;
        // The minor argument completes the kind: "focused" with detail1 = 1 is stored as
        // "object:state-changed:focused" with detail 1.
        events.append({"object:state-changed:" + arguments[0].toString(), message.service(),
                       message.path(), arguments[1].toInt()});
    }
};

namespace {

const QString accessible_interface = QStringLiteral("org.a11y.atspi.Accessible");
const QString registry_service = QStringLiteral("org.a11y.atspi.Registry");
const QString root_path = QStringLiteral("/org/a11y/atspi/accessible/root");
// Limits one call, not a whole read. The waiting loops look at their deadline between reads, so an
// application that does not answer can hold them past it.
constexpr int call_timeout_ms = 10000;
// Deeper than any real window; stops a tree that loops back on itself.
constexpr int deepest = 40;

// AtspiStateType: bit numbers in the 64-bit state set.
constexpr int state_focused = 12;
constexpr int state_selected = 23;
constexpr int state_showing = 25;
constexpr int state_visible = 30;

// The bus name and the path are needed together: several applications can have an object at the
// same path. A child also brings its own service, which need not be its parent's.
struct ObjectRef {
    QString service;
    QString path;
};

// A reply that is no error but lacks arguments also ends up here; its error name and message are
// empty, so `what` is then all the text says.
QString failure(const QDBusMessage& reply, const QString& what) {
    return QString("%1: %2 %3").arg(what, reply.errorName(), reply.errorMessage());
}

// QDBus::Block waits without running the event loop, so no StateChanged message reaches the inbox
// during a call.
QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, call_timeout_ms);
}

// GetChildren answers a(so): the bus name and object path of each child.
QString children(const QDBusConnection& bus, const ObjectRef& parent, QList<ObjectRef>* out) {
    // Appends to `out` without clearing it, so callers pass an empty list. An object without
    // children gives an empty array, which is a success.
    const QDBusMessage reply =
        call(bus, parent.service, parent.path, accessible_interface, "GetChildren");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return failure(reply, "GetChildren of " + parent.path);
    // Held const so that beginStructure() and endStructure() resolve to the overloads that read;
    // the non-const ones of the same name build an argument.
    const auto list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        ObjectRef child;
        QDBusObjectPath path;
        list.beginStructure();
        list >> child.service >> path;
        list.endStructure();
        child.path = path.path();
        out->append(child);
    }
    list.endArray();
    return {};
}

QString text_property(const QDBusConnection& bus, const ObjectRef& object, const QString& property,
                      QString* text) {
    // Properties.Get wraps its answer in a D-Bus variant, so the value is unpacked twice below: to
    // the QDBusVariant, then to the QVariant inside it.
    const QDBusMessage reply = call(bus, object.service, object.path, "org.freedesktop.DBus.Properties",
                                    "Get", {accessible_interface, property});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return failure(reply, property + " of " + object.path);
    *text = reply.arguments().first().value<QDBusVariant>().variant().toString();
    return {};
}

QString name_of(const QDBusConnection& bus, const ObjectRef& object, QString* name) {
    return text_property(bus, object, QStringLiteral("Name"), name);
}

// GetActions answers a(sss): each action's name, description and key binding.
QString action_names(const QDBusConnection& bus, const ObjectRef& object, QStringList* names) {
    const QDBusMessage reply =
        call(bus, object.service, object.path, "org.a11y.atspi.Action", "GetActions");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return failure(reply, "GetActions of " + object.path);
    // Names keep the order of the reply, because do_action() sends a name's position as the
    // action's index. The other two strings must still be read to get past them.
    const auto list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString name, description, key_binding;
        list.beginStructure();
        list >> name >> description >> key_binding;
        list.endStructure();
        names->append(name);
    }
    list.endArray();
    return {};
}

// Appends the object itself, then its children's subtrees, so a node's descendants follow it
// directly, up to the next node whose depth is not greater. The first error ends the whole read
// and leaves the nodes found so far in the list. An object that vanishes halfway is such an error;
// wait_for() then reads again from the root.
QString read_node(const QDBusConnection& bus, const ObjectRef& object, int depth,
                  QList<AccessibleNode>* nodes) {
    // Depths 0 to 40 are read and 41 fails. Failing, rather than cutting the branch off, keeps a
    // partial tree from passing as whole.
    if (depth > deepest) return "the tree is deeper than " + QString::number(deepest);
    AccessibleNode node;
    node.depth = depth;
    node.service = object.service;
    node.path = object.path;
    if (QString error = name_of(bus, object, &node.name); !error.isEmpty()) return error;
    if (QString error = text_property(bus, object, QStringLiteral("Description"), &node.description);
        !error.isEmpty())
        return error;

    const QDBusMessage role =
        call(bus, object.service, object.path, accessible_interface, "GetRoleName");
    if (role.type() != QDBusMessage::ReplyMessage || role.arguments().isEmpty())
        return failure(role, "GetRoleName of " + object.path);
    node.role = role.arguments().first().toString();

    const QDBusMessage state = call(bus, object.service, object.path, accessible_interface, "GetState");
    if (state.type() != QDBusMessage::ReplyMessage || state.arguments().isEmpty())
        return failure(state, "GetState of " + object.path);
    const auto words = qdbus_cast<QList<uint>>(state.arguments().first());
    // Bit n sits in word n / 32 at position n % 32: showing, 25, is words[0] >> 25 & 1, while a
    // bit 33 would be position 1 of words[1]. The size test makes a bit beyond a short reply count
    // as clear.
    const auto has = [&](int bit) {
        return words.size() > bit / 32 && (words[bit / 32] >> (bit % 32) & 1u);
    };
    node.showing = has(state_showing);
    node.visible = has(state_visible);
    node.selected = has(state_selected);
    node.focused = has(state_focused);
    nodes->append(node);

    QList<ObjectRef> kids;
    if (QString error = children(bus, object, &kids); !error.isEmpty()) return error;
    for (const ObjectRef& kid : kids) {
        if (QString error = read_node(bus, kid, depth + 1, nodes); !error.isEmpty()) return error;
    }
    return {};
}

}  // namespace

// Compares the whole name, case included, and returns copies in tree order, duplicates too.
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
        // Two spaces per level: a showing label "Score" at depth 2 gives four spaces, then [label]
        // "Score" showing.
        text += QString(node.depth * 2, ' ') + QString("[%1] \"%2\"").arg(node.role, node.name);
        if (!node.description.isEmpty()) text += " (" + node.description + ")";
        if (node.showing) text += " showing";
        if (node.visible) text += " visible";
        if (node.selected) text += " selected";
        if (node.focused) text += " focused";
        text += '\n';
    }
    return text;
}

namespace {

QString to_string(const Seen& seen) {
    const QString text =
        seen.role.isEmpty() ? '"' + seen.name + '"' : QString("[%1] \"%2\"").arg(seen.role, seen.name);
    return text + (seen.state == Seen::selected  ? " selected"
                   : seen.state == Seen::focused ? " focused"
                                                 : "");
}

// Both bits are required: a node that reports visible but not showing counts as off screen.
bool on_screen(const AccessibleNode& node) { return node.showing && node.visible; }

}  // namespace

// Returns the first complaint, going through `showing` before `hidden`, so a later entry may be
// wrong as well.
QString mismatch(const QList<AccessibleNode>& tree, const QList<Seen>& showing,
                 const QList<Seen>& hidden) {
    for (const Seen& seen : showing) {
        const auto nodes = named(tree, seen.name, seen.role);
        // A node counts when it is on screen and has the wanted state; with State::any the state
        // tests let it through.
        const auto shown = std::count_if(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
            return on_screen(node) && (seen.state != Seen::selected || node.selected) &&
                   (seen.state != Seen::focused || node.focused);
        });
        // The count is a minimum: with count 2, three matches pass, and one gives "is on screen 1
        // times, not 2".
        if (shown < seen.count)
            return QString("%1 is on screen %2 times, not %3")
                .arg(to_string(seen))
                .arg(shown)
                .arg(seen.count);
    }
    for (const Seen& seen : hidden) {
        const auto nodes = named(tree, seen.name, seen.role);
        // Absence is a complaint of its own; otherwise a misspelt name in `hidden` would pass
        // unnoticed.
        if (nodes.isEmpty()) return to_string(seen) + " is missing";
        if (std::any_of(nodes.begin(), nodes.end(), on_screen)) return to_string(seen) + " is showing";
    }
    return {};
}

// The pointer leads into `tree` itself, so it is valid only while that list lives unchanged. Copy
// the node before reading the tree into the same list again.
const AccessibleNode* showing_node(const QList<AccessibleNode>& tree, const QString& role,
                                   const QString& name) {
    for (const AccessibleNode& node : tree)
        if (node.role == role && node.name == name && on_screen(node)) return &node;
    return nullptr;
}

// Qt keeps connections in a table for the whole process, by name. The object's address in the name
// keeps two readers that live at once from sharing one.
ScreenReader::ScreenReader()
    : connection_name_(QString("pondlet-e2e-a11y-%1").arg(reinterpret_cast<quintptr>(this))),
      inbox_(std::make_unique<EventInbox>()) {}

// The table holds the connection open until it is told to let go by name.
ScreenReader::~ScreenReader() { QDBusConnection::disconnectFromBus(connection_name_); }

QString ScreenReader::connect(const QString& session_bus_address) {
    // The same question any AT-SPI client asks first.
    const QString session_name = connection_name_ + "-session";
    // The session connection serves this one question. If it cannot be opened, the call yields an
    // error reply, which leaves `address` empty and is reported below.
    QDBusMessage reply = call(QDBusConnection::connectToBus(session_bus_address, session_name),
                              "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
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

// Needs connect() first: the connection is looked up by name, not opened here.
QString ScreenReader::listen_for_state_changes() {
    QDBusConnection bus(connection_name_);
    // The empty service and path match any sender and any object. Subscribing comes before
    // RegisterEvent, so that events sent as soon as the registry passes the request on are not
    // missed. SLOT names take() as text, so renaming it or changing its parameter breaks this at
    // run time, not when compiling.
    if (!bus.connect(QString(), QString(), "org.a11y.atspi.Event.Object", "StateChanged", inbox_.get(),
                     SLOT(take(QDBusMessage))))
        return "cannot listen for state changes: " + bus.lastError().message();
    // The registry tells every application which events someone listens for; it
    // forgets them when this connection closes.
    const QDBusMessage reply =
        call(bus, registry_service, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
             "RegisterEvent", {QStringLiteral("object:state-changed"), QStringList(), QString()});
    return reply.type() == QDBusMessage::ReplyMessage ? QString() : failure(reply, "RegisterEvent");
}

QList<AccessibleEvent> ScreenReader::events() const { return inbox_->events; }

// Looks at least once, even when the deadline has already passed. Success sets service_ and
// root_path_, which read() and window_size() need; a later call that succeeds points them at the
// new application.
QString ScreenReader::wait_for_application(const QString& name, QDeadlineTimer deadline) {
    const QDBusConnection bus(connection_name_);
    QString last_error;
    for (;;) {
        QList<ObjectRef> applications;
        // The children of the registry's root object are the applications on the bus. Overwriting
        // last_error each round means that the final message tells of the last attempt, not of an
        // earlier hiccup.
        last_error = children(bus, {registry_service, root_path}, &applications);
        for (const ObjectRef& application : applications) {
            QString application_name;
            // An application whose name cannot be read, perhaps one just starting or leaving, is
            // passed over and asked again next round.
            if (name_of(bus, application, &application_name).isEmpty() && application_name == name) {
                service_ = application.service;
                root_path_ = application.path;
                return {};
            }
        }
        if (deadline.hasExpired()) break;
        QThread::msleep(50);
    }
    return QString("no application named %1 joined the accessibility bus%2")
        .arg(name, last_error.isEmpty() ? QString() : " (" + last_error + ")");
}

QString ScreenReader::read(QList<AccessibleNode>* nodes) {
    nodes->clear();
    if (service_.isEmpty()) return "no application found yet";
    return read_node(QDBusConnection(connection_name_), {service_, root_path_}, 0, nodes);
}

// A failed read counts as a complaint and is retried, so why_not never sees a partial tree. The
// deadline is tested after the read: a tree that became right at the last moment still passes, and
// `tree` holds what the returned complaint is about.
QString ScreenReader::wait_for(const std::function<QString(const QList<AccessibleNode>&)>& why_not,
                               QDeadlineTimer deadline, QList<AccessibleNode>* tree,
                               const std::function<bool()>& worth_waiting) {
    for (;;) {
        const QString error = read(tree);
        const QString complaint = error.isEmpty() ? why_not(*tree) : error;
        if (complaint.isEmpty() || deadline.hasExpired() || !worth_waiting()) return complaint;
        QThread::msleep(20);
    }
}

QString ScreenReader::actions(const AccessibleNode& node, QStringList* names) {
    names->clear();
    return action_names(QDBusConnection(connection_name_), {node.service, node.path}, names);
}

// Asks for the actions afresh, since DoAction takes an index and not a name. With the actions
// "SetFocus" and "Press", the name "Press" sends 1; of two equal names the first is run.
QString ScreenReader::do_action(const AccessibleNode& node, const QString& name) {
    const QDBusConnection bus(connection_name_);
    QStringList names;
    if (QString error = action_names(bus, {node.service, node.path}, &names); !error.isEmpty())
        return error;
    const auto index = names.indexOf(name);
    if (index < 0)
        return QString("[%1] \"%2\" has no action %3, only: %4")
            .arg(node.role, node.name, name, names.join(", "));
    // indexOf() gives a qsizetype, which can be 64 bits wide; the cast makes the argument go out
    // as the 32-bit integer DoAction expects.
    const QDBusMessage reply = call(bus, node.service, node.path, "org.a11y.atspi.Action", "DoAction",
                                    {static_cast<int>(index)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return failure(reply, "DoAction " + name + " of " + node.path);
    // A refusal is an ordinary reply carrying false, so the check for an error reply above does
    // not catch it.
    if (!reply.arguments().first().toBool())
        return QString("[%1] \"%2\" refused its action %3").arg(node.role, node.name, name);
    return {};
}

// Takes the first child of the application's root as its window, so wait_for_application() must
// have succeeded. `size` is written at the very end and keeps its old value on failure.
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
    int x = 0, y = 0, width = 0, height = 0;
    // The four numbers come in a fixed order, so x and y are read just to reach the width and
    // height.
    extents.beginStructure();
    extents >> x >> y >> width >> height;
    extents.endStructure();
    *size = QSize(width, height);
    return {};
}

}  // namespace testing_support

#include "screen_reader.moc"
