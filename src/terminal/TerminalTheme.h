#pragma once
// A terminal colour scheme and the catalogue of shipped schemes.

#include <QColor>
#include <QString>

class TerminalTheme {
public:
    // Registers the shipped schemes under ":/VexoTermThemes"; idempotent.
    static void initThemeResources();
};
