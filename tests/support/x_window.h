// XDisplay: what the X server itself knows about a top-level window.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace testing_support {

// The size limits a window asks its window manager for (WM_NORMAL_HINTS).
struct SizeLimits {
    std::optional<QSize> minimum;  // absent when the window sets none
    std::optional<QSize> maximum;
};

// A connection to one X display. Windows are X ids; 0 means none.
class XDisplay {
public:
    explicit XDisplay(const QString& display);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool connected() const;
    // The first top-level window that is mapped and viewable and whose title
    // (_NET_WM_NAME, else WM_NAME) is `title`.
    std::uint32_t find_viewable_window(const QString& title);
    // The first such window that the process `pid` says is its own (_NET_WM_PID).
    std::uint32_t find_viewable_window(qint64 pid);
    QString title(std::uint32_t window);
    // Where the window stands on the screen, and its size.
    QRect geometry(std::uint32_t window);
    QSize size(std::uint32_t window) { return geometry(window).size(); }
    SizeLimits size_limits(std::uint32_t window);
    // The pictures in the window's icon (_NET_WM_ICON), in its order.
    QList<QImage> icons(std::uint32_t window);
    // The window's pixels within `area` (window coordinates), as the screen shows
    // them; null when they cannot be read.
    QImage pixels(std::uint32_t window, const QRect& area);
    // The colour shown at `x`, `y` in window coordinates, as 0xRRGGBB, or
    // nothing when it cannot be read.
    std::optional<std::uint32_t> pixel(std::uint32_t window, int x, int y);

private:
    std::uint32_t atom(const char* name);
    // At most `max_words` 32-bit units of the property.
    QByteArray property(std::uint32_t window, std::uint32_t name, std::uint32_t type,
                        std::uint32_t max_words = 1024);
    // The mapped and viewable top-level windows for which `wanted` says yes.
    template <typename Wanted>
    std::uint32_t find_viewable(Wanted wanted);

    xcb_connection_t* connection_;
};

}  // namespace testing_support
