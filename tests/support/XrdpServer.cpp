/*
 * Runs xrdp-sesman and xrdp from edited copies of the system's configuration, kept in a temporary
 * folder. start() first removes daemons of earlier runs and refuses to go on beside any others,
 * then prepares the user and the files, and starts sesman before xrdp, because xrdp passes logins
 * to it. PIDs are saved after each launch for the next run to find. Once a client has logged in,
 * its X server appears among sesman's descendants, where sessionDisplay() looks it up for the
 * tools that act on the session.
 */
#include "XrdpServer.h"

#include "RdpPeerTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace {

const QString testUser = QStringLiteral("quorvelrdp");
// PIDs of the last run, so that a crashed test's daemons are stopped by
// the next one.
const QString pidFile = QStringLiteral("/run/quorvel-xrdp-fixture.pids");

QString readFile(const QString &path)
{
    // An unreadable file gives an empty string. The /proc scans rely on this, as a process may
    // vanish between being listed and being read.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    // The count is compared in UTF-8 bytes, which is what write() returns, not in characters.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) == text.toUtf8().size();
}

QList<pid_t> processesNamed(const QStringList &names)
{
    QList<pid_t> found;
    // The numeric folders in /proc are the processes. The kernel cuts comm to 15 characters, so
    // only names up to that length can match; xrdp-sesman has 11.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric || !names.contains(readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed()))
            continue;
        const QString stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // The state letter follows the closing bracket of the name: in "812 (xrdp) Z 1" the
        // bracket is at index 9 and the letter at 11. The last bracket is taken because a name may
        // contain one itself. Zombies are left out, as they have already ended.
        if (stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2, 1) != QLatin1String("Z"))
            found.append(pid);
    }
    return found;
}

// Detached, with its output in a file: a daemon must not hold the test's
// own stdout open after the test has ended.
pid_t startDaemon(const QString &program, const QString &config, const QString &outputPath)
{
    QProcess process;
    process.setProgram(program);
    // With --nodaemon the program does not fork into the background, so the PID returned is that
    // of the daemon and not of a parent that has exited.
    process.setArguments({QStringLiteral("--nodaemon"), QStringLiteral("-c"), config});
    process.setStandardOutputFile(outputPath);
    process.setStandardErrorFile(outputPath, QIODevice::Append);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    return process.startDetached(&pid) ? pid_t(pid) : 0;
}

} // namespace

XrdpServer::XrdpServer() = default;

XrdpServer::~XrdpServer()
{
    stop();
}

QString XrdpServer::unavailableReason() const
{
    if (!RdpPeerTools::isRoot())
        return QStringLiteral("xrdp tests need root (local user, PAM login, /run/xrdp)");
    for (const char *tool : {"xrdp", "xrdp-sesman", "openssl", "xdotool", "xclip", "useradd", "chpasswd"}) {
        // The daemons and account tools may live in /usr/sbin, which is not on every PATH.
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()
            && !QFile::exists(QStringLiteral("/usr/sbin/") + QLatin1String(tool)))
            return QStringLiteral("%1 is not installed (run scripts/bootstrap-deps.sh as root)").arg(tool);
    }
    if (!QFile::exists(QStringLiteral("/usr/lib/xorg/modules/libxorgxrdp.so")))
        return QStringLiteral("xorgxrdp is not installed (run scripts/bootstrap-deps.sh as root)");
    return QString();
}

QString XrdpServer::user() const
{
    return testUser;
}

QString XrdpServer::homeDirectory() const
{
    return QStringLiteral("/home/") + testUser;
}

QString XrdpServer::readSessionFile(const QString &name) const
{
    return readFile(homeDirectory() + QLatin1Char('/') + name);
}

int XrdpServer::screenResizeCount() const
{
    // Counts over the whole log since sesman started, so a test should compare with a count taken
    // before its resize.
    return int(readFile(dir.filePath(QStringLiteral("sesman.out"))).count(QStringLiteral("screen resized to ")));
}

QColor XrdpServer::desktopColor()
{
    return QColor(0x33, 0x66, 0xcc);
}

void XrdpServer::stopLeftovers()
{
    // Daemons of an earlier run that ended without stop(): recorded by PID,
    // or recognised by their configuration in a fixture folder (a session's
    // sesman child outlives a killed parent).
    QList<pid_t> leftovers;
    // A word that is not a number becomes 0; it has no entry in /proc, so the name check below
    // drops it.
    for (const QString &word : readFile(pidFile).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        leftovers.append(word.toInt());
    // This must match the name of the fixture's folder; by default QTemporaryDir uses the
    // application name, a dash and random characters. The daemons' command lines contain it
    // through the -c argument.
    const QString fixtureDir = QDir::tempPath() + QLatin1Char('/') + QCoreApplication::applicationName() + QLatin1Char('-');
    for (pid_t pid : processesNamed({QStringLiteral("xrdp"), QStringLiteral("xrdp-sesman")})) {
        if (readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(fixtureDir))
            leftovers.append(pid);
    }
    for (pid_t pid : leftovers) {
        // The name is read again just before stopping, because a saved PID may by now belong to an
        // unrelated process. It also skips a PID listed twice once the first pass has ended it.
        const QString comm = readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed();
        if (comm == QLatin1String("xrdp") || comm == QLatin1String("xrdp-sesman"))
            RdpPeerTools::stopProcessTree(pid);
    }
    QFile::remove(pidFile);
}

void XrdpServer::rememberPids() const
{
    // Each call replaces the whole file, so it has to write both PIDs.
    writeFile(pidFile, QStringLiteral("%1 %2").arg(sesmanPid).arg(xrdpPid));
}

bool XrdpServer::start(QString *error)
{
    const QString reason = unavailableReason();
    if (!reason.isEmpty()) {
        *error = reason;
        return false;
    }
    // Has to come before the scan below, which would otherwise report this fixture's own old
    // daemons as foreign.
    stopLeftovers();
    // Another xrdp would compete for sesman's port and for the files in /run/xrdp that are deleted
    // below.
    const QList<pid_t> foreign = processesNamed({QStringLiteral("xrdp"), QStringLiteral("xrdp-sesman")});
    if (!foreign.isEmpty()) {
        *error = QStringLiteral("an xrdp not started by this fixture is running (pid %1); stop it first")
                     .arg(foreign.first());
        return false;
    }
    if (!dir.isValid() || !prepareUser(error) || !writeConfig(error))
        return false;
    RdpPeerTools::run(QStringLiteral("/usr/share/xrdp/socksetup"), {});
    // No daemon of either name was running at the scan above, so PID files found here are stale.
    QFile::remove(QStringLiteral("/run/xrdp/xrdp.pid"));
    QFile::remove(QStringLiteral("/run/xrdp/xrdp-sesman.pid"));

    const pid_t started = startDaemon(QStringLiteral("xrdp-sesman"), dir.filePath("sesman.ini"),
                                      dir.filePath("sesman.out"));
    if (started == 0) {
        *error = QStringLiteral("xrdp-sesman did not start");
        return false;
    }
    sesmanPid = started;
    // Saved before the wait, so that sesman can be found even if the test dies while waiting.
    rememberPids();
    // writeConfig() changes only the log path in sesman.ini, so the port is the one in the
    // system's file, expected to be 3350.
    if (!RdpPeerTools::waitForPort(3350, 5000)) {
        *error = QStringLiteral("xrdp-sesman did not listen on port 3350; see ") + dir.filePath("sesman.log");
        return false;
    }
    return startXrdp(error);
}

bool XrdpServer::startXrdp(QString *error)
{
    // Also used after a certificate change, so it relies only on files and a port that
    // writeConfig() has already set up.
    const pid_t started = startDaemon(QStringLiteral("xrdp"), dir.filePath("xrdp.ini"), dir.filePath("xrdp.out"));
    if (started == 0) {
        *error = QStringLiteral("xrdp did not start");
        return false;
    }
    xrdpPid = started;
    rememberPids();
    if (!RdpPeerTools::waitForPort(listenPort, 8000)) {
        *error = QStringLiteral("xrdp did not listen on 127.0.0.1:%1; see %2")
                     .arg(listenPort)
                     .arg(dir.filePath("xrdp.log"));
        return false;
    }
    return true;
}

bool XrdpServer::prepareUser(QString *error)
{
    const QString home = homeDirectory();
    userPassword = RdpPeerTools::randomPassword();
    if (!RdpPeerTools::ensureLocalUser(testUser, userPassword, error))
        return false;
    // No window manager: a backdrop in the desktop colour, an xev window
    // whose events the tests read, an xclock, and the xterm that writes
    // what is typed into it to a file.
    const QString session = QStringLiteral(
                                "#!/bin/sh\n"
                                "xsetroot -solid '%1'\n"
                                "xterm -name backdrop -bg '%1' -geometry 400x200+0+0 -e sleep 1000000 &\n"
                                "xdotool search --sync --onlyvisible --classname backdrop >/dev/null\n"
                                "xev -name events -geometry 200x150+700+40 > \"$HOME/xev.log\" &\n"
                                "xdotool search --sync --onlyvisible --name events >/dev/null\n"
                                "xclock -geometry 160x160-0+0 &\n"
                                "exec xterm -name typing -geometry 80x24+40+40 -e sh -c 'cat > \"$HOME/typed.txt\"'\n")
                                .arg(desktopColor().name());
    const QString xsession = home + QStringLiteral("/.xsession");
    if (!writeFile(xsession, session)) {
        *error = QStringLiteral("cannot write ") + xsession;
        return false;
    }
    QFile::setPermissions(xsession, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther);
    // The script was written as root; the session user has to own it to run it under the mode set
    // above.
    RdpPeerTools::run(QStringLiteral("chown"), {testUser + QLatin1Char(':') + testUser, xsession});
    return true;
}

bool XrdpServer::writeConfig(QString *error)
{
    listenPort = RdpPeerTools::freeLoopbackPort();
    if (!RdpPeerTools::makeCertificate(dir.filePath("cert.pem"), dir.filePath("key.pem"), error))
        return false;
    // If the system file cannot be read, the list holds no port= line, and the portDone check
    // below turns that into an error.
    QStringList lines = readFile(QStringLiteral("/etc/xrdp/xrdp.ini")).split(QLatin1Char('\n'));
    bool portDone = false;
    for (QString &line : lines) {
        // Only the first port= belongs to the listener; the others are the
        // session back ends', and changing them breaks the login.
        if (!portDone && line.startsWith(QLatin1String("port="))) {
            line = QStringLiteral("port=tcp://127.0.0.1:%1").arg(listenPort);
            portDone = true;
        } else if (line.startsWith(QLatin1String("crypt_level="))) {
            line = QStringLiteral("crypt_level=fips");
        } else if (line.startsWith(QLatin1String("certificate="))) {
            line = QStringLiteral("certificate=") + dir.filePath("cert.pem");
        } else if (line.startsWith(QLatin1String("key_file="))) {
            line = QStringLiteral("key_file=") + dir.filePath("key.pem");
        } else if (line.startsWith(QLatin1String("LogFile="))) {
            line = QStringLiteral("LogFile=") + dir.filePath("xrdp.log");
        }
    }
    QStringList sesman = readFile(QStringLiteral("/etc/xrdp/sesman.ini")).split(QLatin1Char('\n'));
    for (QString &line : sesman) {
        if (line.startsWith(QLatin1String("LogFile=")))
            line = QStringLiteral("LogFile=") + dir.filePath("sesman.log");
    }
    // Without a replaced port= line xrdp would not listen on listenPort, and startXrdp() would
    // only run into its timeout.
    if (!portDone || !writeFile(dir.filePath("xrdp.ini"), lines.join(QLatin1Char('\n')))
        || !writeFile(dir.filePath("sesman.ini"), sesman.join(QLatin1Char('\n')))) {
        *error = QStringLiteral("cannot write the xrdp configuration");
        return false;
    }
    return true;
}

bool XrdpServer::restartWithNewCertificate(QString *error)
{
    // Only xrdp is replaced; sesman keeps running with its sessions. The old process has to end
    // first because the new one binds the same port.
    RdpPeerTools::stopProcessTree(xrdpPid);
    xrdpPid = 0;
    QFile::remove(QStringLiteral("/run/xrdp/xrdp.pid"));
    // The new files take the old names, so xrdp.ini stays valid as written.
    if (!RdpPeerTools::makeCertificate(dir.filePath("cert.pem"), dir.filePath("key.pem"), error))
        return false;
    return startXrdp(error);
}

void XrdpServer::kill()
{
    // xrdp serves each connection from a child of its own: that one too.
    if (xrdpPid <= 0)
        return;
    // Children go first: once the parent is dead they are adopted by another process and can no
    // longer be found through it. The check for a positive PID matters, since kill() with 0
    // signals the caller's own process group and with -1 every process it may signal.
    for (pid_t pid : RdpPeerTools::descendantsOf(xrdpPid))
        ::kill(pid, SIGKILL);
    ::kill(xrdpPid, SIGKILL);
}

void XrdpServer::stop()
{
    // The session (Xorg, the window manager's clients, chansrv) hangs below
    // sesman; xrdp forks one child per connection.
    for (pid_t *pid : {&xrdpPid, &sesmanPid}) {
        // The loop goes over pointers so that it can zero the members themselves, and a repeated
        // stop() does not reuse an old PID.
        RdpPeerTools::stopProcessTree(*pid);
        *pid = 0;
    }
    // Removed only after both daemons were stopped, so a test that dies halfway still leaves their
    // PIDs for the next run.
    QFile::remove(pidFile);
    QFile::remove(QStringLiteral("/run/xrdp/xrdp.pid"));
    QFile::remove(QStringLiteral("/run/xrdp/xrdp-sesman.pid"));
}

QString XrdpServer::sessionDisplay() const
{
    for (pid_t pid : RdpPeerTools::descendantsOf(sesmanPid)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // Arguments in /proc are separated by NUL bytes. From "/usr/lib/xorg/Xorg", ":10", "-auth"
        // the first names the program and ":10" is the display returned. With no Xorg below sesman
        // the result is empty.
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.isEmpty() || !args.first().endsWith("Xorg"))
            continue;
        for (const QByteArray &arg : args) {
            if (arg.startsWith(':'))
                return QString::fromLatin1(arg);
        }
    }
    return QString();
}

bool XrdpServer::waitForSessionDisplay(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const QString display = sessionDisplay();
        // The Xorg process can be seen before it accepts clients, so xdpyinfo has to connect as
        // well. The time limit is checked only between tries, so one last try can overrun it by
        // about 3 s.
        if (!display.isEmpty() && runOnDisplay(QStringLiteral("xdpyinfo"), {}, nullptr, 3000) == 0)
            return true;
        QThread::msleep(100);
    }
    return false;
}

int XrdpServer::runOnDisplay(const QString &program, const QStringList &arguments, QString *output,
                             int timeoutMs) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Looked up on each call, because a new session may get another display number.
    environment.insert(QStringLiteral("DISPLAY"), sessionDisplay());
    // The tools run as root, and the X server admits them through the session user's cookie file.
    environment.insert(QStringLiteral("XAUTHORITY"), QStringLiteral("/home/%1/.Xauthority").arg(testUser));
    return RdpPeerTools::run(program, arguments, output, environment, timeoutMs);
}
