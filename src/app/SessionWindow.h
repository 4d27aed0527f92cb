#pragma once
// The one top-level window: a tab widget whose first, unclosable tab is the
// profiles window and whose other tabs are sessions. GUI thread; owns its
// tabs through Qt parenting.

#include "session/SessionTabPreferences.h"
#include "sessioncore/SessionState.h"

#include <QMainWindow>

class ProfilesWindow;
class QAction;
class QMenu;
class QTabWidget;
class SessionTab;
struct Profile;

class SessionWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SessionWindow(QWidget *parent = nullptr);

    // For tests: the widgets the window is built from.
    QTabWidget *tabWidget() const { return m_tabs; }
    ProfilesWindow *profilesWindow() const { return m_profiles; }
    const SessionTabPreferences &preferences() const { return m_preferences; }

protected:
    // Closing the window, or quitting, with sessions still open asks first.
    void closeEvent(QCloseEvent *event) override;
    // Runs a tab's context menu and answers the chosen entry; tests replace it.
    virtual QAction *execTabMenu(QMenu *menu, const QPoint &globalPos);

private:
    void buildMenus();
    QString currentFolder() const;

    // Session tab hosting (SessionWindowHosting.cpp).
    void openSession(const Profile &profile);
    void closeTab(int index);
    void showTabContextMenu(const QPoint &pos);
    void runTabMenuEntry(SessionTab *tab, const QString &entry);
    void colourTab(SessionTab *tab, SessionState state);
    int openSessionCount() const;

    QTabWidget *m_tabs = nullptr;
    ProfilesWindow *m_profiles = nullptr;
    SessionTabPreferences m_preferences;
};
