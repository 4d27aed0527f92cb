#pragma once
// The profile tree of the profiles window: a QTreeWidget that reports every
// drop after the base class has moved the items. Owned by ProfilesWindow;
// GUI thread.

#include <QTreeWidget>

class ProfilesTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit ProfilesTreeWidget(QWidget *parent = nullptr);

signals:
    // After every drop event, whether or not anything moved.
    void itemsDropped();

protected:
    void dropEvent(QDropEvent *event) override;
};
