/*
 * Drives the password dialog as a user would. A timer on the event loop finds the modal dialog,
 * reads its prompt label, types into its field and presses Return or Escape, while
 * ShowPasswordDialog waits for the answer. The tests cover the three kinds of answer, a call made
 * from a worker thread and served on the UI thread, and how a long archive name is fitted into the
 * label.
 */
#include "engines/password_dialog.h"
#include "ui_support/ui_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Answers the next password dialog that opens: types `text` and presses Enter, or Escape.
void AnswerNextDialog(const QString& text, bool cancel, QString* promptSeen) {
    // The dialog opens only after this timer has been set, so a shot that finds no modal
    // PasswordDialog schedules itself again 10 ms later.
    QTimer::singleShot(10, [=] {
        auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            AnswerNextDialog(text, cancel, promptSeen);
            return;
        }
        *promptSeen = dialog->findChild<QLabel*>("1019")->text();
        auto* field = dialog->findChild<QLineEdit*>("1100");
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, cancel ? Qt::Key_Escape : Qt::Key_Return);
    });
}

TEST(PasswordDialog, AnswersTypedTextEmptyTextOrCanceled) {
    tw::test::EnsureApplication();
    struct Case {
        QString typed;
        bool cancel;
        QString answer;
    };
    // Escape gives "CANCELED" even when text was typed, while Return with an empty field gives an
    // empty answer.
    const Case cases[] = {{"1234", false, "1234"}, {"", false, ""}, {"abc", true, "CANCELED"}};
    for (const auto& c : cases) {
        QString prompt;
        AnswerNextDialog(c.typed, c.cancel, &prompt);
        EXPECT_EQ(ShowPasswordDialog("Enter password for a.zip : "), c.answer);
        EXPECT_EQ(prompt, "Enter password for a.zip : ");
    }
}

TEST(PasswordDialog, AWorkerThreadWaitsForTheDialogOnTheUiThread) {
    tw::test::EnsureApplication();
    QString answer;
    QString prompt;
    // The worker blocks in ShowPasswordDialog while the main thread runs exec; once the answer
    // arrives, the worker posts exit to qApp so that exec returns.
    std::thread worker([&] {
        answer = ShowPasswordDialog("Enter password for b.ace : ");
        QMetaObject::invokeMethod(qApp, [] { QApplication::exit(0); });
    });
    // The answering timer is set before exec starts, and it fires inside the event loop that shows
    // the worker's dialog.
    AnswerNextDialog("from worker", false, &prompt);
    QApplication::exec();
    worker.join();
    EXPECT_EQ(answer, "from worker");
    EXPECT_EQ(prompt, "Enter password for b.ace : ");
}

TEST(PasswordDialog, ALongArchiveNameKeepsItsStartAndEndInsideThePrompt) {
    tw::test::EnsureApplication();
    const QString spaced = u"Quarterly report archive for the finance department, third "
                           u"quarter, final version.zip"_qs;
    const QString unbroken = QString(u"x"_qs).repeated(150) + u".rar"_qs;
    for (const QString& name : {spaced, unbroken, u"a.zip"_qs}) {
        const QString prompt = u"Enter password for "_qs + name + u" : "_qs;
        PasswordDialog dialog(prompt);
        const auto* label = dialog.findChild<QLabel*>("1019");
        const QString shown = label->text();
        // As the label paints it: wrapped at word boundaries, a long word running out.
        const QRect painted = label->fontMetrics().boundingRect(
            label->contentsRect(), Qt::AlignLeft | Qt::TextWordWrap, shown);
        EXPECT_TRUE(label->contentsRect().contains(painted)) << shown.toStdString();
        // The start and the end of the name must both stay visible, so any shortening happens in
        // the middle; for the unbroken name the end kept is "xx.rar".
        EXPECT_TRUE(shown.startsWith(u"Enter password for "_qs + name.left(3)));
        EXPECT_TRUE(shown.endsWith(name.right(6) + u" : "_qs)) << shown.toStdString();
        // The tooltip holds the full prompt only when the shown text was shortened, so "a.zip"
        // gets no tooltip, while the accessible name always holds the full prompt.
        EXPECT_EQ(label->toolTip(), shown == prompt ? QString() : prompt);
        EXPECT_EQ(label->accessibleName(), prompt);
    }
}

} // namespace
