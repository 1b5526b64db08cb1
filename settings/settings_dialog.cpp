#include "settings/settings_dialog.h"

#include "archives/file_list_ctrl.h"
#include "archives/naming.h"
#include "platform/desktop_geometry.h"
#include "platform/dialog_units.h"
#include "platform/shell.h"
#include "platform/version.h"
#include "res/resource_icons.h"
#include "res/resource_ids.h"
#include "settings/associations.h"
#include "settings/folder_browser.h"
#include "settings/more_options_dialog.h"
#include "settings/option_defaults.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>

namespace {

constexpr int kTemplateWidth = 206;
constexpr int kTemplateHeight = 251;
constexpr int kSecondEtchedLine = 195;
constexpr int kOpeningOffset = 10;

const QString kAdvanced = u"Advanced.."_qs;
const QString kSimple = u"Simple.."_qs;

QSize TemplateSize() {
    return platform::DialogUnitsToPixels(QRect(0, 0, kTemplateWidth, kTemplateHeight)).size();
}

} // namespace

SettingsDialog::SettingsDialog(QStringList& exclusionMasks, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      sharedMasks_(exclusionMasks) {
    setWindowTitle(u"Settings"_qs);
    setFont(platform::DialogFont());
    setWindowIcon(res::Icon(res::IDI_PROGRAM));
    setFixedSize(TemplateSize());
    CreateControls();
    ConnectHandlers();
}

int SettingsDialog::AdvancedAreaHeight() {
    // 98 pixels with the design's 14-pixel character height; the same area at any other.
    return TemplateSize().height() -
           platform::DialogUnitsToPixels(QRect(0, kSecondEtchedLine, 0, 0)).y();
}

void SettingsDialog::ConnectHandlers() {
    connect(apply_, &QPushButton::clicked, this, &SettingsDialog::accept);
    connect(viewSwitch_, &QPushButton::clicked, this, &SettingsDialog::reject);
    connect(helpDocs_, &QPushButton::clicked, this, &SettingsDialog::OpenHelp);
    connect(browseFavorite_, &QPushButton::clicked, this, &SettingsDialog::PickFavoriteFolder);
    connect(moreOptions_, &QPushButton::clicked, this, &SettingsDialog::OpenMoreOptions);
    connect(favoriteActivated_, &QCheckBox::clicked, this, &SettingsDialog::ApplyRuleA);
    connect(currentDirectory_, &QCheckBox::clicked, this, &SettingsDialog::ApplyRuleB);
    connect(mask_, &QLineEdit::textChanged, this, &SettingsDialog::ApplyRuleC);
    connect(mask_, &QLineEdit::textChanged, this, [this] { maskAdded_ = false; });
    mask_->installEventFilter(this);
    connect(addMask_, &QPushButton::clicked, this, &SettingsDialog::AddMask);
    connect(deleteMask_, &QPushButton::clicked, this, &SettingsDialog::DeleteMasks);
    const std::pair<QCheckBox*, QString> associations[] = {{associateRar_, u".rar"_qs},
                                                           {associateJar_, u".jar"_qs},
                                                           {associateZip_, u".zip"_qs},
                                                           {associateAce_, u".ace"_qs}};
    for (const auto& association : associations)
        connect(association.first, &QCheckBox::clicked, this, [this, association] {
            OnAssociationClicked(association.first, association.second);
        });
    CreateMoreTypesMenu();
}

void SettingsDialog::CreateMoreTypesMenu() {
    moreTypes_ = new QMenu(associateMore_);
    for (const QString& extension : AssociableExtensions().mid(4)) {
        QAction* type = moreTypes_->addAction(extension.mid(1).toUpper());
        type->setCheckable(true);
        type->setData(extension);
        connect(type, &QAction::triggered, this, [type, extension](bool checked) {
            if (checked)
                AssociateExtension(extension);
            else
                RemoveAssociation(extension, false);
            type->setChecked(IsAssociated(extension));
        });
    }
    associateMore_->setMenu(moreTypes_);
}

void SettingsDialog::LoadMoreTypes() {
    for (QAction* type : moreTypes_->actions())
        type->setChecked(IsAssociated(type->data().toString()));
}

void SettingsDialog::showEvent(QShowEvent* event) {
    // The same object serves every showing, and each starts afresh.
    if (!event->spontaneous())
        Initialise();
    QDialog::showEvent(event);
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mask_)
        SelectAddedMaskOnEntry(event);
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::Initialise() {
    // Controls made afresh for each showing would start empty, with nothing selected.
    mask_->clear();
    maskList_->DeleteAllItems();
    maskList_->Icons().ResetIcons();
    maskList_->SetColours(Qt::white, Qt::black);
    Load();
    ApplyRuleB();
    // Both destinations set (only possible from outside the dialog) would disable both boxes;
    // the current directory may still be cleared, which frees the favourite.
    if (favoriteActivated_->isChecked() && currentDirectory_->isChecked())
        currentDirectory_->setEnabled(true);

    setFixedSize(TemplateSize());
    adjustPosition(parentWidget());
    const QRect simple = platform::ClampToDesktop(width(), height() - AdvancedAreaHeight(),
                                                  x() + kOpeningOffset, y() + kOpeningOffset);
    move(simple.topLeft());
    setFixedSize(simple.size());
    viewSwitch_->setText(kAdvanced);
    ShowAdvancedArea(false);

    ApplyRuleC();
    version_->setText(
        version_->text().replace(u"INFO"_qs, QString::fromStdString(platform::ProgramVersion())));
}

void SettingsDialog::Load() {
    const SettingsStore store(HKEY_LOCAL_MACHINE, kProgramKey);
    favoriteActivated_->setChecked(store.ReadDword(u"Favorite Activated"_qs, 0) != 0);
    ApplyRuleA();
    favoriteFolder_->setText(store.ReadPath(u"Favorite Folder"_qs, QString()));
    currentDirectory_->setChecked(store.ReadDword(u"Current Directory"_qs, 0) != 0);
    nameFolder_->setChecked(store.ReadDword(u"Name Folder"_qs, kNameFolderDefault) != 0);
    deleteAfterExtraction_->setChecked(store.ReadDword(u"Delete After Extraction"_qs, 0) != 0);
    overwrite_->setChecked(store.ReadDword(u"Overwrite"_qs, kOverwriteDefault) != 0);
    openFolder_->setChecked(store.ReadDword(u"Open Folder"_qs, 0) != 0);
    associateJar_->setChecked(IsAssociated(u".JAR"_qs));
    associateZip_->setChecked(IsAssociated(u".ZIP"_qs));
    associateRar_->setChecked(IsAssociated(u".RAR"_qs));
    associateAce_->setChecked(IsAssociated(u".ACE"_qs));
    LoadMoreTypes();
    LoadMasks();
}

void SettingsDialog::ApplyRuleA() {
    const bool favorite = favoriteActivated_->isChecked();
    favoriteFolder_->setEnabled(favorite);
    browseFavorite_->setEnabled(favorite);
    currentDirectory_->setEnabled(!favorite);
}

void SettingsDialog::ApplyRuleB() {
    favoriteActivated_->setEnabled(!currentDirectory_->isChecked());
}

void SettingsDialog::ApplyRuleC() {
    addMask_->setEnabled(!mask_->text().isEmpty());
}

void SettingsDialog::SwitchView() {
    if (viewSwitch_->text() == kAdvanced) {
        setFixedSize(width(), height() + AdvancedAreaHeight());
        viewSwitch_->setText(kSimple);
        ShowAdvancedArea(true);
    } else {
        ShowAdvancedArea(false);
        setFixedSize(width(), height() - AdvancedAreaHeight());
        viewSwitch_->setText(kAdvanced);
    }
}

void SettingsDialog::ShowAdvancedArea(bool shown) {
    // Cut off by the simple view, the controls there would still take the focus with Tab and
    // be read out by screen readers.
    const int simpleHeight = TemplateSize().height() - AdvancedAreaHeight();
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (control->geometry().top() >= simpleHeight)
            control->setVisible(shown);
}

void SettingsDialog::reject() {
    SwitchView();
}

void SettingsDialog::PickFavoriteFolder() {
    QString path = favoriteFolder_->text();
    if (BrowseForFolder(
            this,
            u"Select a Favorite Folder in which files will be automatically extracted into :"_qs,
            false, path))
        favoriteFolder_->setText(path);
}

void SettingsDialog::OpenHelp() {
    platform::shell::Open(ModuleFolder() + u"help/help.htm"_qs);
}

void SettingsDialog::OpenMoreOptions() {
    MoreOptionsDialog more(this);
    more.exec();
}

void SettingsDialog::OnAssociationClicked(QCheckBox* box, const QString& extension) {
    if (box->isChecked())
        AssociateExtension(extension);
    else
        RemoveAssociation(extension, false);
}
