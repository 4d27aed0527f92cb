#include "profiles/ProfilesWindow.h"

#include "base/ModalDialogs.h"
#include "profiles/ProfileDialog.h"
#include "profiles/ProfileListing.h"
#include "profiles/ProfileTreeItem.h"
#include "profiles/ProfileValues.h"
#include "profiles/ProfilesTreeWidget.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSqlDatabase>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kSearchKey = QStringLiteral("profiles/searchText");
const QString kViewModeKey = QStringLiteral("profiles/viewMode");
const QString kSortOrderKey = QStringLiteral("profiles/sortOrder");
const QString kProtocolKey = QStringLiteral("profiles/protocolFilter");
const QString kTagKey = QStringLiteral("profiles/tagFilter");

QString orUnknown(const QString &error, const char *fallback = "unknown error")
{
    return error.isEmpty() ? QString::fromLatin1(fallback) : error;
}

void selectMatching(QComboBox *box, const QString &text)
{
    const int index = box->findText(text, Qt::MatchFixedString);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

bool isProfileItem(const QTreeWidgetItem *item)
{
    return item && item->data(0, ProfileTreeItem::IdRole).isValid();
}

// Turns updates back on when a refresh ends, on every path out of it.
class UpdatesSuspended {
public:
    explicit UpdatesSuspended(QWidget *widget)
        : m_widget(widget)
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { m_widget->setUpdatesEnabled(true); }
    UpdatesSuspended(const UpdatesSuspended &) = delete;
    UpdatesSuspended &operator=(const UpdatesSuspended &) = delete;

private:
    QWidget *m_widget;
};

} // namespace

ProfilesWindow::ProfilesWindow(QWidget *parent)
    : QWidget(parent)
    , m_settings(new QSettings(this))
    , m_settingsSync(new QTimer(this))
{
    // QSettings would sync the file after every change; the timer spaces the
    // syncs out, while other QSettings objects see each change at once.
    m_settings->installEventFilter(this);
    m_settingsSync->setSingleShot(true);
    m_settingsSync->setInterval(1000);
    connect(m_settingsSync, &QTimer::timeout, m_settings, &QSettings::sync);
    if (!m_store.initialize())
        QSqlDatabase::removeDatabase(ProfileStore::connectionName());
    m_profileIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    m_folderIcon = style()->standardIcon(QStyle::SP_DirIcon);

    buildLayout();
    connectSignals();

    if (m_store.initError().isEmpty()) {
        loadViewState();
        refresh();
    } else {
        ModalDialogs::critical(this, QStringLiteral("Database Error"),
                               QStringLiteral("Failed to initialize SQLite database: %1").arg(m_store.initError()));
        m_newButton->setEnabled(false);
        m_editButton->setEnabled(false);
        m_deleteButton->setEnabled(false);
        m_search->setEnabled(false);
        m_tree->setEnabled(false);
    }
    m_search->setFocus();
}

ProfilesWindow::~ProfilesWindow()
{
    // Profile items point into m_listed, which goes before the tree does.
    m_tree->clear();
}

bool ProfilesWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_settings && event->type() == QEvent::UpdateRequest) {
        if (!m_settingsSync->isActive())
            m_settingsSync->start();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ProfilesWindow::buildLayout()
{
    auto combo = [this](const char *objectName, const QStringList &items) {
        auto *box = new QComboBox(this);
        box->setObjectName(QLatin1String(objectName));
        box->addItems(items);
        return box;
    };
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchEdit"));
    m_search->setPlaceholderText(QStringLiteral("Filter by name, host, folder, or tags..."));
    m_viewMode = combo("viewModeCombo", {QStringLiteral("List"), QStringLiteral("Folders")});
    m_protocolFilter = combo("protocolFilterCombo", QStringList{QStringLiteral("All")} + ProfileValues::protocols());
    m_tagFilter = combo("tagFilterCombo", {QStringLiteral("All")});
    m_sortOrder = new QComboBox(this);
    m_sortOrder->setObjectName(QStringLiteral("sortOrderCombo"));
    m_sortOrder->addItem(QStringLiteral("Name"), int(ProfileSortOrder::Name));
    m_sortOrder->addItem(QStringLiteral("Protocol"), int(ProfileSortOrder::Protocol));
    m_sortOrder->addItem(QStringLiteral("Host"), int(ProfileSortOrder::Host));

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Search"), this));
    filterRow->addWidget(m_search, 1);
    filterRow->addWidget(new QLabel(QStringLiteral("View"), this));
    filterRow->addWidget(m_viewMode);
    filterRow->addWidget(new QLabel(QStringLiteral("Protocol"), this));
    filterRow->addWidget(m_protocolFilter);
    filterRow->addWidget(new QLabel(QStringLiteral("Tag"), this));
    filterRow->addWidget(m_tagFilter);
    filterRow->addWidget(new QLabel(QStringLiteral("Sort"), this));
    filterRow->addWidget(m_sortOrder);

    m_tree = new ProfilesTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("profilesTree"));
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setColumnCount(4);
    m_tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Protocol"), QStringLiteral("Server"),
                             QStringLiteral("Tags")});
    m_tree->setRootIsDecorated(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // All rows are one line of text with a small icon; this spares the view
    // measuring every row after each rebuild.
    m_tree->setUniformRowHeights(true);
    // A double-click on a folder toggles it through connectItem; the view's
    // own toggle would undo that.
    m_tree->setExpandsOnDoubleClick(false);
    QHeaderView *header = m_tree->header();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Columns 1 and 2 fit their contents; fitContentColumns sizes them after
    // each rebuild (the header's own content sizing measures up to a thousand
    // rows of text per column, most of a keystroke's cost).
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    m_tree->setDefaultDropAction(Qt::MoveAction);
    setDragAndDrop(true);

    m_newButton = new QPushButton(QStringLiteral("New"), this);
    m_editButton = new QPushButton(QStringLiteral("Edit"), this);
    m_deleteButton = new QPushButton(QStringLiteral("Delete"), this);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_newButton);
    buttonRow->addWidget(m_editButton);
    buttonRow->addWidget(m_deleteButton);
    buttonRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttonRow);
}

void ProfilesWindow::connectSignals()
{
    connect(m_search, &QLineEdit::textChanged, this, &ProfilesWindow::onFilterChanged);
    for (QComboBox *box : {m_viewMode, m_protocolFilter, m_tagFilter, m_sortOrder})
        connect(box, &QComboBox::currentIndexChanged, this, &ProfilesWindow::onFilterChanged);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { connectItem(item); });
    connect(m_tree, &QWidget::customContextMenuRequested, this, &ProfilesWindow::showContextMenu);
    connect(m_tree, &ProfilesTreeWidget::itemsDropped, this, &ProfilesWindow::applyDroppedMoves);
    connect(m_newButton, &QPushButton::clicked, this, [this] { newProfile(QString()); });
    connect(m_editButton, &QPushButton::clicked, this, &ProfilesWindow::editSelectedProfile);
    connect(m_deleteButton, &QPushButton::clicked, this, &ProfilesWindow::deleteSelectedProfile);

    // Keyboard: Enter acts like a double-click, Delete like the button, and
    // Ctrl+F returns to the search field from anywhere in the tab.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, m_tree, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { connectItem(m_tree->currentItem()); });
    }
    auto *remove = new QShortcut(QKeySequence(Qt::Key_Delete), m_tree, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &ProfilesWindow::deleteSelectedProfile);
    auto *find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
}

void ProfilesWindow::loadViewState()
{
    const QSettings &settings = *m_settings;
    const QString search = settings.value(kSearchKey).toString();
    const QString viewMode = settings.value(kViewModeKey, QStringLiteral("List")).toString();
    const int sortOrder = settings.value(kSortOrderKey, 0).toInt();
    const QString protocol = settings.value(kProtocolKey, QStringLiteral("All")).toString();
    const QString tag = settings.value(kTagKey, QStringLiteral("All")).toString();

    const QSignalBlocker searchBlocker(m_search);
    const QSignalBlocker viewBlocker(m_viewMode);
    const QSignalBlocker sortBlocker(m_sortOrder);
    const QSignalBlocker protocolBlocker(m_protocolFilter);
    const QSignalBlocker tagBlocker(m_tagFilter);
    m_search->setText(search);
    selectMatching(m_viewMode, viewMode);
    const int sortIndex = m_sortOrder->findData(sortOrder);
    m_sortOrder->setCurrentIndex(sortIndex < 0 ? 0 : sortIndex);
    selectMatching(m_protocolFilter, protocol);
    selectMatching(m_tagFilter, tag);
    // The tag list is built by the first refresh, which applies this.
    m_pendingTagFilter = tag.trimmed();
}

void ProfilesWindow::saveViewState()
{
    QSettings &settings = *m_settings;
    settings.setValue(kSearchKey, m_search->text());
    settings.setValue(kViewModeKey, m_viewMode->currentText());
    settings.setValue(kSortOrderKey, m_sortOrder->currentData().toInt());
    settings.setValue(kProtocolKey, m_protocolFilter->currentText());
    settings.setValue(kTagKey, m_tagFilter->currentText());
}

void ProfilesWindow::onFilterChanged()
{
    saveViewState();
    refresh();
}

int ProfilesWindow::currentSortOrder() const
{
    bool ok = false;
    const int value = m_sortOrder->currentData().toInt(&ok);
    if (ok && (value == int(ProfileSortOrder::Protocol) || value == int(ProfileSortOrder::Host)))
        return value;
    return int(ProfileSortOrder::Name);
}

bool ProfilesWindow::folderMode() const
{
    return m_viewMode->currentText().compare(QLatin1String("Folders"), Qt::CaseInsensitive) == 0;
}

void ProfilesWindow::setDragAndDrop(bool enabled)
{
    m_tree->setDragEnabled(enabled);
    m_tree->setAcceptDrops(enabled);
    m_tree->viewport()->setAcceptDrops(enabled);
    m_tree->setDropIndicatorShown(enabled);
    m_tree->setDragDropMode(enabled ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
}

void ProfilesWindow::refresh()
{
    QString loadError;
    {
        // Only the rows: the header and scroll bars repaint when they change,
        // not on every keystroke.
        const UpdatesSuspended suspended(m_tree->viewport());
        m_rowPool.takeTree(m_tree, m_folderRows);
        m_folderRows.clear();
        m_shown.clear();
        m_shownRows.clear();
        m_shownById.clear();
        m_moved.clear();

        const QString search = m_search ? m_search->text() : QString();
        m_listed = m_store.listProfileSnapshot(search, currentSortOrder());
        loadError = m_store.lastError();
        if (loadError.isEmpty()) {
            m_facts.follow(m_listed);
            rebuildTagFilter(m_facts.collectTags(m_listed));
            const bool folders = folderMode();
            setDragAndDrop(folders);
            keepFiltered();
            const QList<QTreeWidgetItem *> items =
                folders ? buildFolders(search.trimmed()) : buildList();
            fitContentColumns(items);
        }
        m_tree->layoutItemsNow();
    }
    // Shown after updates are back on, so the tree paints behind the box.
    if (!loadError.isEmpty())
        ModalDialogs::warning(this, QStringLiteral("Load Profiles"),
                              QStringLiteral("Failed to load profiles: %1").arg(loadError));
}

void ProfilesWindow::keepFiltered()
{
    // Read after the tag list was rebuilt, which may have changed the tag.
    const QString protocolFilter = m_protocolFilter->currentText().trimmed();
    const QString tagFilter = m_tagFilter->currentText().trimmed();
    if (ProfileListing::isAllFilter(protocolFilter) && ProfileListing::isAllFilter(tagFilter)) {
        m_shown = m_listed.profiles;
        m_shownRows = m_listed.rows;
        return;
    }
    for (qsizetype i = 0; i < m_listed.profiles.size(); ++i) {
        if (ProfileListing::passesFilters(*m_listed.profiles[i], protocolFilter, tagFilter)) {
            m_shown.append(m_listed.profiles[i]);
            m_shownRows.append(m_listed.rows[i]);
        }
    }
}

void ProfilesWindow::rebuildTagFilter(const QList<Profile> &profiles)
{
    rebuildTagFilter(ProfileListing::collectTags(profiles));
}

void ProfilesWindow::rebuildTagFilter(const QStringList &tags)
{
    QString remembered = m_tagFilter->currentText().trimmed();
    if (!m_pendingTagFilter.trimmed().isEmpty())
        remembered = m_pendingTagFilter.trimmed();

    const QSignalBlocker blocker(m_tagFilter);
    // Most keystrokes leave the tag list as it was: then only the selection
    // is redone, which ends the same as refilling the list.
    bool same = m_tagFilter->count() == tags.size() + 1 && m_tagFilter->itemText(0) == QLatin1String("All");
    for (qsizetype i = 0; same && i < tags.size(); ++i)
        same = m_tagFilter->itemText(int(i) + 1) == tags[i];
    if (!same) {
        m_tagFilter->clear();
        m_tagFilter->addItem(QStringLiteral("All"));
        m_tagFilter->addItems(tags);
    }
    selectMatching(m_tagFilter, remembered);
    m_pendingTagFilter.clear();
}

QList<QTreeWidgetItem *> ProfilesWindow::buildList()
{
    // Items are made detached and inserted in one call: one model insertion
    // instead of one per row.
    QList<QTreeWidgetItem *> items;
    items.reserve(m_shown.size());
    for (const Profile *profile : std::as_const(m_shown))
        items.append(m_rowPool.profileRow(*profile, m_profileIcon));
    m_rowPool.endBuild();
    m_tree->addTopLevelItems(items);
    return items;
}

QList<QTreeWidgetItem *> ProfilesWindow::buildFolders(const QString &search)
{
    // First where every row goes, in the order rows join their parent;
    // then the rows in tree order, each parent's children in one call.
    FolderIndex index;
    for (const QString &folder : m_store.listFolders()) {
        if (search.isEmpty() || folder.contains(search, Qt::CaseInsensitive))
            ensureFolderItem(folder.split(QLatin1Char('/')), index);
    }
    // Folder rows by folder number: spares hashing each profile's path.
    QList<qsizetype> byFolder(m_facts.folderCount(), -1);
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        // Folder 0 is the root: the profile's own text is read only for the
        // first profile of each folder.
        const int id = m_facts.folder(m_shownRows[i], *m_shown[i]);
        if (id == 0) {
            index.topLevel.append(i);
            continue;
        }
        if (id >= byFolder.size())
            byFolder.resize(id + 1, -1);
        if (byFolder[id] < 0) {
            const QString &folder = m_shown[i]->folderPath;
            QTreeWidgetItem *parent = index.items.value(folder);
            if (!parent)
                parent = ensureFolderItem(folder.split(QLatin1Char('/')), index);
            byFolder[id] = parent ? index.rowOf.value(parent) : -1;
        }
        if (byFolder[id] < 0)
            index.topLevel.append(i);
        else
            index.children[byFolder[id]].append(i);
    }
    QList<QTreeWidgetItem *> items(m_shown.size(), nullptr);
    const QList<QTreeWidgetItem *> topLevel = placeRows(index.topLevel, index, items);
    m_rowPool.endBuild();
    m_tree->addTopLevelItems(topLevel);
    // Expanding before the first layout only records the state; the one
    // layout that follows builds the expanded tree.
    for (QTreeWidgetItem *folder : std::as_const(m_folderRows))
        folder->setExpanded(true);
    return items;
}

QList<QTreeWidgetItem *> ProfilesWindow::placeRows(const QList<qsizetype> &places, FolderIndex &index,
                                                   QList<QTreeWidgetItem *> &items)
{
    QList<QTreeWidgetItem *> rows;
    rows.reserve(places.size());
    for (const qsizetype place : places) {
        if (place >= 0) {
            items[place] = m_rowPool.profileRow(*m_shown[place], m_profileIcon);
            rows.append(items[place]);
            continue;
        }
        QTreeWidgetItem *folder = m_folderRows[~place];
        rows.append(folder);
        folder->addChildren(placeRows(index.children[~place], index, items));
    }
    return rows;
}

void ProfilesWindow::fitContentColumns(const QList<QTreeWidgetItem *> &items)
{
    // The widest cells are found among a few candidate rows: the first row
    // of each protocol, and the rows with the longest server text.
    constexpr qsizetype kServerCandidates = 64;
    QList<QTreeWidgetItem *> protocolRows;
    QList<bool> protocolSeen(m_facts.protocolCount(), false);
    QList<std::pair<qsizetype, QTreeWidgetItem *>> serverLengths;
    serverLengths.reserve(m_shown.size());
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        // Only the parsed facts: the profiles themselves lie all over memory.
        const int protocol = m_facts.protocol(m_shownRows[i], *m_shown[i]);
        if (protocol >= protocolSeen.size())
            protocolSeen.resize(protocol + 1, false);
        if (!protocolSeen[protocol]) {
            protocolSeen[protocol] = true;
            protocolRows.append(items[i]);
        }
        serverLengths.append({m_facts.serverLength(m_shownRows[i], *m_shown[i]), items[i]});
    }
    const qsizetype count = qMin(kServerCandidates, serverLengths.size());
    std::partial_sort(serverLengths.begin(), serverLengths.begin() + count, serverLengths.end(),
                      [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<QTreeWidgetItem *> serverRows;
    for (qsizetype i = 0; i < count; ++i)
        serverRows.append(serverLengths[i].second);
    m_tree->header()->resizeSection(1, m_tree->contentWidth(1, protocolRows));
    m_tree->header()->resizeSection(2, m_tree->contentWidth(2, serverRows));
}

QTreeWidgetItem *ProfilesWindow::ensureFolderItem(const QStringList &segments, FolderIndex &index)
{
    QString path;
    QTreeWidgetItem *parent = nullptr;
    for (const QString &raw : segments) {
        const QString segment = raw.trimmed();
        if (segment.isEmpty())
            continue;
        path = path.isEmpty() ? segment : QStringLiteral("%1/%2").arg(path, segment);
        if (QTreeWidgetItem *existing = index.items.value(path)) {
            parent = existing;
            continue;
        }
        QTreeWidgetItem *item = m_rowPool.folderRow(segment, path, m_folderIcon);
        // Placed by placeRows, in this order among its parent's rows.
        const qsizetype row = m_folderRows.size();
        (parent ? index.children[index.rowOf.value(parent)] : index.topLevel).append(~row);
        m_folderRows.append(item);
        index.children.append(QList<qsizetype>());
        index.items.insert(path, item);
        index.rowOf.insert(item, row);
        parent = item;
    }
    return parent;
}

QString ProfilesWindow::folderPathForItem(const QTreeWidgetItem *item) const
{
    if (!item)
        return {};
    if (isProfileItem(item)) {
        if (const Profile *cached = cachedProfile(item->data(0, ProfileTreeItem::IdRole).toLongLong()))
            return normalizeFolderPath(cached->folderPath);
    }
    return normalizeFolderPath(item->data(0, ProfileTreeItem::FolderRole).toString());
}

const Profile *ProfilesWindow::cachedProfile(qint64 id) const
{
    if (const auto moved = m_moved.constFind(id); moved != m_moved.constEnd())
        return &*moved;
    if (m_shownById.isEmpty() && !m_shown.isEmpty()) {
        m_shownById.reserve(m_shown.size());
        for (const Profile *profile : m_shown)
            m_shownById.insert(profile->id, profile);
    }
    return m_shownById.value(id);
}

std::optional<Profile> ProfilesWindow::selectedProfile() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    if (!isProfileItem(item))
        return std::nullopt;
    const qint64 id = item->data(0, ProfileTreeItem::IdRole).toLongLong();
    if (const Profile *cached = cachedProfile(id))
        return *cached;
    return m_store.findProfile(id);
}

void ProfilesWindow::showContextMenu(const QPoint &pos)
{
    QTreeWidgetItem *item = m_tree->itemAt(pos);
    if (item)
        m_tree->setCurrentItem(item);
    const QString target = folderPathForItem(item);

    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("New Connection")), &QAction::triggered, this,
            [this, target] { newProfile(target); });
    connect(menu.addAction(QStringLiteral("New Folder")), &QAction::triggered, this,
            [this, target] { newFolder(target); });
    if (isProfileItem(item)) {
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Connect")), &QAction::triggered, this,
                [this, item] { connectItem(item); });
        connect(menu.addAction(QStringLiteral("Edit")), &QAction::triggered, this,
                &ProfilesWindow::editSelectedProfile);
        connect(menu.addAction(QStringLiteral("Delete")), &QAction::triggered, this,
                &ProfilesWindow::deleteSelectedProfile);
    }
    menu.exec(m_tree->viewport()->mapToGlobal(pos));
}

void ProfilesWindow::newProfile(const QString &targetFolder)
{
    ProfileDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("New Profile"));
    dialog.setTargetFolder(targetFolder.trimmed());
    dialog.updateFieldStates();
    if (ModalDialogs::exec(&dialog) != QDialog::Accepted)
        return;
    const Profile profile = dialog.profile();
    if (!profile.folderPath.trimmed().isEmpty())
        m_store.createFolder(profile.folderPath);
    if (m_store.createProfile(profile)) {
        refresh();
        return;
    }
    ModalDialogs::warning(this, QStringLiteral("Create Profile"),
                          QStringLiteral("Failed to create profile: %1").arg(orUnknown(m_store.lastError())));
}

void ProfilesWindow::editSelectedProfile()
{
    const std::optional<Profile> selected = selectedProfile();
    if (!selected) {
        ModalDialogs::information(this, QStringLiteral("Edit Profile"), QStringLiteral("Select a profile first."));
        return;
    }
    ProfileDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Edit Profile"));
    dialog.setProfile(*selected);
    if (ModalDialogs::exec(&dialog) != QDialog::Accepted)
        return;
    Profile profile = dialog.profile();
    profile.id = selected->id;
    if (!profile.folderPath.trimmed().isEmpty())
        m_store.createFolder(profile.folderPath);
    if (m_store.updateProfile(profile)) {
        refresh();
        return;
    }
    ModalDialogs::warning(this, QStringLiteral("Edit Profile"),
                          QStringLiteral("Failed to update profile: %1").arg(orUnknown(m_store.lastError())));
}

void ProfilesWindow::deleteSelectedProfile()
{
    const std::optional<Profile> selected = selectedProfile();
    if (!selected) {
        ModalDialogs::information(this, QStringLiteral("Delete Profile"), QStringLiteral("Select a profile first."));
        return;
    }
    const auto answer = ModalDialogs::question(this, QStringLiteral("Delete Profile"),
                                               QStringLiteral("Delete profile '%1'?").arg(selected->name),
                                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    if (m_store.deleteProfile(selected->id)) {
        refresh();
        return;
    }
    ModalDialogs::warning(this, QStringLiteral("Delete Profile"),
                          QStringLiteral("Failed to delete profile: %1").arg(orUnknown(m_store.lastError())));
}

void ProfilesWindow::connectItem(QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (!isProfileItem(item)) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    // The stored row, not the cache: the session gets what is saved now.
    const std::optional<Profile> profile = m_store.findProfile(item->data(0, ProfileTreeItem::IdRole).toLongLong());
    if (profile) {
        emit connectRequested(*profile);
        return;
    }
    ModalDialogs::warning(
        this, QStringLiteral("Connect"),
        QStringLiteral("Failed to load profile for session: %1").arg(orUnknown(m_store.lastError(), "profile not found")));
}

void ProfilesWindow::newFolder(const QString &parentFolder)
{
    const std::optional<QString> name =
        ModalDialogs::getText(this, QStringLiteral("New Folder"), QStringLiteral("Folder name"));
    if (!name)
        return;
    const QString path = joinFolderPath(parentFolder, *name);
    if (path.isEmpty()) {
        ModalDialogs::information(this, QStringLiteral("New Folder"), QStringLiteral("Folder name is required."));
        return;
    }
    if (m_store.createFolder(path)) {
        refresh();
        return;
    }
    ModalDialogs::warning(this, QStringLiteral("New Folder"),
                          QStringLiteral("Failed to create folder: %1").arg(orUnknown(m_store.lastError())));
}

void ProfilesWindow::applyDroppedMoves()
{
    if (!folderMode())
        return;
    // New folders are read off the tree as the drop left it: item texts, not
    // the stored path data, say where the base class put each item.
    QList<QPair<qint64, QString>> moves;
    QList<QPair<QTreeWidgetItem *, QString>> pending;
    for (int i = m_tree->topLevelItemCount() - 1; i >= 0; --i)
        pending.append({m_tree->topLevelItem(i), QString()});
    while (!pending.isEmpty()) {
        const auto [item, parentPath] = pending.takeLast();
        if (isProfileItem(item)) {
            moves.append({item->data(0, ProfileTreeItem::IdRole).toLongLong(), normalizeFolderPath(parentPath)});
            continue;
        }
        const QString path = joinFolderPath(parentPath, item->text(0));
        for (int i = item->childCount() - 1; i >= 0; --i)
            pending.append({item->child(i), path});
    }

    int moved = 0;
    bool failed = false;
    for (const auto &[id, folder] : std::as_const(moves)) {
        std::optional<Profile> profile;
        if (const Profile *cached = cachedProfile(id))
            profile = *cached;
        else
            profile = m_store.findProfile(id);
        if (!profile || normalizeFolderPath(profile->folderPath) == folder)
            continue;
        profile->folderPath = folder;
        if (!folder.isEmpty())
            m_store.createFolder(folder);
        if (m_store.updateProfile(*profile)) {
            m_moved.insert(id, *profile);
            ++moved;
        } else {
            failed = true;
        }
    }
    if (failed)
        ModalDialogs::warning(this, QStringLiteral("Move Profile"),
                              QStringLiteral("One or more profile moves could not be saved."));
    if (moved > 0 || failed)
        refresh();
}
