#include "profiles/ProfileTreeItem.h"

#include "profiles/ProfileListing.h"
#include "profiles/ProfileValues.h"

ProfileTreeItem::ProfileTreeItem(const Profile &profile)
    : QTreeWidgetItem(ProfileType)
    , m_profile(profile)
{
}

ProfileTreeItem *ProfileTreeItem::makeProfile(const Profile &profile, const QIcon &icon)
{
    auto *item = new ProfileTreeItem(profile);
    item->setText(0, profile.name);
    item->setText(1, profile.protocol);
    item->setText(2, ProfileListing::serverText(profile));
    item->setText(3, profile.tags);
    item->setIcon(0, icon);
    item->setData(0, IdRole, profile.id);
    item->setData(0, FolderRole, normalizeFolderPath(profile.folderPath));
    item->setFlags((item->flags() | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
    return item;
}

QTreeWidgetItem *ProfileTreeItem::makeFolder(const QString &segment, const QString &path, const QIcon &icon)
{
    auto *item = new QTreeWidgetItem(FolderType);
    item->setText(0, segment);
    item->setIcon(0, icon);
    item->setData(0, FolderRole, path);
    item->setFlags((item->flags() & ~Qt::ItemIsDragEnabled) | Qt::ItemIsDropEnabled);
    return item;
}

QVariant ProfileTreeItem::data(int column, int role) const
{
    if (role == Qt::ToolTipRole && column >= 0 && column < 4)
        return ProfileListing::toolTip(m_profile);
    return QTreeWidgetItem::data(column, role);
}
