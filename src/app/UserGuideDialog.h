#pragma once
// Modal viewer of the embedded user guide: a list of the guide's level-2
// sections and the selected one rendered as Markdown. Created on the stack
// by the main window for each opening; GUI thread.

#include <QDialog>
#include <QList>
#include <QString>

class QListWidget;
class QTextBrowser;
class QUrl;

struct GuideSection {
    QString title;
    QString anchor;
    QString markdown;
};

class UserGuideDialog : public QDialog {
    Q_OBJECT
public:
    explicit UserGuideDialog(QWidget *parent = nullptr);

    // Lower-case letters and digits, each other run of characters one "-",
    // no leading or trailing "-".
    static QString makeAnchor(const QString &title);
    // Cuts a guide at its "## " lines; text before the first is dropped.
    static QList<GuideSection> splitGuide(const QString &text);

    const QList<GuideSection> &guideSections() const { return sections; }
    QListWidget *sectionListWidget() const { return sectionList; }
    QTextBrowser *contentBrowser() const { return contentView; }

    void showSection(int row);
    void openGuideLink(const QUrl &url);

private:
    void loadGuide();

    QListWidget *sectionList = nullptr;
    QTextBrowser *contentView = nullptr;
    QList<GuideSection> sections;
};
