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
        QTimer::singleShot(0, [&] {
            auto* more = qobject_cast<More*>(QApplication::activeModalWidget());
            ASSERT_NE(more, nullptr);
            driven = true;
            drive(*more);
            if (more->isVisible())
                more->done(QDialog::Rejected);
        });
        Click(SettingsDialog::IDC_MORE_OPTIONS);
        EXPECT_TRUE(driven);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    static QCheckBox& Box(More& more, int id) {
        return *more.findChild<QCheckBox*>(QString::number(id));
    }
};

TEST_F(MoreOptions, TheButtonTakesAFreeSpotOfTheSimpleView) {
    Open();
    const QRect button = Control(SettingsDialog::IDC_MORE_OPTIONS).geometry();
    EXPECT_EQ(Control<QPushButton>(SettingsDialog::IDC_MORE_OPTIONS).text(), "More..");
    EXPECT_TRUE(dialog->rect().contains(button));
    for (const QWidget* other : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other->objectName() != QString::number(SettingsDialog::IDC_MORE_OPTIONS)) {
            EXPECT_FALSE(other->geometry().intersects(button)) << other->objectName().toStdString();
        }
    }
}

TEST_F(MoreOptions, ApplyStoresAndEscapeLeavesEverythingAsItWas) {
    struct Case {
        const char* what;
        bool apply;
    };
    for (const Case& tried : {Case{"escape", false}, Case{"apply", true}}) {
        Open();
        WithMoreOptions([&](More& more) {
            // Nothing stored: both are on.
            EXPECT_TRUE(Box(more, More::IDC_TRY_EARLIER_PASSWORDS).isChecked()) << tried.what;
            EXPECT_TRUE(Box(more, More::IDC_RUN_NOTIFICATION).isChecked()) << tried.what;
            Box(more, More::IDC_TRY_EARLIER_PASSWORDS).click();
            if (tried.apply)
                more.findChild<QPushButton*>(QString::number(More::IDC_APPLY))->click();
            else
                QTest::keyClick(&more, Qt::Key_Escape);
        });
        EXPECT_TRUE(dialog->isVisible()) << tried.what;
        EXPECT_EQ(Stored(u"Try Earlier Passwords"_qs), tried.apply ? 0u : 99u) << tried.what;
        EXPECT_EQ(Stored(u"Run Notification"_qs), tried.apply ? 1u : 99u) << tried.what;
    }
    // The stored choice is what the next showing starts from.
    WithMoreOptions([](More& more) {
        EXPECT_FALSE(Box(more, More::IDC_TRY_EARLIER_PASSWORDS).isChecked());
        Box(more, More::IDC_RUN_NOTIFICATION).click();
        QTest::keyClick(&more, Qt::Key_Enter);
    });
    EXPECT_EQ(Stored(u"Try Earlier Passwords"_qs), 0u);
    EXPECT_EQ(Stored(u"Run Notification"_qs), 0u);
}

} // namespace
