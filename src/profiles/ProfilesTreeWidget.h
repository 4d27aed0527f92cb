#pragma once
// The profile tree of the profiles window: a QTreeWidget that reports every
// drop after the base class has moved the items. Owned by ProfilesWindow;
// GUI thread.

#include <QHash>
#include <QTreeWidget>

#include <array>

class ProfilesTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit ProfilesTreeWidget(QWidget *parent = nullptr);

    // Width of the widest cell of `column` among `items`, measured as the
    // view's own content sizing does, and at least the header's width. For
    // columns 1 and 2, whose cells hold only text: the widths of texts met
    // before are remembered until the font or style changes.
    int contentWidth(int column, const QList<QTreeWidgetItem *> &items) const;
    // Lays the rows out now rather than in the next paint, where the layout
    // would ask for a second paint of the whole viewport.
    void layoutItemsNow() { executeDelayedItemsLayout(); }

signals:
    // After every drop event, whether or not anything moved.
    void itemsDropped();

protected:
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int cellWidth(int column, QTreeWidgetItem *item, const QStyleOptionViewItem &option) const;

    mutable std::array<QHash<QString, int>, 2> m_textWidths;
};
