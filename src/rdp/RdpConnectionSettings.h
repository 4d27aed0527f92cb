#pragma once
// What a profile asks of a FreeRDP connection, written into rdpSettings:
// desktop size rule, credentials, security mode and performance profile.
// Pure functions; the session thread calls them on its own settings.

#include <QSize>
#include <QString>

typedef struct rdp_settings rdpSettings;

// Width: 0 or less -> 1280, else 640..8192; height: 0 or less -> 720, else 360..4320.
QSize clampDesktopSize(int width, int height);

struct RdpCredentials {
    QString host;
    QString username;
    QString domain;

    // "user" or "domain\user", as the connect log line names the account.
    QString accountLabel() const;
};

// Trims the three and, when the domain is empty, splits "DOMAIN\user" and
// "user@domain" into user name and domain.
RdpCredentials splitCredentials(const QString &host, const QString &username, const QString &domain);

// Host, port, account, password, display control and desktop size, in the
// order the connection needs them. An empty user, domain or password is not
// set, so the library's default stays and authentication can report it.
void applyConnectionSettings(rdpSettings *settings, const RdpCredentials &credentials, int port,
                             const QString &password, QSize desktopSize);

// Both stop at the first rejected setting and return false.
bool applySecurityMode(rdpSettings *settings, const QString &normalizedMode);
bool applyPerformanceProfile(rdpSettings *settings, const QString &normalizedProfile);
