// bench_press: presses and releases the left button over a point of a window, COUNT times.
//
// Usage: bench_press WINDOW X Y [COUNT]
// X and Y are in the window's own coordinates. The events go through XTest, as
// from a real mouse, all at once; the program returns once the X server has
// taken every one of them (XSync), not when the window has handled them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: bench_press WINDOW X Y [COUNT]\n");
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int x = std::atoi(argv[2]);
    const int y = std::atoi(argv[3]);
    const long count = argc == 5 ? std::atol(argv[4]) : 1;

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_press: cannot open the display\n");
        return 2;
    }
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "bench_press: the X server has no XTest\n");
        return 2;
    }
    int root_x = 0, root_y = 0;
    Window child;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &root_x, &root_y,
                               &child)) {
        std::fprintf(stderr, "bench_press: window %s is not on this screen\n", argv[1]);
        return 2;
    }
    XTestFakeMotionEvent(display, DefaultScreen(display), root_x, root_y, CurrentTime);
    for (long i = 0; i < count; ++i) {
        XTestFakeButtonEvent(display, Button1, True, CurrentTime);
        XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
