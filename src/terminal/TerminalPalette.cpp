/*
 * Turns constant tables of colour strings into the three built-in palettes of the plain text view.
 * Each factory passes its own table to one converter, which parses the strings and returns a new
 * palette by value, so callers share no state.
 */
#include "terminal/TerminalPalette.h"

namespace {

struct PaletteTable {
    const char *name;
    const char *background;
    const char *foreground;
    // The position is the ANSI colour number: the first eight strings are the normal colours, the
    // last eight the bright ones, so their order matters.
    std::array<const char *, 16> ansi;
};

constexpr PaletteTable darkTable{
    "Dark", "#1e1e1e", "#d4d4d4",
    {"#000000", "#cd3131", "#0dbc79", "#e5e510", "#2472c8", "#bc3fbc", "#11a8cd", "#e5e5e5",
     "#666666", "#f14c4c", "#23d18b", "#f5f543", "#3b8eea", "#d670d6", "#29b8db", "#ffffff"}};

constexpr PaletteTable lightTable{
    "Light", "#ececec", "#000000",
    {"#000000", "#aa0000", "#008000", "#7a5f00", "#0033cc", "#8a00a8", "#005f87", "#333333",
     "#5c5c5c", "#d30000", "#00a000", "#9a7700", "#0055ff", "#b300db", "#007ea7", "#111111"}};

constexpr PaletteTable solarizedDarkTable{
    "Solarized Dark", "#002b36", "#839496",
    {"#073642", "#dc322f", "#859900", "#b58900", "#268bd2", "#d33682", "#2aa198", "#eee8d5",
     "#586e75", "#cb4b16", "#586e75", "#657b83", "#839496", "#6c71c4", "#93a1a1", "#fdf6e3"}};

TerminalPalette fromTable(const PaletteTable &table)
{
    TerminalPalette palette;
    palette.name = QString::fromLatin1(table.name);
    palette.background = QColor(QLatin1String(table.background));
    palette.foreground = QColor(QLatin1String(table.foreground));
    // Both arrays have 16 entries, so one index fits both.
    for (size_t i = 0; i < table.ansi.size(); ++i)
        palette.ansi[i] = QColor(QLatin1String(table.ansi[i]));
    return palette;
}

} // namespace

TerminalPalette TerminalPalette::dark()
{
    return fromTable(darkTable);
}

TerminalPalette TerminalPalette::light()
{
    return fromTable(lightTable);
}

TerminalPalette TerminalPalette::solarizedDark()
{
    return fromTable(solarizedDarkTable);
}
