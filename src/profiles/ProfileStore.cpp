#include "profiles/ProfileStore.h"

#include "profiles/ProfileRows.h"
#include "profiles/ProfileSearch.h"
#include "profiles/ProfileValues.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kSelect = QStringLiteral(
    "SELECT id, name, host, port, username, domain, folder_path, protocol, auth_mode, private_key_path, "
    "known_hosts_policy, rdp_security_mode, rdp_performance_profile, tags FROM profiles ");

const QString kCreateProfiles = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS profiles (id INTEGER PRIMARY KEY AUTOINCREMENT,name TEXT NOT NULL UNIQUE,"
    "host TEXT NOT NULL DEFAULT '',port INTEGER NOT NULL DEFAULT 22,username TEXT NOT NULL DEFAULT '',"
    "domain TEXT NOT NULL DEFAULT '',folder_path TEXT NOT NULL DEFAULT '',protocol TEXT NOT NULL DEFAULT 'SSH',"
    "auth_mode TEXT NOT NULL DEFAULT 'Password',private_key_path TEXT NOT NULL DEFAULT '',"
    "known_hosts_policy TEXT NOT NULL DEFAULT 'Ask',rdp_security_mode TEXT NOT NULL DEFAULT 'Negotiate',"
    "rdp_performance_profile TEXT NOT NULL DEFAULT 'Balanced',tags TEXT NOT NULL DEFAULT '')");

const QString kCreateFolders = QStringLiteral("CREATE TABLE IF NOT EXISTS profile_folders (path TEXT PRIMARY KEY NOT NULL)");

// Columns an older release may lack, in the order they are added.
const struct {
    const char *column;
    const char *statement;
} kUpgrades[] = {
    {"host", "ALTER TABLE profiles ADD COLUMN host TEXT NOT NULL DEFAULT ''"},
    {"port", "ALTER TABLE profiles ADD COLUMN port INTEGER NOT NULL DEFAULT 22"},
    {"username", "ALTER TABLE profiles ADD COLUMN username TEXT NOT NULL DEFAULT ''"},
    {"domain", "ALTER TABLE profiles ADD COLUMN domain TEXT NOT NULL DEFAULT ''"},
    {"folder_path", "ALTER TABLE profiles ADD COLUMN folder_path TEXT NOT NULL DEFAULT ''"},
    {"protocol", "ALTER TABLE profiles ADD COLUMN protocol TEXT NOT NULL DEFAULT 'SSH'"},
    {"auth_mode", "ALTER TABLE profiles ADD COLUMN auth_mode TEXT NOT NULL DEFAULT 'Password'"},
    {"private_key_path", "ALTER TABLE profiles ADD COLUMN private_key_path TEXT NOT NULL DEFAULT ''"},
    {"known_hosts_policy", "ALTER TABLE profiles ADD COLUMN known_hosts_policy TEXT NOT NULL DEFAULT 'Ask'"},
    {"rdp_security_mode", "ALTER TABLE profiles ADD COLUMN rdp_security_mode TEXT NOT NULL DEFAULT 'Negotiate'"},
    {"rdp_performance_profile",
     "ALTER TABLE profiles ADD COLUMN rdp_performance_profile TEXT NOT NULL DEFAULT 'Balanced'"},
    {"tags", "ALTER TABLE profiles ADD COLUMN tags TEXT NOT NULL DEFAULT ''"},
};

// The profile columns plus the keys the listing compares, as SQLite's own
// lower() makes them, in bytes.
const QString kLoadRows = QStringLiteral(
    "SELECT id, name, host, port, username, domain, folder_path, protocol, auth_mode, private_key_path, "
    "known_hosts_policy, rdp_security_mode, rdp_performance_profile, tags, CAST(lower(name) AS BLOB), "
    "CAST(lower(host) AS BLOB), CAST(lower(tags) AS BLOB), CAST(lower(folder_path) AS BLOB), "
    "CAST(lower(protocol) AS BLOB) FROM profiles");

// Changes whenever what the listing reads may have changed: this
// connection's row changes, other connections' commits, the schema. Also
// lower-cases the search pattern the way the listing's statement does.
const QString kStamp = QStringLiteral(
    "SELECT d.data_version, total_changes(), s.schema_version, CAST(lower(?) AS BLOB) "
    "FROM pragma_data_version() d, pragma_schema_version() s");

// The same validation without a pattern, for the folder listing.
const QString kFolderStamp = QStringLiteral(
    "SELECT d.data_version, total_changes(), s.schema_version FROM pragma_data_version() d, pragma_schema_version() s");

// Longer patterns are left to SQLite, which refuses them past its limit.
constexpr qsizetype kLongPattern = 1000;

struct Stamp {
    const void *connection = nullptr;
    qint64 dataVersion = 0;
    qint64 totalChanges = 0;
    qint64 schemaVersion = 0;
    friend bool operator==(const Stamp &, const Stamp &) = default;
};

const void *connectionHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    return handle.isValid() ? *static_cast<const void *const *>(handle.constData()) : nullptr;
}

bool isTextValue(const QVariant &value)
{
    return !value.isNull() && value.typeId() == QMetaType::QString;
}

bool isPlainKey(const QVariant &value)
{
    return !value.isNull() && value.typeId() == QMetaType::QByteArray && ProfileSearch::isPlainUtf8(value.toByteArray());
}

// Every row, or nothing when a compared column holds a value that is not
// plain text, which only SQL answers exactly.
std::optional<QList<ProfileSearchIndex::Row>> loadRows(QSqlQuery &query)
{
    constexpr int kTextColumns[] = {1, 2, 6, 7, 13};
    QList<ProfileSearchIndex::Row> rows;
    bool plain = true;
    while (query.next()) {
        for (int column : kTextColumns)
            plain = plain && isTextValue(query.value(column));
        for (int column = 14; column < 19; ++column)
            plain = plain && isPlainKey(query.value(column));
        if (!plain)
            return std::nullopt;
        rows.append({ProfileRows::readForm(query), query.value(14).toByteArray(), query.value(15).toByteArray(),
                     query.value(16).toByteArray(), query.value(17).toByteArray(), query.value(18).toByteArray()});
    }
    return rows;
}

QString orderClause(int sortOrder)
{
    switch (sortOrder) {
    case int(ProfileSortOrder::Protocol):
        return QStringLiteral("ORDER BY lower(protocol) ASC, lower(name) ASC, id ASC");
    case int(ProfileSortOrder::Host):
        return QStringLiteral("ORDER BY lower(host) ASC, lower(name) ASC, id ASC");
    default:
        return QStringLiteral("ORDER BY lower(name) ASC, id ASC");
    }
}

// Creates each missing folder of `path` readable by the user only.
bool makePrivateDirectory(const QString &path)
{
    const QString absolute = QDir(path).absolutePath();
    QString built;
    for (const QString &segment : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/') + segment;
        if (QFileInfo(built).isDir())
            continue;
        if (!QDir().mkdir(built))
            return false;
        QFile::setPermissions(built, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return QFileInfo(absolute).isDir();
}

// A new database file is created 0600 before SQLite sees it; an existing
// file is left as it is.
void createPrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

struct ProfileStore::RowCache {
    Stamp stamp;
    // None when the rows hold values only SQL compares exactly.
    // Shared with the snapshots listed from it, which may outlive the cache.
    std::shared_ptr<const ProfileSearchIndex> index;
};

struct ProfileStore::FolderCache {
    Stamp stamp;
    QStringList folders;
};

void ProfileStore::forgetRows() const
{
    m_rows.reset();
    m_folders.reset();
}

ProfileStore::ProfileStore()
{
    registerProfileMetaType();
}

ProfileStore::~ProfileStore()
{
    forgetRows();
    if (!QSqlDatabase::contains(connectionName()))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName());
}

QString ProfileStore::connectionName()
{
    return QStringLiteral("quorvel_main");
}

QString ProfileStore::databaseDirectory()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

QString ProfileStore::databaseFileName()
{
    return QStringLiteral("quorvel_profiles.sqlite");
}

bool ProfileStore::initialize()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName());
    const QString dir = databaseDirectory();
    const QString path = QDir(dir).filePath(databaseFileName());
    if (makePrivateDirectory(dir))
        createPrivateFile(path);
    db.setDatabaseName(path);
    // A database locked by another process fails after this instead of hanging.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        m_initError = db.lastError().text();
        return false;
    }
    forgetRows();
    QSqlQuery query(db);
    for (const QString &statement : {kCreateProfiles, kCreateFolders}) {
        if (!query.exec(statement)) {
            m_initError = query.lastError().text();
            return false;
        }
    }
    if (!ensureSchema()) {
        m_initError = m_lastError;
        return false;
    }
    m_initError.clear();
    return true;
}

std::optional<QSqlDatabase> ProfileStore::database() const
{
    if (!QSqlDatabase::contains(connectionName()))
        return std::nullopt;
    m_lastError.clear();
    return QSqlDatabase::database(connectionName());
}

void ProfileStore::fail(const QSqlQuery &query) const
{
    m_lastError = query.lastError().text();
}

bool ProfileStore::ensureSchema()
{
    forgetRows();
    const auto db = database();
    if (!db) {
        m_lastError = QStringLiteral("Database connection missing.");
        return false;
    }
    QSqlQuery query(*db);
    if (!query.exec(QStringLiteral("PRAGMA table_info(profiles)"))) {
        fail(query);
        return false;
    }
    QSet<QString> columns;
    while (query.next())
        columns.insert(query.value(1).toString());
    for (const auto &upgrade : kUpgrades) {
        if (columns.contains(QLatin1String(upgrade.column)))
            continue;
        if (!query.exec(QLatin1String(upgrade.statement))) {
            fail(query);
            return false;
        }
    }
    if (!query.exec(kCreateFolders)) {
        fail(query);
        return false;
    }
    m_lastError.clear();
    return true;
}

bool ProfileStore::validateProfile(const Profile &profile, QString *message)
{
    auto reject = [message](const QString &text) {
        if (message)
            *message = text;
        return false;
    };
    if (profile.name.trimmed().isEmpty())
        return reject(QStringLiteral("Profile name is required."));
    if (profile.host.trimmed().isEmpty())
        return reject(QStringLiteral("Host is required."));
    if (profile.port < 1 || profile.port > 65535)
        return reject(QStringLiteral("Port must be between 1 and 65535."));
    const QString protocol = normalizeProtocol(profile.protocol);
    if ((protocol == ProfileValues::Ssh || protocol == ProfileValues::Rdp) && profile.username.trimmed().isEmpty())
        return reject(QStringLiteral("Username is required for %1 profiles.").arg(protocol));
    if (protocol == ProfileValues::Ssh && normalizeAuthMode(protocol, profile.authMode) == ProfileValues::PrivateKey
        && profile.privateKeyPath.trimmed().isEmpty())
        return reject(QStringLiteral("Private key path is required for SSH private key authentication."));
    return true;
}

std::optional<ProfileSnapshot> ProfileStore::listFromMemory(const QSqlDatabase &db, const QString &search,
                                                         int sortOrder) const
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(kStamp);
    query.addBindValue(QLatin1Char('%') + search + QLatin1Char('%'));
    if (!query.exec() || !query.next())
        return std::nullopt;
    const Stamp stamp{connectionHandle(db), query.value(0).toLongLong(), query.value(1).toLongLong(),
                      query.value(2).toLongLong()};
    const QByteArray pattern = query.value(3).toByteArray();
    query.finish();
    if (!m_rows || !(m_rows->stamp == stamp)) {
        m_rows.reset();
        if (!query.exec(kLoadRows))
            return std::nullopt;
        auto cache = std::make_unique<RowCache>();
        cache->stamp = stamp;
        if (auto rows = loadRows(query))
            cache->index = std::make_shared<const ProfileSearchIndex>(std::move(*rows));
        m_rows = std::move(cache);
    }
    if (!m_rows->index)
        return std::nullopt;
    if (search.isEmpty())
        return ProfileSearchIndex::snapshot(m_rows->index, nullptr, sortOrder);
    if (pattern.size() > kLongPattern || !ProfileSearch::isPlainUtf8(pattern))
        return std::nullopt;
    return ProfileSearchIndex::snapshot(m_rows->index, &pattern, sortOrder);
}

ProfileSnapshot ProfileStore::listProfileSnapshot(const QString &searchText, int sortOrder) const
{
    // Rows loaded over an earlier opening of the connection are not trusted.
    if (QSqlDatabase::contains(connectionName()) && !QSqlDatabase::database(connectionName(), false).isOpen())
        forgetRows();
    const auto db = database();
    if (!db)
        return {};
    const QString search = searchText.trimmed();
    if (auto listed = listFromMemory(*db, search, sortOrder))
        return *std::move(listed);
    QSqlQuery query(*db);
    query.setForwardOnly(true);
    if (search.isEmpty()) {
        query.prepare(kSelect + orderClause(sortOrder));
    } else {
        query.prepare(kSelect
                      // SQLite's LIKE already ignores ASCII case, the only case lower()
                      // folds, so this matches exactly the rows of lower(x) LIKE lower(?)
                      // without lower-casing four columns of every row.
                      + QStringLiteral("WHERE name LIKE ? OR host LIKE ? OR tags LIKE ? OR folder_path LIKE ? ")
                      + orderClause(sortOrder));
        const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
        for (int i = 0; i < 4; ++i)
            query.addBindValue(pattern);
    }
    if (!query.exec()) {
        fail(query);
        return {};
    }
    auto rows = std::make_shared<QList<Profile>>();
    while (query.next())
        rows->append(ProfileRows::readForm(query));
    ProfileSnapshot snapshot;
    snapshot.profiles.reserve(rows->size());
    snapshot.rows.reserve(rows->size());
    for (const Profile &profile : std::as_const(*rows)) {
        snapshot.rows.append(int(snapshot.profiles.size()));
        snapshot.profiles.append(&profile);
    }
    snapshot.rowCount = int(rows->size());
    snapshot.owner = std::move(rows);
    return snapshot;
}

QList<Profile> ProfileStore::listProfiles(const QString &searchText, int sortOrder) const
{
    const ProfileSnapshot snapshot = listProfileSnapshot(searchText, sortOrder);
    QList<Profile> profiles;
    profiles.reserve(snapshot.profiles.size());
    for (const Profile *profile : snapshot.profiles)
        profiles.append(*profile);
    return profiles;
}

std::optional<Profile> ProfileStore::findProfile(qint64 id) const
{
    const auto db = database();
    if (!db)
        return std::nullopt;
    QSqlQuery query(*db);
    query.prepare(kSelect + QStringLiteral("WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        fail(query);
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return ProfileRows::readForm(query);
}

std::optional<Profile> ProfileStore::createProfile(const Profile &profile)
{
    forgetRows();
    const auto db = database();
    if (!db)
        return std::nullopt;
    QString message;
    if (!validateProfile(profile, &message)) {
        m_lastError = message;
        return std::nullopt;
    }
    QSqlQuery query(*db);
    query.prepare(QStringLiteral(
        "INSERT INTO profiles(name, host, port, username, domain, folder_path, protocol, auth_mode, "
        "private_key_path, known_hosts_policy, rdp_security_mode, rdp_performance_profile, tags) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    ProfileRows::bindStoredForm(query, profile);
    if (!query.exec()) {
        fail(query);
        return std::nullopt;
    }
    Profile created = profile;
    created.id = query.lastInsertId().toLongLong();
    return created;
}

bool ProfileStore::updateProfile(const Profile &profile)
{
    forgetRows();
    const auto db = database();
    if (!db)
        return false;
    QString message;
    if (profile.id < 0 || !validateProfile(profile, &message)) {
        m_lastError = message.isEmpty() ? QStringLiteral("Invalid profile data.") : message;
        return false;
    }
    QSqlQuery query(*db);
    query.prepare(QStringLiteral(
        "UPDATE profiles SET name = ?, host = ?, port = ?, username = ?, domain = ?, folder_path = ?, "
        "protocol = ?, auth_mode = ?, private_key_path = ?, known_hosts_policy = ?, rdp_security_mode = ?, "
        "rdp_performance_profile = ?, tags = ? WHERE id = ?"));
    ProfileRows::bindStoredForm(query, profile);
    query.addBindValue(profile.id);
    if (!query.exec()) {
        fail(query);
        return false;
    }
    return query.numRowsAffected() > 0;
}

bool ProfileStore::deleteProfile(qint64 id)
{
    forgetRows();
    const auto db = database();
    if (!db)
        return false;
    QSqlQuery query(*db);
    query.prepare(QStringLiteral("DELETE FROM profiles WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        fail(query);
        return false;
    }
    return query.numRowsAffected() > 0;
}

QStringList ProfileStore::listFolders() const
{
    // Folders read over an earlier opening of the connection are not trusted.
    if (QSqlDatabase::contains(connectionName()) && !QSqlDatabase::database(connectionName(), false).isOpen())
        m_folders.reset();
    const auto db = database();
    if (!db)
        return {};
    QSqlQuery query(*db);
    query.setForwardOnly(true);
    std::optional<Stamp> stamp;
    if (query.exec(kFolderStamp) && query.next())
        stamp = Stamp{connectionHandle(*db), query.value(0).toLongLong(), query.value(1).toLongLong(),
                      query.value(2).toLongLong()};
    query.finish();
    if (stamp && m_folders && m_folders->stamp == *stamp)
        return m_folders->folders;
    m_folders.reset();
    QStringList folders;
    if (!query.exec(QStringLiteral("SELECT path FROM profile_folders ORDER BY lower(path) ASC"))) {
        fail(query);
        return folders;
    }
    while (query.next()) {
        const QString path = normalizeFolderPath(query.value(0).toString());
        if (!path.isEmpty())
            folders.append(path);
    }
    if (stamp)
        m_folders = std::make_unique<FolderCache>(FolderCache{*stamp, folders});
    return folders;
}

bool ProfileStore::createFolder(const QString &path)
{
    forgetRows();
    const auto db = database();
    if (!db)
        return false;
    const QString canonical = normalizeFolderPath(path);
    if (canonical.isEmpty()) {
        m_lastError = QStringLiteral("Folder path is required.");
        return false;
    }
    QSqlQuery query(*db);
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO profile_folders(path) VALUES (?)"));
    query.addBindValue(canonical);
    if (!query.exec()) {
        fail(query);
        return false;
    }
    return true;
}
