// TabBar: the top bar, a rounded frame that holds the tabs.
#pragma once

#include "ui/rounded_frame.h"

namespace ui {

// Left and Right move the keyboard's focus to the tab before or after the focused
// one, from the last round to the first, as in the platform's own tab bars; the
// view changes only when a tab is pressed. Its tabs are its PressableLabel children,
// in the order of their creation. Assistive technology sees it as a page tab list.
class TabBar : public RoundedFrame {
    Q_OBJECT
public:
    using RoundedFrame::RoundedFrame;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ui
