#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The literal that stands for a cancelled prompt.
inline const QString kCanceled = QStringLiteral("CANCELED");

// Asks the user for a password with the given prompt; returns the text, or kCanceled. The
// window shows PasswordDialog; a front end without a window asks on its terminal.
using PasswordPrompt = std::function<QString(const QString& prompt)>;
void SetPasswordPrompt(PasswordPrompt prompt);
QString AskForPassword(const QString& prompt);

// Passwords a front end was given before the run (batch mode's password file), tried on every
// encrypted archive before the user is asked, in the order given.
void SetPasswordsGivenUpFront(const QStringList& passwords);
// Called by the worker as a run starts: forgets the passwords typed in the run before, and
// whether those typed in this one are tried on later archives.
void BeginRunPasswords(bool tryEarlierPasswords);

// Whether TryEarlier has any password to try; spares an engine the look for encrypted entries.
bool AnyEarlierPasswords();

// Whether a candidate opens the current archive. An engine answers it without extracting and
// without reporting: a header check or the first encrypted entry's check value or test.
using PasswordCheck = std::function<bool(const QString& candidate)>;

// One engine's memory of the current archive's password: empty until the user was asked, the
// answer afterwards. The user is asked at most once per archive; after Cancel every later need
// adds "Password required" without asking again. An empty answer is not remembered.
class PasswordCache {
public:
    void Clear() { cached_.clear(); }
    const QString& Cached() const { return cached_; }

    // Before the user is asked: the passwords of this run that fit `fits`, most recent first.
    // The first that fits becomes the archive's password, with a row saying where it came
    // from; true then. Engines whose library asks from inside a call check before the call.
    bool TryEarlier(const QString& archivePath, const PasswordCheck& fits);

    // The password to hand to the library, or nothing when the user cancelled. With `fits`,
    // the run's passwords are tried first; an answer the user gives joins them.
    std::optional<QString> Obtain(const QString& archivePath, const PasswordCheck& fits = {});

private:
    QString cached_;
};
