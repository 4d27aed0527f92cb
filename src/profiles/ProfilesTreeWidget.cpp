#include "profiles/ProfilesTreeWidget.h"

#include <QDropEvent>
#include <QHeaderView>

ProfilesTreeWidget::ProfilesTreeWidget(QWidget *parent)
    : QTreeWidget(parent)
{
}

void ProfilesTreeWidget::dropEvent(QDropEvent *event)
{
    QTreeWidget::dropEvent(event);
    emit itemsDropped();
}

int ProfilesTreeWidget::contentWidth(int column, const QList<QTreeWidgetItem *> &items) const
{
    ensurePolished();
    int width = header()->sectionSizeHint(column);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (QTreeWidgetItem *item : items) {
        const QModelIndex index = indexFromItem(item, column);
        width = qMax(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return qBound(header()->minimumSectionSize(), width, header()->maximumSectionSize());
}
