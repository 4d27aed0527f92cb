#pragma once
// Helpers shared by the RDP server fixtures: loopback ports, child
// processes stopped by PID with their descendants, and small tool runs.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace RdpPeerTools {

bool isRoot();
// An unused TCP port on 127.0.0.1 (bound and released).
int freeLoopbackPort();
bool waitForPort(int port, int timeoutMs);
bool isListening(int port);

// All processes whose parent chain leads to pid, deepest first.
QList<pid_t> descendantsOf(pid_t pid);
// SIGTERM, then SIGKILL after graceMs, for the descendants and then pid;
// waits for pid when it is our child.
void stopProcessTree(pid_t pid, int graceMs = 1500);

// Runs a program to its end; returns its exit code (-1 when it did not
// run or timed out) and fills *output with stdout and stderr.
int run(const QString &program, const QStringList &arguments, QString *output = nullptr,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(), int timeoutMs = 15000);

// A self-signed RSA certificate with CN=127.0.0.1.
bool makeCertificate(const QString &certificatePath, const QString &keyPath, QString *error);

// Creates the local user when missing (with a home) and sets its password.
bool ensureLocalUser(const QString &name, const QString &password, QString *error);

// A random password of letters and digits.
QString randomPassword();

} // namespace RdpPeerTools
