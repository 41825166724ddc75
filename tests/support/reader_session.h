// ScreenReaderSession: the built game on a desktop of the test's own, read as a screen reader reads it.
#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "support/desktop.h"
#include "support/game_process.h"
#include "support/screen_reader.h"

namespace testing_support {

// What the real-window tests share: the desktop with its accessibility bus, a
// reader connected to it, and the game they play on it.
class ScreenReaderSession {
public:
    // Generous: a loaded two-core machine may take seconds to start a Qt program.
    static constexpr std::chrono::seconds start_deadline{60};
    // How long a player waits at most for the game to react.
    static constexpr std::chrono::seconds reaction_deadline{10};

    PrivateDesktop desktop;
    ScreenReader reader;
    std::unique_ptr<GameProcess> game;
    std::uint32_t window = 0;    // the game's window on the X server
    QList<AccessibleNode> tree;  // as last read

    // Starts the desktop and connects the reader. Empty on success.
    QString start_desktop();
    // Starts a game of `program` from the start, in place of one already running, and
    // waits until its window shows and it has joined the accessibility bus.
    QString start_game(const QString& program, QDeadlineTimer deadline);
    // A failure is easier to read when it says that the game is gone, and why.
    QString with_game_state(const QString& complaint);
    // Reads the tree until `why_not` has nothing to say about it or `deadline`
    // passes. Returns the last complaint, empty when the tree became right; on a
    // complaint the tree goes to the log, whole (a failure message gets cut).
    QString wait_for_tree(const std::function<QString(const QList<AccessibleNode>&)>& why_not,
                          QDeadlineTimer deadline = QDeadlineTimer(reaction_deadline));
};

}  // namespace testing_support
