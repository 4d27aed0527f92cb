/*
 * Helpers for tests that run real daemons on the local machine: they find and probe loopback
 * ports, end whole process trees, run command-line tools and prepare a certificate and a login
 * user. The process functions read Linux's /proc, and stopProcessTree builds on descendantsOf.
 * Certificate and user creation go through run(), which reduces a tool's outcome to one exit code,
 * with -1 for a run that gave none. Nothing is shared between calls, so each helper can be used
 * alone.
 */
#include "RdpPeerTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

namespace RdpPeerTools {

// Tests the effective user, so a process with raised rights counts as root.
bool isRoot()
{
    return geteuid() == 0;
}

namespace {

// The port and the address must be in network byte order, hence htons and htonl.
sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

// Binding to port 0 makes the kernel pick a port, which getsockname then reads back. Returns 0 on
// failure. The socket is closed before the return, so nothing reserves the port and the caller
// should bind it soon.
int freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Probes with a real connection that is closed at once, so the daemon sees a short-lived client
// each time.
bool isListening(int port)
{
    // 127.0.0.1, or ::1 where a daemon binds "localhost" to IPv6 (sesman).
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0) {
        sockaddr_in address = loopback(port);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        close(fd);
        if (ok)
            return true;
    }
    fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_port = htons(uint16_t(port));
    address6.sin6_addr = in6addr_loopback;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address6), sizeof(address6)) == 0;
    close(fd);
    return ok;
}

// Tries every 50 ms. With a timeout of 0 or less it returns false without probing.
bool waitForPort(int port, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (isListening(port))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Builds a parent-to-child map from one pass over /proc, then walks it breadth first from root,
// which is not part of the result. Prepending puts deeper processes first: if 10 has the children
// 11 and 12, and 11 has the child 13, the result is 13, 12, 11.
QList<pid_t> descendantsOf(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        // The last ")" ends the name even if the name contains one. Skipping ") " leaves the state
        // as field 0 and the parent as field 1: "12 (a) b) S 7" gives parent 7.
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(pid_t(fields.at(1).toInt()), pid);
    }
    QList<pid_t> result;
    QList<pid_t> pending{root};
    while (!pending.isEmpty()) {
        const pid_t parent = pending.takeFirst();
        auto [begin, end] = children.equal_range(parent);
        for (auto it = begin; it != end; ++it) {
            result.prepend(it->second);
            pending.append(it->second);
        }
    }
    return result;
}

// Sends SIGTERM to the whole tree, waits up to graceMs for it to go, then sends SIGKILL to what is
// left.
void stopProcessTree(pid_t pid, int graceMs)
{
    // kill() takes 0 and negative numbers as process groups, so they must not get through.
    if (pid <= 0)
        return;
    // Collected before the first signal: when a parent dies its children get a new parent and
    // could no longer be found from pid.
    QList<pid_t> all = descendantsOf(pid);
    all.append(pid);
    for (pid_t p : all)
        kill(p, SIGTERM);
    QElapsedTimer timer;
    timer.start();
    const auto alive = [](pid_t p) {
        int status = 0;
        // waitpid reaps p if it is our own child. For other processes it fails, and signal 0 then
        // only asks whether p exists.
        if (waitpid(p, &status, WNOHANG) == p || kill(p, 0) != 0)
            return false;
        // A zombie of someone else's child is gone for our purpose.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
    };
    while (timer.elapsed() < graceMs) {
        bool any = false;
        for (pid_t p : all)
            any = any || alive(p);
        if (!any)
            break;
        QThread::msleep(50);
    }
    for (pid_t p : all) {
        if (alive(p))
            kill(p, SIGKILL);
    }
    int status = 0;
    // Reaps the root if it is our child and still unreaped, waiting for its end if need be. If
    // alive() has already reaped it, the call fails at once.
    waitpid(pid, &status, 0);
}

// Returns the exit code, or -1 if the program does not start within 5 seconds, overruns timeoutMs
// or crashes. Output is standard output and error merged; it is left untouched on a failed start
// or a timeout, but filled in for a non-zero exit.
int run(const QString &program, const QStringList &arguments, QString *output,
        const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return -1;
    // A program that reads standard input gets end of file instead of waiting for the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool makeCertificate(const QString &certificatePath, const QString &keyPath, QString *error)
{
    QString output;
    const int rc = run(QStringLiteral("openssl"),
                       {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                        QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                        QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                        QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certificatePath},
                       &output);
    if (rc != 0 && error)
        *error = QStringLiteral("openssl req failed: ") + output;
    return rc == 0;
}

// Creates the user only if id does not know the name, but sets the password in either case, so an
// existing account's password is replaced. Both tools need root rights. Unlike in makeCertificate,
// error must not be null.
bool ensureLocalUser(const QString &name, const QString &password, QString *error)
{
    if (run(QStringLiteral("id"), {name}) != 0
        && run(QStringLiteral("useradd"), {QStringLiteral("-m"), QStringLiteral("-s"), QStringLiteral("/bin/bash"), name})
               != 0) {
        *error = QStringLiteral("useradd %1 failed").arg(name);
        return false;
    }
    // Not done with run(), which closes standard input without writing. Sending the password that
    // way also keeps it out of the process list.
    QProcess chpasswd;
    chpasswd.start(QStringLiteral("chpasswd"));
    chpasswd.write(QStringLiteral("%1:%2\n").arg(name, password).toUtf8());
    // chpasswd reads until end of file, so without this it would not finish.
    chpasswd.closeWriteChannel();
    if (!chpasswd.waitForFinished(10000) || chpasswd.exitCode() != 0) {
        *error = QStringLiteral("chpasswd failed for %1").arg(name);
        return false;
    }
    return true;
}

QString randomPassword()
{
    // Leaves out l, I, O, 0 and 1, which are easily confused. It has no colon or line break
    // either, so the result fits chpasswd's name:password line.
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    for (int i = 0; i < 16; ++i)
        password.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof(alphabet) - 1))]));
    return password;
}

} // namespace RdpPeerTools
