#pragma once
// The profile tree of the profiles window: a QTreeWidget that reports every
// drop after the base class has moved the items, and shows a hint while it
// has no rows. Owned by ProfilesWindow; GUI thread.

#include <QTreeWidget>

class ProfilesTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit ProfilesTreeWidget(QWidget *parent = nullptr);

    // Lays the rows out now rather than in the next paint, where the layout
    // would ask for a second paint of the whole viewport.
    void layoutItemsNow() { executeDelayedItemsLayout(); }
    // Painted in the middle of an empty tree.
    void setHint(const QString &hint);
    QString hint() const { return m_hint; }

signals:
    // After every drop event, whether or not anything moved.
    void itemsDropped();

protected:
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_hint;
};
