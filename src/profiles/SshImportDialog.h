#pragma once
// Lets the user tick which Host entries of an SSH configuration to import
// and pick the folder they go to. Created on the stack by the profiles
// window's file commands, run through ModalDialogs::exec. GUI thread.

#include "profiles/SshConfigImport.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QComboBox;
class QListWidget;

class SshImportDialog : public QDialog {
    Q_OBJECT
public:
    // `folders` are offered besides the root; `folder` is chosen first.
    SshImportDialog(QWidget *parent, const QList<SshConfigImport::Entry> &entries, const QStringList &folders,
                    const QString &folder);

    QList<SshConfigImport::Entry> chosenEntries() const;
    QString chosenFolder() const;

private:
    QList<SshConfigImport::Entry> m_entries;
    QListWidget *m_list;
    QComboBox *m_folder;
};
