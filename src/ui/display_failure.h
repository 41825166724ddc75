// One line and status 1, instead of the toolkit's abort, when no display can be opened.
#pragma once

namespace ui {

// Call once, before the QApplication is built. Until it is built, Qt's messages are
// held back. If Qt then gives up for want of a display it can use (a fatal message,
// after which it would abort and dump core), the game prints one line on stderr,
// "pondlet: " followed by the platform plugins it tried, why each failed and what
// DISPLAY and WAYLAND_DISPLAY held, and exits with status 1 like any failed start.
// Once the application is built, the held messages go on to Qt's own handler, and
// so do all later ones, each thread's in the order it sent them; none is lost.
void explain_display_failure();

}  // namespace ui
