#include "engines/password_protocol.h"

#include "archives/naming.h"
#include "reporting/reporting.h"
#include "reporting/run_state.h"

#include <mutex>
#include <vector>

namespace {

std::mutex promptMutex;
PasswordPrompt currentPrompt;

// A password the user typed in this run, and the archive it was typed for.
struct TypedPassword {
    QString password;
    QString archivePath;
};

// The worker's alone during a run; front ends set the list given up front before it.
QStringList upFront;
std::vector<TypedPassword> typed; // most recent first
bool tryTyped = true;

void NoteTyped(const QString& password, const QString& archivePath) {
    std::erase_if(typed,
                  [&](const TypedPassword& earlier) { return earlier.password == password; });
    typed.insert(typed.begin(), {password, archivePath});
}

} // namespace

void SetPasswordPrompt(PasswordPrompt prompt) {
    std::lock_guard lock(promptMutex);
    currentPrompt = std::move(prompt);
}

QString AskForPassword(const QString& prompt) {
    PasswordPrompt ask;
    {
        std::lock_guard lock(promptMutex);
        ask = currentPrompt;
    }
    return ask ? ask(prompt) : kCanceled;
}

void SetPasswordsGivenUpFront(const QStringList& passwords) {
    upFront = passwords;
}

void BeginRunPasswords(bool tryEarlierPasswords) {
    typed.clear();
    tryTyped = tryEarlierPasswords;
}

bool AnyEarlierPasswords() {
    return !upFront.isEmpty() || (tryTyped && !typed.empty());
}

bool PasswordCache::TryEarlier(const QString& archivePath, const PasswordCheck& fits) {
    if (!cached_.isEmpty() || !fits)
        return false;
    QStringList tried;
    const auto take = [&](const QString& candidate, const QString& row) {
        if (candidate.isEmpty() || tried.contains(candidate))
            return false;
        tried << candidate;
        if (!fits(candidate))
            return false;
        cached_ = candidate;
        if (!row.isEmpty())
            ReportItem(row);
        return true;
    };
    if (tryTyped) {
        for (const TypedPassword& earlier : std::vector(typed)) {
            // Typed for this very archive (a probe asked): no news for the history.
            const bool here = earlier.archivePath == archivePath;
            if (take(earlier.password, here ? QString() : u"||Password from an earlier archive"_qs))
                return true;
        }
    }
    for (const QString& candidate : QStringList(upFront)) {
        if (take(candidate, u"||Password from the password file"_qs))
            return true;
    }
    return false;
}

std::optional<QString> PasswordCache::Obtain(const QString& archivePath,
                                             const PasswordCheck& fits) {
    if (cached_.isEmpty() && !TryEarlier(archivePath, fits)) {
        cached_ = AskForPassword("Enter password for " + FileNameOf(archivePath) + " : ");
        if (!cached_.isEmpty() && cached_ != kCanceled)
            NoteTyped(cached_, archivePath);
    }
    if (cached_ == kCanceled) {
        // A prompt ended by the user's Stop (Ctrl+C in batch mode) is part of that Stop.
        if (!StopRequested)
            ReportError("", "Password required");
        return std::nullopt;
    }
    return cached_;
}
