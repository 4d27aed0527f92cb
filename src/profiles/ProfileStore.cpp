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

#include <sqlite3.h>

#include <algorithm>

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

// When each profile was last opened, in a table of its own so that the
// profiles table keeps its schema; a profile's row goes with the profile,
// whoever deletes it. Milliseconds since 1970 (UTC).
const QString kCreateUsage = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS profile_usage (profile_id INTEGER PRIMARY KEY NOT NULL, last_used INTEGER NOT NULL)");
const QString kCreateUsageCleanup = QStringLiteral(
    "CREATE TRIGGER IF NOT EXISTS profile_usage_cleanup AFTER DELETE ON profiles "
    "BEGIN DELETE FROM profile_usage WHERE profile_id = OLD.id; END");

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

// The profile columns plus the keys the listing sorts by, as SQLite's own
// lower() makes them, in bytes; the search keys are folded from these.
const QString kLoadRows = QStringLiteral(
    "SELECT id, name, host, port, username, domain, folder_path, protocol, auth_mode, private_key_path, "
    "known_hosts_policy, rdp_security_mode, rdp_performance_profile, tags, CAST(lower(name) AS BLOB), "
    "CAST(lower(host) AS BLOB), CAST(lower(tags) AS BLOB), CAST(lower(folder_path) AS BLOB), "
    "CAST(lower(protocol) AS BLOB), CAST(CAST(port AS TEXT) AS BLOB) FROM profiles");

// Changes whenever what the listing reads may have changed: this
// connection's row changes, other connections' commits, the schema.
const QString kStamp = QStringLiteral(
    "SELECT d.data_version, total_changes(), s.schema_version FROM pragma_data_version() d, pragma_schema_version() s");

// SQLite's message for a second profile of the same name.
const QString kDuplicateName = QStringLiteral("UNIQUE constraint failed: profiles.name");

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

// What the listing's caches are checked against; nothing when that cannot
// be read, so that the caller reads afresh.
std::optional<Stamp> readStamp(QSqlQuery &query, const QSqlDatabase &db)
{
    if (!query.exec(kStamp) || !query.next())
        return std::nullopt;
    const Stamp stamp{connectionHandle(db), query.value(0).toLongLong(), query.value(1).toLongLong(),
                      query.value(2).toLongLong()};
    query.finish();
    return stamp;
}

bool isTextValue(const QVariant &value)
{
    return !value.isNull() && value.typeId() == QMetaType::QString;
}

bool isPlainKey(const QVariant &value)
{
    return !value.isNull() && value.typeId() == QMetaType::QByteArray && ProfileSearch::isPlainUtf8(value.toByteArray());
}

enum class Loaded { All, NotPlain, Failed };

// Every row into `rows`; NotPlain when a compared column holds a value that
// is not plain text, which only SQL answers exactly; Failed when a step
// fails (a damaged page), with the error left on the query.
Loaded loadRows(QSqlQuery &query, QList<ProfileSearchIndex::Row> &rows)
{
    constexpr int kTextColumns[] = {1, 2, 6, 7, 13};
    bool plain = true;
    while (query.next()) {
        for (int column : kTextColumns)
            plain = plain && isTextValue(query.value(column));
        for (int column = 14; column < 20; ++column)
            plain = plain && isPlainKey(query.value(column));
        if (!plain)
            return Loaded::NotPlain;
        const QByteArray name = query.value(14).toByteArray();
        const QByteArray host = query.value(15).toByteArray();
        rows.append({ProfileRows::readForm(query), name, host, query.value(18).toByteArray(),
                     ProfileSearch::foldCase(name), ProfileSearch::foldCase(host),
                     ProfileSearch::foldCase(query.value(16).toByteArray()),
                     ProfileSearch::foldCase(query.value(17).toByteArray()),
                     ProfileSearch::foldCase(query.value(19).toByteArray())});
    }
    return query.lastError().isValid() ? Loaded::Failed : Loaded::All;
}

// SQL's side of the search's case folding: casefold(text).
void casefold(sqlite3_context *context, int, sqlite3_value **values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[0]));
    const int size = sqlite3_value_bytes(values[0]);
    const QByteArray folded = ProfileSearch::foldCase(QByteArray::fromRawData(text, size));
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// The canonical form of `path` with its leading `from` replaced by `to`
// (empty for the root), or nothing when `path` is neither `from` nor below it.
std::optional<QString> movedPath(const QString &path, const QString &from, const QString &to)
{
    const QString canonical = normalizeFolderPath(path);
    if (canonical != from && !canonical.startsWith(from + QLatin1Char('/')))
        return std::nullopt;
    const QString moved = joinFolderPath(to, canonical.mid(from.size()));
    return moved.isNull() ? QString(QLatin1String("")) : moved;
}

bool isIn(const QString &path, const QString &folder)
{
    return movedPath(path, folder, folder).has_value();
}

QString parentPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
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

struct ProfileStore::UsageCache {
    Stamp stamp;
    QHash<qint64, qint64> lastUsed;
};

void ProfileStore::forgetRows() const
{
    m_rows.reset();
    m_folders.reset();
    m_usage.reset();
}

ProfileStore::ProfileStore()
{
    registerProfileMetaType();
}

QString ProfileStore::s_extraConnectOptions;

void ProfileStore::setExtraConnectOptions(const QString &options)
{
    s_extraConnectOptions = options;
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

QString ProfileStore::databasePath()
{
    return QDir(databaseDirectory()).filePath(databaseFileName());
}

bool ProfileStore::addSearchFunctions(const QSqlDatabase &db)
{
    auto *handle = static_cast<sqlite3 *>(const_cast<void *>(connectionHandle(db)));
    return handle
        && sqlite3_create_function_v2(handle, "casefold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, casefold,
                                      nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

bool ProfileStore::isReadOnly() const
{
    if (!QSqlDatabase::contains(connectionName()))
        return false;
    auto *handle = static_cast<sqlite3 *>(const_cast<void *>(connectionHandle(QSqlDatabase::database(connectionName()))));
    return handle && sqlite3_db_readonly(handle, "main") == 1;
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
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000");
    if (!s_extraConnectOptions.isEmpty())
        options += QLatin1Char(';') + s_extraConnectOptions;
    db.setConnectOptions(options);
    if (!db.open()) {
        m_initError = db.lastError().text();
        return false;
    }
    forgetRows();
    if (!addSearchFunctions(db)) {
        m_initError = QStringLiteral("Could not register the search function.");
        return false;
    }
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
    m_lastErrorFromDatabase = false;
    return QSqlDatabase::database(connectionName());
}

void ProfileStore::fail(const QSqlQuery &query) const
{
    m_lastError = query.lastError().text();
    m_lastErrorFromDatabase = true;
}

void ProfileStore::failWrite(const QSqlQuery &query, const Profile &profile) const
{
    if (query.lastError().databaseText().startsWith(kDuplicateName))
        reject(QStringLiteral("A profile named \"%1\" already exists.").arg(profile.name.trimmed()));
    else
        fail(query);
}

void ProfileStore::reject(const QString &message) const
{
    m_lastError = message;
    m_lastErrorFromDatabase = false;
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
    // SQLite's column names ignore ASCII case: "Host" is the column host.
    QSet<QByteArray> columns;
    while (query.next())
        columns.insert(query.value(1).toString().toUtf8().toLower());
    if (query.lastError().isValid()) {
        fail(query);
        return false;
    }
    for (const auto &upgrade : kUpgrades) {
        if (columns.contains(QByteArray(upgrade.column)))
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
    // The usage table comes with the first use: opening writes nothing to a
    // file whose tables are all there, damaged or read-only ones included.
    m_hasUsage = query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'profile_usage'"))
        && query.next();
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
    const std::optional<Stamp> stamp = readStamp(query, db);
    if (!stamp)
        return std::nullopt;
    if (!m_rows || !(m_rows->stamp == *stamp)) {
        m_rows.reset();
        if (!query.exec(kLoadRows))
            return std::nullopt;
        auto cache = std::make_unique<RowCache>();
        cache->stamp = *stamp;
        QList<ProfileSearchIndex::Row> rows;
        switch (loadRows(query, rows)) {
        case Loaded::Failed:
            fail(query);
            return std::nullopt;
        case Loaded::All:
            cache->index = std::make_shared<const ProfileSearchIndex>(std::move(rows));
            break;
        case Loaded::NotPlain:
            break;
        }
        m_rows = std::move(cache);
    }
    if (!m_rows->index)
        return std::nullopt;
    if (search.isEmpty())
        return ProfileSearchIndex::snapshot(m_rows->index, nullptr, sortOrder);
    const QByteArray pattern = ProfileSearch::foldCase((QLatin1Char('%') + search + QLatin1Char('%')).toUtf8());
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
    if (!m_lastError.isEmpty())
        return {};
    QSqlQuery query(*db);
    query.setForwardOnly(true);
    if (search.isEmpty()) {
        query.prepare(kSelect + orderClause(sortOrder));
    } else {
        query.prepare(kSelect
                      + QStringLiteral("WHERE casefold(name) LIKE casefold(?) OR casefold(host) LIKE casefold(?) "
                                       "OR casefold(tags) LIKE casefold(?) OR casefold(folder_path) LIKE casefold(?) "
                                       "OR casefold(port) LIKE casefold(?) ")
                      + orderClause(sortOrder));
        const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
        for (int i = 0; i < 5; ++i)
            query.addBindValue(pattern);
    }
    if (!query.exec()) {
        fail(query);
        return {};
    }
    auto rows = std::make_shared<QList<Profile>>();
    while (query.next())
        rows->append(ProfileRows::readForm(query));
    // A step that fails ends the loop as the last row would.
    if (query.lastError().isValid()) {
        fail(query);
        return {};
    }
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

QSet<QString> ProfileStore::profileNames() const
{
    QSet<QString> names;
    for (const Profile *profile : listProfileSnapshot(QString(), 0).profiles)
        names.insert(profile->name);
    return names;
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
    if (!query.next()) {
        if (query.lastError().isValid())
            fail(query);
        return std::nullopt;
    }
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
        reject(message);
        return std::nullopt;
    }
    QSqlQuery query(*db);
    query.prepare(QStringLiteral(
        "INSERT INTO profiles(name, host, port, username, domain, folder_path, protocol, auth_mode, "
        "private_key_path, known_hosts_policy, rdp_security_mode, rdp_performance_profile, tags) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    ProfileRows::bindStoredForm(query, profile);
    if (!query.exec()) {
        failWrite(query, profile);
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
        reject(message.isEmpty() ? QStringLiteral("Invalid profile data.") : message);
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
        failWrite(query, profile);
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
    const std::optional<Stamp> stamp = readStamp(query, *db);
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
    if (query.lastError().isValid()) {
        fail(query);
        return {};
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
        reject(QStringLiteral("Folder path is required."));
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

int ProfileStore::countProfilesInFolder(const QString &path) const
{
    const auto db = database();
    if (!db)
        return -1;
    const QString from = normalizeFolderPath(path);
    QSqlQuery query(*db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT folder_path FROM profiles"))) {
        fail(query);
        return -1;
    }
    int count = 0;
    while (query.next()) {
        if (isIn(query.value(0).toString(), from))
            ++count;
    }
    if (query.lastError().isValid()) {
        fail(query);
        return -1;
    }
    return count;
}

bool ProfileStore::renameFolder(const QString &path, const QString &newPath)
{
    const QString from = normalizeFolderPath(path);
    const QString to = normalizeFolderPath(newPath);
    if (from.isEmpty() || to.isEmpty()) {
        if (database())
            reject(QStringLiteral("Folder path is required."));
        return false;
    }
    return moveFolderTree(from, to, to, false);
}

bool ProfileStore::deleteFolder(const QString &path)
{
    const QString from = normalizeFolderPath(path);
    if (from.isEmpty()) {
        if (database())
            reject(QStringLiteral("Folder path is required."));
        return false;
    }
    // The parent stays, registered, even when nothing else kept it.
    const QString parent = parentPath(from);
    return moveFolderTree(from, parent, parent, true);
}

bool ProfileStore::moveFolderTree(const QString &from, const QString &to, const QString &keep, bool merge)
{
    forgetRows();
    const auto db = database();
    if (!db)
        return false;
    if (from == to)
        return true;
    QSqlDatabase connection = *db;
    if (!connection.transaction()) {
        m_lastError = connection.lastError().text();
        m_lastErrorFromDatabase = true;
        return false;
    }
    QSqlQuery query(connection);
    query.setForwardOnly(true);
    // Ends the transaction on a failed query, with its message.
    auto abandon = [&](const QSqlQuery &failed) {
        fail(failed);
        connection.rollback();
        return false;
    };
    // What lives where, read before anything changes.
    QStringList folders;
    if (!query.exec(QStringLiteral("SELECT path FROM profile_folders")))
        return abandon(query);
    while (query.next())
        folders.append(query.value(0).toString());
    if (query.lastError().isValid())
        return abandon(query);
    QList<QPair<qint64, QString>> profiles;
    if (!query.exec(QStringLiteral("SELECT id, folder_path FROM profiles")))
        return abandon(query);
    while (query.next())
        profiles.append({query.value(0).toLongLong(), query.value(1).toString()});
    if (query.lastError().isValid())
        return abandon(query);
    query.finish();

    // A rename must not merge into a folder that is already there; a delete
    // merges into the parent by design.
    if (!merge) {
        auto occupies = [&](const QString &stored) {
            return !isIn(stored, from) && isIn(stored, to);
        };
        const bool taken = std::any_of(folders.cbegin(), folders.cend(), occupies)
            || std::any_of(profiles.cbegin(), profiles.cend(), [&](const auto &p) { return occupies(p.second); });
        if (taken) {
            connection.rollback();
            reject(QStringLiteral("A folder named \"%1\" already exists.").arg(to));
            return false;
        }
    }

    QSqlQuery remove(connection);
    remove.prepare(QStringLiteral("DELETE FROM profile_folders WHERE path = ?"));
    QSqlQuery insert(connection);
    insert.prepare(QStringLiteral("INSERT OR IGNORE INTO profile_folders(path) VALUES (?)"));
    for (const QString &stored : std::as_const(folders)) {
        const std::optional<QString> moved = movedPath(stored, from, to);
        if (!moved)
            continue;
        remove.addBindValue(stored);
        if (!remove.exec())
            return abandon(remove);
        if (moved->isEmpty())
            continue;
        insert.addBindValue(*moved);
        if (!insert.exec())
            return abandon(insert);
    }
    if (!keep.isEmpty()) {
        insert.addBindValue(keep);
        if (!insert.exec())
            return abandon(insert);
    }
    QSqlQuery update(connection);
    update.prepare(QStringLiteral("UPDATE profiles SET folder_path = ? WHERE id = ?"));
    for (const auto &[id, stored] : std::as_const(profiles)) {
        const std::optional<QString> moved = movedPath(stored, from, to);
        if (!moved)
            continue;
        update.addBindValue(*moved);
        update.addBindValue(id);
        if (!update.exec())
            return abandon(update);
    }
    if (!connection.commit()) {
        m_lastError = connection.lastError().text();
        m_lastErrorFromDatabase = true;
        connection.rollback();
        return false;
    }
    return true;
}

bool ProfileStore::inTransaction(const std::function<bool()> &body)
{
    forgetRows();
    const auto db = database();
    if (!db)
        return false;
    QSqlDatabase connection = *db;
    if (!connection.transaction()) {
        m_lastError = connection.lastError().text();
        m_lastErrorFromDatabase = true;
        return false;
    }
    if (!body()) {
        // The body's message, not the rollback's.
        const QString message = m_lastError;
        const bool fromDatabase = m_lastErrorFromDatabase;
        connection.rollback();
        m_lastError = message;
        m_lastErrorFromDatabase = fromDatabase;
        forgetRows();
        return false;
    }
    if (!connection.commit()) {
        m_lastError = connection.lastError().text();
        m_lastErrorFromDatabase = true;
        connection.rollback();
        forgetRows();
        return false;
    }
    return true;
}

bool ProfileStore::updateProfiles(const QList<Profile> &profiles)
{
    return inTransaction([&] {
        for (const Profile &profile : profiles) {
            if (!normalizeFolderPath(profile.folderPath).isEmpty() && !createFolder(profile.folderPath))
                return false;
            if (!updateProfile(profile))
                return false;
        }
        return true;
    });
}

bool ProfileStore::deleteProfiles(const QList<qint64> &ids)
{
    return inTransaction([&] {
        return std::all_of(ids.cbegin(), ids.cend(), [this](qint64 id) { return deleteProfile(id); });
    });
}

bool ProfileStore::recordUse(qint64 id, const QDateTime &when)
{
    const auto db = database();
    if (!db)
        return false;
    QSqlQuery query(*db);
    if (!m_hasUsage) {
        for (const QString &statement : {kCreateUsage, kCreateUsageCleanup}) {
            if (!query.exec(statement)) {
                fail(query);
                return false;
            }
        }
        m_hasUsage = true;
    }
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO profile_usage(profile_id, last_used) "
                                 "SELECT id, ? FROM profiles WHERE id = ?"));
    query.addBindValue(when.toMSecsSinceEpoch());
    query.addBindValue(id);
    if (!query.exec()) {
        fail(query);
        return false;
    }
    return query.numRowsAffected() > 0;
}

QHash<qint64, qint64> ProfileStore::lastUsed() const
{
    if (QSqlDatabase::contains(connectionName()) && !QSqlDatabase::database(connectionName(), false).isOpen())
        m_usage.reset();
    const auto db = database();
    if (!db || !m_hasUsage)
        return {};
    QSqlQuery query(*db);
    query.setForwardOnly(true);
    const std::optional<Stamp> stamp = readStamp(query, *db);
    if (stamp && m_usage && m_usage->stamp == *stamp)
        return m_usage->lastUsed;
    m_usage.reset();
    QHash<qint64, qint64> used;
    if (!query.exec(QStringLiteral("SELECT profile_id, last_used FROM profile_usage"))) {
        fail(query);
        return {};
    }
    while (query.next())
        used.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
    if (query.lastError().isValid()) {
        fail(query);
        return {};
    }
    if (stamp)
        m_usage = std::make_unique<UsageCache>(UsageCache{*stamp, used});
    return used;
}
