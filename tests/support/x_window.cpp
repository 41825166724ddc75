// Asking the X server about windows through xcb: titles, places, size hints, icons, pixels.
#include "support/x_window.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace testing_support {
namespace {

// xcb hands out replies allocated with malloc, for the caller to free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of a raw xcb reply, with T deduced from the pointer. A failed request yields
// null, and an empty unique_ptr frees nothing, so callers need only test the result before using
// it.
template <typename T>
Reply<T> own(T* reply) {
    return Reply<T>(reply, &std::free);
}

// WM_NORMAL_HINTS, as ICCCM 4.1.2.3 lays it out: 18 32-bit fields.
constexpr int hints_flags = 0;
// Indexes of the width fields; each height sits in the next field, so the minimum size is fields 5
// and 6 and the maximum 7 and 8.
constexpr int hints_min_width = 5;
constexpr int hints_max_width = 7;
constexpr int hints_fields = 18;
constexpr std::uint32_t program_min_size = 1u << 4;
constexpr std::uint32_t program_max_size = 1u << 5;

}  // namespace

// xcb_connect returns a connection object even when it fails, in an error state that connected()
// reports, so the destructor can disconnect without a null check.
XDisplay::XDisplay(const QString& display)
    : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}

XDisplay::~XDisplay() { xcb_disconnect(connection_); }

bool XDisplay::connected() const { return xcb_connection_has_error(connection_) == 0; }

std::uint32_t XDisplay::atom(const char* name) {
    // The 0 means the server creates the atom when nobody has used the name yet, so XCB_ATOM_NONE
    // comes back only when the request itself failed.
    auto reply = own(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
}

// Reads from the start of the property without deleting it, and cuts off what lies beyond
// `max_words`: the default 1024 words are 4096 bytes.
QByteArray XDisplay::property(std::uint32_t window, std::uint32_t name, std::uint32_t type,
                              std::uint32_t max_words) {
    auto reply = own(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, name, type, 0, max_words), nullptr));
    // A property the window lacks is reported with type None, and one of another type with its
    // real type, so both end here as an empty array.
    if (!reply || reply->type != type) return {};
    const int bytes = xcb_get_property_value_length(reply.get());
    // This constructor copies the bytes, which is needed because the reply is freed on return.
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), bytes);
}

QString XDisplay::title(std::uint32_t window) {
    const QByteArray net_name = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
    if (!net_name.isEmpty()) return QString::fromUtf8(net_name);
    return QString::fromLatin1(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

// Walks the root window's direct children on the first screen, in the server's bottom-to-top
// stacking order, and returns the first viewable one that `wanted` accepts, or 0.
template <typename Wanted>
std::uint32_t XDisplay::find_viewable(Wanted wanted) {
    if (!connected()) return 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    auto tree = own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr));
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes = own(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        // A window can vanish after the tree was read; its reply is then null and it is skipped.
        // `wanted` comes last because it sends requests of its own.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && wanted(children[i]))
            return children[i];
    }
    return 0;
}

std::uint32_t XDisplay::find_viewable_window(const QString& title_wanted) {
    return find_viewable([&](std::uint32_t window) { return title(window) == title_wanted; });
}

std::uint32_t XDisplay::find_viewable_window(qint64 pid) {
    // Looked up once, outside the lambda, to save a round trip to the server for each window.
    const std::uint32_t pid_atom = atom("_NET_WM_PID");
    const auto own_pid = static_cast<std::uint32_t>(pid);
    return find_viewable([&](std::uint32_t window) {
        const QByteArray value = property(window, pid_atom, XCB_ATOM_CARDINAL, 1);
        // xcb delivers 32-bit property values in this machine's byte order, so the bytes compare
        // directly with the integer. The size test rejects windows without the property.
        return value.size() == 4 && std::memcmp(value.constData(), &own_pid, 4) == 0;
    });
}

QRect XDisplay::geometry(std::uint32_t window) {
    auto geometry =
        own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (!geometry) return {};
    // The position the reply holds is relative to the parent, which a window
    // manager may have put in between.
    auto place = own(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, geometry->root, 0, 0), nullptr));
    return place ? QRect(place->dst_x, place->dst_y, geometry->width, geometry->height) : QRect();
}

SizeLimits XDisplay::size_limits(std::uint32_t window) {
    const QByteArray raw = property(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    SizeLimits limits;
    // Requires all 72 bytes (18 fields of 4), so that each index used below stays within the data.
    if (raw.size() < hints_fields * 4) return limits;
    const auto* fields = reinterpret_cast<const std::uint32_t*>(raw.constData());
    const auto field_size = [&](int first) {
        return QSize(static_cast<int>(fields[first]), static_cast<int>(fields[first + 1]));
    };
    // The flag bits say which fields count; without its bit a limit stays absent, whatever numbers
    // the fields hold.
    if (fields[hints_flags] & program_min_size) limits.minimum = field_size(hints_min_width);
    if (fields[hints_flags] & program_max_size) limits.maximum = field_size(hints_max_width);
    return limits;
}

QList<QImage> XDisplay::icons(std::uint32_t window) {
    // Pictures one after another: the width, the height and then width x height
    // non-premultiplied ARGB words, row by row.
    const QByteArray raw = property(window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 16u << 20);
    const auto* words = reinterpret_cast<const std::uint32_t*>(raw.constData());
    const qsizetype count = raw.size() / 4;
    QList<QImage> pictures;
    // `at` is the index of a picture's width word. With a 16 x 16 picture followed by a 32 x 32
    // one, it goes from 0 to 258 and then to 1284.
    for (qsizetype at = 0; at + 2 <= count;) {
        const qsizetype width = words[at], height = words[at + 1];
        // An empty size or a picture running past the data ends the reading; the pictures before
        // it are kept.
        if (width <= 0 || height <= 0 || at + 2 + width * height > count) break;
        QImage picture(int(width), int(height), QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.scanLine(y), words + at + 2 + y * width, width * 4);
        pictures << picture;
        at += 2 + width * height;
    }
    return pictures;
}

QImage XDisplay::pixels(std::uint32_t window, const QRect& area) {
    auto image = own(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(area.x()),
                      static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                      static_cast<uint16_t>(area.height()), ~0u),
        nullptr));
    // Four bytes per pixel with no padding between rows, so 200 x 200 needs 160000 bytes. The
    // loops below index the data on this basis.
    const int bytes = area.width() * area.height() * 4;
    if (!image || image->depth != 24 || xcb_get_image_data_length(image.get()) < bytes) return {};
    // 24-bit TrueColor in 32-bit pixels in the server's byte order, red highest;
    // QImage's RGB32 is 0xffRRGGBB in host order.
    const std::uint8_t* data = xcb_get_image_data(image.get());
    const bool lsb_first = xcb_get_setup(connection_)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    QImage result(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            const std::uint8_t* p = data + (y * area.width() + x) * 4;
            std::uint32_t value = 0;
            // Puts the value together from its lowest byte up. The bytes 14 96 c8 00 sent lowest
            // first, or 00 c8 96 14 sent highest first, both give 0x00c89614.
            for (int i = 0; i < 4; ++i) value |= std::uint32_t(p[lsb_first ? i : 3 - i]) << (8 * i);
            // At depth 24 the top byte carries no colour, so it is replaced by the opaque alpha
            // that RGB32 expects.
            line[x] = 0xff000000u | (value & 0xffffffu);
        }
    }
    return result;
}

std::optional<std::uint32_t> XDisplay::pixel(std::uint32_t window, int x, int y) {
    const QImage one = pixels(window, QRect(x, y, 1, 1));
    // pixels() returns a null image when the reading failed, and that must not pass for black,
    // which is a valid 0.
    if (one.isNull()) return std::nullopt;
    return one.pixel(0, 0) & 0xffffffu;
}

}  // namespace testing_support
