// The accessibility interfaces of the pressable labels and of the tab bar.
#include "ui/accessible_widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/pressable_label.h"
#include "ui/tab_bar.h"

namespace ui {
namespace {

// Its role follows the label as it is now: Qt may ask for the interface while the
// label is being built, before it becomes a tab.
class AccessiblePressable : public QAccessibleWidget {
public:
    explicit AccessiblePressable(PressableLabel* label) : QAccessibleWidget(label) {}

    QAccessible::Role role() const override {
        return label()->is_tab() ? QAccessible::PageTab : QAccessible::Button;
    }
    // A tab is named by its text, as a label is; the duck by its accessible name.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && label()->accessibleName().isEmpty()) return label()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (label()->is_tab()) {
            state.selectable = true;
            state.selected = label()->selected();
        }
        return state;
    }
    // Pressing comes first: it is the action that a screen reader's "activate" runs.
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            label()->press();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    PressableLabel* label() const { return static_cast<PressableLabel*>(widget()); }
};

QAccessibleInterface* game_widget_interface(const QString&, QObject* object) {
    if (auto* label = qobject_cast<PressableLabel*>(object)) return new AccessiblePressable(label);
    if (auto* bar = qobject_cast<TabBar*>(object))
        return new QAccessibleWidget(bar, QAccessible::PageTabList);
    return nullptr;
}

}  // namespace

void install_accessible_widgets() {
    // Installing the same factory twice would ask it twice for every widget.
    static const bool installed = (QAccessible::installFactory(game_widget_interface), true);
    (void)installed;
}

void announce_selection(PressableLabel* tab) {
    // Qt's AT-SPI bridge passes a change of the selected state on as a selection
    // event only, not as a state change.
    QAccessibleEvent event(tab,
                           tab->selected() ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&event);
}

}  // namespace ui
