// Starting the game for a screen reader, and waiting for what it reads.
#include "support/reader_session.h"

#include <QDebug>

namespace testing_support {

// Brings up a desktop, a screen reader's connection and a game, then polls what that reader sees.
// start_desktop() has to succeed first, because start_game() launches the game there and waits for
// it over that connection. The waits and complaints look at `game`, so start_game() comes before
// them.
QString ScreenReaderSession::start_desktop() {
    if (QString error = desktop.start(); !error.isEmpty()) return error;
    return reader.connect(desktop.session_bus_address());
}

QString ScreenReaderSession::start_game(const QString& program, QDeadlineTimer deadline) {
    game = std::make_unique<GameProcess>(desktop, program);
    if (QString error = game->start(); !error.isEmpty()) return error;
    window = game->wait_for_window(deadline).id;
    if (window == 0) return "no window appeared: " + game->report();
    return reader.wait_for_application("pondlet", deadline);
}

QString ScreenReaderSession::with_game_state(const QString& complaint) {
    if (complaint.isEmpty() || game->running()) return complaint;
    return complaint + "; the game ended: " + game->report();
}

QString ScreenReaderSession::wait_for_tree(
    const std::function<QString(const QList<AccessibleNode>&)>& why_not, QDeadlineTimer deadline) {
    // The lambda ends the wait once the game has died instead of sitting out the deadline.
    const QString complaint =
        reader.wait_for(why_not, deadline, &tree, [this] { return game->running(); });
    if (!complaint.isEmpty())
        qWarning().noquote() << "The accessibility tree as last read:\n" + describe(tree);
    return with_game_state(complaint);
}

}  // namespace testing_support
