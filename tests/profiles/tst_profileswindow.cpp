// ProfilesWindow over a fresh database per test: list and folder views,
// search, protocol and tag filters, the tag list, persisted view state,
// tooltips, connect, delete, edit, new profile and new folder, keyboard use,
// and a database that cannot be opened.
#include "DamagedPage.h"
#include "ScriptedAnswerer.h"
#include "TestEnvironment.h"

#include "profiles/ProfileDialog.h"
#include "profiles/ProfileListing.h"
#include "profiles/ProfileStore.h"
#include "profiles/ProfilesWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

namespace {

Profile makeProfile(const QString &name, const QString &folder = {}, const QString &protocol = QStringLiteral("SSH"),
                    const QString &tags = {}, const QString &host = {})
{
    Profile p;
    p.name = name;
    p.host = host.isEmpty() ? name + QStringLiteral(".example.net") : host;
    p.username = QStringLiteral("deploy");
    p.folderPath = folder;
    p.protocol = protocol;
    p.port = protocol == QLatin1String("RDP") ? 3389 : 22;
    p.tags = tags;
    return p;
}

QString dumpItem(const QTreeWidgetItem *item)
{
    QString text = item->text(0);
    if (item->childCount() == 0)
        return text;
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children.append(dumpItem(item->child(i)));
    return text + QLatin1Char('(') + children.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The tree as "folder(child, ...), profile": names in display order.
QString dumpTree(const QTreeWidget *tree)
{
    QStringList items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        items.append(dumpItem(tree->topLevelItem(i)));
    return items.join(QStringLiteral(", "));
}

// Everything a row shows or carries, one line per row in display order,
// then the tree's selection state and content column widths.
void dumpRows(const QTreeWidgetItem *item, int depth, QStringList &lines)
{
    QStringList fields{QString::number(depth), QString::number(item->type())};
    for (int column = 0; column < 4; ++column)
        fields << item->text(column) << item->toolTip(column) << QString::number(item->icon(column).isNull());
    fields << item->data(0, Qt::UserRole).toString() << item->data(0, Qt::UserRole + 1).toString()
           << QString::number(int(item->flags())) << QString::number(item->isExpanded())
           << QString::number(item->isHidden()) << QString::number(item->isSelected());
    lines.append(fields.join(QLatin1Char('|')));
    for (int i = 0; i < item->childCount(); ++i)
        dumpRows(item->child(i), depth + 1, lines);
}

QStringList fullDump(const QTreeWidget *tree)
{
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        dumpRows(tree->topLevelItem(i), 0, lines);
    lines << QStringLiteral("current %1").arg(tree->currentItem() ? tree->currentItem()->text(0) : QStringLiteral("-"))
          << QStringLiteral("selected %1").arg(tree->selectedItems().size())
          << QStringLiteral("widths %1 %2").arg(tree->header()->sectionSize(1)).arg(tree->header()->sectionSize(2));
    return lines;
}

QStringList comboItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

QTreeWidgetItem *findItem(const QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

class TestProfilesWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void views_data();
    void views();
    void folderRowsKeepJoiningOrder();
    void filters_data();
    void filters();
    void hasTag_data();
    void hasTag();
    void tagList();
    void tagListFollowsSearch();
    void viewStateSaved();
    void viewStateRestored_data();
    void viewStateRestored();
    void toolTip_data();
    void toolTip();
    void itemTexts();
    void contentColumnsFitRowsOffScreen();
    void rebuiltTreeEqualsFreshBuild_data();
    void rebuiltTreeEqualsFreshBuild();
    void connectReadsStoredRow();
    void connectDeletedRow();
    void deleteAsksWithNoAsDefault();
    void withoutSelection_data();
    void withoutSelection();
    void newProfileInFolder();
    void newProfileDuplicateName();
    void editKeepsIdAndFolder();
    void newFolder_data();
    void newFolder();
    void doubleClickTogglesFolderOnce();
    void keyboard();
    void databaseUnavailable();
    void loadFailure();
    void damagedDatabaseFailsLoudly();

private:
    std::unique_ptr<ProfilesWindow> makeWindow();
    template <typename T> T *child(const char *name) const
    {
        T *widget = m_window->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    void seed(const QList<Profile> &profiles, const QStringList &folders = {});

    std::unique_ptr<ScriptedAnswerer> m_answers;
    std::unique_ptr<ProfilesWindow> m_window;
};

void TestProfilesWindow::init()
{
    QFile::remove(ProfileStore::databaseDirectory() + QLatin1Char('/') + ProfileStore::databaseFileName());
    TestEnvironment::clearSettings();
    m_answers = std::make_unique<ScriptedAnswerer>();
}

void TestProfilesWindow::cleanup()
{
    m_window.reset();
    m_answers.reset();
}

std::unique_ptr<ProfilesWindow> TestProfilesWindow::makeWindow()
{
    return std::make_unique<ProfilesWindow>();
}

void TestProfilesWindow::seed(const QList<Profile> &profiles, const QStringList &folders)
{
    if (!m_window)
        m_window = makeWindow();
    for (const Profile &p : profiles)
        QVERIFY2(m_window->store().createProfile(p), qPrintable(m_window->store().lastError()));
    for (const QString &folder : folders)
        QVERIFY(m_window->store().createFolder(folder));
    m_window->refresh();
}

void TestProfilesWindow::views_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("tree");
    QTest::newRow("list ignores folders") << "List" << "" << "db1, root1, web1";
    QTest::newRow("folders: registered first, empty ones shown")
        << "Folders" << "" << "Ops, Prod(Web(web1), DB(db1)), root1";
    QTest::newRow("folders: search keeps empty registered folder by path") << "Folders" << "ops" << "Ops";
    QTest::newRow("folders: search hides empty folder, shows profile's folders")
        << "Folders" << "db" << "Prod(DB(db1))";
    QTest::newRow("folders: search matches registered path any case") << "Folders" << "WEB" << "Prod(Web(web1))";
    QTest::newRow("list with search") << "List" << "ROOT" << "root1";
}

void TestProfilesWindow::views()
{
    QFETCH(QString, view);
    QFETCH(QString, search);
    QFETCH(QString, tree);
    seed({makeProfile(QStringLiteral("web1"), QStringLiteral("Prod/Web")),
          makeProfile(QStringLiteral("db1"), QStringLiteral("Prod/DB")), makeProfile(QStringLiteral("root1"))},
         {QStringLiteral("Ops"), QStringLiteral("Prod/Web")});
    child<QComboBox>("viewModeCombo")->setCurrentText(view);
    child<QLineEdit>("searchEdit")->setText(search);
    QCOMPARE(dumpTree(m_window->tree()), tree);

    const bool folders = view == QLatin1String("Folders");
    QCOMPARE(m_window->tree()->dragDropMode(),
             folders ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
    QCOMPARE(m_window->tree()->dragEnabled(), folders);
    QCOMPARE(m_window->tree()->viewport()->acceptDrops(), folders);
    if (folders) {
        for (QTreeWidgetItem *item : m_window->tree()->findItems(QString(), Qt::MatchContains | Qt::MatchRecursive))
            if (item->childCount() > 0)
                QVERIFY2(item->isExpanded(), qPrintable(item->text(0)));
    }
}

// Rows join their parent in listing order, folders made on the way where
// the first profile needs them; rebuilding over reused rows keeps that.
void TestProfilesWindow::folderRowsKeepJoiningOrder()
{
    seed({makeProfile(QStringLiteral("a0")), makeProfile(QStringLiteral("b0"), QStringLiteral("Zed")),
          makeProfile(QStringLiteral("c0"), QStringLiteral("Prod")),
          makeProfile(QStringLiteral("d0"), QStringLiteral("Prod/Late")),
          makeProfile(QStringLiteral("e0"), QStringLiteral("Prod"))},
         {QStringLiteral("Prod/Web")});
    child<QComboBox>("viewModeCombo")->setCurrentText(QStringLiteral("Folders"));
    const QString whole = QStringLiteral("Prod(Web, c0, Late(d0), e0), a0, Zed(b0)");
    QCOMPARE(dumpTree(m_window->tree()), whole);
    auto *search = child<QLineEdit>("searchEdit");
    search->setText(QStringLiteral("0"));
    QCOMPARE(dumpTree(m_window->tree()), QStringLiteral("a0, Zed(b0), Prod(c0, Late(d0), e0)"));
    search->setText(QStringLiteral("prod"));
    QCOMPARE(dumpTree(m_window->tree()), QStringLiteral("Prod(Web, c0, Late(d0), e0)"));
    search->clear();
    QCOMPARE(dumpTree(m_window->tree()), whole);
    child<QComboBox>("viewModeCombo")->setCurrentText(QStringLiteral("List"));
    QCOMPARE(dumpTree(m_window->tree()), QStringLiteral("a0, b0, c0, d0, e0"));
}

void TestProfilesWindow::filters_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("tree");
    QTest::newRow("no filter") << "All" << "All" << "a, b, c";
    QTest::newRow("whole tag, any case") << "All" << "prod" << "a, c";
    QTest::newRow("protocol only") << "RDP" << "All" << "b";
    QTest::newRow("protocol and tag") << "SSH" << "prod" << "a";
    QTest::newRow("second tag of a list") << "All" << "linux" << "a";
    QTest::newRow("nothing passes") << "VNC" << "linux" << "";
}

void TestProfilesWindow::filters()
{
    QFETCH(QString, protocol);
    QFETCH(QString, tag);
    QFETCH(QString, tree);
    seed({makeProfile(QStringLiteral("a"), {}, QStringLiteral("SSH"), QStringLiteral("PROD, linux")),
          makeProfile(QStringLiteral("b"), {}, QStringLiteral("RDP"), QStringLiteral("production")),
          makeProfile(QStringLiteral("c"), {}, QStringLiteral("VNC"), QStringLiteral("prod"))});
    auto *tags = child<QComboBox>("tagFilterCombo");
    QCOMPARE(comboItems(tags), QStringList({"All", "linux", "PROD", "production"}));
    child<QComboBox>("protocolFilterCombo")->setCurrentText(protocol);
    const int index = tags->findText(tag, Qt::MatchFixedString);
    QVERIFY(index >= 0);
    tags->setCurrentIndex(index);
    QCOMPARE(dumpTree(m_window->tree()), tree);
}

void TestProfilesWindow::hasTag_data()
{
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("result");
    QTest::newRow("whole tag other case") << "PROD, linux" << "prod" << true;
    QTest::newRow("prefix of a tag") << "production" << "prod" << false;
    QTest::newRow("blanks and empty pieces") << " ,, prod ,x" << "PROD" << true;
    QTest::newRow("last piece") << "a,b" << "b" << true;
    QTest::newRow("no tags") << "" << "prod" << false;
}

void TestProfilesWindow::hasTag()
{
    QFETCH(QString, tags);
    QFETCH(QString, tag);
    QFETCH(bool, result);
    QCOMPARE(ProfileListing::hasTag(tags, tag), result);
}

void TestProfilesWindow::tagList()
{
    Profile first;
    first.tags = QStringLiteral("b, A");
    Profile second;
    second.tags = QStringLiteral("a");
    QCOMPARE(ProfileListing::collectTags({first, second}), QStringList({"A", "b"}));

    seed({makeProfile(QStringLiteral("one"), {}, QStringLiteral("SSH"), QStringLiteral("b, A")),
          makeProfile(QStringLiteral("two"), {}, QStringLiteral("SSH"), QStringLiteral("a"))});
    QCOMPARE(comboItems(child<QComboBox>("tagFilterCombo")), QStringList({"All", "A", "b"}));
}

void TestProfilesWindow::tagListFollowsSearch()
{
    seed({makeProfile(QStringLiteral("web"), {}, QStringLiteral("SSH"), QStringLiteral("edge")),
          makeProfile(QStringLiteral("db"), {}, QStringLiteral("SSH"), QStringLiteral("storage"))});
    auto *tags = child<QComboBox>("tagFilterCombo");
    tags->setCurrentText(QStringLiteral("storage"));
    QCOMPARE(dumpTree(m_window->tree()), QStringLiteral("db"));

    // The selected tag survives a search that still lists it...
    child<QLineEdit>("searchEdit")->setText(QStringLiteral("d"));
    QCOMPARE(tags->currentText(), QStringLiteral("storage"));
    // ...and falls back to "All" once no listed profile carries it.
    child<QLineEdit>("searchEdit")->setText(QStringLiteral("web"));
    QCOMPARE(comboItems(tags), QStringList({"All", "edge"}));
    QCOMPARE(tags->currentText(), QStringLiteral("All"));
    QCOMPARE(dumpTree(m_window->tree()), QStringLiteral("web"));
}

void TestProfilesWindow::viewStateSaved()
{
    seed({makeProfile(QStringLiteral("a"), {}, QStringLiteral("RDP"), QStringLiteral("linux"))});
    auto value = [](const char *key) { return QSettings().value(QLatin1String(key)); };

    child<QLineEdit>("searchEdit")->setText(QStringLiteral(" a "));
    QCOMPARE(value("profiles/searchText").toString(), QStringLiteral(" a "));
    QCOMPARE(value("profiles/viewMode").toString(), QStringLiteral("List"));
    child<QComboBox>("viewModeCombo")->setCurrentText(QStringLiteral("Folders"));
    QCOMPARE(value("profiles/viewMode").toString(), QStringLiteral("Folders"));
    child<QComboBox>("sortOrderCombo")->setCurrentText(QStringLiteral("Host"));
    QCOMPARE(value("profiles/sortOrder").toInt(), 2);
    child<QComboBox>("protocolFilterCombo")->setCurrentText(QStringLiteral("RDP"));
    QCOMPARE(value("profiles/protocolFilter").toString(), QStringLiteral("RDP"));
    child<QComboBox>("tagFilterCombo")->setCurrentText(QStringLiteral("linux"));
    QCOMPARE(value("profiles/tagFilter").toString(), QStringLiteral("linux"));
    QCOMPARE(dumpTree(m_window->tree()), QStringLiteral("a"));
}

void TestProfilesWindow::viewStateRestored_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("shown");
    QTest::newRow("unknown sort order 7 is Name") << "profiles/sortOrder" << QVariant(7) << "sortOrderCombo" << "Name";
    QTest::newRow("sort order 1") << "profiles/sortOrder" << QVariant(1) << "sortOrderCombo" << "Protocol";
    QTest::newRow("view mode any case") << "profiles/viewMode" << QVariant("folders") << "viewModeCombo"
                                        << "Folders";
    QTest::newRow("unknown view mode is List") << "profiles/viewMode" << QVariant("tiles") << "viewModeCombo"
                                               << "List";
    QTest::newRow("protocol any case") << "profiles/protocolFilter" << QVariant("rdp") << "protocolFilterCombo"
                                       << "RDP";
    QTest::newRow("tag applied at first refresh") << "profiles/tagFilter" << QVariant("LINUX") << "tagFilterCombo"
                                                  << "linux";
    QTest::newRow("tag nobody carries is All") << "profiles/tagFilter" << QVariant("gone") << "tagFilterCombo"
                                               << "All";
    QTest::newRow("search text untrimmed") << "profiles/searchText" << QVariant(" lin") << "searchEdit" << " lin";
}

void TestProfilesWindow::viewStateRestored()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, widget);
    QFETCH(QString, shown);
    {
        ProfileStore store;
        QVERIFY(store.initialize());
        QVERIFY(store.createProfile(makeProfile(QStringLiteral("lin1"), {}, QStringLiteral("SSH"),
                                                QStringLiteral("linux"))));
    }
    QSettings().setValue(key, stored);
    m_window = makeWindow();
    QWidget *target = m_window->findChild<QWidget *>(widget);
    QVERIFY(target);
    if (auto *box = qobject_cast<QComboBox *>(target))
        QCOMPARE(box->currentText(), shown);
    else
        QCOMPARE(qobject_cast<QLineEdit *>(target)->text(), shown);
    // Loading does not write the state back.
    QCOMPARE(QSettings().allKeys(), QStringList{key});
}

void TestProfilesWindow::toolTip_data()
{
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<QString>("text");
    Profile ssh = makeProfile(QStringLiteral("s"), QStringLiteral(" Prod/Web "), QStringLiteral("SSH"),
                              QStringLiteral("a, b"), QStringLiteral("h1"));
    ssh.knownHostsPolicy = QStringLiteral("Strict");
    QTest::newRow("ssh with folder and tags")
        << ssh << "SSH://deploy@h1:22\nAuth: Password\nKnown Hosts: Strict\nFolder: Prod/Web\nTags: a, b";
    Profile rdp = makeProfile(QStringLiteral("r"), {}, QStringLiteral("RDP"), {}, QStringLiteral("h2"));
    rdp.username = QStringLiteral(" ann ");
    rdp.domain = QStringLiteral("CORP");
    rdp.rdpSecurityMode = QStringLiteral("NLA");
    QTest::newRow("rdp with domain")
        << rdp << "RDP://CORP\\ann@h2:3389\nAuth: Password\nRDP Security: NLA\nRDP Performance: Balanced";
    Profile noUser = makeProfile(QStringLiteral("n"), {}, QStringLiteral("SSH"), {}, QStringLiteral("h3"));
    noUser.username = QStringLiteral("  ");
    QTest::newRow("empty user") << noUser << "SSH://<none>@h3:22\nAuth: Password\nKnown Hosts: Ask";
    Profile vnc = makeProfile(QStringLiteral("v"), {}, QStringLiteral("VNC"), {}, QStringLiteral("h4"));
    vnc.port = 5901;
    vnc.domain = QStringLiteral("IGNORED");
    QTest::newRow("vnc has no protocol lines, domain only for rdp")
        << vnc << "VNC://deploy@h4:5901\nAuth: Password";
}

void TestProfilesWindow::toolTip()
{
    QFETCH(Profile, profile);
    QFETCH(QString, text);
    QCOMPARE(ProfileListing::toolTip(profile), text);
}

void TestProfilesWindow::itemTexts()
{
    Profile p = makeProfile(QStringLiteral("r"), QStringLiteral("Win"), QStringLiteral("RDP"),
                            QStringLiteral("win, prod"), QStringLiteral("rdp.example.net"));
    p.port = 3390;
    p.domain = QStringLiteral("CORP");
    seed({p});
    QTreeWidgetItem *item = m_window->tree()->topLevelItem(0);
    QCOMPARE(item->text(0), QStringLiteral("r"));
    QCOMPARE(item->text(1), QStringLiteral("RDP"));
    QCOMPARE(item->text(2), QStringLiteral("rdp.example.net:3390"));
    QCOMPARE(item->text(3), QStringLiteral("win, prod"));
    QCOMPARE(item->data(0, Qt::UserRole + 1).toString(), QStringLiteral("Win"));
    QVERIFY(item->flags().testFlag(Qt::ItemIsDragEnabled));
    QVERIFY(!item->flags().testFlag(Qt::ItemIsDropEnabled));
    const QString tip = item->toolTip(0);
    QVERIFY(tip.startsWith(QStringLiteral("RDP://CORP\\deploy@rdp.example.net:3390\n")));
    for (int column = 1; column < 4; ++column)
        QCOMPARE(item->toolTip(column), tip);
    QCOMPARE(m_window->folderPathForItem(item), QStringLiteral("Win"));
    QCOMPARE(m_window->folderPathForItem(nullptr), QString());
}

void TestProfilesWindow::contentColumnsFitRowsOffScreen()
{
    QList<Profile> profiles;
    for (int i = 0; i < 300; ++i)
        profiles.append(makeProfile(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), {}, QStringLiteral("SSH"),
                                    {}, QStringLiteral("h%1").arg(i)));
    // Sorted last, far below the visible rows.
    profiles.append(makeProfile(QStringLiteral("zz"), {}, QStringLiteral("VNC"), {},
                                QStringLiteral("a-rather-long-host-name.datacenter.example.net")));
    seed(profiles);
    m_window->resize(900, 300);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTreeWidget *tree = m_window->tree();
    QTreeWidgetItem *last = tree->topLevelItem(tree->topLevelItemCount() - 1);
    QVERIFY(!tree->viewport()->rect().intersects(tree->visualItemRect(last)));
    QVERIFY(tree->header()->sectionSize(2) > tree->fontMetrics().horizontalAdvance(last->text(2)));
    QVERIFY(tree->header()->sectionSize(1) >= tree->header()->sectionSizeHint(1));

    // A search that drops the long row narrows the column again.
    const int wide = tree->header()->sectionSize(2);
    child<QLineEdit>("searchEdit")->setText(QStringLiteral("n1"));
    QVERIFY(tree->header()->sectionSize(2) < wide);
}

void TestProfilesWindow::rebuiltTreeEqualsFreshBuild_data()
{
    // Steps: "s:<text>" search, "v:<view>", "p:<protocol>", "o:<sort index>",
    // "c:<name>" make a row current, "x:<name>" collapse a folder row.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("folders") << QStringList{"v:Folders", "s:w", "s:we", "c:web2", "s:web", "s:", "s:db", "s:d",
                                            "s:prod", "s:"};
    QTest::newRow("list") << QStringList{"s:e", "c:db1", "s:ex", "o:2", "p:RDP", "s:", "p:All", "s:web"};
    QTest::newRow("list to folders and back")
        << QStringList{"v:Folders", "s:ops", "v:List", "s:", "c:root1", "s:o", "v:Folders", "s:"};
    // Folder rows taken out by one search and shown again by the next.
    QTest::newRow("folders collapsed and current")
        << QStringList{"v:Folders", "c:Web", "x:Prod", "s:db", "x:Staging", "c:DB", "s:", "s:lab", "s:"};
    QTest::newRow("folders under other parents")
        << QStringList{"v:Folders", "c:Lab", "s:deep", "x:Deep", "o:2", "s:e", "p:SSH", "s:", "p:All"};
}

void TestProfilesWindow::rebuiltTreeEqualsFreshBuild()
{
    QFETCH(QStringList, steps);
    Profile rdp = makeProfile(QStringLiteral("rdp1"), QStringLiteral("Prod/Win"), QStringLiteral("RDP"),
                              QStringLiteral("windows, PROD"));
    rdp.domain = QStringLiteral("CORP");
    seed({makeProfile(QStringLiteral("web1"), QStringLiteral("Prod/Web"), QStringLiteral("SSH"), QStringLiteral("prod")),
          makeProfile(QStringLiteral("web2"), QStringLiteral("Prod/Web"), QStringLiteral("VNC")),
          makeProfile(QStringLiteral("db1"), QStringLiteral("Prod/DB"), QStringLiteral("SSH"), QStringLiteral("db, linux")),
          makeProfile(QStringLiteral("db2"), QStringLiteral("Staging/DB/Deep"), QStringLiteral("SSH"), {},
                      QStringLiteral("a-much-longer-host-name.example.net")),
          makeProfile(QStringLiteral("root1")), rdp},
         {QStringLiteral("Ops"), QStringLiteral("Prod/Web"), QStringLiteral("Lab/Empty")});
    m_window->resize(900, 500);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    for (const QString &step : steps) {
        const QString arg = step.mid(2);
        switch (step.at(0).toLatin1()) {
        case 's':
            child<QLineEdit>("searchEdit")->setText(arg);
            break;
        case 'v':
            child<QComboBox>("viewModeCombo")->setCurrentText(arg);
            break;
        case 'p':
            child<QComboBox>("protocolFilterCombo")->setCurrentText(arg);
            break;
        case 'o':
            child<QComboBox>("sortOrderCombo")->setCurrentIndex(arg.toInt());
            break;
        case 'x':
            QVERIFY(findItem(m_window->tree(), arg));
            findItem(m_window->tree(), arg)->setExpanded(false);
            break;
        default:
            QVERIFY(findItem(m_window->tree(), arg));
            m_window->tree()->setCurrentItem(findItem(m_window->tree(), arg));
            break;
        }
        QCoreApplication::processEvents();
    }
    const QStringList rebuilt = fullDump(m_window->tree());

    // A new window restores the same view state and builds its tree once.
    m_window.reset();
    m_window = makeWindow();
    m_window->resize(900, 500);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(rebuilt, fullDump(m_window->tree()));
}

void TestProfilesWindow::connectReadsStoredRow()
{
    seed({makeProfile(QStringLiteral("a"))});
    QTreeWidgetItem *item = m_window->tree()->topLevelItem(0);
    Profile changed = *m_window->store().findProfile(item->data(0, Qt::UserRole).toLongLong());
    changed.host = QStringLiteral("moved.example.net");
    QVERIFY(m_window->store().updateProfile(changed));

    QSignalSpy spy(m_window.get(), &ProfilesWindow::connectRequested);
    m_window->connectItem(item);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<Profile>().host, QStringLiteral("moved.example.net"));
    QVERIFY(m_answers->messageBoxes().isEmpty());
}

void TestProfilesWindow::connectDeletedRow()
{
    seed({makeProfile(QStringLiteral("a"))});
    QTreeWidgetItem *item = m_window->tree()->topLevelItem(0);
    QVERIFY(m_window->store().deleteProfile(item->data(0, Qt::UserRole).toLongLong()));

    QSignalSpy spy(m_window.get(), &ProfilesWindow::connectRequested);
    m_window->connectItem(item);
    QCOMPARE(spy.size(), 0);
    const auto boxes = m_answers->messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].box.icon, QMessageBox::Warning);
    QCOMPARE(boxes[0].box.title, QStringLiteral("Connect"));
    QCOMPARE(boxes[0].box.text, QStringLiteral("Failed to load profile for session: profile not found"));
}

void TestProfilesWindow::deleteAsksWithNoAsDefault()
{
    seed({makeProfile(QStringLiteral("victim"))});
    m_window->tree()->setCurrentItem(m_window->tree()->topLevelItem(0));

    m_answers->replyButton(QMessageBox::No);
    m_window->deleteSelectedProfile();
    auto boxes = m_answers->messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].box.icon, QMessageBox::Question);
    QCOMPARE(boxes[0].box.title, QStringLiteral("Delete Profile"));
    QCOMPARE(boxes[0].box.text, QStringLiteral("Delete profile 'victim'?"));
    QCOMPARE(boxes[0].box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(boxes[0].box.defaultButton, QMessageBox::No);
    QCOMPARE(m_window->store().listProfiles(QString(), 0).size(), 1);

    m_answers->replyButton(QMessageBox::Yes);
    m_window->deleteSelectedProfile();
    QVERIFY(m_window->store().listProfiles(QString(), 0).isEmpty());
    QCOMPARE(m_window->tree()->topLevelItemCount(), 0);
}

void TestProfilesWindow::withoutSelection_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("selectFolder");
    QTest::newRow("edit, nothing selected") << true << false;
    QTest::newRow("delete, nothing selected") << false << false;
    QTest::newRow("edit, folder selected") << true << true;
    QTest::newRow("delete, folder selected") << false << true;
}

void TestProfilesWindow::withoutSelection()
{
    QFETCH(bool, edit);
    QFETCH(bool, selectFolder);
    seed({makeProfile(QStringLiteral("a"), QStringLiteral("F"))});
    child<QComboBox>("viewModeCombo")->setCurrentText(QStringLiteral("Folders"));
    m_window->tree()->setCurrentItem(selectFolder ? findItem(m_window->tree(), QStringLiteral("F")) : nullptr);
    if (edit)
        m_window->editSelectedProfile();
    else
        m_window->deleteSelectedProfile();
    const auto boxes = m_answers->messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].box.icon, QMessageBox::Information);
    QCOMPARE(boxes[0].box.title, edit ? QStringLiteral("Edit Profile") : QStringLiteral("Delete Profile"));
    QCOMPARE(boxes[0].box.text, QStringLiteral("Select a profile first."));
}

void TestProfilesWindow::newProfileInFolder()
{
    seed({});
    QString title;
    QString label;
    m_answers->replyDialog([&](QDialog *dialog) {
        title = dialog->windowTitle();
        label = dialog->findChild<QLabel *>(QStringLiteral("targetFolderLabel"))->text();
        dialog->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(QStringLiteral(" web1 "));
        dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))->setText(QStringLiteral("10.0.0.5"));
        dialog->findChild<QLineEdit *>(QStringLiteral("usernameEdit"))->setText(QStringLiteral("deploy"));
        dialog->accept();
        return dialog->result();
    });
    m_window->newProfile(QStringLiteral(" Prod/Web "));
    QCOMPARE(title, QStringLiteral("New Profile"));
    QCOMPARE(label, QStringLiteral("Target folder: Prod/Web"));
    const auto stored = m_window->store().listProfiles(QString(), 0);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0].name, QStringLiteral("web1"));
    QCOMPARE(stored[0].folderPath, QStringLiteral("Prod/Web"));
    QCOMPARE(m_window->store().listFolders(), QStringList{QStringLiteral("Prod/Web")});
    QCOMPARE(dumpTree(m_window->tree()), QStringLiteral("web1"));
    QVERIFY(m_answers->messageBoxes().isEmpty());
}

void TestProfilesWindow::newProfileDuplicateName()
{
    seed({makeProfile(QStringLiteral("dup"))});
    m_answers->replyDialog([](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(QStringLiteral("dup"));
        dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))->setText(QStringLiteral("h"));
        dialog->findChild<QLineEdit *>(QStringLiteral("usernameEdit"))->setText(QStringLiteral("u"));
        return int(QDialog::Accepted);
    });
    m_window->newProfile(QString());
    const auto boxes = m_answers->messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].box.title, QStringLiteral("Create Profile"));
    QVERIFY2(boxes[0].box.text.startsWith(QStringLiteral("Failed to create profile: ")), qPrintable(boxes[0].box.text));
    QVERIFY2(boxes[0].box.text.contains(QStringLiteral("UNIQUE")), qPrintable(boxes[0].box.text));
    QCOMPARE(m_window->store().listProfiles(QString(), 0).size(), 1);
}

void TestProfilesWindow::editKeepsIdAndFolder()
{
    seed({makeProfile(QStringLiteral("a"), QStringLiteral("Ops/Jump"))});
    m_window->tree()->setCurrentItem(m_window->tree()->topLevelItem(0));
    const qint64 id = m_window->tree()->topLevelItem(0)->data(0, Qt::UserRole).toLongLong();
    QString title;
    m_answers->replyDialog([&](QDialog *dialog) {
        title = dialog->windowTitle();
        dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))->setText(QStringLiteral("new.example.net"));
        return int(QDialog::Accepted);
    });
    m_window->editSelectedProfile();
    QCOMPARE(title, QStringLiteral("Edit Profile"));
    const auto stored = m_window->store().findProfile(id);
    QVERIFY(stored);
    QCOMPARE(stored->host, QStringLiteral("new.example.net"));
    QCOMPARE(stored->folderPath, QStringLiteral("Ops/Jump"));
    QCOMPARE(m_window->store().listFolders(), QStringList{QStringLiteral("Ops/Jump")});
    QCOMPARE(m_window->tree()->topLevelItem(0)->text(2), QStringLiteral("new.example.net:22"));
}

void TestProfilesWindow::newFolder_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QVariant>("entered"); // invalid = cancel
    QTest::addColumn<QStringList>("registered");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("message");
    QTest::newRow("trimmed under parent") << "Prod" << QVariant(" Web ") << QStringList{"Prod/Web"} << "Prod(Web)"
                                          << "";
    QTest::newRow("backslash makes two levels, only the leaf registered")
        << "" << QVariant("a\\b") << QStringList{"a/b"} << "a(b)" << "";
    QTest::newRow("blanks") << "" << QVariant("   ") << QStringList{} << "" << "Folder name is required.";
    QTest::newRow("cancel") << "Prod" << QVariant() << QStringList{} << "" << "";
}

void TestProfilesWindow::newFolder()
{
    QFETCH(QString, parent);
    QFETCH(QVariant, entered);
    QFETCH(QStringList, registered);
    QFETCH(QString, tree);
    QFETCH(QString, message);
    seed({});
    child<QComboBox>("viewModeCombo")->setCurrentText(QStringLiteral("Folders"));
    if (entered.isValid())
        m_answers->replyText(entered.toString());
    else
        m_answers->replyCancel();
    m_window->newFolder(parent);

    const auto input = m_answers->records().first();
    QCOMPARE(input.kind, ScriptedAnswerer::Kind::Text);
    QCOMPARE(input.input.title, QStringLiteral("New Folder"));
    QCOMPARE(input.input.label, QStringLiteral("Folder name"));
    QCOMPARE(input.input.text, QString());
    QCOMPARE(m_window->store().listFolders(), registered);
    QCOMPARE(dumpTree(m_window->tree()), tree);
    const auto boxes = m_answers->messageBoxes();
    QCOMPARE(boxes.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(boxes[0].box.icon, QMessageBox::Information);
        QCOMPARE(boxes[0].box.title, QStringLiteral("New Folder"));
        QCOMPARE(boxes[0].box.text, message);
    }
}

void TestProfilesWindow::doubleClickTogglesFolderOnce()
{
    seed({makeProfile(QStringLiteral("a"), QStringLiteral("F"))});
    child<QComboBox>("viewModeCombo")->setCurrentText(QStringLiteral("Folders"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTreeWidgetItem *folder = findItem(m_window->tree(), QStringLiteral("F"));
    QVERIFY(folder->isExpanded());
    const QPoint center = m_window->tree()->visualItemRect(folder).center();
    QSignalSpy spy(m_window.get(), &ProfilesWindow::connectRequested);
    auto doubleClick = [&] {
        // A real double click: press and release, then the second press
        // arrives as a double-click event.
        QTest::mouseClick(m_window->tree()->viewport(), Qt::LeftButton, {}, center);
        QTest::mouseDClick(m_window->tree()->viewport(), Qt::LeftButton, {}, center);
    };
    doubleClick();
    QVERIFY(!folder->isExpanded());
    QTest::qWait(QApplication::doubleClickInterval() + 10);
    doubleClick();
    QVERIFY(folder->isExpanded());
    QCOMPARE(spy.size(), 0);
}

void TestProfilesWindow::keyboard()
{
    seed({makeProfile(QStringLiteral("a"))});
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *search = child<QLineEdit>("searchEdit");
    QTRY_VERIFY(search->hasFocus());

    QTreeWidget *tree = m_window->tree();
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(0));
    QSignalSpy spy(m_window.get(), &ProfilesWindow::connectRequested);
    QTest::keyClick(tree, Qt::Key_Return);
    QCOMPARE(spy.size(), 1);
    QTest::keyClick(tree, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).value<Profile>().name, QStringLiteral("a"));

    m_answers->replyButton(QMessageBox::No);
    QTest::keyClick(tree, Qt::Key_Delete);
    QCOMPARE(m_answers->messageBoxes().size(), 1);
    QCOMPARE(m_answers->messageBoxes()[0].box.title, QStringLiteral("Delete Profile"));

    QTest::keyClick(tree, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(search->hasFocus());
}

void TestProfilesWindow::databaseUnavailable()
{
    // A folder where the database file belongs cannot be opened as one.
    const QString path = ProfileStore::databaseDirectory() + QLatin1Char('/') + ProfileStore::databaseFileName();
    QVERIFY(QDir().mkpath(path));
    m_window = makeWindow();
    QDir(path).removeRecursively();

    auto boxes = m_answers->messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].box.icon, QMessageBox::Critical);
    QCOMPARE(boxes[0].box.title, QStringLiteral("Database Error"));
    QVERIFY2(boxes[0].box.text.startsWith(QStringLiteral("Failed to initialize SQLite database: ")),
             qPrintable(boxes[0].box.text));
    QVERIFY(!m_window->tree()->isEnabled());
    QVERIFY(!child<QLineEdit>("searchEdit")->isEnabled());
    QVERIFY(child<QComboBox>("viewModeCombo")->isEnabled());

    // Selectors still refresh, silently, to an empty tree.
    child<QComboBox>("viewModeCombo")->setCurrentText(QStringLiteral("Folders"));
    QCOMPARE(m_window->tree()->topLevelItemCount(), 0);
    QCOMPARE(m_answers->messageBoxes().size(), 1);

    m_answers->replyText(QStringLiteral("Ops"));
    m_window->newFolder(QString());
    boxes = m_answers->messageBoxes();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[1].box.title, QStringLiteral("New Folder"));
    QCOMPARE(boxes[1].box.text, QStringLiteral("Failed to create folder: unknown error"));
}

void TestProfilesWindow::loadFailure()
{
    seed({makeProfile(QStringLiteral("a"))});
    QSqlQuery query(QSqlDatabase::database(ProfileStore::connectionName()));
    QVERIFY(query.exec(QStringLiteral("DROP TABLE profiles")));
    child<QLineEdit>("searchEdit")->setText(QStringLiteral("a"));

    const auto boxes = m_answers->messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].box.icon, QMessageBox::Warning);
    QCOMPARE(boxes[0].box.title, QStringLiteral("Load Profiles"));
    QVERIFY2(boxes[0].box.text.startsWith(QStringLiteral("Failed to load profiles: ")), qPrintable(boxes[0].box.text));
    QVERIFY2(boxes[0].box.text.contains(QStringLiteral("profiles")), qPrintable(boxes[0].box.text));
    QCOMPARE(m_window->tree()->topLevelItemCount(), 0);
    QVERIFY(m_window->tree()->updatesEnabled());
}

void TestProfilesWindow::damagedDatabaseFailsLoudly()
{
    const QString path = ProfileStore::databaseDirectory() + QLatin1Char('/') + ProfileStore::databaseFileName();
    {
        ProfileStore store;
        QVERIFY(store.initialize());
        QSqlDatabase db = QSqlDatabase::database(ProfileStore::connectionName());
        QVERIFY(db.transaction());
        for (int i = 0; i < 600; ++i)
            QVERIFY(store.createProfile(makeProfile(QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')),
                                                    QStringLiteral("F%1").arg(i % 5))));
        QVERIFY(db.commit());
    }
    QVERIFY(DamagedPage::damage(path, QStringLiteral("profiles")) > 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray damaged = file.readAll();
    file.close();

    for (const char *view : {"List", "Folders"}) {
        QSettings().setValue(QStringLiteral("profiles/viewMode"), QLatin1String(view));
        m_answers->clear();
        m_window = makeWindow();
        const auto boxes = m_answers->messageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].box.icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].box.title, QStringLiteral("Load Profiles"));
        QVERIFY2(boxes[0].box.text.startsWith(QStringLiteral("Failed to load profiles: ")), qPrintable(boxes[0].box.text));
        QVERIFY2(boxes[0].box.text.contains(QStringLiteral("malformed")), qPrintable(boxes[0].box.text));
        QVERIFY2(boxes[0].box.text.contains(path), qPrintable(boxes[0].box.text));
        QCOMPARE(m_window->tree()->topLevelItemCount(), 0);
        m_window.reset();
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), damaged);
}

QUORVEL_TEST_MAIN(TestProfilesWindow)
#include "tst_profileswindow.moc"
