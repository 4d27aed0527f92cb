#pragma once
// Test fixture: xrdp and xrdp-sesman on 127.0.0.1 and a free port, with a
// local test user whose X session shows a solid desktop, an xclock and an
// xterm. Owned by one test executable; GUI thread. Needs root.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

class XrdpServer {
public:
    XrdpServer();
    ~XrdpServer();

    // Empty when the server can run here; else why not.
    QString unavailableReason() const;
    bool start(QString *error);
    void stop();
    // Restarts xrdp (not sesman) on the same port with a fresh key.
    bool restartWithNewCertificate(QString *error);
    // Kills xrdp and its connection processes at once, as a crash would.
    void kill();

    int port() const { return listenPort; }
    QString user() const;
    QString password() const { return userPassword; }
    static QColor desktopColor();
    QString homeDirectory() const;
    // typed.txt (what the xterm received) and xev.log (the xev window's events).
    QString readSessionFile(const QString &name) const;
    // Screen resizes the session's X server has made so far (its own log
    // lines), one per monitor layout xrdp carried out.
    int screenResizeCount() const;

    // The X display of the user's session (":10"), once a login created it.
    QString sessionDisplay() const;
    bool waitForSessionDisplay(int timeoutMs);
    // Runs a program against the session's display as root.
    int runOnDisplay(const QString &program, const QStringList &arguments, QString *output = nullptr,
                     int timeoutMs = 10000) const;

private:
    bool prepareUser(QString *error);
    bool writeConfig(QString *error);
    bool startXrdp(QString *error);
    void rememberPids() const;
    static void stopLeftovers();

    QTemporaryDir dir;
    int listenPort = 0;
    QString userPassword;
    pid_t sesmanPid = 0;
    pid_t xrdpPid = 0;
};
