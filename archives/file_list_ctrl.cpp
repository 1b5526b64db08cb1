/*
 * A list widget that stacks a table for the Details style over a list view for the other styles,
 * with one item model and one selection model. Only the shown view holds the model. Each row keeps
 * its image index, note and warning flag in user roles of its first cell. Column widths live in
 * columnWidths_ and are reapplied whenever the table gets the model back. An event filter on both
 * viewports handles drops, tips, context menus and clicks, and dropped paths reach
 * AddToArchiveList after the drop event has returned. Insertions batch their repaint and scroll
 * into one timer tick.
 */
#include "archives/file_list_ctrl.h"

#include "archives/archive_list.h"
#include "archives/cabinet_continuation.h"
#include "archives/naming.h"
#include "controls/palette_look.h"
#include "platform/path_bytes.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

namespace {

// These roles sit past Qt::UserRole, so they clash with no role Qt uses itself; all of them are
// stored on column 0.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kNoteRole = Qt::UserRole + 2;
constexpr int kWarnRole = Qt::UserRole + 3;
// Insertions within this span share one repaint and one scroll.
constexpr int kScrollIntervalMs = 50;

void Warn(QWidget* owner, const QString& text) {
    QMessageBox::warning(owner, u"Error"_qs, text);
}

// The second column with the row's note after it; the folder gives way in its middle.
class NoteDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The note is read from column 0 of the same row, where SetItemNote stores it. A folder
        // "/data/" with note "3 volumes" shows as "/data/  (3 volumes)".
        const QString note = index.siblingAtColumn(0).data(kNoteRole).toString();
        if (note.isEmpty())
            return;
        option->text += u"  ("_qs + note + u')';
        option->textElideMode = Qt::ElideMiddle;
    }
};

} // namespace

// The stacked layout is built with this widget as its parent, so it becomes the widget's layout.
// Adding the views to it makes them children of this widget.
FileListCtrl::FileListCtrl(QWidget* parent)
    : QWidget(parent), model_(new QStandardItemModel(0, 2, this)),
      selection_(new QItemSelectionModel(model_, this)), details_(new QTableView),
      iconView_(new QListView), stack_(new QStackedLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    // Each setting here is applied to both views, so a change of style keeps selection, editing
    // and drop behaviour the same.
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(details_), static_cast<QAbstractItemView*>(iconView_)}) {
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setAcceptDrops(true);
        // Drops are only accepted by the view. eventFilter consumes them, so the view's own drop
        // handling never runs.
        view->setDragDropMode(QAbstractItemView::DropOnly);
        view->setDropIndicatorShown(false);
        WatchViewport(view);
        stack_->addWidget(view);
    }
    // A table, not a tree: a tree lays out every row again after each insertion, and each
    // synchronous report is an insertion of its own.
    details_->setShowGrid(false);
    details_->setWordWrap(false);
    details_->setIconSize(QSize(16, 16));
    details_->verticalHeader()->hide();
    details_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row gets the same fixed height: the font height plus 4, e.g. 17 + 4 = 21 pixels.
    details_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    details_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    details_->horizontalHeader()->setHighlightSections(false);
    details_->horizontalHeader()->setSectionsClickable(false);
    details_->horizontalHeader()->setSectionsMovable(false);
    details_->horizontalHeader()->setStretchLastSection(false);
    // A minimum of 0 lets SetColumnWidth narrow a column down to nothing.
    details_->horizontalHeader()->setMinimumSectionSize(0);
    // Only the Location column shows the note.
    details_->setItemDelegateForColumn(1, new NoteDelegate(details_));
    iconView_->setMovement(QListView::Static);
    iconView_->setResizeMode(QListView::Adjust);
    iconView_->setWrapping(true);
    // Each item as wide as its own text: one size for all, taken from the first item, cuts
    // longer ones down to an icon or "...".
    iconView_->setUniformItemSizes(false);
    // The first style also gives iconView_ the model, through ShowOnly.
    SetViewStyle(LargeIcons);
}

void FileListCtrl::WatchViewport(QAbstractItemView* view) {
    // Drag-and-drop events go to the viewport, not to the view.
    view->viewport()->setAcceptDrops(true);
    // This widget sees the viewport's events first; when eventFilter returns true, the view never
    // gets them.
    view->viewport()->installEventFilter(this);
}

bool FileListCtrl::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Only URL drags are accepted. Either way the event is consumed, so the view's DropOnly
        // handling does not answer instead.
        if (drag->mimeData()->hasUrls())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        QStringList paths;
        // URLs that are not local files are dropped without a word.
        for (const QUrl& url : drop->mimeData()->urls())
            if (url.isLocalFile())
                paths << platform::PathFromFileUrl(url);
        drop->acceptProposedAction();
        // Once the drop has completed: a folder search or a message box must not keep the file
        // manager waiting for the end of its drag.
        QMetaObject::invokeMethod(
            this, [this, paths] { DropFiles(paths); }, Qt::QueuedConnection);
        return true;
    }
    case QEvent::ToolTip:
        ShowTip(static_cast<QHelpEvent*>(event)->globalPos());
        return true;
    case QEvent::ContextMenu:
        emit ContextMenuRequested(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    // Returns false so the view still handles the release itself; Clicked runs on a later turn of
    // the loop.
    case QEvent::MouseButtonRelease:
        // After the view has moved the selection.
        QMetaObject::invokeMethod(this, &FileListCtrl::Clicked, Qt::QueuedConnection);
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void FileListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // At the current row, where the keyboard user is.
    const QAbstractItemView* view = ActiveView();
    const QRect row = view->visualRect(view->currentIndex());
    // When there is no current row, or it is scrolled out of sight, the menu opens at the view's
    // centre.
    const QPoint at = row.isValid() && view->viewport()->rect().intersects(row)
                          ? view->viewport()->mapToGlobal(row.center())
                          : view->mapToGlobal(view->rect().center());
    event->accept();
    emit ContextMenuRequested(at);
}

// A row's own tip, else the list's, which stands for all the others.
void FileListCtrl::ShowTip(const QPoint& globalPosition) {
    QAbstractItemView* view = ActiveView();
    const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(globalPosition));
    // The tip is read from column 0 whichever column is hovered; SetItemNote stores it there.
    const QString own =
        index.isValid() ? index.siblingAtColumn(0).data(Qt::ToolTipRole).toString() : QString();
    // An empty row tip falls back to the widget's own tip.
    QToolTip::showText(globalPosition, own.isEmpty() ? toolTip() : own, this);
}

void FileListCtrl::DropFiles(const QStringList& paths) {
    // When items are refused, the whole drop is refused with one message.
    if (!acceptsItems_) {
        Warn(window(), u"Cannot drop files here. Click the button with the icon showing \nan "
                       u"arrow and 3 windows to goto the main to drop files."_qs);
        return;
    }
    // Each of the two warnings is shown at most once per drop, however many paths would raise it.
    bool reminderShown = false;
    bool nonArchiveShown = false;
    for (const QString& dropped : paths) {
        const QString path = dropped.trimmed();
        // A later volume or a continuing cabinet still goes on to AddToArchiveList, which brings
        // its set's row up to date.
        if (IsLaterVolume(path) || ContinuesEarlierCabinet(path)) {
            if (!reminderShown) {
                Warn(window(), u"Remember, for multi-volume archives you only\nneed to drop the "
                               u"first file in the multi-volume set."_qs);
                reminderShown = true;
            }
        } else if (!nonArchiveShown && !IsFolder(path) && ArchiveKindOf(path) == NotArchive) {
            Warn(window(), u"One or more of the files you dropped is not an archive.\nPlease "
                           u"drop a ZIP, ACE, or RAR file for extraction."_qs);
            nonArchiveShown = true;
        }
        // Every path is passed on, non-archives too; AddToArchiveList lists only archives.
        AddToArchiveList(path, *this);
    }
}

void FileListCtrl::SetViewStyle(int style) {
    // Any value outside LargeIcons..List becomes LargeIcons, so a stored style that is out of
    // range still gives a working view.
    viewStyle_ = style >= LargeIcons && style <= List ? style : LargeIcons;
    if (viewStyle_ == Details) {
        ShowOnly(details_);
        return;
    }
    // Every style but Details uses iconView_. LargeIcons alone gets 32-pixel icons, a 76×58 grid
    // and wrapped words, and List alone flows top to bottom.
    const bool large = viewStyle_ == LargeIcons;
    iconView_->setViewMode(large ? QListView::IconMode : QListView::ListMode);
    iconView_->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    iconView_->setFlow(viewStyle_ == List ? QListView::TopToBottom : QListView::LeftToRight);
    iconView_->setWrapping(true);
    iconView_->setWordWrap(large);
    iconView_->setGridSize(large ? QSize(76, 58) : QSize());
    iconView_->setSpacing(large ? 0 : 2);
    iconView_->setMovement(QListView::Static);
    // A static movement also stops the viewport taking drops.
    iconView_->viewport()->setAcceptDrops(true);
    ShowOnly(iconView_);
}

void FileListCtrl::ShowOnly(QAbstractItemView* view) {
    // Only the shown view holds the rows; a hidden one would lay them out after every insertion.
    QAbstractItemView* hidden = view == details_ ? static_cast<QAbstractItemView*>(iconView_)
                                                 : static_cast<QAbstractItemView*>(details_);
    // setModel gives the view a fresh selection model. With a model, that one is swapped for the
    // shared selection_ and deleted later, so the selection survives a change of style.
    const auto setModel = [this](QAbstractItemView* target, QStandardItemModel* model) {
        target->setModel(model);
        QItemSelectionModel* own = target->selectionModel();
        if (model)
            target->setSelectionModel(selection_);
        if (own != selection_)
            own->deleteLater();
    };
    // The hidden view gives up the model first, so only one view lays out rows.
    if (hidden->model() == model_)
        setModel(hidden, nullptr);
    if (view->model() != model_) {
        setModel(view, model_);
        // The table's widths do not survive losing its model, so they are applied again from
        // columnWidths_; value() gives 0 for a column never set.
        for (int column = 0; column < model_->columnCount(); ++column)
            details_->setColumnWidth(column, columnWidths_.value(column));
    }
    stack_->setCurrentWidget(view);
}

void FileListCtrl::InsertColumn(int column, const QString& heading, int width) {
    // The column count only grows. An existing column just takes the new heading.
    if (model_->columnCount() <= column)
        model_->setColumnCount(column + 1);
    model_->setHeaderData(column, Qt::Horizontal, heading);
    SetColumnWidth(column, width);
}

int FileListCtrl::ColumnWidth(int column) const {
    return columnWidths_.value(column);
}

void FileListCtrl::SetColumnWidth(int column, int width) {
    if (columnWidths_.size() <= column)
        columnWidths_.resize(column + 1);
    // The width is kept while the table has no model and applied when ShowOnly gives the model
    // back.
    columnWidths_[column] = static_cast<std::uint16_t>(width);
    if (details_->model())
        details_->setColumnWidth(column, columnWidths_[column]);
}

void FileListCtrl::SetColours(const QColor& background, const QColor& text) {
    // Chosen for a light theme; a dark or high-contrast one keeps its own, readable colours.
    if (!UsesClassicColours(palette()))
        return;
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(details_), static_cast<QAbstractItemView*>(iconView_)}) {
        // Each view's palette is changed separately, so other colours of the view stay as they
        // were.
        QPalette colours = view->palette();
        colours.setColor(QPalette::Base, background);
        colours.setColor(QPalette::Window, background);
        colours.setColor(QPalette::Text, text);
        view->setPalette(colours);
    }
}

void FileListCtrl::SetAccessibleName(const QString& name) {
    // Both views get the name too, since the focus, and so an accessibility tool, lands on
    // whichever view is shown.
    setAccessibleName(name);
    details_->setAccessibleName(name);
    iconView_->setAccessibleName(name);
}

void FileListCtrl::SetAccessibleDescription(const QString& description) {
    setAccessibleDescription(description);
    details_->setAccessibleDescription(description);
    iconView_->setAccessibleDescription(description);
}

void FileListCtrl::SetMultipleSelection(bool on) {
    const auto mode =
        on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    // Both views get the mode, so it holds after a change of style.
    details_->setSelectionMode(mode);
    iconView_->setSelectionMode(mode);
}

int FileListCtrl::InsertItem(int row, const QString& text, int image, const QStringList& details) {
    // An out-of-range row is pulled into range. With 3 items, InsertItem(10, …) inserts at row 3
    // and returns 3.
    const int at = std::clamp(row, 0, ItemCount());
    auto* name = new QStandardItem(icons_.Icon(image), text);
    // The image index is kept so RowIcon can rebuild the icon when the warning mark changes.
    name->setData(image, kImageRole);
    QList<QStandardItem*> cells{name};
    // details[0] fills column 1, and so on. Missing entries give empty cells, so every row has a
    // cell in each column.
    for (int column = 1; column < model_->columnCount(); ++column)
        cells << new QStandardItem(details.value(column - 1));
    model_->insertRow(at, cells);
    ScheduleScrollToLastRow();
    return at;
}

void FileListCtrl::ScheduleScrollToLastRow() {
    // Every synchronous report is a turn of the event loop of its own. Repainting and scrolling
    // after each would cap a run at a few hundred rows a second, so both wait for a short
    // interval and then happen once for all rows added meanwhile.
    if (scrollPending_)
        return;
    scrollPending_ = true;
    QPointer<QAbstractItemView> view = ActiveView();
    // Only the view shown now is frozen. The timer re-enables it through a QPointer, which is null
    // if the view has gone.
    view->setUpdatesEnabled(false);
    // The timer is tied to this widget, so it does not fire after the widget is destroyed. The
    // scroll goes to whichever view is shown when it fires.
    QTimer::singleShot(kScrollIntervalMs, this, [this, view] {
        scrollPending_ = false;
        if (view)
            view->setUpdatesEnabled(true);
        if (ItemCount() > 0)
            ActiveView()->scrollTo(model_->index(ItemCount() - 1, 0),
                                   QAbstractItemView::EnsureVisible);
    });
}

void FileListCtrl::SetItemText(int row, int column, const QString& text) {
    // A row or column that does not exist is ignored.
    if (QStandardItem* cell = model_->item(row, column))
        cell->setText(text);
}

void FileListCtrl::SetItemImage(int row, int image) {
    if (QStandardItem* cell = model_->item(row, 0)) {
        cell->setData(image, kImageRole);
        // The warning flag is read back so a changed image keeps its mark.
        cell->setIcon(RowIcon(image, cell->data(kWarnRole).toBool()));
    }
}

void FileListCtrl::SetItemNote(int row, const QString& note, const QString& tip, bool warn) {
    QStandardItem* cell = model_->item(row, 0);
    if (!cell)
        return;
    cell->setData(note, kNoteRole);
    cell->setToolTip(tip);
    cell->setData(warn, kWarnRole);
    cell->setIcon(RowIcon(cell->data(kImageRole).toInt(), warn));
    // The tip is copied to the Location cell too.
    if (QStandardItem* second = model_->item(row, 1))
        second->setToolTip(tip);
}

QString FileListCtrl::ItemNote(int row) const {
    const QStandardItem* cell = model_->item(row, 0);
    return cell ? cell->data(kNoteRole).toString() : QString();
}

QString FileListCtrl::ItemTip(int row) const {
    const QStandardItem* cell = model_->item(row, 0);
    return cell ? cell->toolTip() : QString();
}

QIcon FileListCtrl::RowIcon(int image, bool warn) {
    const QIcon icon = icons_.Icon(image);
    if (!warn)
        return icon;
    // The warning sign is drawn over the icon's bottom-right corner at 5/8 of its size. At 16
    // pixels the sign is 10 pixels wide and placed at (6, 6); at 32 pixels it is 20 wide and
    // placed at (12, 12).
    const QIcon sign = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    QIcon marked;
    // The two sizes match the 16- and 32-pixel icons the views use.
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.drawPixmap(0, 0, icon.pixmap(size, size));
        const int corner = size * 5 / 8;
        painter.drawPixmap(size - corner, size - corner, sign.pixmap(corner, corner));
        painter.end();
        marked.addPixmap(pixmap);
    }
    return marked;
}

QString FileListCtrl::ItemText(int row, int column) const {
    const QStandardItem* cell = model_->item(row, column);
    return cell ? cell->text() : QString();
}

int FileListCtrl::ItemImage(int row) const {
    const QStandardItem* cell = model_->item(row, 0);
    // A row that does not exist gives -1.
    return cell ? cell->data(kImageRole).toInt() : -1;
}

int FileListCtrl::ItemCount() const {
    return model_->rowCount();
}

void FileListCtrl::DeleteItem(int row) {
    // An out-of-range row leaves the model unchanged.
    model_->removeRow(row);
}

void FileListCtrl::DeleteAllItems() {
    model_->removeRows(0, model_->rowCount());
}

QList<int> FileListCtrl::SelectedRows() const {
    QList<int> rows;
    // selectedRows() reports rows in selection order; the list is sorted ascending whatever order
    // they were picked in.
    for (const QModelIndex& index : selection_->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FileListCtrl::SetSelected(int row, bool selected) {
    // The Rows flag makes the column-0 index select or clear the whole row.
    selection_->select(model_->index(row, 0),
                       (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                           QItemSelectionModel::Rows);
}

int FileListCtrl::SelectionMark() const {
    // The mark is the current row, not the last one selected; with no current row it is -1.
    const QModelIndex current = selection_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

QAbstractItemView* FileListCtrl::ActiveView() const {
    // ShowOnly keeps one of the two views as the current widget.
    return static_cast<QAbstractItemView*>(stack_->currentWidget());
}
