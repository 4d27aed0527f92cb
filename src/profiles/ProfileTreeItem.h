#pragma once
// Rows of the profile tree: profile rows (this class) and folder rows (plain
// items made here). Owned by the tree or their parent item; GUI thread.
// A profile row answers its texts, icon and data from the profile it keeps,
// built only when the view asks, which keeps a refresh of thousands of rows
// cheap.

#include "profiles/Profile.h"

#include <QIcon>
#include <QTreeWidgetItem>

class ProfileTreeItem : public QTreeWidgetItem {
public:
    enum { ProfileType = QTreeWidgetItem::UserType + 1, FolderType };
    // Item data roles shared by both kinds: the id marks a profile row.
    static constexpr int IdRole = Qt::UserRole;
    static constexpr int FolderRole = Qt::UserRole + 1;

    // `folder` is the canonical folder of the profile.
    static ProfileTreeItem *makeProfile(const Profile &profile, const QString &folder, const QIcon &icon);
    static QTreeWidgetItem *makeFolder(const QString &segment, const QString &path, const QIcon &icon);

    QVariant data(int column, int role) const override;

private:
    ProfileTreeItem(const Profile &profile, const QString &folder, const QIcon &icon);
    Profile m_profile;
    QString m_folder;
    QIcon m_icon;
};
