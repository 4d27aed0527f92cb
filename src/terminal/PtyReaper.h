#pragma once
// Ends and reaps the children PtyProcessUnix::kill() lets go of, so closing
// a tab never waits for its child: a hung-up child that is still there after
// the grace period gets SIGKILL, and is reaped once its pidfd (or a poll)
// says it exited. One per application, a child of it; GUI thread.

#include <QObject>

#include <vector>

class QSocketNotifier;
class QTimer;

class PtyReaper : public QObject {
public:
    // Takes over a hung-up child and its pidfd (-1 where there is none),
    // closing the pidfd once the child is reaped. Without an application
    // object there is no event loop to wait in: the child is killed and
    // reaped at once.
    static void adopt(int pid, int pidfd, int graceMs);
    // Children taken over and not reaped yet.
    static int pendingCount();

    // Kills and reaps every child left.
    ~PtyReaper() override;

private:
    struct Orphan {
        int pid = -1;
        int pidfd = -1;
        QSocketNotifier *exited = nullptr; // on the pidfd
        QTimer *poll = nullptr;            // without a pidfd
        QTimer *grace = nullptr;
    };

    explicit PtyReaper(QObject *parent);
    static PtyReaper *instance();
    void tryReap(int pid);
    void forceKill(int pid);
    void release(Orphan &orphan);

    std::vector<Orphan> m_orphans;
};
