// Labels that follow a TextVariable.
#include "ui/text_binding.h"

#include <QLabel>
#include <QPointer>

#include "game/text_variable.h"

namespace ui {

void bind_label(QLabel* label, game::TextVariable& text) {
    auto follow = [guard = QPointer<QLabel>(label)](const std::string& value) {
        if (!guard) return;  // the label went before the game did
        guard->setText(QString::fromStdString(value));
        // A layout sizes its own labels; labels placed by hand are sized here.
        const QWidget* parent = guard->parentWidget();
        if (!parent || !parent->layout()) guard->adjustSize();
    };
    follow(text.get());
    text.subscribe(std::move(follow));
}

}  // namespace ui
