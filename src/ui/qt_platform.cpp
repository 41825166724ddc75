// Qt's timers, clock, random numbers, message box and window background.
#include "ui/qt_platform.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTimer>
#include <chrono>
#include <stdexcept>

#include "ui/main_window.h"

namespace ui {

void QtPlatform::attach(MainWindow* window) {
    window_ = window;
    if (window_ && background_.isValid()) window_->set_background(background_);
}

double QtPlatform::wall_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void QtPlatform::arm_timer(int delay_ms, std::function<void()> task) {
    QObject* context = window_;
    if (!context) context = QCoreApplication::instance();
    // Qt would take the timer and never run it.
    if (!context) throw std::logic_error("a timer was armed before the QApplication was built");
    // Precise, because Qt lets coarse timers of 2 s and more run up to 5 % late.
    QTimer::singleShot(delay_ms, Qt::PreciseTimer, context, std::move(task));
}

int QtPlatform::random_int(int low, int high) {
    // The global generator is seeded by the system, so every start differs.
    return QRandomGenerator::global()->bounded(low, high + 1);
}

void QtPlatform::show_information(const std::string& title, const std::string& message) {
    QMessageBox::information(window_, QString::fromStdString(title), QString::fromStdString(message));
}

void QtPlatform::set_window_background(const std::string& colour) {
    background_ = QColor(QString::fromStdString(colour));
    if (window_) window_->set_background(background_);
}

}  // namespace ui
