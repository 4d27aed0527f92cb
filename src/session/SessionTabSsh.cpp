// SessionTab: the ssh child inside the terminal widget. No backend exists
// for SSH: the tab starts the child, follows its exit and sets its own state.

#include "session/SessionTab.h"

#include "ssh/SshCommand.h"
#include "terminal/VexoTerm.h"

void SessionTab::connectTerminalSignals()
{
    connect(vexoTerm, &VexoTerm::finished, this, [this](int exitCode, int) { handleTerminalFinished(exitCode); });
    connect(vexoTerm, &VexoTerm::cwdChanged, this, &SessionTab::onTerminalCwdChanged);
}

bool SessionTab::launchSshTerminal(SessionConnectOptions options)
{
    if (!vexoTerm)
        return false;
    const SshCommand command = SshCommand::build(profile, options, QProcessEnvironment::systemEnvironment());
    if (!command.isValid()) {
        onBackendEventLogged(QStringLiteral("Error: %1").arg(command.error));
        onBackendStateChanged(SessionState::Failed, command.error);
        return false;
    }
    vexoTerm->setProgram(command.program);
    vexoTerm->setArguments(command.arguments);
    vexoTerm->setProcessEnvironment(command.environment);

    onBackendEventLogged(QStringLiteral("Launching SSH terminal session."));
    onBackendStateChanged(SessionState::Connecting, QStringLiteral("Starting SSH terminal..."));
    if (vexoTerm->start(true)) {
        // Connected means the child runs; ssh authenticates inside the terminal.
        onBackendStateChanged(SessionState::Connected, QStringLiteral("SSH session established."));
        return true;
    }
    onBackendEventLogged(QStringLiteral("Error: Failed to start embedded SSH terminal process."));
    onBackendStateChanged(SessionState::Failed, QStringLiteral("Failed to start SSH terminal."));
    return false;
}

void SessionTab::stopSshTerminal()
{
    if (vexoTerm)
        vexoTerm->kill();
}

void SessionTab::handleTerminalFinished(int exitCode)
{
    switch (state) {
    case SessionState::Disconnected:
        return;
    case SessionState::Connected:
        // A failed log-in ends here too: ssh ran, so the session closed.
        if (exitCode != 0)
            onBackendEventLogged(QStringLiteral("SSH session closed with exit code %1.").arg(exitCode));
        onBackendStateChanged(SessionState::Disconnected, QStringLiteral("SSH session closed."));
        return;
    default:
        if (exitCode != 0) {
            onBackendEventLogged(QStringLiteral("Error: ssh exited with code %1").arg(exitCode));
            onBackendStateChanged(SessionState::Failed, QStringLiteral("SSH session exited unexpectedly."));
        } else {
            onBackendStateChanged(SessionState::Disconnected, QStringLiteral("SSH session ended."));
        }
        return;
    }
}

void SessionTab::onTerminalCwdChanged(QString cwd)
{
    if (!cwd.trimmed().isEmpty())
        onBackendEventLogged(QStringLiteral("Remote cwd: %1").arg(cwd));
}
