// Asking the X server about windows through xcb: titles, sizes, size hints, pixels.
#include "e2e/x_window.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace e2e {
namespace {

// xcb hands out replies allocated with malloc, for the caller to free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of a raw reply. A failed request yields null, which the pointer holds without
// calling free, so callers test the result before reading it.
template <typename T>
Reply<T> own(T* reply) {
    return Reply<T>(reply, &std::free);
}

// WM_NORMAL_HINTS, as ICCCM 4.1.2.3 lays it out: 18 32-bit fields.
constexpr int hints_flags = 0;
// Field numbers count 32-bit words, and each height sits in the word right after its width;
// size_limits relies on that pairing.
constexpr int hints_min_width = 5;
constexpr int hints_max_width = 7;
constexpr int hints_fields = 18;
constexpr std::uint32_t program_min_size = 1u << 4;
constexpr std::uint32_t program_max_size = 1u << 5;

}  // namespace

// xcb_connect returns a non-null connection object even when it fails, so failure shows only
// through connected().
XDisplay::XDisplay(const QString& display)
    : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}

XDisplay::~XDisplay() { xcb_disconnect(connection_); }

bool XDisplay::connected() const { return xcb_connection_has_error(connection_) == 0; }

// The 0 (only_if_exists) makes the server create an unknown atom, so XCB_ATOM_NONE here means that
// the request failed. Nothing is cached: each call waits for a server reply.
std::uint32_t XDisplay::atom(const char* name) {
    auto reply = own(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
}

// max_words counts 32-bit units, and a longer value is cut off there. The returned array is a
// copy, so it outlives the reply. An empty result can mean a failed request, an absent property,
// another type or an empty value.
QByteArray XDisplay::property(std::uint32_t window, std::uint32_t name, std::uint32_t type,
                              std::uint32_t max_words) {
    auto reply = own(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, name, type, 0, max_words), nullptr));
    if (!reply || reply->type != type) return {};
    const int bytes = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), bytes);
}

QString XDisplay::title(std::uint32_t window) {
    const QByteArray net_name = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
    if (!net_name.isEmpty()) return QString::fromUtf8(net_name);
    return QString::fromLatin1(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

std::uint32_t XDisplay::find_viewable_window(const QString& title_wanted) {
    // A failed connection may have no setup data, so this check must precede the root lookup
    // below.
    if (!connected()) return 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    auto tree = own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr));
    if (!tree) return 0;
    // This array lies inside the tree reply, which must stay alive throughout the loop.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes = own(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        // The attributes are null if a window vanished after the tree was queried. Only direct
        // children of the first screen's root are considered, and the first match wins.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            title(children[i]) == title_wanted)
            return children[i];
    }
    return 0;
}

QSize XDisplay::size(std::uint32_t window) {
    auto geometry =
        own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

SizeLimits XDisplay::size_limits(std::uint32_t window) {
    const QByteArray raw = property(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    SizeLimits limits;
    // All 18 fields, 72 bytes, must be present before any is read; otherwise the limits keep their
    // defaults.
    if (raw.size() < hints_fields * 4) return limits;
    const auto* fields = reinterpret_cast<const std::uint32_t*>(raw.constData());
    const auto field_size = [&](int first) {
        return QSize(static_cast<int>(fields[first]), static_cast<int>(fields[first + 1]));
    };
    // A size counts only if its flag bit is set: flags of 0x10 fill the minimum from words 5 and 6
    // and leave the maximum at its default.
    if (fields[hints_flags] & program_min_size) limits.minimum = field_size(hints_min_width);
    if (fields[hints_flags] & program_max_size) limits.maximum = field_size(hints_max_width);
    return limits;
}

QList<QSize> XDisplay::icon_sizes(std::uint32_t window) {
    // Each picture is its width, its height and then width x height ARGB words.
    // Room for a few pictures of up to 512 x 512.
    const QByteArray raw = property(window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 1u << 20);
    const auto* words = reinterpret_cast<const std::uint32_t*>(raw.constData());
    const qsizetype count = raw.size() / 4;
    QList<QSize> sizes;
    // Two words must remain for a header. A 16 x 16 picture takes 2 + 256 words, so the next
    // header is at 258. Pixels are skipped unread, so a picture cut off by the limit still has its
    // size listed.
    for (qsizetype at = 0; at + 2 <= count;) {
        const QSize size(static_cast<int>(words[at]), static_cast<int>(words[at + 1]));
        sizes << size;
        at += 2 + qsizetype(words[at]) * qsizetype(words[at + 1]);
    }
    return sizes;
}

std::optional<std::uint32_t> XDisplay::pixel(std::uint32_t window, int x, int y) {
    auto image = own(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                          static_cast<int16_t>(x), static_cast<int16_t>(y), 1, 1, ~0u),
                            nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < 4) return std::nullopt;
    // A 24- or 32-bit TrueColor pixel in the server's byte order, red highest.
    const std::uint8_t* bytes = xcb_get_image_data(image.get());
    const bool lsb_first = xcb_get_setup(connection_)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    std::uint32_t value = 0;
    // Builds the value from its lowest byte up: 33 22 11 00 in LSB-first order and 00 11 22 33 in
    // MSB-first order both give 0x00112233.
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(bytes[lsb_first ? i : 3 - i]) << (8 * i);
    // Drops the top byte, which is not part of the red, green and blue value.
    return value & 0xffffffu;
}

}  // namespace e2e
