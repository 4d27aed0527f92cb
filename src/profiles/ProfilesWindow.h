#pragma once
// The Profiles tab: lists stored profiles and emits the one to open.
// Owns the one ProfileStore; GUI thread.

#include "profiles/Profile.h"
#include "profiles/ProfileStore.h"

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

class ProfilesWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProfilesWindow(QWidget *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }
    QString folderPathForItem(const QTreeWidgetItem *item) const;
    void newProfile(const QString &targetFolder);
    void newFolder(const QString &parentFolder);

signals:
    void connectRequested(Profile profile);

private:
    ProfileStore m_store;
    QTreeWidget *m_tree = nullptr;
};
