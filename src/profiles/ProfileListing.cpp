#include "profiles/ProfileListing.h"

#include <QSet>

#include <algorithm>

namespace {

bool isAll(const QString &filter)
{
    return filter.isEmpty() || filter.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0;
}

} // namespace

namespace ProfileListing {

QStringList splitTags(const QString &tags)
{
    QStringList result;
    for (const QString &piece : tags.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            result.append(tag);
    }
    return result;
}

bool hasTag(const QString &tags, const QString &tag)
{
    // Walks the pieces without building a list: this runs for every listed
    // profile on every keystroke.
    const QStringView view(tags);
    qsizetype start = 0;
    while (start <= view.size()) {
        qsizetype end = view.indexOf(QLatin1Char(','), start);
        if (end < 0)
            end = view.size();
        const QStringView piece = view.mid(start, end - start).trimmed();
        if (!piece.isEmpty() && piece.compare(tag, Qt::CaseInsensitive) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

namespace {

const Profile &deref(const Profile &profile)
{
    return profile;
}

const Profile &deref(const Profile *profile)
{
    return *profile;
}

template<typename List>
QStringList collectTagsOf(const List &profiles)
{
    QStringList tags;
    QSet<QString> seen;
    // Spellings met before need no lower-casing: the same few tags recur on
    // thousands of profiles.
    QSet<QStringView> spellings;
    for (const auto &entry : profiles) {
        const Profile &profile = deref(entry);
        const QStringView text(profile.tags);
        qsizetype start = 0;
        while (start < text.size()) {
            qsizetype end = text.indexOf(QLatin1Char(','), start);
            if (end < 0)
                end = text.size();
            const QStringView piece = text.mid(start, end - start).trimmed();
            start = end + 1;
            if (piece.isEmpty() || spellings.contains(piece))
                continue;
            spellings.insert(piece);
            const QString tag = piece.toString();
            const QString key = tag.toLower();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            tags.append(tag);
        }
    }
    std::sort(tags.begin(), tags.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return tags;
}

} // namespace

QStringList collectTags(const QList<Profile> &profiles)
{
    return collectTagsOf(profiles);
}

QStringList collectTags(const QList<const Profile *> &profiles)
{
    return collectTagsOf(profiles);
}

bool passesFilters(const Profile &profile, const QString &protocolFilter, const QString &tagFilter)
{
    if (!isAll(protocolFilter) && profile.protocol.compare(protocolFilter, Qt::CaseInsensitive) != 0)
        return false;
    return isAll(tagFilter) || hasTag(profile.tags, tagFilter);
}

QString serverText(const Profile &profile)
{
    return QStringLiteral("%1:%2").arg(profile.host).arg(profile.port);
}

QString toolTip(const Profile &p)
{
    QString user = p.username.trimmed();
    if (user.isEmpty())
        user = QStringLiteral("<none>");
    const bool rdp = p.protocol.compare(QLatin1String("RDP"), Qt::CaseInsensitive) == 0;
    if (rdp && !p.domain.trimmed().isEmpty())
        user = QStringLiteral("%1\\%2").arg(p.domain.trimmed(), user);

    QString text = QStringLiteral("%1://%2@%3:%4\nAuth: %5")
                       .arg(p.protocol, user, p.host, QString::number(p.port), p.authMode);
    if (p.protocol.compare(QLatin1String("SSH"), Qt::CaseInsensitive) == 0)
        text += QStringLiteral("\nKnown Hosts: %1").arg(p.knownHostsPolicy);
    else if (rdp)
        text += QStringLiteral("\nRDP Security: %1\nRDP Performance: %2").arg(p.rdpSecurityMode, p.rdpPerformanceProfile);
    if (!p.folderPath.trimmed().isEmpty())
        text += QStringLiteral("\nFolder: %1").arg(p.folderPath.trimmed());
    if (!p.tags.trimmed().isEmpty())
        text += QStringLiteral("\nTags: %1").arg(p.tags);
    return text;
}

} // namespace ProfileListing
