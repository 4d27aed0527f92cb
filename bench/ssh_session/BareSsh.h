#pragma once
// The anchor of the session benchmark: the same ssh command on a bare pty,
// read by poll() without any terminal emulation. Owned by the benchmark;
// one thread.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class BareSsh {
public:
    ~BareSsh();

    bool start(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
               int columns, int rows);
    bool write(const QByteArray &bytes);
    // Reads until the bytes after the last call's marker end up holding
    // marker; false on timeout or end of output.
    bool readUntil(const QByteArray &marker, int timeoutMs);
    // Bytes read by the last readUntil.
    qint64 bytesRead() const { return m_read; }
    void stop();

private:
    // Drops m_tail up to and including marker, if it holds it.
    bool takeThrough(const QByteArray &marker);

    int m_master = -1;
    pid_t m_pid = -1;
    QByteArray m_tail;
    qint64 m_read = 0;
};
