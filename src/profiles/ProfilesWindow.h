#pragma once
// The Profiles tab: filter row, profile tree (list or folders) and buttons.
// Owns the one ProfileStore and the cache of shown profiles; created by the
// main window; GUI thread.

#include "profiles/Profile.h"
#include "profiles/ProfileStore.h"
#include "profiles/ProfilesTreeWidget.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QWidget>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

class ProfilesWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProfilesWindow(QWidget *parent = nullptr);

    ProfilesTreeWidget *tree() const { return m_tree; }
    // For tests and benchmarks.
    ProfileStore &store() { return m_store; }
    // The folder an item stands for: its own path for a folder, the folder of
    // its profile for a profile, the root (empty) for none.
    QString folderPathForItem(const QTreeWidgetItem *item) const;

    void newProfile(const QString &targetFolder);
    void newFolder(const QString &parentFolder);
    void editSelectedProfile();
    void deleteSelectedProfile();
    void connectItem(QTreeWidgetItem *item);
    void refresh();
    void rebuildTagFilter(const QList<Profile> &profiles);
    void applyDroppedMoves();

signals:
    void connectRequested(Profile profile);

private:
    // Folder items made during one folder-view refresh, by canonical path,
    // and the top-level items in creation order (inserted in one call).
    struct FolderIndex {
        QMap<QString, QTreeWidgetItem *> items;
        QList<QTreeWidgetItem *> topLevel;
    };

    void buildLayout();
    void connectSignals();
    void loadViewState();
    void saveViewState();
    void onFilterChanged();
    void showContextMenu(const QPoint &pos);
    std::optional<Profile> selectedProfile() const;
    int currentSortOrder() const;
    bool folderMode() const;
    void setDragAndDrop(bool enabled);
    QTreeWidgetItem *ensureFolderItem(const QStringList &segments, FolderIndex &index);
    QList<Profile> filtered(const QList<Profile> &profiles) const;
    // Both return the profile items made, in the order of `profiles`.
    QList<QTreeWidgetItem *> buildList(const QList<Profile> &profiles);
    QList<QTreeWidgetItem *> buildFolders(const QList<Profile> &profiles, const QString &search);
    void fitContentColumns(const QList<Profile> &profiles, const QList<QTreeWidgetItem *> &items);
    QTreeWidgetItem *makeProfileItem(const Profile &profile);

    ProfileStore m_store;
    QLineEdit *m_search = nullptr;
    QComboBox *m_viewMode = nullptr;
    QComboBox *m_protocolFilter = nullptr;
    QComboBox *m_tagFilter = nullptr;
    QComboBox *m_sortOrder = nullptr;
    ProfilesTreeWidget *m_tree = nullptr;
    QPushButton *m_newButton = nullptr;
    QPushButton *m_editButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QHash<qint64, Profile> m_cache;
    QString m_pendingTagFilter;
    QIcon m_profileIcon;
    QIcon m_folderIcon;
};
