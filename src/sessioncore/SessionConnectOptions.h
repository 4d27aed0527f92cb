#pragma once
// What one connect request carries from a session tab to its backend. Never
// persisted: the password lives only here and in the backend's copy.

#include <QMetaType>
#include <QString>

struct SessionConnectOptions {
    QString password;
    QString privateKeyPath;   // empty: the profile's own path
    QString knownHostsPolicy; // empty: the profile's own policy
};

Q_DECLARE_METATYPE(SessionConnectOptions)
