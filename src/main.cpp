// Start-up: the game state, the window, the picture, the periodic tasks, the event loop.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "game/game_state.h"
#include "game/periodic_tasks.h"
#include "picture/picture.h"
#include "ui/dark_appearance.h"
#include "ui/display_failure.h"
#include "ui/duck_pictures.h"
#include "ui/main_window.h"
#include "ui/qt_platform.h"

namespace {

constexpr const char* picture_file = "kaczka.png";

int fail(const QString& message) {
    std::fprintf(stderr, "pondlet: %s\n", message.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    ui::explain_display_failure();
    // The game takes no command line: the toolkit would read options such as
    // -reverse, -style or -geometry from it. Only the program's name goes in; the
    // desktop's own settings (QT_SCALE_FACTOR, QT_QPA_PLATFORM, ...) still apply.
    int qt_argc = argc > 0 ? 1 : 0;
    char* qt_argv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication app(qt_argc, qt_argv);
    QGuiApplication::setDesktopFileName("org.pondlet.pondlet");

    // The play clock counts from here, so building the window counts as play.
    ui::QtPlatform platform;
    game::Game game(platform);

    // The picture lies beside the program, wherever it was started from. Qt's
    // application directory follows a symlinked program to its real place.
    const QString program_dir = QCoreApplication::applicationDirPath();
    if (!QDir::setCurrent(program_dir))
        return fail("cannot make the program's directory current: " + program_dir);

    ui::DuckPictures pictures;
    try {
        pictures = ui::load_duck_pictures(picture_file, app.devicePixelRatio());
    } catch (const picture::Error& error) {
        return fail(QString::fromStdString(error.what()));
    }

    ui::apply_dark_appearance(app);
    ui::MainWindow okno(game, pictures.kaczka1);
    platform.attach(&okno);
    // Qt hands the icon to the window system when it creates the native window and
    // once more right after; a window created without it gets it just once, and
    // still well before it is first shown.
    okno.winId();
    QApplication::setWindowIcon(pictures.icon);

    // The first play-time text and the first background are set before the
    // window is first drawn.
    game::start_periodic_tasks(game);
    okno.show();
    return app.exec();
}
