#pragma once
// Test fixture: damages one table page of a closed SQLite file the way a bad
// disk would, so that a full scan of the table reads some rows and then
// fails. Used by the store and window tests.

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace DamagedPage {

// Rows a scan of `table` reads before it stops, and whether it stopped on an
// error; through a connection of its own, closed again.
inline std::pair<int, bool> scan(const QString &path, const QString &table)
{
    const QString name = QStringLiteral("damage_probe");
    std::pair<int, bool> result{0, false};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (query.exec(QStringLiteral("SELECT * FROM %1").arg(table))) {
                while (query.next())
                    ++result.first;
            }
            result.second = query.lastError().isValid();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// Overwrites 2,000 bytes of the first page, from page 3 up, where a scan of
// `table` reads some rows and then fails; the page is found by trying.
// Returns the rows read before the failure, or -1 when no page does that.
inline int damage(const QString &path, const QString &table)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pristine = file.readAll();
    file.close();
    if (pristine.size() < 100)
        return -1;
    int pageSize = (uchar(pristine[16]) << 8) | uchar(pristine[17]);
    if (pageSize == 1)
        pageSize = 65536;
    auto write = [&](const QByteArray &bytes) {
        QFile out(path);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
    };
    for (qsizetype page = 3; page * pageSize <= pristine.size(); ++page) {
        QByteArray damaged = pristine;
        damaged.replace((page - 1) * pageSize, 2000, QByteArray(2000, '\xA5'));
        if (!write(damaged))
            return -1;
        const auto [rows, failed] = scan(path, table);
        if (rows > 0 && failed)
            return rows;
    }
    write(pristine);
    return -1;
}

} // namespace DamagedPage
