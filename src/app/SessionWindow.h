#pragma once
// The one top-level window: a tab widget whose first, unclosable tab is the
// profiles window and whose other tabs are sessions. GUI thread; owns its
// tabs through Qt parenting.

#include "session/SessionTabPreferences.h"

#include <QMainWindow>

class ProfilesWindow;
class QTabWidget;
struct Profile;

class SessionWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SessionWindow(QWidget *parent = nullptr);

    // For tests: the widgets the window is built from.
    QTabWidget *tabWidget() const { return m_tabs; }
    ProfilesWindow *profilesWindow() const { return m_profiles; }
    const SessionTabPreferences &preferences() const { return m_preferences; }

private:
    void buildMenus();
    QString currentFolder() const;
    void closeTab(int index);
    void showTabContextMenu(const QPoint &pos);

    QTabWidget *m_tabs = nullptr;
    ProfilesWindow *m_profiles = nullptr;
    SessionTabPreferences m_preferences;
};
