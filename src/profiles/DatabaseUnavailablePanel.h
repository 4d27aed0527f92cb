#pragma once
// Shown by the profiles window in its list's place while the database
// cannot be opened: the reason, the file, and a Retry button. Owned by
// ProfilesWindow; GUI thread.

#include <QWidget>

class QLabel;

class DatabaseUnavailablePanel : public QWidget {
    Q_OBJECT
public:
    explicit DatabaseUnavailablePanel(QWidget *parent = nullptr);

    void setError(const QString &error, const QString &databasePath);

signals:
    void retryRequested();

private:
    QLabel *m_text;
};
