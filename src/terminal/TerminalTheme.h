#pragma once
// A terminal colour scheme (name, default colours, 16-colour palette) and
// the readers for Konsole, Windows Terminal and iTerm files plus the
// catalogue of shipped schemes. Plain value; any thread, but the resource
// registration is meant for start-up on the GUI thread.

#include <QColor>
#include <QList>
#include <QString>

#include <array>

class TerminalTheme {
public:
    enum ThemeFormat { Konsole = 0, WindowsTerminal = 1, ITerm = 2 };

    struct ThemeInfo {
        QString name;
        QString path;
        ThemeFormat format = Konsole;
    };

    QString name;
    QColor foreground;
    QColor background;
    std::array<QColor, 16> palette;

    static TerminalTheme defaultTheme();
    static QList<ThemeInfo> availableThemes();
    // The catalogue entry for one scheme file, as availableThemes() lists it;
    // public so the naming rules can be checked on files outside the catalogue.
    static ThemeInfo catalogueEntry(const QString &path);
    static TerminalTheme loadTheme(const QString &path);
    static TerminalTheme loadKonsoleTheme(const QString &path);
    static TerminalTheme loadWindowsTerminalTheme(const QString &path);
    static TerminalTheme loadItermTheme(const QString &path);
    // Registers the shipped schemes under ":/VexoTermThemes"; idempotent.
    static void initThemeResources();

    bool operator==(const TerminalTheme &other) const = default;
};
