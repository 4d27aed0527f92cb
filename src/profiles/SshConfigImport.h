#pragma once
// Profiles from an OpenSSH client configuration. The concrete names of its
// Host lines are collected (following Include, skipping patterns); what each
// name means is asked of OpenSSH itself with "ssh -G", never worked out
// here. Pure functions plus one process run per name; GUI thread.

#include "profiles/Profile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace SshConfigImport {

struct Entry {
    QString alias;    // the Host name, stored as profile name and host
    QString hostName; // what ssh connects to, for the user to recognise
    QString user;
    int port = 22;
    QString identityFile; // the first one that exists, or empty
};

// Concrete Host names of `configPath` and the files it includes, in order,
// each once; patterns (with "*", "?" or a leading "!") are left out.
QStringList hostAliases(const QString &configPath);
// An entry from the output of "ssh -G alias".
Entry fromSshG(const QString &alias, const QByteArray &output);
// Runs "ssh -G" (with -F for a configuration other than the user's own);
// nothing on failure, with a message.
std::optional<Entry> resolve(const QString &alias, const QString &configPath, QString *error);
// The profile for an entry: the alias as name and host, so that ssh still
// applies the rest of the configuration.
Profile toProfile(const Entry &entry, const QString &folder);
// The user's own configuration, ~/.ssh/config.
QString userConfigPath();

} // namespace SshConfigImport
