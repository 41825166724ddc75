// Following the keyboard's focus with a two-tone ring, while the keyboard is in use.
#include "ui/focus_ring.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <utility>

namespace ui {

FocusRing::FocusRing(QWidget* window, QList<QWidget*> ringed)
    : QWidget(window), ringed_(std::move(ringed)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // Key and mouse presses are seen wherever they go, before their widgets see them.
    qApp->installEventFilter(this);
    // The signal's old and new widgets are dropped; follow() asks for the current focus itself, so
    // every caller can use it alike.
    connect(qApp, &QApplication::focusChanged, this, &FocusRing::follow);
}

FocusRing::~FocusRing() { qApp->removeEventFilter(this); }

// Only watches: it returns false for every event, so each still reaches its widget. As it runs
// first, even the first Tab press finds the ringed widgets able to take the focus.
bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            if (!keyboard_used_) {
                keyboard_used_ = true;
                for (QWidget* widget : std::as_const(ringed_)) widget->setFocusPolicy(Qt::TabFocus);
            }
            if (!keyboard_in_use_) {
                keyboard_in_use_ = true;
                follow();
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            if (keyboard_in_use_) {
                keyboard_in_use_ = false;
                follow();
            }
            break;
        case QEvent::Show:
        // The ring's own show and hide pass through here too; not being in the list, they do not
        // call follow() again.
        case QEvent::Hide:
            // A ringed widget shown or hidden with its view.
            if (ringed_.contains(qobject_cast<QWidget*>(watched))) follow();
            break;
        default: break;
    }
    return false;
}

void FocusRing::follow() {
    QWidget* focus = QApplication::focusWidget();
    // The list test comes before isVisible() because there may be no focus widget at all.
    if (!keyboard_in_use_ || !ringed_.contains(focus) || !focus->isVisible()) {
        hide();
        return;
    }
    // 2 + 2 * 2 = 6 pixels on each side, so a 100 x 100 duck gets a 112 x 112 ring. mapTo() is
    // needed because the tabs are children of the bar, not of the window.
    constexpr int margin = gap + 2 * tone_width;
    setGeometry(QRect(focus->mapTo(parentWidget(), QPoint(0, 0)), focus->size())
                    .adjusted(-margin, -margin, margin, margin));
    raise();
    show();
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    const QRect outer = rect();
    const QRect middle = outer.adjusted(tone_width, tone_width, -tone_width, -tone_width);
    const QRect inner = middle.adjusted(tone_width, tone_width, -tone_width, -tone_width);
    // Clipping to the band between two rectangles leaves the centre unpainted, so the ringed
    // widget shows through.
    painter.setClipRegion(QRegion(outer) - QRegion(middle));
    painter.fillRect(outer, Qt::black);
    painter.setClipRegion(QRegion(middle) - QRegion(inner));
    painter.fillRect(middle, Qt::white);
}

}  // namespace ui
