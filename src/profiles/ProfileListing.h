#pragma once
// Pure helpers of the profiles window: tag matching, the tag list offered by
// the tag filter, and the texts a profile item shows. Any thread.

#include "profiles/Profile.h"

#include <QList>
#include <QString>
#include <QStringList>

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
