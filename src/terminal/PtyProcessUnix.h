#pragma once
// PtyProcess on a POSIX pseudo-terminal (Linux): the child runs in its own
// session with the slave as controlling terminal. Owned like any PtyProcess;
// GUI thread, plus one reader thread that only reads and posts queued calls.
//
// Exit report: finished(exitCode, exitStatus) comes once, after the last
// readyRead of the child's output, when the child ends on its own. A normal
// exit gives (its exit code, 0); a child ended by a signal gives
// (128 + signal number, 1), the shell's convention and QProcess::CrashExit;
// a status some other code reaped first gives (-1, 1). After kill() no
// finished is emitted, even one already queued; queued output still is.
//
// A program with a slash is executed as given (relative to the working
// directory); a bare name is looked up on the PATH of the child's
// environment, or on this process's PATH when that has none.

#include "terminal/PtyProcess.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QPair>

#include <atomic>
#include <thread>

class QSocketNotifier;

class PtyProcessUnix : public PtyProcess {
    Q_OBJECT
public:
    explicit PtyProcessUnix(QObject *parent = nullptr);
    ~PtyProcessUnix() override;

    using PtyProcess::start;
    // False for an empty or unresolvable program, a program that cannot be
    // executed, a missing working directory, or a second start.
    bool start(const QSize &size) override;
    // Queues at most maxQueuedWrite bytes the child has not read yet.
    bool write(const QByteArray &data) override;
    void resize(const QSize &size) override;
    // Stops the reader and hangs the child up without waiting for it: a
    // child still there after a short grace is killed, and reaped once it
    // exits (PtyReaper).
    void kill() override;
    bool isRoot() const override;
    QString foregroundProcessName() const override;

    // The file a bare program name runs, or empty; a name with a slash comes
    // back unchanged. Empty entries of searchPath are skipped.
    static QString findProgram(const QString &program, const QString &searchPath);
    // finished's arguments for a waitpid status.
    static QPair<int, int> exitResult(int waitStatus);
    // A paste into a child that stopped reading must not fill the memory.
    static constexpr qsizetype maxQueuedWrite = 16 * 1024 * 1024;

private slots:
    void onReadThreadData(QByteArrayList chunks);
    void onReadThreadFinished(int exitCode, int exitStatus);

private:
    bool openTerminal(const QSize &size, int *slave);
    void readLoop();
    bool reapChild(int *waitStatus);
    void flushPendingWrite();
    qsizetype writeSome(const char *data, qsizetype size);
    void closeDescriptors();

    int m_master = -1;
    int m_wakeRead = -1;   // self-pipe: kill() writes, the reader's poll wakes
    int m_wakeWrite = -1;
    int m_pidfd = -1;      // -1 on kernels without pidfd_open; then polled
    // Chunks read but not yet delivered, posted or held by the reader. The
    // reader stops reading at a limit; the GUI side signals the eventfd as
    // it catches up, and as it takes each queued call.
    std::atomic<int> m_inFlight{0};
    // Queued calls the GUI thread has not taken yet (see MaxCallsInFlight),
    // and whether the reader holds chunks for the next one: only then does
    // taking a call signal the eventfd.
    std::atomic<int> m_callsInFlight{0};
    std::atomic<bool> m_wantsCall{false};
    int m_creditFd = -1;
    int m_pid = -1;
    // Set by whichever thread reaped the child; the pid is never signalled
    // after that, since it may already belong to another process.
    std::atomic<bool> m_reaped{false};
    bool m_started = false;
    bool m_killed = false;
    std::thread m_reader;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_pendingWrite;  // bytes the master did not take yet, in order,
    qsizetype m_pendingSent = 0; // from this offset on
};
