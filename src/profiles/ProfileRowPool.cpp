#include "profiles/ProfileRowPool.h"

#include "profiles/ProfileTreeItem.h"

#include <QItemSelectionModel>
#include <QTreeWidget>

#include <algorithm>

ProfileRowPool::~ProfileRowPool()
{
    qDeleteAll(m_profiles.begin() + m_used, m_profiles.end());
    qDeleteAll(m_folders);
}

void ProfileRowPool::takeTree(QTreeWidget *tree, const QList<QTreeWidgetItem *> &folderRows)
{
    endBuild();
    // Folders are emptied deepest first, so every row is detached once:
    // taking a parent first walks its whole subtree again at each level.
    QList<QList<QTreeWidgetItem *>> taken(folderRows.size());
    QHash<const QTreeWidgetItem *, qsizetype> folderAt;
    if (!folderRows.isEmpty()) {
        // Each removal walks the view's expanded folders, one persistent
        // index each; the build expands its folders again.
        tree->collapseAll();
        if (tree->currentItem())
            tree->selectionModel()->clear();
    }
    for (qsizetype k = folderRows.size() - 1; k >= 0; --k) {
        folderAt.insert(folderRows[k], k);
        taken[k] = folderRows[k]->takeChildren();
    }
    // The rows are kept in tree order, the order the next build uses them
    // in: the view's walks over the rows then read memory in sequence.
    QList<QTreeWidgetItem *> pending = tree->invisibleRootItem()->takeChildren();
    std::reverse(pending.begin(), pending.end());
    while (!pending.isEmpty()) {
        QTreeWidgetItem *item = pending.takeLast();
        QList<QTreeWidgetItem *> children;
        if (const auto at = folderAt.constFind(item); at != folderAt.constEnd())
            children = std::move(taken[*at]);
        children.append(item->takeChildren());
        for (auto child = children.crbegin(); child != children.crend(); ++child)
            pending.append(*child);
        keep(item);
    }
}

void ProfileRowPool::keep(QTreeWidgetItem *item)
{
    if (item->type() == ProfileTreeItem::ProfileType)
        m_profiles.append(static_cast<ProfileTreeItem *>(item));
    else if (item->type() == ProfileTreeItem::FolderType)
        m_folders.insert(item->data(0, ProfileTreeItem::FolderRole).toString(), item);
    else
        delete item;
}

QTreeWidgetItem *ProfileRowPool::profileRow(const Profile &profile)
{
    if (m_used == m_profiles.size())
        return ProfileTreeItem::makeProfile(profile);
    ProfileTreeItem *item = m_profiles[m_used++];
    item->setProfile(profile);
    return item;
}

QTreeWidgetItem *ProfileRowPool::folderRow(const QString &segment, const QString &path, const QIcon &icon)
{
    if (QTreeWidgetItem *item = m_folders.take(path))
        return item;
    return ProfileTreeItem::makeFolder(segment, path, icon);
}

void ProfileRowPool::endBuild()
{
    m_profiles.remove(0, m_used);
    m_used = 0;
}
