#pragma once
// The profile tree's rows between refreshes: taking a tree apart keeps its
// rows for the next build, which spares deleting and allocating thousands of
// rows per keystroke. Owned by the profiles window; GUI thread.

#include "profiles/Profile.h"

#include <QHash>
#include <QList>
#include <QString>

class QIcon;
class QTreeWidget;
class QTreeWidgetItem;
class ProfileTreeItem;

class ProfileRowPool {
public:
    ProfileRowPool() = default;
    ~ProfileRowPool();
    ProfileRowPool(const ProfileRowPool &) = delete;
    ProfileRowPool &operator=(const ProfileRowPool &) = delete;

    // Empties `tree` and keeps its rows; `folderRows` are its folder rows,
    // each after its parent.
    void takeTree(QTreeWidget *tree, const QList<QTreeWidgetItem *> &folderRows);
    // The next kept profile row, pointed at `profile`, or a new one. Rows
    // come in the order they were kept: tree order.
    QTreeWidgetItem *profileRow(const Profile &profile);
    // The kept folder row of `path`, or a new one.
    QTreeWidgetItem *folderRow(const QString &segment, const QString &path, const QIcon &icon);
    // Forgets the profile rows handed out since the tree was taken apart.
    void endBuild();

private:
    void keep(QTreeWidgetItem *item);

    QList<ProfileTreeItem *> m_profiles;
    qsizetype m_used = 0;
    // A folder row's text, icon and data follow from its path alone.
    QHash<QString, QTreeWidgetItem *> m_folders;
};
