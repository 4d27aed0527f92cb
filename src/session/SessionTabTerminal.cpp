// SessionTab: the terminal surfaces' font and colour theme.

#include "session/SessionTab.h"

#include "terminal/TerminalTheme.h"
#include "terminal/TerminalView.h"
#include "terminal/VexoTerm.h"

#include <QFontDatabase>

namespace {

QFont terminalFont(int pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    font.setKerning(false);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    if (pointSize > 0)
        font.setPointSize(pointSize);
    return font;
}

QString konsoleSchemeForTheme(const QString &name)
{
    if (name.compare(QLatin1String("Light"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(":/VexoTermThemes/konsole/BlackOnWhite.colorscheme");
    if (name.compare(QLatin1String("Solarized Dark"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(":/VexoTermThemes/konsole/Solarized.colorscheme");
    return QStringLiteral(":/VexoTermThemes/konsole/Breeze.colorscheme");
}

} // namespace

void SessionTab::setUpTerminalSurface()
{
    if (vexoTerm) {
        TerminalConfig config = vexoTerm->config();
        config.font = terminalFont(fontPointSize);
        config.textAntialiasing = true;
        config.maxScrollback = 12000;
        vexoTerm->setConfig(config);
    } else if (terminalView) {
        terminalView->setFont(terminalFont(fontPointSize));
    }
    applyTerminalTheme();
}

void SessionTab::applyTerminalTheme()
{
    if (vexoTerm)
        vexoTerm->setTheme(TerminalTheme::loadKonsoleTheme(konsoleSchemeForTheme(theme)));
    else if (terminalView)
        terminalView->applyPalette(TerminalView::paletteForName(theme));
}
