#include "profiles/ProfileStore.h"

#include "profiles/ProfileValues.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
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

// Qt binds a null QString as SQL NULL; every text column is NOT NULL.
QVariant text(const QString &value)
{
    return QVariant(value.isNull() ? QString(QLatin1String("")) : value);
}

void bindStoredForm(QSqlQuery &query, const Profile &p)
{
    const QString protocol = normalizeProtocol(p.protocol);
    const QString authMode = normalizeAuthMode(protocol, p.authMode);
    const bool ssh = protocol == ProfileValues::Ssh;
    const bool rdp = protocol == ProfileValues::Rdp;
    query.addBindValue(text(p.name.trimmed()));
    query.addBindValue(text(p.host.trimmed()));
    query.addBindValue(p.port);
    query.addBindValue(text(p.username.trimmed()));
    query.addBindValue(text(rdp ? p.domain.trimmed() : QString()));
    query.addBindValue(text(normalizeFolderPath(p.folderPath)));
    query.addBindValue(protocol);
    query.addBindValue(authMode);
    query.addBindValue(text(ssh && authMode == ProfileValues::PrivateKey ? p.privateKeyPath.trimmed() : QString()));
    query.addBindValue(ssh ? normalizeKnownHostsPolicy(p.knownHostsPolicy) : QStringLiteral("Ask"));
    query.addBindValue(rdp ? normalizeRdpSecurityMode(p.rdpSecurityMode) : QStringLiteral("Negotiate"));
    query.addBindValue(rdp ? normalizeRdpPerformanceProfile(p.rdpPerformanceProfile) : QStringLiteral("Balanced"));
    query.addBindValue(text(normalizeTags(p.tags)));
}

// Stored rows are nearly always canonical already. These checks hand such
// values back as they are and leave everything else to the normalizers, so
// reading stays exactly the read form while skipping a split and join per
// column and row.
bool isCanonicalFolderPath(const QString &path)
{
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = path[i];
        if (c == QLatin1Char('\\'))
            return false;
        if (c == QLatin1Char('/') && (i == 0 || i == n - 1 || path[i + 1] == QLatin1Char('/')))
            return false;
        if (c.isSpace() && (i == 0 || i == n - 1 || path[i - 1] == QLatin1Char('/') || path[i + 1] == QLatin1Char('/')))
            return false;
    }
    return true;
}

// ASCII only, so that a case-insensitive comparison is the same as the
// lower-case comparison normalizeTags makes.
bool isCanonicalTagList(const QString &tags)
{
    if (tags.isEmpty())
        return true;
    constexpr qsizetype kMaxPieces = 16;
    QStringView pieces[kMaxPieces];
    qsizetype count = 0;
    qsizetype start = 0;
    while (true) {
        qsizetype end = tags.indexOf(QLatin1String(", "), start);
        const QStringView piece = QStringView(tags).mid(start, (end < 0 ? tags.size() : end) - start);
        if (piece.isEmpty() || count == kMaxPieces || piece.front().isSpace() || piece.back().isSpace())
            return false;
        for (QChar c : piece)
            if (c.unicode() >= 0x80 || c == QLatin1Char(','))
                return false;
        for (qsizetype i = 0; i < count; ++i)
            if (pieces[i].compare(piece, Qt::CaseInsensitive) == 0)
                return false;
        pieces[count++] = piece;
        if (end < 0)
            return true;
        start = end + 2;
    }
}

QString readEnum(const QString &raw, const QStringList &values, QString (*normalize)(const QString &))
{
    return values.contains(raw) ? raw : normalize(raw);
}

Profile readForm(const QSqlQuery &q)
{
    static const QStringList protocols = ProfileValues::protocols();
    static const QStringList policies = ProfileValues::knownHostsPolicies();
    static const QStringList securityModes = ProfileValues::rdpSecurityModes();
    static const QStringList performanceProfiles = ProfileValues::rdpPerformanceProfiles();
    Profile p;
    p.id = q.value(0).toLongLong();
    p.name = q.value(1).toString();
    p.host = q.value(2).toString();
    p.port = q.value(3).toInt();
    p.username = q.value(4).toString();
    p.domain = q.value(5).toString();
    const QString folder = q.value(6).toString();
    p.folderPath = isCanonicalFolderPath(folder) ? folder : normalizeFolderPath(folder);
    p.protocol = readEnum(q.value(7).toString(), protocols, normalizeProtocol);
    const QString authMode = q.value(8).toString();
    p.authMode = p.protocol == ProfileValues::Ssh && (authMode == ProfileValues::Password || authMode == ProfileValues::PrivateKey)
        ? authMode
        : normalizeAuthMode(p.protocol, authMode);
    p.privateKeyPath = p.authMode == ProfileValues::PrivateKey ? q.value(9).toString().trimmed() : QString();
    const bool ssh = p.protocol == ProfileValues::Ssh;
    const bool rdp = p.protocol == ProfileValues::Rdp;
    p.knownHostsPolicy = ssh ? readEnum(q.value(10).toString(), policies, normalizeKnownHostsPolicy) : QStringLiteral("Ask");
    p.rdpSecurityMode =
        rdp ? readEnum(q.value(11).toString(), securityModes, normalizeRdpSecurityMode) : QStringLiteral("Negotiate");
    p.rdpPerformanceProfile = rdp ? readEnum(q.value(12).toString(), performanceProfiles, normalizeRdpPerformanceProfile)
                                  : QStringLiteral("Balanced");
    const QString tags = q.value(13).toString();
    p.tags = isCanonicalTagList(tags) ? tags : normalizeTags(tags);
    return p;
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

ProfileStore::ProfileStore()
{
    registerProfileMetaType();
}

ProfileStore::~ProfileStore()
{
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

QList<Profile> ProfileStore::listProfiles(const QString &searchText, int sortOrder) const
{
    const auto db = database();
    if (!db)
        return {};
    const QString search = searchText.trimmed();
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
    QList<Profile> profiles;
    while (query.next())
        profiles.append(readForm(query));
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
    return readForm(query);
}

std::optional<Profile> ProfileStore::createProfile(const Profile &profile)
{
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
    bindStoredForm(query, profile);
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
    bindStoredForm(query, profile);
    query.addBindValue(profile.id);
    if (!query.exec()) {
        fail(query);
        return false;
    }
    return query.numRowsAffected() > 0;
}

bool ProfileStore::deleteProfile(qint64 id)
{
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
    const auto db = database();
    if (!db)
        return {};
    QSqlQuery query(*db);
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
    return folders;
}

bool ProfileStore::createFolder(const QString &path)
{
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
