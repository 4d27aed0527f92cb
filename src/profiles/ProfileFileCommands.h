#pragma once
// Profiles to and from files for the profiles window: importing and
// exporting .rdp files, asking for the file and reporting failures in
// boxes. Owned by ProfilesWindow; GUI thread.

#include "profiles/Profile.h"

#include <QSet>
#include <QString>

#include <optional>

class QWidget;

class ProfileFileCommands {
public:
    explicit ProfileFileCommands(QWidget *parent);

    // A profile read from a .rdp file the user picks, placed in `folder`
    // and renamed like a copy when its name is `taken`; nothing when
    // cancelled or unreadable (said in a box). Nothing is stored.
    std::optional<Profile> importRdpFile(const QString &folder, const QSet<QString> &taken);
    // Writes the profile to a .rdp file the user picks.
    void exportRdpFile(const Profile &profile);

private:
    QWidget *m_parent;
};
