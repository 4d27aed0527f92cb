#pragma once
// Builds the profile tree of the profiles window from the shown profiles:
// the flat list, or the folder tree with folders first in natural name order
// and the folders' expansion as remembered. Keeps the rows between builds.
// Owned by ProfilesWindow; GUI thread.

#include "profiles/Profile.h"
#include "profiles/ProfileListing.h"
#include "profiles/ProfileRowPool.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

class ProfileTreeBuilder {
public:
    // Folder items made during one folder-view build, by canonical path,
    // with their number in folderRows(), and what each parent will hold, in
    // order: a profile by its index among the shown, folder number k as ~k.
    struct FolderIndex {
        QHash<QString, QTreeWidgetItem *> items;
        QHash<const QTreeWidgetItem *, qsizetype> rowOf;
        QList<qsizetype> topLevel;
        QList<QList<qsizetype>> children;
    };

    ProfileTreeBuilder(QTreeWidget *tree, const QIcon &folderIcon);

    // Empties the tree and keeps its rows for the next build.
    void takeTree();
    void buildList(const QList<const Profile *> &shown);
    // `shownRows` are the shown profiles' row numbers in the snapshot `facts`
    // follow. Registered folders are shown when `search` is empty or their
    // path contains it. Folders in `collapsed` start collapsed unless
    // `expandAll`.
    void buildFolders(const QList<const Profile *> &shown, const QList<int> &shownRows, ProfileListingFacts &facts,
                      const QStringList &registered, const QString &search, const QSet<QString> &collapsed,
                      bool expandAll);
    // The deepest folder item of a path, creating missing levels.
    QTreeWidgetItem *ensureFolderItem(const QStringList &segments, FolderIndex &index);

    // Each profile row's id with the folder the tree shows it in, read off
    // the rows' texts as a drop left them (the rows' stored paths say where
    // they were before).
    QList<QPair<qint64, QString>> foldersAsDropped() const;

    // The folder rows in the tree, each after its parent.
    const QList<QTreeWidgetItem *> &folderRows() const { return m_folderRows; }

private:
    // Folders first, in natural order of their names, then the profiles in
    // the order they were placed.
    void sortPlaces(QList<qsizetype> &places);
    // The rows for `places`, folders filled.
    QList<QTreeWidgetItem *> placeRows(const QList<qsizetype> &places, FolderIndex &index,
                                       const QList<const Profile *> &shown);

    QTreeWidget *m_tree;
    QIcon m_folderIcon;
    ProfileRowPool m_rowPool;
    QList<QTreeWidgetItem *> m_folderRows;
};

namespace ProfileTreeOrder {
// Natural order of folder names: digit runs compare by their number
// ("web2" before "web10"), letters without case, ties by the exact text.
// The same in every locale.
int compareNames(QStringView a, QStringView b);
} // namespace ProfileTreeOrder
