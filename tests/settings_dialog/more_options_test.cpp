/*
 * Checks the "More.." dialog opened from the settings dialog: where its button sits, how each
 * check box loads, stores and cancels, and when the smart name folder box is enabled. The More
 * dialog runs modally inside the click on its button, so WithMoreOptions queues a callback. The
 * callback finds the dialog as the active modal widget, lets the test drive it, and rejects it if
 * it was left open, all before the click returns. Stored values are read with 99 as the default,
 * so a missing value differs from 0 or 1.
 */
#include "settings/more_options_dialog.h"
#include "settings_dialog_fixture.h"

#include <QCheckBox>
#include <QTest>
#include <QTimer>

using tw::test::SettingsDialogFixture;

namespace {

using More = MoreOptionsDialog;

std::uint32_t Stored(const QString& name) {
    return ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, name, 99);
}

class MoreOptions : public SettingsDialogFixture {
protected:
    // Clicks "More.." and lets `drive` work the dialog it opens, which must have closed after.
    void WithMoreOptions(const std::function<void(More&)>& drive) {
        bool driven = false;
        // A zero timer fires only once the modal dialog's event loop runs, which is after Click
        // below has opened it. ASSERT_NE here leaves only this lambda, so driven stays false and
        // the check after Click fails instead.
        QTimer::singleShot(0, [&] {
            auto* more = qobject_cast<More*>(QApplication::activeModalWidget());
            ASSERT_NE(more, nullptr);
            driven = true;
            drive(*more);
            // Rejecting a dialog the test left open lets Click return instead of blocking.
            if (more->isVisible())
                more->done(QDialog::Rejected);
        });
        Click(SettingsDialog::IDC_MORE_OPTIONS);
        EXPECT_TRUE(driven);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    // Controls are found by an object name equal to their numeric id, and the pointer is
    // dereferenced without a check.
    static QCheckBox& Box(More& more, int id) {
        return *more.findChild<QCheckBox*>(QString::number(id));
    }
};

TEST_F(MoreOptions, TheButtonTakesAFreeSpotOfTheSimpleView) {
    Open();
    const QRect button = Control(SettingsDialog::IDC_MORE_OPTIONS).geometry();
    EXPECT_EQ(Control<QPushButton>(SettingsDialog::IDC_MORE_OPTIONS).text(), "More..");
    EXPECT_TRUE(dialog->rect().contains(button));
    // The loop checks every direct child except the button itself, so the button overlaps no other
    // control.
    for (const QWidget* other : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other->objectName() != QString::number(SettingsDialog::IDC_MORE_OPTIONS)) {
            EXPECT_FALSE(other->geometry().intersects(button)) << other->objectName().toStdString();
        }
    }
}

// Each box, the choice it stores and how it starts when nothing is stored.
struct Choice {
    int id;
    const char16_t* value;
    // The checked state the box shows when its value is absent from the store.
    bool whenMissing;
};
const Choice kChoices[] = {
    {More::IDC_TRY_EARLIER_PASSWORDS, u"Try Earlier Passwords", true},
    {More::IDC_RUN_NOTIFICATION, u"Run Notification", true},
    {More::IDC_SMART_NAME_FOLDER, u"Smart Name Folder", false},
    {More::IDC_KEEP_BOTH, u"Keep Both", false},
};

TEST_F(MoreOptions, ApplyStoresAndEscapeLeavesEverythingAsItWas) {
    // Name Folder is set to 1 so the Smart Name Folder box is enabled and can be clicked.
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Name Folder"_qs, 1);
    for (const Choice& choice : kChoices) {
        const QString value = QString::fromUtf16(choice.value);
        SCOPED_TRACE(value.toStdString());
        // The first round uses Escape and the second Apply. The settings dialog must stay open
        // both times, and Escape must leave the stored value as it was read before the round.
        for (const bool apply : {false, true}) {
            const std::uint32_t before = Stored(value);
            Open();
            WithMoreOptions([&](More& more) {
                EXPECT_EQ(Box(more, choice.id).isChecked(), choice.whenMissing);
                Box(more, choice.id).click();
                if (apply)
                    more.findChild<QPushButton*>(QString::number(More::IDC_APPLY))->click();
                else
                    QTest::keyClick(&more, Qt::Key_Escape);
            });
            EXPECT_TRUE(dialog->isVisible());
            if (!apply) {
                EXPECT_EQ(Stored(value), before);
            }
        }
        // Apply stores every box: the one clicked turned, the others as they started.
        EXPECT_EQ(Stored(value), choice.whenMissing ? 0u : 1u);
        for (const Choice& other : kChoices) {
            if (other.id != choice.id) {
                EXPECT_EQ(Stored(QString::fromUtf16(other.value)), other.whenMissing ? 1u : 0u)
                    << QString::fromUtf16(other.value).toStdString();
            }
        }
        // The stored choice is what the next showing starts from.
        WithMoreOptions([&](More& more) {
            EXPECT_EQ(Box(more, choice.id).isChecked(), !choice.whenMissing);
            Box(more, choice.id).click();
            QTest::keyClick(&more, Qt::Key_Enter);
        });
        EXPECT_EQ(Stored(value), choice.whenMissing ? 1u : 0u);
    }
}

// The own-name folder by need refines "Name Folder": without it the box is greyed, as stored.
TEST_F(MoreOptions, SmartNameFolderIsOnlyOfferedWithTheNameFolder) {
    // Smart Name Folder is stored as 1 with Name Folder both off and on, and Keep Both stays
    // enabled either way.
    for (const std::uint32_t nameFolder : {0u, 1u}) {
        WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Name Folder"_qs, nameFolder);
        WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Smart Name Folder"_qs, 1);
        Open();
        WithMoreOptions([&](More& more) {
            EXPECT_EQ(Box(more, More::IDC_SMART_NAME_FOLDER).isEnabled(), nameFolder != 0);
            EXPECT_TRUE(Box(more, More::IDC_SMART_NAME_FOLDER).isChecked());
            EXPECT_TRUE(Box(more, More::IDC_KEEP_BOTH).isEnabled());
            QTest::keyClick(&more, Qt::Key_Enter);
        });
        // Enter applies while the box is greyed, and 1 is still stored.
        EXPECT_EQ(Stored(u"Smart Name Folder"_qs), 1u) << "kept while greyed";
    }
}

} // namespace
