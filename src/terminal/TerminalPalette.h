#pragma once
// The colours of the plain text terminal view: name, default background and
// foreground, and the 16 ANSI colours. Plain value; any thread.

#include <QColor>
#include <QString>

#include <array>

struct TerminalPalette {
    QString name;
    QColor background;
    QColor foreground;
    std::array<QColor, 16> ansi;

    static TerminalPalette dark();
    static TerminalPalette light();
    static TerminalPalette solarizedDark();

    bool operator==(const TerminalPalette &other) const = default;
};
