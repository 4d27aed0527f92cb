#include "profiles/ProfilesWindow.h"

#include <QSqlDatabase>
#include <QTreeWidget>
#include <QVBoxLayout>

ProfilesWindow::ProfilesWindow(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_tree = new QTreeWidget(this);
    layout->addWidget(m_tree);
    if (!m_store.initialize())
        QSqlDatabase::removeDatabase(ProfileStore::connectionName());
}

QString ProfilesWindow::folderPathForItem(const QTreeWidgetItem *) const
{
    return {};
}

void ProfilesWindow::newProfile(const QString &) {}

void ProfilesWindow::newFolder(const QString &) {}
