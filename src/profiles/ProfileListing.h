#pragma once
// Pure helpers of the profiles window: tag matching, the tag list offered by
// the tag filter, and the texts a profile item shows. Any thread.

#include "profiles/Profile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <memory>

namespace ProfileListing {

// The trimmed, non-empty pieces of a comma-separated tag text, in order.
QStringList splitTags(const QString &tags);
// Whether one whole tag of `tags` equals `tag` case-insensitively.
bool hasTag(const QString &tags, const QString &tag);
// Tags of all profiles, first spelling of each wins, sorted case-insensitively.
QStringList collectTags(const QList<Profile> &profiles);
QStringList collectTags(const QList<const Profile *> &profiles);
// Protocol and tag filters; an empty filter or "All" lets everything pass.
bool passesFilters(const Profile &profile, const QString &protocolFilter, const QString &tagFilter);

QString serverText(const Profile &profile);
QString toolTip(const Profile &profile);

} // namespace ProfileListing

// What a keystroke needs of each listed profile beyond the filters, parsed
// once per store snapshot: the profiles stay the same objects across
// keystrokes, so later refreshes only walk small integers. GUI thread.
class ProfileListingFacts {
public:
    // Forgets all parsed rows when `owner` is not the snapshot they came from.
    void follow(const std::shared_ptr<const void> &owner);
    // Same result as ProfileListing::collectTags.
    QStringList collectTags(const QList<const Profile *> &profiles);
    struct Row {
        // A number for the folder path (0 for the root) and one for the exact
        // protocol text, each shared by all profiles with the same text.
        int folder = 0;
        int protocol = 0;
        // Characters of the server column's text.
        qsizetype serverLength = 0;
        QVarLengthArray<int, 4> spellings;
    };
    const Row &row(const Profile &profile);
    // Folder numbers are below this.
    int folderCount() const { return int(m_folders.size()); }

private:
    int spellingId(QStringView piece);

    std::shared_ptr<const void> m_owner;
    QHash<const Profile *, Row> m_rows;
    QStringList m_spellings;
    QList<int> m_spellingKeys; // lower-case key number of each spelling
    QHash<QString, int> m_spellingIds;
    QHash<QString, int> m_keyIds;
    QStringList m_folders{QString()};
    QHash<QString, int> m_folderIds{{QString(), 0}};
    QHash<QString, int> m_protocolIds;
};
