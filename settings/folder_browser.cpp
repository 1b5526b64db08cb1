#include "settings/folder_browser.h"

#include "platform/desktop_geometry.h"
#include "platform/ui_thread.h"
#include "settings/new_folder_dialog.h"
#include "settings/option_defaults.h"
#include "settings/settings_store.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

namespace {

constexpr int kWidth = 355;
constexpr int kHeight = 305;
constexpr int kCheckBoxRoom = 25;

} // namespace

FolderBrowserDialog::FolderBrowserDialog(QWidget* owner, const QString& title,
                                         bool nameFolderOption, const QString& initialPath)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setWindowTitle("Browse for Folder");
    if (owner)
        setFont(owner->font());
    resize(kWidth, kHeight);

    auto* heading = new QLabel(title, this);
    heading->setGeometry(10, 8, kWidth - 20, 30);
    heading->setWordWrap(true);
    status_ = new QLabel(this);
    status_->setObjectName("status");
    status_->setGeometry(10, 38, kWidth - 20, 18);
    status_->setTextFormat(Qt::PlainText);

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    model_->setRootPath("/");
    tree_ = new QTreeView(this);
    tree_->setObjectName("folderTree");
    tree_->setGeometry(10, 60, kWidth - 20, 200);
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    for (int column = 1; column < model_->columnCount(); ++column)
        tree_->hideColumn(column);
    // As wide as its widest row, so that deep folders are reached by scrolling sideways.
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    newFolder_ = new QPushButton("&New Folder..", this);
    newFolder_->setObjectName(QString::number(IDC_NEW_FOLDER));
    newFolder_->setGeometry(10, 270, 95, 23);
    newFolder_->setEnabled(false);
    auto* ok = new QPushButton("OK", this);
    ok->setGeometry(kWidth - 170, 270, 75, 23);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setGeometry(kWidth - 85, 270, 75, 23);

    if (nameFolderOption) {
        nameFolder_ = new QCheckBox("Extract archives into their own name folder", this);
        nameFolder_->setObjectName(QString::number(IDC_NAME_FOLDER));
        nameFolder_->setGeometry(10, 297, 335, 16);
        nameFolder_->setChecked(
            ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, "Name Folder", kNameFolderDefault) != 0);
        // The choice of when, under the box it refines, in the same room.
        smartFolder_ = new QCheckBox("Only for archives with several items at their top", this);
        smartFolder_->setObjectName(QString::number(IDC_SMART_FOLDER));
        smartFolder_->setGeometry(28, 313, 317, 16);
        smartFolder_->setChecked(
            ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, "Smart Name Folder", 0) != 0);
        smartFolder_->setEnabled(nameFolder_->isChecked());
        // Stored at once, so they count even when the browser is then cancelled.
        connect(nameFolder_, &QCheckBox::toggled, this, [this](bool on) {
            WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Name Folder", on ? 1 : 0);
            smartFolder_->setEnabled(on);
        });
        connect(smartFolder_, &QCheckBox::toggled, this, [](bool on) {
            WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Smart Name Folder", on ? 1 : 0);
        });
        QSize size(kWidth, kHeight);
        if (owner) {
            const QRect clamped =
                platform::ClampToDesktop(kWidth, kHeight, owner->x() + 10, owner->y() + 10);
            move(clamped.topLeft());
            size = clamped.size();
        }
        resize(size.width(), size.height() + kCheckBoxRoom);
    }

    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FolderBrowserDialog::OnSelectionChanged);
    // The model loads the folders on the way to the selection in the background and sorts them
    // a moment later; each step moves the rows, so the selection is scrolled to again after
    // each, until the user takes over.
    auto* scroll = new QTimer(this);
    scroll->setSingleShot(true);
    connect(scroll, &QTimer::timeout, this, &FolderBrowserDialog::ScrollToTarget);
    const auto scrollSoon = [scroll] { scroll->start(0); };
    connect(model_, &QFileSystemModel::directoryLoaded, scroll, scrollSoon);
    connect(model_, &QAbstractItemModel::rowsInserted, scroll, scrollSoon);
    connect(model_, &QAbstractItemModel::layoutChanged, scroll, scrollSoon);
    tree_->installEventFilter(this);
    tree_->viewport()->installEventFilter(this);
    connect(newFolder_, &QPushButton::clicked, this, &FolderBrowserDialog::OnNewFolder);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (!selectedPath_.isEmpty())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &FolderBrowserDialog::reject);
    SelectPath(initialPath.isEmpty() ? QDir::homePath() : initialPath);
}

void FolderBrowserDialog::SelectPath(const QString& path) {
    const QModelIndex index = model_->index(QDir::cleanPath(path));
    if (!index.isValid())
        return;
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
    ShowNameOf(index);
    scrollTarget_ = model_->filePath(index);
    OnSelectionChanged();
}

void FolderBrowserDialog::ScrollToTarget() {
    if (scrollTarget_.isEmpty())
        return;
    const QModelIndex index = model_->index(scrollTarget_);
    if (index == tree_->currentIndex()) {
        tree_->scrollTo(index);
        ShowNameOf(index);
    }
}

void FolderBrowserDialog::ShowNameOf(const QModelIndex& index) {
    // The view scrolls a row wider than itself back to its indentation, where a deep folder
    // shows only the highlight; the folder's icon and name are what must be in sight.
    if (!index.isValid())
        return;
    tree_->resizeColumnToContents(0);
    const QRect row = tree_->visualRect(index);
    const int nameWidth = tree_->sizeHintForIndex(index).width();
    if (row.left() >= 0 && row.left() + nameWidth <= tree_->viewport()->width())
        return;
    QScrollBar* sideways = tree_->horizontalScrollBar();
    sideways->setValue(sideways->value() + row.left() - tree_->indentation());
}

bool FolderBrowserDialog::eventFilter(QObject* watched, QEvent* event) {
    // Once the user moves about the tree, the tree is theirs.
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::KeyPress)
        scrollTarget_.clear();
    return QDialog::eventFilter(watched, event);
}

void FolderBrowserDialog::OnSelectionChanged() {
    const QString path = model_->filePath(tree_->currentIndex());
    const bool isFolder = !path.isEmpty() && QFileInfo(path).isDir();
    newFolder_->setEnabled(isFolder);
    selectedPath_ = isFolder ? path : QString();
    if (isFolder && !selectedPath_.endsWith(u'/'))
        selectedPath_ += u'/';
    // A deep path keeps its start and the selected folder's name in sight.
    status_->setText(status_->fontMetrics().elidedText(selectedPath_, Qt::ElideMiddle,
                                                       status_->contentsRect().width()));
    status_->setToolTip(selectedPath_);
    ShowNameOf(tree_->currentIndex());
    tree_->setFocus();
}

void FolderBrowserDialog::OnNewFolder() {
    NewFolderDialog dialog(selectedPath_, this);
    if (dialog.exec() == QDialog::Accepted) {
        const QModelIndex parent = tree_->currentIndex();
        tree_->collapse(parent);
        SelectPath(dialog.CreatedPath());
        if (selectedPath_.isEmpty())
            SelectPath(model_->filePath(parent));
    }
    tree_->setFocus();
}

QString FolderBrowserDialog::ChosenPath() const {
    if (selectedPath_ == u"/")
        return selectedPath_;
    return selectedPath_.endsWith(u'/') ? selectedPath_.chopped(1) : selectedPath_;
}

bool BrowseForFolder(QWidget* owner, const QString& title, bool nameFolderOption, QString& path) {
    bool chosen = false;
    platform::RunDialogOnUiThread([&] {
        FolderBrowserDialog dialog(owner, title, nameFolderOption, path);
        chosen = dialog.exec() == QDialog::Accepted && !dialog.ChosenPath().isEmpty();
        path = chosen ? dialog.ChosenPath() : QStringLiteral("CANCELED");
    });
    return chosen;
}
