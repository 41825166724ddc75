// Selecting the dark appearance.
#include "ui/dark_appearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace ui {

// Switches the whole application to Fusion and then to one dark palette built here. Fusion takes
// its colours from the palette, while styles drawn by a native theme engine may ignore parts of
// it.
void apply_dark_appearance(QApplication& app) {
    // The application takes ownership of the style, so nothing here deletes it.
    app.setStyle(QStyleFactory::create("Fusion"));

    const QColor text{0xdc, 0xe4, 0xee};
    const QColor disabled_text{0x7a, 0x7a, 0x7a};
    const QColor accent{0x1f, 0x6a, 0xa5};
    // Darker than the accent: Fusion draws a button's face lighter than its palette
    // colour, and the text on the accent itself would be too faint to read.
    const QColor button{0x12, 0x40, 0x66};

    QPalette p;
    // setColor() without a group writes the active, inactive and disabled groups alike.
    p.setColor(QPalette::Window, label_colour);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0x1d, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, panel_colour);
    p.setColor(QPalette::ToolTipBase, panel_colour);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled_text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(0x5a, 0xa0, 0xe6));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    // The bevel shades step down from Light to Shadow, 0x4a, 0x3a, 0x30, 0x1a, then black; keep
    // that order or raised edges look sunken.
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
    p.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
    p.setColor(QPalette::Shadow, Qt::black);
    // These must follow the calls without a group, which would overwrite the disabled entries.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled_text);
    p.setColor(QPalette::Disabled, QPalette::Button, panel_colour);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    app.setPalette(p);
}

}  // namespace ui
