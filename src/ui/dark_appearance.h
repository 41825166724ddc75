// The game's dark appearance: one palette and the colours of its frames.
#pragma once

#include <QColor>

class QApplication;

namespace ui {

inline const QColor panel_colour{0x2b, 0x2b, 0x2b};  // the two scrolling panels
inline const QColor row_colour{0x33, 0x33, 0x33};    // the frames inside the upgrades panel
inline const QColor row_border_colour{0x4a, 0x4a, 0x4a};
inline const QColor label_colour{0x24, 0x24, 0x24};  // behind the lines and the picture

// Fusion with a dark palette for every widget of the application, the disabled
// colours included. Qt 6.4 has no colour-scheme switch of its own.
void apply_dark_appearance(QApplication& app);

}  // namespace ui
