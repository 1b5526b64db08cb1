/*
 * Asks for an archive password in a small fixed-size dialog whose controls are placed in dialog
 * units and converted to pixels. A long prompt is shortened in its middle until it fits its label,
 * and its full text stays in the tooltip and accessible name. OK stores the typed text as the
 * answer; Cancel, Escape or closing store kCanceled. ShowPasswordDialog runs the dialog through
 * the UI-thread helper and returns that answer.
 */
#include "engines/password_dialog.h"

#include "engines/password_protocol.h"
#include "platform/dialog_units.h"
#include "platform/ui_thread.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

template <typename Widget> Widget* Place(Widget* widget, int x, int y, int width, int height) {
    widget->setGeometry(platform::DialogUnitsToPixels(QRect(x, y, width, height)));
    return widget;
}

// Lays the text out word-wrapped in a rectangle of the box's size and checks that the needed
// rectangle stays within both width and height.
bool FitsIn(const QString& text, const QFontMetrics& metrics, const QSize& box) {
    const QRect needed =
        metrics.boundingRect(QRect(QPoint(), box), Qt::AlignLeft | Qt::TextWordWrap, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
}

// An odd count gives the extra character to the head: kept 5 of "archive.rar" gives "arc…ar".
QString KeepEnds(const QString& text, int kept) {
    const int head = (kept + 1) / 2;
    return text.left(head) + u'\u2026' + text.right(kept - head);
}

// A long archive name would run out of the box: its middle gives way, so that both the start
// of the name and its extension stay readable.
QString FittedPrompt(const QString& prompt, const QFontMetrics& metrics, const QSize& box) {
    if (FitsIn(prompt, metrics, box))
        return prompt;
    // Binary search for the most characters kept that still fit; low starts at a bare ellipsis,
    // and high stops below the whole prompt, which already failed.
    int low = 0;
    int high = prompt.size() - 1;
    while (low < high) {
        // Rounding up makes progress when high is low + 1, where rounding down would test low
        // again forever.
        const int kept = (low + high + 1) / 2;
        if (FitsIn(KeepEnds(prompt, kept), metrics, box))
            low = kept;
        else
            high = kept - 1;
    }
    return KeepEnds(prompt, low);
}

} // namespace

PasswordDialog::PasswordDialog(const QString& prompt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle("Password");
    setFont(platform::DialogFont());
    setFixedSize(platform::DialogUnitsToPixels(QRect(0, 0, 186, 93)).size());

    auto* ok = Place(new QPushButton("OK", this), 127, 69, 52, 16);
    ok->setDefault(true);
    auto* cancel = Place(new QPushButton("Cancel", this), 73, 69, 50, 16);
    password_ = Place(new QLineEdit(this), 7, 28, 172, 13);
    password_->setEchoMode(QLineEdit::Password);
    password_->setObjectName("1100");
    // The template's "Password : " gives way to the caller's prompt before the dialog shows.
    prompt_ = Place(new QLabel(this), 7, 7, 172, 19);
    prompt_->setObjectName("1019");
    prompt_->setTextFormat(Qt::PlainText); // the archive's name is no markup
    prompt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    prompt_->setWordWrap(true);
    // Fitting uses the label's own font and the size Place just gave it, so it must come after
    // both.
    prompt_->setText(FittedPrompt(prompt, prompt_->fontMetrics(), prompt_->size()));
    if (prompt_->text() != prompt)
        prompt_->setToolTip(prompt);
    prompt_->setAccessibleName(prompt);
    prompt_->setBuddy(password_);
    password_->setAccessibleName("Password");
    password_->setAccessibleDescription(prompt);
    auto* note = Place(new QLabel("The password that is entered is automatically used for all "
                                  "files in the current archive.",
                                  this),
                       7, 45, 172, 23);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    connect(ok, &QPushButton::clicked, this, &PasswordDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &PasswordDialog::reject);
    password_->setFocus();
}

void PasswordDialog::accept() {
    answer_ = password_->text();
    QDialog::accept();
}

void PasswordDialog::reject() {
    // Also reached by Escape and the close button, which QDialog routes to reject.
    answer_ = kCanceled;
    QDialog::reject();
}

QString ShowPasswordDialog(const QString& prompt) {
    // Stays kCanceled unless the lambda copies the dialog's answer after exec returns.
    QString answer = kCanceled;
    platform::RunDialogOnUiThread([&] {
        PasswordDialog dialog(prompt);
        dialog.exec();
        answer = dialog.Answer();
    });
    return answer;
}
