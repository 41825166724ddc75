// Binding a label to one of the game's lines of text.
#pragma once

class QLabel;

namespace game {
class TextVariable;
}

namespace ui {

// The label shows the variable's text now and after every change, hidden or not.
// A label placed by coordinates grows or shrinks to its new text.
void bind_label(QLabel* label, game::TextVariable& text);

}  // namespace ui
