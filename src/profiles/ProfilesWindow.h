#pragma once
// The Profiles tab: filter row, profile tree (list or folders) and buttons.
// Owns the one ProfileStore and the cache of shown profiles; created by the
// main window; GUI thread.

#include "profiles/Profile.h"
#include "profiles/ProfileListing.h"
#include "profiles/ProfileRowPool.h"
#include "profiles/ProfileStore.h"
#include "profiles/ProfilesTreeWidget.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QWidget>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSettings;
class QTimer;
class QTreeWidgetItem;

class ProfilesWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProfilesWindow(QWidget *parent = nullptr);
    ~ProfilesWindow() override;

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Folder items made during one folder-view refresh, by canonical path,
    // with their number in m_folderRows, and what each parent will hold, in
    // order: a profile by its index in m_shown, folder number k as ~k.
    struct FolderIndex {
        QHash<QString, QTreeWidgetItem *> items;
        QHash<const QTreeWidgetItem *, qsizetype> rowOf;
        QList<qsizetype> topLevel;
        QList<QList<qsizetype>> children;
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
    // The listed profiles that pass the protocol and tag filters, as shown.
    void keepFiltered();
    void rebuildTagFilter(const QStringList &tags);
    // Both return the items made for the shown profiles, in their order.
    QList<QTreeWidgetItem *> buildList();
    QList<QTreeWidgetItem *> buildFolders(const QString &search);
    // The rows for `places` of a FolderIndex, folders filled; sets the items
    // of the profiles placed.
    QList<QTreeWidgetItem *> placeRows(const QList<qsizetype> &places, FolderIndex &index,
                                       QList<QTreeWidgetItem *> &items);
    void fitContentColumns(const QList<QTreeWidgetItem *> &items);
    // The profile cache's entry for an id, or null.
    const Profile *cachedProfile(qint64 id) const;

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
    // The last listing; profile items point into it, so it changes only
    // after the tree was cleared.
    ProfileSnapshot m_listed;
    ProfileListingFacts m_facts;
    ProfileRowPool m_rowPool;
    // The folder rows in the tree, each after its parent, by number.
    QList<QTreeWidgetItem *> m_folderRows;
    // The profile cache: the shown profiles (indexed by id on first lookup)
    // and the profiles moved since the last refresh.
    QList<const Profile *> m_shown;
    QList<int> m_shownRows; // their row numbers in m_listed
    mutable QHash<qint64, const Profile *> m_shownById;
    QHash<qint64, Profile> m_moved;
    // One settings object for the window's life: a keystroke writes into it,
    // and the file is synced at most once a second and at destruction.
    QSettings *m_settings = nullptr;
    QTimer *m_settingsSync = nullptr;
    QString m_pendingTagFilter;
    QIcon m_profileIcon;
    QIcon m_folderIcon;
};
