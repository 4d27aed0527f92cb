#include "profiles/ProfilesTreeWidget.h"

#include <QDropEvent>

ProfilesTreeWidget::ProfilesTreeWidget(QWidget *parent)
    : QTreeWidget(parent)
{
}

void ProfilesTreeWidget::dropEvent(QDropEvent *event)
{
    QTreeWidget::dropEvent(event);
    emit itemsDropped();
}
