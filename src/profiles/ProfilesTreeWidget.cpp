#include "profiles/ProfilesTreeWidget.h"

#include <QDropEvent>
#include <QEvent>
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
    for (QTreeWidgetItem *item : items)
        width = qMax(width, cellWidth(column, item, option));
    return qBound(header()->minimumSectionSize(), width, header()->maximumSectionSize());
}

int ProfilesTreeWidget::cellWidth(int column, QTreeWidgetItem *item, const QStyleOptionViewItem &option) const
{
    const auto measure = [&] {
        const QModelIndex index = indexFromItem(item, column);
        return itemDelegateForIndex(index)->sizeHint(option, index).width();
    };
    if (column != 1 && column != 2)
        return measure();
    QHash<QString, int> &widths = m_textWidths[column - 1];
    const QString text = item->text(column);
    if (const auto found = widths.constFind(text); found != widths.constEnd())
        return *found;
    // Bounded: searches over a large store meet many server texts.
    if (widths.size() > 20000)
        widths.clear();
    const int width = measure();
    widths.insert(text, width);
    return width;
}

void ProfilesTreeWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        for (auto &widths : m_textWidths)
            widths.clear();
    QTreeWidget::changeEvent(event);
}
