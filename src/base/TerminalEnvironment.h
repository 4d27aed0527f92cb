#pragma once
// The terminal type a child of our terminal widget is told about, shared by
// the widget's own start and the embedded ssh launch. Pure; any thread.

#include <QProcessEnvironment>

namespace TerminalEnvironment {

// Adds "TERM" = "xterm-256color" and "COLORTERM" = "truecolor" where the
// environment has no such variable; values already present stay.
void addTerminalDefaults(QProcessEnvironment &environment);

} // namespace TerminalEnvironment
