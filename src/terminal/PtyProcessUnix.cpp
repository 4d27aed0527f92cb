#include "terminal/PtyProcessUnix.h"

#include "terminal/PtyReaper.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The widget is handed output in chunks of at most ChunkSize bytes, but a
// read takes all that is waiting, up to ReadSize: a flood needs fewer reads,
// each of which takes the tty's locks that the child's writes wait on.
constexpr int ChunkSize = 4096;
constexpr int ReadSize = 16 * ChunkSize;
// Undelivered chunks the reader allows before it waits for the GUI thread,
// and the count at which it reads again: the gap keeps the two threads from
// waking each other for every single chunk. With 1 MiB in flight the child
// goes on writing through a long frame, and the 512 KiB left when reading
// resumes outlast the restart of a child that was blocked: with a quarter
// of that, the GUI thread ran dry and slept a quarter of a flood away.
constexpr int MaxChunksInFlight = 256;
constexpr int ResumeReadingAt = 128;
// Chunks per queued call at most, and queued calls the GUI thread has not
// taken yet: the reader holds the rest. The GUI thread's event loop (keys,
// the frame timer) then meets at most one call of 256 KiB between its turns,
// and the next one is there as soon as it takes that one.
constexpr int MaxChunksPerBatch = 64;
constexpr int MaxCallsInFlight = 1;
// Once the child has exited, its output is complete when the master stays
// quiet this long, or at the latest after DrainMaxMs: a background process
// may hold the slave open, and write to it, for ever.
constexpr int DrainQuietMs = 100;
constexpr int DrainMaxMs = 1000;
// Poll interval for the child's exit where pidfd_open is missing.
constexpr int ReapPollMs = 50;
// How long a hung-up child may take to exit before it is killed.
constexpr int KillGraceMs = 300;

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Owns a descriptor during start(), so every failure path closes it.
struct ScopedFd {
    int fd = -1;
    ~ScopedFd() { closeFd(fd); }
    int release()
    {
        const int kept = fd;
        fd = -1;
        return kept;
    }
};

winsize toWinsize(const QSize &size)
{
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(qBound(0, size.width(), 0xffff));
    ws.ws_row = static_cast<unsigned short>(qBound(0, size.height(), 0xffff));
    return ws;
}

// Everything the child needs, built before fork: after it only
// async-signal-safe calls are allowed.
struct SpawnPlan {
    QByteArray path;
    QByteArray directory;
    std::vector<QByteArray> storage;
    std::vector<char *> argv;
    std::vector<char *> envp;
    int maxFd = 1024;

    SpawnPlan(const QString &resolved, const QString &program, const QStringList &arguments,
              const QStringList &environment, const QString &workingDirectory)
        : path(QFile::encodeName(resolved))
        , directory(QFile::encodeName(workingDirectory))
    {
        storage.reserve(1 + arguments.size() + environment.size());
        storage.push_back(QFile::encodeName(program));
        for (const QString &argument : arguments)
            storage.push_back(argument.toLocal8Bit());
        for (const QString &entry : environment)
            storage.push_back(entry.toLocal8Bit());
        const size_t argc = 1 + arguments.size();
        for (size_t i = 0; i < storage.size(); ++i)
            (i < argc ? argv : envp).push_back(const_cast<char *>(storage[i].constData()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            maxFd = static_cast<int>(qMin<rlim_t>(limit.rlim_cur, 65536));
    }
};

[[noreturn]] void failChild(int errorFd, int error)
{
    while (::write(errorFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

// Between fork and exec: async-signal-safe calls only.
[[noreturn]] void runChild(const SpawnPlan &plan, int slave, int errorFd)
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            sigaction(sig, &defaultAction, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    // Keep both descriptors clear of 0..2 before the dup2s overwrite them.
    if (errorFd <= 2) {
        const int moved = fcntl(errorFd, F_DUPFD_CLOEXEC, 3);
        if (moved < 0)
            failChild(errorFd, errno);
        errorFd = moved;
    }
    if (slave <= 2)
        slave = fcntl(slave, F_DUPFD_CLOEXEC, 3);
    if (slave < 0)
        failChild(errorFd, errno);

    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) < 0)
        failChild(errorFd, errno);
    for (int fd = 0; fd <= 2; ++fd) {
        if (dup2(slave, fd) < 0)
            failChild(errorFd, errno);
    }
    ::close(slave);
    if (!plan.directory.isEmpty() && chdir(plan.directory.constData()) < 0)
        failChild(errorFd, errno);

    // Descriptors other code opened without close-on-exec must not reach the child.
#ifdef CLOSE_RANGE_CLOEXEC
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
#endif
    {
        for (int fd = 3; fd < plan.maxFd; ++fd)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }

    execve(plan.path.constData(), plan.argv.data(), plan.envp.data());
    failChild(errorFd, errno);
}

pid_t forkChild(const SpawnPlan &plan, int slave, int errorFd)
{
    // Signals stay blocked across fork so no handler of ours runs in the child
    // before it has reset them.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = fork();
    if (pid == 0)
        runChild(plan, slave, errorFd);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return pid;
}

// The pipe closes on a successful exec; otherwise it carries the child's errno.
bool execSucceeded(int errorRead)
{
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(errorRead, &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    return got == 0;
}

int openPidfd(int pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

} // namespace

PtyProcessUnix::PtyProcessUnix(QObject *parent)
    : PtyProcess(parent)
{
}

PtyProcessUnix::~PtyProcessUnix()
{
    kill();
}

QString PtyProcessUnix::findProgram(const QString &program, const QString &searchPath)
{
    if (program.isEmpty() || program.contains(QLatin1Char('/')))
        return program;
    for (const QString &directory : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QFileInfo candidate(QDir(directory), program);
        if (candidate.isFile() && ::access(QFile::encodeName(candidate.filePath()).constData(), X_OK) == 0)
            return candidate.absoluteFilePath();
    }
    return {};
}

QPair<int, int> PtyProcessUnix::exitResult(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return {WEXITSTATUS(waitStatus), 0};
    if (WIFSIGNALED(waitStatus))
        return {128 + WTERMSIG(waitStatus), 1};
    return {-1, 1};
}

bool PtyProcessUnix::openTerminal(const QSize &size, int *slave)
{
    ScopedFd master{posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)};
    char name[128];
    if (master.fd < 0 || grantpt(master.fd) != 0 || unlockpt(master.fd) != 0
        || ptsname_r(master.fd, name, sizeof name) != 0)
        return false;
    const winsize ws = toWinsize(size);
    if (ioctl(master.fd, TIOCSWINSZ, &ws) != 0)
        return false;
    *slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (*slave < 0)
        return false;
    // Canonical-mode erase then removes whole UTF-8 characters.
    termios attributes{};
    if (tcgetattr(*slave, &attributes) == 0) {
        attributes.c_iflag |= IUTF8;
        tcsetattr(*slave, TCSANOW, &attributes);
    }
    // Non-blocking, so write() never stalls the GUI thread on a child that does not read.
    fcntl(master.fd, F_SETFL, fcntl(master.fd, F_GETFL) | O_NONBLOCK);
    m_master = master.release();
    return true;
}

bool PtyProcessUnix::start(const QSize &size)
{
    if (program().isEmpty() || m_started)
        return false;
    QProcessEnvironment environment = processEnvironment();
    if (environment.inheritsFromParent())
        environment = QProcessEnvironment::systemEnvironment();
    QString searchPath = environment.contains(QStringLiteral("PATH"))
        ? environment.value(QStringLiteral("PATH")) : qEnvironmentVariable("PATH");
    if (searchPath.isEmpty())
        searchPath = QStringLiteral("/usr/bin:/bin");
    const QString resolved = findProgram(program(), searchPath);
    if (resolved.isEmpty())
        return false;
    const SpawnPlan plan(resolved, program(), arguments(), environment.toStringList(),
                         workingDirectory());

    const auto fail = [this] {
        closeDescriptors();
        return false;
    };
    ScopedFd slave;
    int errorPipe[2];
    int wakePipe[2];
    if (!openTerminal(size, &slave.fd) || pipe2(errorPipe, O_CLOEXEC) != 0)
        return fail();
    ScopedFd errorRead{errorPipe[0]};
    ScopedFd errorWrite{errorPipe[1]};
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail();
    m_wakeRead = wakePipe[0];
    m_wakeWrite = wakePipe[1];
    m_creditFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_creditFd < 0)
        return fail();

    const pid_t pid = forkChild(plan, slave.fd, errorWrite.fd);
    if (pid < 0)
        return fail();
    closeFd(slave.fd);
    closeFd(errorWrite.fd);
    if (!execSucceeded(errorRead.fd)) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return fail();
    }

    m_pid = pid;
    m_pidfd = openPidfd(pid);
    m_started = true;
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyProcessUnix::flushPendingWrite);
    m_reader = std::thread([this] { readLoop(); });
    return true;
}

void PtyProcessUnix::closeDescriptors()
{
    closeFd(m_master);
    closeFd(m_wakeRead);
    closeFd(m_wakeWrite);
    closeFd(m_creditFd);
    closeFd(m_pidfd);
}

bool PtyProcessUnix::reapChild(int *waitStatus)
{
    pid_t result;
    do {
        result = waitpid(m_pid, waitStatus, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return false;
    if (result < 0)
        *waitStatus = -1;  // reaped elsewhere: the status is lost
    m_reaped = true;
    return true;
}

// Reader thread: touches only the descriptors and posts queued calls.
void PtyProcessUnix::readLoop()
{
    std::vector<char> buffer(ReadSize);
    QByteArrayList held; // read, not handed over yet
    // Hands held chunks to the GUI thread, as many calls as it may have
    // queued (all of them at the end of the output), in order.
    auto handOver = [&](bool all) {
        for (;;) {
            while (!held.isEmpty() && (all || m_callsInFlight.load() < MaxCallsInFlight)) {
                const qsizetype count = std::min<qsizetype>(held.size(), MaxChunksPerBatch);
                const QByteArrayList batch = held.mid(0, count);
                held.remove(0, count);
                ++m_callsInFlight;
                QMetaObject::invokeMethod(this, "onReadThreadData", Qt::QueuedConnection,
                                          Q_ARG(QByteArrayList, batch));
            }
            if (held.isEmpty())
                return;
            // Asked before looking again: a call taken in between either
            // shows here or finds the request and signals.
            m_wantsCall.store(true);
            if (m_callsInFlight.load() >= MaxCallsInFlight)
                return;
        }
    };
    int waitStatus = 0;
    bool exited = false;
    bool outputClosed = false;
    QDeadlineTimer drainEnd;
    while (!outputClosed) {
        const bool throttled = m_inFlight.load() >= MaxChunksInFlight;
        pollfd fds[4] = {{m_wakeRead, POLLIN, 0}, {throttled ? -1 : m_master, POLLIN, 0},
                         {exited ? -1 : m_pidfd, POLLIN, 0}, {m_creditFd, POLLIN, 0}};
        const int timeout = exited ? DrainQuietMs : (m_pidfd < 0 ? ReapPollMs : -1);
        const int ready = poll(fds, 4, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[0].revents != 0)
            return;
        if (fds[3].revents != 0) {
            eventfd_t credits;
            eventfd_read(m_creditFd, &credits);
        }
        if (exited && !throttled && (ready == 0 || drainEnd.hasExpired()))
            break;
        if (fds[1].revents != 0) {
            // What is already waiting goes to the GUI thread in few queued
            // calls, as chunks of at most ChunkSize: a flood costs one thread
            // handoff per batch instead of per 4096 bytes. The descriptor
            // does not block: reading on until it has nothing (EAGAIN) costs
            // no extra call per chunk.
            for (;;) {
                const ssize_t n = ::read(m_master, buffer.data(), buffer.size());
                if (n > 0) {
                    int chunks = 0;
                    for (ssize_t at = 0; at < n; at += ChunkSize, ++chunks)
                        held.append(QByteArray(buffer.data() + at, int(std::min<ssize_t>(ChunkSize, n - at))));
                    m_inFlight += chunks;
                    handOver(false);
                    if (m_inFlight.load() >= MaxChunksInFlight)
                        break;
                    continue;
                }
                if (n == 0 || (errno != EINTR && errno != EAGAIN))
                    outputClosed = true;  // EIO: every slave descriptor is closed
                break;
            }
        }
        handOver(false);
        if (!exited && (fds[2].revents != 0 || m_pidfd < 0)) {
            exited = reapChild(&waitStatus);
            drainEnd.setRemainingTime(DrainMaxMs);
        }
    }
    handOver(true);
    // The output is closed but the child may still run.
    while (!exited) {
        pollfd fds[2] = {{m_wakeRead, POLLIN, 0}, {m_pidfd, POLLIN, 0}};
        const int ready = poll(fds, 2, m_pidfd < 0 ? ReapPollMs : -1);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && fds[0].revents != 0)
            return;
        exited = reapChild(&waitStatus);
    }
    const QPair<int, int> result = waitStatus == -1 ? qMakePair(-1, 1) : exitResult(waitStatus);
    QMetaObject::invokeMethod(this, "onReadThreadFinished", Qt::QueuedConnection,
                              Q_ARG(int, result.first), Q_ARG(int, result.second));
}

void PtyProcessUnix::onReadThreadData(QByteArrayList chunks)
{
    // Taken: the reader may queue the next call now.
    if (m_callsInFlight.fetch_sub(1) == MaxCallsInFlight && m_wantsCall.exchange(false) && m_creditFd >= 0)
        eventfd_write(m_creditFd, 1);
    // A receiver may delete this object on any chunk.
    const QPointer<PtyProcessUnix> alive(this);
    for (const QByteArray &data : std::as_const(chunks)) {
        if (m_inFlight.fetch_sub(1) == ResumeReadingAt + 1 && m_creditFd >= 0)
            eventfd_write(m_creditFd, 1);
        if (!data.isEmpty())
            emit readyRead(data);
        if (!alive)
            return;
    }
}

void PtyProcessUnix::onReadThreadFinished(int exitCode, int exitStatus)
{
    if (!m_killed)
        emit finished(exitCode, exitStatus);
}

qsizetype PtyProcessUnix::writeSome(const char *data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_master, data + done, size - done);
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EAGAIN)
            break;
        else if (!(n < 0 && errno == EINTR))
            return -1;
    }
    return done;
}

bool PtyProcessUnix::write(const QByteArray &data)
{
    if (m_master < 0)
        return false;
    if (data.isEmpty())
        return true;
    const qsizetype queued = m_pendingWrite.size() - m_pendingSent;
    if (queued > 0) {
        if (queued + data.size() > maxQueuedWrite)
            return false;
        m_pendingWrite += data;
        return true;
    }
    if (data.size() > maxQueuedWrite)
        return false;
    const qsizetype done = writeSome(data.constData(), data.size());
    if (done >= 0 && done < data.size()) {
        m_pendingWrite = data.mid(done);
        m_pendingSent = 0;
        m_writeNotifier->setEnabled(true);
    }
    return true;
}

// The sent part is dropped only once it is half the buffer, so a long queue
// is not moved down for every few KiB the child reads.
void PtyProcessUnix::flushPendingWrite()
{
    const qsizetype done = writeSome(m_pendingWrite.constData() + m_pendingSent,
                                     m_pendingWrite.size() - m_pendingSent);
    if (done < 0) {
        m_pendingWrite.clear();  // the terminal is gone; nobody can read these
        m_pendingSent = 0;
    } else {
        m_pendingSent += done;
    }
    if (m_pendingSent == m_pendingWrite.size()) {
        m_pendingWrite.clear();
        m_pendingSent = 0;
        m_writeNotifier->setEnabled(false);
    } else if (m_pendingSent > m_pendingWrite.size() / 2) {
        m_pendingWrite.remove(0, m_pendingSent);
        m_pendingSent = 0;
    }
}

void PtyProcessUnix::resize(const QSize &size)
{
    if (m_master < 0)
        return;
    const winsize ws = toWinsize(size);
    ioctl(m_master, TIOCSWINSZ, &ws);
}

void PtyProcessUnix::kill()
{
    if (!m_started || m_killed)
        return;
    m_killed = true;
    if (m_reader.joinable()) {
        const char wake = 1;
        while (::write(m_wakeWrite, &wake, 1) < 0 && errno == EINTR) {
        }
        m_reader.join();
    }
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    m_pendingWrite.clear();
    m_pendingSent = 0;
    closeFd(m_master);
    if (!m_reaped) {
        // The child leads its own session, so its process group has its pid.
        ::kill(-m_pid, SIGHUP);
        ::kill(-m_pid, SIGCONT);
        PtyReaper::adopt(m_pid, m_pidfd, KillGraceMs);
        m_pidfd = -1; // the reaper's now
        m_reaped = true;
    }
    closeDescriptors();
}

bool PtyProcessUnix::isRoot() const
{
    if (!m_started || m_killed || m_reaped)
        return false;
    QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Uid:")) {
                // Real, effective, saved and filesystem ids: rights follow the effective one.
                const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
                return ids.size() > 1 && ids.at(1) == "0";
            }
        }
    }
    return geteuid() == 0;
}

QString PtyProcessUnix::foregroundProcessName() const
{
    if (m_master >= 0) {
        const pid_t group = tcgetpgrp(m_master);
        QFile comm(QStringLiteral("/proc/%1/comm").arg(group));
        if (group > 0 && comm.open(QIODevice::ReadOnly)) {
            QByteArray name = comm.readAll();
            if (name.endsWith('\n'))
                name.chop(1);
            if (!name.isEmpty())
                return QString::fromLocal8Bit(name);
        }
    }
    return QFileInfo(program()).baseName();
}
