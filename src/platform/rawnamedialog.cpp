/*
 * Lets the toolkit's file dialog list, select and return files whose names are not valid UTF-8. A
 * worker thread reads the shown folder, and a proxy model appends the names it finds as extra rows
 * after the toolkit's own. Since these rows have no source index, the dialog handles their
 * selection, double click and Enter itself, putting the decoded name into the name box. accept()
 * then does the folder and overwrite checks for such names and leaves other names to the toolkit.
 * The model and its entries are touched on the dialog's thread; the worker works on copies.
 */
#include "rawnamedialog.h"

#include "core/filenames.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QFutureWatcher>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPromise>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <thread>
#include <dirent.h>
#include <sys/stat.h>

namespace platform {

namespace {

// A directory entry in two forms: name can be encoded back to the bytes on disk, while shown is
// for display and matching, and may be the same for two different files.
struct RawEntry
{
    QString name;  // as core/filenames.h decodes it
    QString shown; // with U+FFFD
    unsigned char type = DT_UNKNOWN;

    // The shown form is left out because it is derived from name.
    bool operator==(const RawEntry &other) const { return name == other.name && type == other.type; }
};

/**
 * The names in @p folder that are not UTF-8, folders left out. Only the
 * folder is read: no entry is opened or stat'ed, so a file system that
 * blocks on them cannot hold the dialog.
 */
QList<RawEntry> rawEntriesOf(const QString &folder)
{
    QList<RawEntry> entries;
    DIR *d = ::opendir(core::encodeFileName(folder).constData());
    // A folder that cannot be opened gives the same empty list as one without such names.
    if (!d)
        return entries;
    while (const dirent *e = ::readdir(d)) {
        // Some file systems report DT_UNKNOWN for everything; a folder there gets through, and
        // accept() catches it with stat.
        if (e->d_type == DT_DIR)
            continue;
        RawEntry entry;
        entry.name = core::decodeFileName(e->d_name);
        if (!core::hasRawBytes(entry.name))
            continue;
        entry.shown = core::shownFileName(entry.name);
        entry.type = e->d_type;
        entries.append(entry);
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end(),
              [](const RawEntry &a, const RawEntry &b) { return a.shown.localeAwareCompare(b.shown) < 0; });
    return entries;
}

QString joined(const QString &folder, const QString &name)
{
    // The root already ends in a slash: "/" and "a" give "/a", while "/home" and "a" give
    // "/home/a".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

/**
 * The toolkit's folder model as it is, with a row after the others of the
 * shown folder for each name the toolkit skipped. Those rows have no source
 * row: the dialog's own handling of a chosen row does not see them, the
 * dialog below does that for them.
 */
class RawNameRows : public QIdentityProxyModel
{
public:
    explicit RawNameRows(QObject *parent)
        : QIdentityProxyModel(parent)
    {
    }

    /** Reads the shown folder again (off this thread) and lists what it holds. */
    void refresh()
    {
        auto *files = fileModel();
        if (!files)
            return;
        // Taken as values on this thread, because the worker must not touch the model, which may
        // change or go while the folder is being read.
        const QString folder = files->rootPath();
        const QStringList patterns = files->nameFilters();
        const bool hidden = files->filter() & QDir::Hidden;
        const Qt::CaseSensitivity cs = files->filter() & QDir::CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        auto promise = std::make_shared<QPromise<QList<RawEntry>>>();
        auto *watcher = new QFutureWatcher<QList<RawEntry>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, folder] {
            watcher->deleteLater();
            // A late answer is dropped: if the user went from /a to /b while /a was being read,
            // the root path no longer equals the captured folder.
            if (watcher->future().resultCount() == 1 && fileModel() && fileModel()->rootPath() == folder)
                show(folder, watcher->future().result());
        });
        watcher->setFuture(promise->future());
        promise->start();
        // NOTE: detached: a folder whose reading never ends (a stuck network
        // mount) holds that thread only, neither the dialog nor the program's end.
        std::thread([promise, folder, patterns, hidden, cs] {
            QList<RawEntry> entries = rawEntriesOf(folder);
            QList<QRegularExpression> filters;
            for (const QString &p : patterns) {
                // The expression covers the whole name: "*.txt" accepts "x.txt" but not
                // "x.txt.bak". It is matched against the shown form, as the name on disk is not
                // proper text.
                filters.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                                  cs == Qt::CaseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                                                            : QRegularExpression::NoPatternOption));
            }
            entries.removeIf([&](const RawEntry &e) {
                if (!hidden && e.shown.startsWith(u'.'))
                    return true;
                // With no patterns, nothing is filtered out by name.
                return !filters.isEmpty()
                    && std::none_of(filters.begin(), filters.end(),
                                    [&](const QRegularExpression &f) { return f.match(e.shown).hasMatch(); });
            });
            // The result goes in before finish(), since the watcher's handler expects exactly one
            // when it is told of the end.
            promise->addResult(entries);
            promise->finish();
        }).detach();
    }

    /** The listed name a proxy row stands for; empty for the toolkit's rows. */
    QString rawPath(const QModelIndex &index) const
    {
        const RawEntry *e = entryAt(index);
        return e ? joined(m_folder, e->name) : QString();
    }

    const QList<RawEntry> &entries() const { return m_entries; }
    QString folder() const { return m_folder; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A raw row maps to an invalid source index, which the base class would take for the top
        // of the source model. Hence the separate answer here and in the overrides below.
        if (isRaw(parent))
            return 0;
        const int n = QIdentityProxyModel::rowCount(parent);
        // With 5 toolkit rows and 2 entries the folder has 7 rows; rows 5 and 6 are the entries.
        return isFolderIndex(parent) ? n + int(m_entries.size()) : n;
    }
    bool hasChildren(const QModelIndex &parent = {}) const override
    {
        return isRaw(parent) ? false : rowCount(parent) > 0 || QIdentityProxyModel::hasChildren(parent);
    }
    bool canFetchMore(const QModelIndex &parent) const override
    {
        return !isRaw(parent) && QIdentityProxyModel::canFetchMore(parent);
    }
    void fetchMore(const QModelIndex &parent) override
    {
        if (!isRaw(parent))
            QIdentityProxyModel::fetchMore(parent);
    }
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (isRaw(parent) || row < 0 || column < 0 || column >= columnCount(parent))
            return {};
        // Rows past the toolkit's carry the tag as their internal pointer, by which isRaw() knows
        // them later. Which entry is meant follows from the row number alone.
        if (isFolderIndex(parent) && row >= sourceRows() && row < rowCount(parent))
            return createIndex(row, column, rawTag());
        return QIdentityProxyModel::index(row, column, parent);
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        // Raw rows exist directly under the shown folder and nowhere else, so the parent needs no
        // lookup.
        if (isRaw(child))
            return folderIndex();
        return QIdentityProxyModel::parent(child);
    }
    QModelIndex sibling(int row, int column, const QModelIndex &idx) const override
    {
        // Goes through this model's own index(), so that stepping between columns or from a
        // toolkit row to a raw one works; a lookup in the source would not find raw rows.
        return index(row, column, parent(idx));
    }
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override
    {
        return isRaw(proxyIndex) ? QModelIndex() : QIdentityProxyModel::mapToSource(proxyIndex);
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!isRaw(index))
            return QIdentityProxyModel::data(index, role);
        // An index kept from before the entries changed can point past the list; it gets no data.
        if (!entryAt(index))
            return {};
        const RawEntry &e = *entryAt(index);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
            case 0:
                return e.shown;
            case 2:
                return e.type == DT_LNK ? QStringLiteral("Link")
                    : e.type == DT_REG || e.type == DT_UNKNOWN ? QStringLiteral("File")
                                                                : QStringLiteral("Special file");
            // Size and date stay blank, since filling them would mean a stat of the entry.
            default:
                return QString();
            }
        case Qt::DecorationRole:
            if (index.column() == 0 && fileModel() && fileModel()->iconProvider())
                return fileModel()->iconProvider()->icon(QAbstractFileIconProvider::File);
            return {};
        case QFileSystemModel::FilePathRole:
            // The path and file name roles give the decoded name, not the shown one, so that it
            // can be turned back into the bytes on disk.
            return joined(m_folder, e.name);
        case QFileSystemModel::FileNameRole:
            return e.name;
        case Qt::AccessibleTextRole:
            return index.column() == 0 ? QVariant(e.shown) : QVariant();
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Not editable and not draggable: renaming goes through the source model, which has no
        // such row. setData() refuses for the same reason.
        if (isRaw(index))
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        return QIdentityProxyModel::flags(index);
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        return !isRaw(index) && QIdentityProxyModel::setData(index, value, role);
    }
    QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits,
                          Qt::MatchFlags flags) const override
    {
        // The generic search walks this model's own rows, these among them.
        return QAbstractItemModel::match(start, role, value, hits, flags);
    }

private:
    QFileSystemModel *fileModel() const { return qobject_cast<QFileSystemModel *>(sourceModel()); }
    // The proxy's other indexes carry the source model's internal pointers, so this object's own
    // address marks the raw rows apart from them.
    void *rawTag() const { return const_cast<RawNameRows *>(this); }
    bool isRaw(const QModelIndex &index) const
    {
        return index.isValid() && index.model() == this && index.internalPointer() == rawTag();
    }
    QModelIndex folderIndex() const { return m_folderRow.isValid() ? mapFromSource(m_folderRow) : QModelIndex(); }
    const RawEntry *entryAt(const QModelIndex &index) const
    {
        // With 5 source rows, row 6 is entry 1. A toolkit row gives -1 and so no entry.
        const qsizetype i = isRaw(index) ? index.row() - sourceRows() : -1;
        return i >= 0 && i < m_entries.size() ? &m_entries.at(i) : nullptr;
    }
    bool isFolderIndex(const QModelIndex &index) const
    {
        // While no entries are listed no index counts as the folder, and the model behaves as a
        // plain proxy.
        return !m_entries.isEmpty() && !isRaw(index) && index == folderIndex();
    }
    // Asked afresh each time: when the toolkit adds or removes files, the raw rows move along
    // behind them.
    int sourceRows() const { return m_folderRow.isValid() ? fileModel()->rowCount(m_folderRow) : 0; }

    void show(const QString &folder, const QList<RawEntry> &entries)
    {
        // Unchanged rows stay as they are, a choice among them with them.
        if (folder == m_folder && entries == m_entries)
            return;
        // The old rows go while m_folderRow still names their folder, so the views are told the
        // right parent. With 5 source rows and 2 entries, rows 5 to 6 are removed.
        if (!m_entries.isEmpty()) {
            const QModelIndex at = folderIndex();
            const int first = sourceRows();
            beginRemoveRows(at, first, first + int(m_entries.size()) - 1);
            m_entries.clear();
            endRemoveRows();
        }
        m_folder = folder;
        // Changed while m_entries is empty, so no row count shifts without the views being told.
        m_folderRow = fileModel()->index(folder);
        // An empty range must not be announced: its last row would lie before its first.
        if (entries.isEmpty())
            return;
        const QModelIndex at = folderIndex();
        const int first = sourceRows();
        beginInsertRows(at, first, first + int(entries.size()) - 1);
        m_entries = entries;
        endInsertRows();
    }

    // The folder m_entries was read from, recorded even if it had none. It trails the dialog's
    // folder until the reading is done.
    QString m_folder;
    QPersistentModelIndex m_folderRow; // the folder's own row in the toolkit's model
    QList<RawEntry> m_entries;
};

RawNameFileDialog::RawNameFileDialog(QWidget *parent)
    : QFileDialog(parent)
    , m_rows(new RawNameRows(this))
{
    // A native dialog would use neither the proxy model nor the child widgets that are looked up
    // below.
    setOption(QFileDialog::DontUseNativeDialog);
    // This also makes the dialog's file model the proxy's source, so sourceModel() can be asked
    // only afterwards.
    setProxyModel(m_rows);
    auto *files = qobject_cast<QFileSystemModel *>(m_rows->sourceModel());
    if (files) {
        connect(files, &QFileSystemModel::rootPathChanged, m_rows, &RawNameRows::refresh);
        connect(files, &QFileSystemModel::directoryLoaded, m_rows, [this, files](const QString &path) {
            // The model also reports other folders it loads; those do not change the shown rows.
            if (path == files->rootPath())
                m_rows->refresh();
        });
    }
    // The patterns are applied while reading, so a new filter needs a new reading.
    connect(this, &QFileDialog::filterSelected, m_rows, &RawNameRows::refresh);
    // After the dialog's own handler, which leaves the name box alone for these rows.
    const QList<QAbstractItemView *> views = findChildren<QAbstractItemView *>();
    for (QAbstractItemView *view : views) {
        // Views on other models have no raw rows.
        if (view->model() != m_rows)
            continue;
        // Keys arrive at the view itself, mouse events at its viewport, so both are watched.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        // Views can share a selection model; the unique connection keeps one change from being
        // handled twice.
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &RawNameFileDialog::takeSelectedRow, Qt::UniqueConnection);
    }
    m_rows->refresh();
}

void RawNameFileDialog::takeSelectedRow()
{
    auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *view = findChild<QAbstractItemView *>(QStringLiteral("listView"));
    // While the user types in the name box, a selection change must not overwrite the text.
    if (!edit || !view || edit->hasFocus())
        return;
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    // Toolkit rows and multiple selections are left to the dialog. The name set is the decoded
    // one, which accept() can encode again.
    if (rows.size() == 1 && !m_rows->rawPath(rows.first()).isEmpty())
        edit->setText(rows.first().data(QFileSystemModel::FileNameRole).toString());
}

bool RawNameFileDialog::eventFilter(QObject *watched, QEvent *event)
{
    // NOTE: the dialog takes an activated row for a folder to enter when it has
    // no source row (it would go to the top of the computer): these rows are
    // taken here, as the dialog takes a file's.
    auto *view = qobject_cast<QAbstractItemView *>(watched);
    // For an event at a viewport, the view is its parent.
    if (!view && watched->parent())
        view = qobject_cast<QAbstractItemView *>(watched->parent());
    if (!view || view->model() != m_rows)
        return QFileDialog::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonDblClick && watched == view->viewport()) {
        const QModelIndex at = view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        // An empty path means a toolkit row or blank space, which goes on to the normal handling.
        // For a raw row, returning true ends the event here, before the view can report the row as
        // activated.
        if (!m_rows->rawPath(at).isEmpty()) {
            view->setCurrentIndex(at);
            takeSelectedRow();
            accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress && watched == view) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_rows->rawPath(view->currentIndex()).isEmpty()) {
            takeSelectedRow();
            accept();
            return true;
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

// Finds the file meant by a typed name containing U+FFFD, by comparing it with the shown forms in
// its folder. No match, or more than one, gives the path back unchanged.
QString RawNameFileDialog::resolveShownName(const QString &path) const
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // For "/x" the slash is at 0, and the folder is the root rather than an empty string.
    const QString folder = slash > 0 ? path.left(slash) : QStringLiteral("/");
    const QString name = path.mid(slash + 1);
    // The listed entries serve if they belong to this folder; otherwise it is read here, on the
    // calling thread.
    const QList<RawEntry> entries = folder == m_rows->folder() ? m_rows->entries() : rawEntriesOf(folder);
    QString found;
    for (const RawEntry &e : entries) {
        if (e.shown != name)
            continue;
        if (!found.isEmpty())
            return path; // two names show alike: only choosing one in the list tells them apart
        found = joined(folder, e.name);
    }
    return found.isEmpty() ? path : found;
}

void RawNameFileDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return QFileDialog::accept();
    QString path = files.first();
    // A file may really have U+FFFD in its name, so an existing path is taken literally before any
    // lookup.
    if (path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path))
        path = resolveShownName(path);
    if (!core::hasRawBytes(path))
        return QFileDialog::accept();

    struct stat st {};
    const bool exists = ::stat(core::encodeFileName(path).constData(), &st) == 0;
    // The dialog stays open: a folder is not a file to hand back.
    if (exists && S_ISDIR(st.st_mode))
        return;
    // The toolkit's own question lies in the accept() that is bypassed for these names, so it is
    // asked here. Anything but Yes keeps the dialog open.
    if (exists && acceptMode() == AcceptSave && !testOption(DontConfirmOverwrite)
        && QMessageBox::warning(this, windowTitle(),
                                tr("%1 already exists.\nDo you want to replace it?")
                                    .arg(core::shownFileName(path.mid(path.lastIndexOf(u'/') + 1))),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
        return;
    // What selectedFiles() hands back once the dialog is closed.
    if (auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
        // Keeps the dialog's handlers for edits in the name box from reacting to this text.
        const QSignalBlocker quiet(edit);
        edit->setText(path);
    }
    // Skips QFileDialog::accept(), which would put the path through the toolkit's own checks.
    QDialog::accept();
}

} // namespace platform
