#pragma once
// The main window's defaults for session tabs opened later: a value kept by
// SessionWindow, read from and written to the "session/" settings keys.

#include <QString>

struct SessionTabPreferences {
    QString defaultTerminalTheme = QStringLiteral("Dark");
    bool eventsPanelExpanded = false;
    int terminalFontPointSize = 0; // 0: no size chosen

    // Missing or unreadable values fall back to the defaults above.
    static SessionTabPreferences load();
    // Writes all three keys at once.
    void save() const;
};
