#pragma once
// Modal "About Quorvel" dialog: icon, name, version and the libraries used
// with their licences. Created on the stack by the main window; GUI thread.

#include <QDialog>

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);

    // "Version: %1 | Qt runtime linked dynamically" for the given version.
    static QString versionLine(const QString &applicationVersion);
    static QString librariesHtml();
};
