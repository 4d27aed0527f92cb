#pragma once
// Texts of the profiles window's boxes that report the store's failures:
// database errors name the database file. GUI thread (the store is).

#include <QString>

class ProfileStore;

namespace ProfileMessages {

// `text` with the database file named under it.
QString withDatabaseFile(const QString &text);
// `format` filled with the store's last error ("unknown error" when there
// is none), with the file named when the error came from the database.
QString storeFailure(const ProfileStore &store, const char *format);

} // namespace ProfileMessages
