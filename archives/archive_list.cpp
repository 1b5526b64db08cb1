#include "archives/archive_list.h"

#include "archives/file_list_ctrl.h"
#include "archives/naming.h"
#include "archives/search_dialog.h"
#include "archives/volume_set_on_disk.h"

#include <QFileDialog>
#include <QList>
#include <QPointer>

namespace {

struct QueuedFolder {
    QString path;
    QPointer<FileListCtrl> list;
    std::function<void()> whenListed;
};

// One search at a time: a second one would share the dialog's stop flag.
bool searchRunning = false;
QList<QueuedFolder> queuedFolders;

bool Accepts(const QString& path, const FileListCtrl& list) {
    return list.AcceptsItems() && list.window()->isVisible() && !path.isEmpty();
}

int InsertRow(const QString& path, FileListCtrl& list) {
    const int row = list.InsertItem(list.ItemCount(), FileNameOf(path),
                                    list.Icons().IconIndexFor(ExtensionOf(path)));
    list.SetItemText(row, 1, FolderOf(path));
    return row;
}

int RowOfSet(const FileListCtrl& list, const QString& set) {
    for (int row = 0; row < list.ItemCount(); ++row) {
        const auto volume = VolumeNameOf(list.ItemText(row, 1) + list.ItemText(row, 0));
        if (volume && volume->set == set)
            return row;
    }
    return -1;
}

QString NamesOf(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths)
        names << FileNameOf(path);
    return names.join(u", "_qs);
}

void MarkVolumes(FileListCtrl& list, int row, const VolumeSet& set) {
    const int expected = static_cast<int>(set.found.size() + set.missing.size());
    if (set.missing.isEmpty()) {
        const QString note = QString::number(expected) + u" volumes"_qs;
        list.SetItemNote(row, note, note + u": "_qs + NamesOf(set.found), false);
        return;
    }
    const QString note = u"%1 of %2 volumes"_qs.arg(set.found.size()).arg(expected);
    list.SetItemNote(row, note, note + u"; missing: "_qs + NamesOf(set.missing), true);
}

// A volume set takes one row, given by its first volume, whichever of its volumes arrives and
// in whatever order; the row is brought up to date with every one of them.
void ListIfArchive(const QString& path, FileListCtrl& list) {
    const VolumeSet set = VolumeSetOnDisk(path);
    if (!set.IsSet()) {
        if (ArchiveKindOf(path) != NotArchive)
            InsertRow(path, list);
        return;
    }
    int row = RowOfSet(list, VolumeNameOf(set.given)->set);
    if (row < 0) {
        row = InsertRow(set.given, list);
    } else if (list.ItemText(row, 0) != FileNameOf(set.given)) {
        list.SetItemText(row, 0, FileNameOf(set.given));
        list.SetItemImage(row, list.Icons().IconIndexFor(ExtensionOf(set.given)));
    }
    MarkVolumes(list, row, set);
}

void RunIfSet(const std::function<void()>& work) {
    if (work)
        work();
}

// The search is placed over the main window, also for a folder dropped on a list of one of its
// dialogs.
QWidget* MainWindowOf(QWidget* widget) {
    QWidget* window = widget->window();
    while (window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

// A folder named like an archive is searched and then listed too.
void SearchThenList(const QString& path, FileListCtrl& list) {
    if (IsFolder(path)) {
        SearchDialog dialog(MainWindowOf(&list), path);
        dialog.exec();
    }
    ListIfArchive(path, list);
}

} // namespace

void AddToArchiveList(const QString& path, FileListCtrl& list,
                      const std::function<void()>& whenListed) {
    if (!Accepts(path, list) || !IsFolder(path)) {
        if (Accepts(path, list))
            ListIfArchive(path, list);
        RunIfSet(whenListed);
        return;
    }
    queuedFolders.append({path, &list, whenListed});
    if (searchRunning)
        return;
    searchRunning = true;
    while (!queuedFolders.isEmpty()) {
        const QueuedFolder next = queuedFolders.takeFirst();
        if (next.list && Accepts(next.path, *next.list))
            SearchThenList(next.path, *next.list);
        RunIfSet(next.whenListed);
    }
    searchRunning = false;
}

namespace {

// The design's kinds first, as it names them, then the kinds added since in the same style.
QString ArchivesFilter() {
    QStringList kinds = {u"ZIP, RAR, ACE, JAR, EXE, 001"_qs};
    QStringList patterns = {u"*.zip *.ace *.rar *.jar *.exe *.001"_qs};
    for (const QString& extension : QStringList{u".7z"_qs} + UnpackKindExtensions()) {
        kinds << extension.mid(1).toUpper();
        patterns << u'*' + extension;
    }
    return u"Archives ("_qs + kinds.join(u", "_qs) + u") ("_qs + patterns.join(u' ') + u')';
}

} // namespace

void AddFilesDialog(QWidget* owner, FileListCtrl& list) {
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The user sees the names alone; Qt takes the patterns from the last brackets. "*", not
    // "*.*": here a name without a dot is a file too.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters({ArchivesFilter(), u"All Files (*.*) (*)"_qs});
    dialog.selectFile(u"helloworld"_qs);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const QString& path : dialog.selectedFiles())
        AddToArchiveList(path, list);
}
