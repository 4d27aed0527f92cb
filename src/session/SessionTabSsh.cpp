// SessionTab: the ssh child inside the terminal widget. The launch itself
// is not built yet: connecting an SSH tab starts nothing so far.

#include "session/SessionTab.h"

#include "terminal/VexoTerm.h"

void SessionTab::connectTerminalSignals()
{
    connect(vexoTerm, &VexoTerm::finished, this, [this](int exitCode, int) { handleTerminalFinished(exitCode); });
    connect(vexoTerm, &VexoTerm::cwdChanged, this, &SessionTab::onTerminalCwdChanged);
}

bool SessionTab::launchSshTerminal(SessionConnectOptions options)
{
    Q_UNUSED(options);
    return false;
}

void SessionTab::stopSshTerminal()
{
    if (vexoTerm)
        vexoTerm->kill();
}

void SessionTab::handleTerminalFinished(int exitCode)
{
    Q_UNUSED(exitCode);
}

void SessionTab::onTerminalCwdChanged(QString cwd)
{
    Q_UNUSED(cwd);
}
