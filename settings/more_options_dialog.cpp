#include "settings/more_options_dialog.h"

#include "platform/dialog_units.h"
#include "res/resource_icons.h"
#include "res/resource_ids.h"
#include "settings/option_defaults.h"
#include "settings/settings_store.h"

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>

namespace {

constexpr int kWidth = 276;
constexpr int kHeight = 94;

// A stored choice (a DWORD under the program's key) and its box. Each is read where it acts:
// the worker reads the passwords', the own-name folder's and keeping both as a run starts, the
// window the notification as one ends.
struct Choice {
    const char16_t* value;
    const char16_t* text;
    int id;
    std::uint32_t whenMissing = 1;
    // The stored choice without which this one has no effect: the box is greyed while it is off.
    const char16_t* actsWith = nullptr;
    std::uint32_t actsWithWhenMissing = 0;
};
const Choice kChoices[] = {
    {u"Try Earlier Passwords", u"Try the passwords of earlier archives first",
     MoreOptionsDialog::IDC_TRY_EARLIER_PASSWORDS},
    {u"Run Notification", u"Show a notification when a run ends in the background",
     MoreOptionsDialog::IDC_RUN_NOTIFICATION},
    {u"Smart Name Folder", u"Only for archives with several items at their top",
     MoreOptionsDialog::IDC_SMART_NAME_FOLDER, 0, u"Name Folder", kNameFolderDefault},
    {u"Keep Both", u"Keep both files when a name is taken (the new one gets \" (2)\")",
     MoreOptionsDialog::IDC_KEEP_BOTH, 0},
};

QRect Units(int x, int y, int width, int height) {
    return platform::DialogUnitsToPixels(QRect(x, y, width, height));
}

} // namespace

MoreOptionsDialog::MoreOptionsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setWindowTitle(u"More Options"_qs);
    setFont(platform::DialogFont());
    setWindowIcon(res::Icon(res::IDI_PROGRAM));
    setFixedSize(Units(0, 0, kWidth, kHeight).size());

    const SettingsStore store(HKEY_LOCAL_MACHINE, kProgramKey);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const Choice& choice = kChoices[i];
        auto* box = new QCheckBox(QString::fromUtf16(choice.text), this);
        box->setObjectName(QString::number(choice.id));
        box->setGeometry(Units(12, 10 + 14 * static_cast<int>(i), kWidth - 18, 10));
        box->setChecked(store.ReadDword(QString::fromUtf16(choice.value), choice.whenMissing) != 0);
        if (choice.actsWith)
            box->setEnabled(store.ReadDword(QString::fromUtf16(choice.actsWith),
                                            choice.actsWithWhenMissing) != 0);
        boxes_[i] = box;
    }
    auto* line = new QFrame(this);
    line->setGeometry(Units(6, 68, kWidth - 10, 1));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(2);
    auto* apply = new QPushButton(u"Apply"_qs, this);
    apply->setObjectName(QString::number(IDC_APPLY));
    apply->setGeometry(Units(kWidth - 55, 74, 50, 14));
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, &MoreOptionsDialog::accept);
}

void MoreOptionsDialog::accept() {
    SettingsStore store(HKEY_LOCAL_MACHINE, kProgramKey);
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        store.WriteDword(QString::fromUtf16(kChoices[i].value), boxes_[i]->isChecked() ? 1 : 0);
    QDialog::accept();
}
