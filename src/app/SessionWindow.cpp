#include "app/SessionWindow.h"

#include "app/AboutDialog.h"
#include "app/UserGuideDialog.h"
#include "base/ModalDialogs.h"
#include "profiles/ProfilesWindow.h"

#include <QApplication>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

SessionWindow::SessionWindow(QWidget *parent)
    : QMainWindow(parent)
{
    m_tabs = new QTabWidget(this);
    m_preferences = SessionTabPreferences::load();

    setWindowTitle(QStringLiteral("Quorvel"));
    resize(1080, 760);
    setWindowIcon(QApplication::windowIcon());

    m_tabs->setTabsClosable(true);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &SessionWindow::closeTab);
    m_tabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tabs->tabBar(), &QWidget::customContextMenuRequested, this, &SessionWindow::showTabContextMenu);

    buildMenus();

    setCentralWidget(m_tabs);
    m_profiles = new ProfilesWindow(this);
    const int index = m_tabs->addTab(m_profiles, QStringLiteral("Profiles"));
    m_tabs->tabBar()->setTabButton(index, QTabBar::LeftSide, nullptr);
    m_tabs->tabBar()->setTabButton(index, QTabBar::RightSide, nullptr);
    connect(m_profiles, &ProfilesWindow::connectRequested, this, &SessionWindow::openSession);
}

void SessionWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    connect(file->addAction(QStringLiteral("New Profile")), &QAction::triggered, this,
            [this] { m_profiles->newProfile(currentFolder()); });
    connect(file->addAction(QStringLiteral("New Folder")), &QAction::triggered, this,
            [this] { m_profiles->newFolder(currentFolder()); });
    file->addSeparator();
    connect(file->addAction(QStringLiteral("Quit")), &QAction::triggered, qApp, &QCoreApplication::quit);

    QMenu *help = menuBar()->addMenu(QStringLiteral("Help"));
    connect(help->addAction(QStringLiteral("User Guide")), &QAction::triggered, this, [this] {
        UserGuideDialog dialog(this);
        ModalDialogs::exec(&dialog);
    });
    connect(help->addAction(QStringLiteral("About Quorvel")), &QAction::triggered, this, [this] {
        AboutDialog dialog(this);
        ModalDialogs::exec(&dialog);
    });
}

QString SessionWindow::currentFolder() const
{
    return m_profiles->folderPathForItem(m_profiles->tree()->currentItem());
}
