// How screen readers and switch devices see the game's own widgets, and press them.
#pragma once

namespace ui {

class PressableLabel;

// Describes the duck as a push button, each tab as a page tab (selected while its
// view is shown) and the top bar as their page tab list; the duck and the tabs
// offer a press action that does what a left press does. Takes effect for widgets
// asked about after the call: call it before the window is built.
void install_accessible_widgets();

// Tells assistive technology that `tab` has been selected or unselected.
void announce_selection(PressableLabel* tab);

}  // namespace ui
