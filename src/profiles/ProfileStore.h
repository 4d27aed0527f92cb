#pragma once
// The SQLite store of profiles and registered folders. Owned by the profiles
// window; GUI thread only (Qt SQL connections are thread-bound). Keeps no
// handle: every operation fetches the connection "quorvel_main" by name.

#include "profiles/Profile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlQuery;

enum class ProfileSortOrder { Name = 0, Protocol = 1, Host = 2 };

// A listing without copies: pointers into rows that `owner` keeps alive for
// as long as the snapshot lives, whatever the store does meanwhile.
struct ProfileSnapshot {
    std::shared_ptr<const void> owner;
    QList<const Profile *> profiles;
    // Each profile's row number among the owner's rows (below rowCount): a
    // dense key for what callers keep per profile, without hashing.
    QList<int> rows;
    int rowCount = 0;
};

class ProfileStore {
public:
    ProfileStore();
    ~ProfileStore();
    ProfileStore(const ProfileStore &) = delete;
    ProfileStore &operator=(const ProfileStore &) = delete;

    static QString connectionName();
    // Folder of the database file: the writable application data location,
    // or the current directory when that is empty.
    static QString databaseDirectory();
    static QString databaseFileName();

    bool initialize();
    QString initError() const { return m_initError; }
    QString lastError() const { return m_lastError; }

    bool ensureSchema();
    static bool validateProfile(const Profile &profile, QString *message);

    QList<Profile> listProfiles(const QString &searchText, int sortOrder) const;
    QList<Profile> listProfiles(const QString &searchText, ProfileSortOrder order) const
    {
        return listProfiles(searchText, int(order));
    }
    // The same listing as listProfiles, as a snapshot.
    ProfileSnapshot listProfileSnapshot(const QString &searchText, int sortOrder) const;
    std::optional<Profile> findProfile(qint64 id) const;
    std::optional<Profile> createProfile(const Profile &profile);
    bool updateProfile(const Profile &profile);
    bool deleteProfile(qint64 id);
    QStringList listFolders() const;
    bool createFolder(const QString &path);

private:
    // The registered connection, or nothing when the store is unavailable.
    // Clears lastError when it answers.
    std::optional<QSqlDatabase> database() const;
    void fail(const QSqlQuery &query) const;
    // The listing from the rows kept in memory, or nothing when SQL must
    // answer (rows or search text SQLite would treat in ways not redone here).
    std::optional<ProfileSnapshot> listFromMemory(const QSqlDatabase &db, const QString &search, int sortOrder) const;

    QString m_initError;
    mutable QString m_lastError;
    // Drops everything kept in memory; every write of the store calls it.
    void forgetRows() const;

    // The profile rows as last loaded, with what they were loaded under.
    struct RowCache;
    mutable std::unique_ptr<RowCache> m_rows;
    // The registered folders likewise: a folder-view keystroke lists them.
    struct FolderCache;
    mutable std::unique_ptr<FolderCache> m_folders;
};
