#pragma once
// The filter row of the profiles window: search field, view, protocol, tag
// and sort boxes, and the count of shown profiles. Only widgets; the window
// reads and connects them. Owned by ProfilesWindow; GUI thread.

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

class ProfilesFilterBar : public QWidget {
public:
    explicit ProfilesFilterBar(QWidget *parent = nullptr);

    QLineEdit *search() const { return m_search; }
    QComboBox *viewMode() const { return m_viewMode; }
    QComboBox *protocolFilter() const { return m_protocolFilter; }
    QComboBox *tagFilter() const { return m_tagFilter; }
    // Items carry the sort order as int in the user role.
    QComboBox *sortOrder() const { return m_sortOrder; }
    QLabel *count() const { return m_count; }

private:
    QLineEdit *m_search;
    QComboBox *m_viewMode;
    QComboBox *m_protocolFilter;
    QComboBox *m_tagFilter;
    QComboBox *m_sortOrder;
    QLabel *m_count;
};
