#include "print_protocol.h"

#include "list_record.h"
#include "twlib/codepage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace unzip32 {
namespace {

std::string Hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

void (*outcomeCallback)(const UZENTRYOUTCOME*) = nullptr;

// Appends value right-aligned in `width` places, padded with `pad`, as "%9llu" and "%02d" print
// it: a listing prints several numbers for every entry, which a format string costs far more.
void AppendNumber(std::string& to, unsigned long long value, int width, char pad) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    to.append(static_cast<std::size_t>(std::max(width - count, 0)), pad);
    while (count > 0)
        to += digits[--count];
}

// A date field as "%02d" prints it; no field of a broken-down time is negative but the year.
void AppendField(std::string& to, int value, int width) {
    if (value >= 0) {
        AppendNumber(to, static_cast<unsigned long long>(value), width, '0');
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    to += text;
}

} // namespace

void Printer::UseOutcomeCallback(void (*outcome)(const UZENTRYOUTCOME*)) {
    outcomeCallback = outcome;
}

bool Printer::Hand(int what, const std::string* name, bool stored) {
    if (outcomeCallback == nullptr)
        return true;
    if (!quiet_) {
        const UZENTRYOUTCOME outcome{what, name != nullptr ? name->c_str() : nullptr,
                                     name != nullptr ? static_cast<std::uint32_t>(name->size()) : 0,
                                     stored ? 1u : 0u};
        outcomeCallback(&outcome);
    }
    return false;
}

Printer::Printer(USERFUNCTIONS* functions, bool quiet, std::string archivePath)
    : functions_(functions), quiet_(quiet), archive_(std::move(archivePath)) {}

void Printer::Emit(std::string_view text) {
    if (record_ != nullptr)
        record_->Printed(text);
    if (quiet_ || functions_ == nullptr || functions_->print == nullptr)
        return;
    // The callback takes a mutable buffer; hand it a copy of its own, in storage that lasts the
    // whole call.
    buffer_.assign(text);
    functions_->print(buffer_.data(), static_cast<std::uint32_t>(text.size()));
}

void Printer::ListHeading() {
    Emit("     Length      Date    Time    Name\n"
         "  ---------  ---------- -----   ----\n");
}

void Printer::ListLine(std::uint64_t size, const std::tm& local, const std::string& name) {
    if (quiet_ && record_ == nullptr)
        return;
    line_.assign("  ");
    AppendNumber(line_, size, 9, ' ');
    line_ += "  ";
    AppendField(line_, local.tm_mon + 1, 2);
    line_ += '-';
    AppendField(line_, local.tm_mday, 2);
    line_ += '-';
    AppendField(line_, local.tm_year + 1900, 4);
    line_ += ' ';
    AppendField(line_, local.tm_hour, 2);
    line_ += ':';
    AppendField(line_, local.tm_min, 2);
    line_ += "   ";
    line_ += name;
    line_ += '\n';
    Emit(line_);
}

void Printer::ListTotals(std::uint64_t size, std::uint64_t entries) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "  ---------                     -------\n  %9llu                     %llu %s\n",
                  static_cast<unsigned long long>(size), static_cast<unsigned long long>(entries),
                  entries == 1 ? "file" : "files");
    Emit(text);
}

void Printer::Testing(const std::string& name) {
    if (Hand(UZ_ENTRY_TESTING, &name))
        Emit("    testing: " + name);
}

void Printer::Ok() {
    if (Hand(UZ_ENTRY_OK, nullptr))
        Emit("   OK\n");
}

std::string Printer::BadCrcText(std::uint32_t actual, std::uint32_t expected) {
    return "bad CRC " + Hex8(actual) + " (should be " + Hex8(expected) + ")";
}

void Printer::BadCrc(std::uint32_t actual, std::uint32_t expected) {
    Emit("   " + BadCrcText(actual, expected) + "\n");
}

void Printer::DataError(const std::string& reason) {
    Emit("   error: " + reason + "\n");
}

void Printer::PasswordSkipped(const std::string& name, bool incorrect) {
    Emit("   skipping: " + name +
         (incorrect ? " incorrect password\n" : " unable to get password\n"));
}

void Printer::TestSummary(bool errors, std::uint64_t incorrectPasswords,
                          std::uint64_t missingPasswords) {
    Emit(errors ? "At least one error was detected in " + archive_ + ".\n"
                : "No errors detected in compressed data of " + archive_ + ".\n");
    if (incorrectPasswords > 0)
        Emit("files skipped because of incorrect password: " + std::to_string(incorrectPasswords) +
             "\n");
    if (missingPasswords > 0)
        Emit("files skipped for want of a password: " + std::to_string(missingPasswords) + "\n");
}

void Printer::Creating(const std::string& name) {
    if (Hand(UZ_ENTRY_CREATED, &name))
        Emit("   creating: " + name + "\n");
}

void Printer::Writing(const std::string& name, bool stored) {
    if (Hand(UZ_ENTRY_WRITTEN, &name, stored))
        Emit((stored ? " extracting: " : "  inflating: ") + name + "\n");
}

void Printer::TargetKept(const std::string& name, bool becauseNewer) {
    // The backslash puts the name where the engine's reader takes its subject from.
    Emit(std::string("  skipping: ") +
         (becauseNewer ? "Target file newer\\" : "Target file exists\\") + name + "\n");
}

void Printer::CannotCreate(const std::string& name, int error) {
    Emit("  warning: cannot create " + name + ": " + std::strerror(error) + ".\n");
}

void Printer::NotExtracted(const std::string& name, const std::string& reason) {
    Emit("  warning: " + name + " not extracted: " + reason + ".\n");
}

void Printer::UnsafePath(const std::string& name) {
    Emit("  warning: Unsafe path not extracted: " + name + ".\n");
}

void Printer::Unsupported(const std::string& name) {
    Emit("   skipping: " + name + " unsupported method\n");
}

void Printer::TooMuchMemory(const std::string& name) {
    Emit("   skipping: " + name + " needs more memory than allowed\n");
}

void Printer::Empty() {
    Emit("warning [" + archive_ + "]:  zipfile is empty\n");
}

void Printer::NotZip() {
    Emit("  End-of-central-directory signature not found.\n");
}

void Printer::CannotOpen() {
    Emit("  cannot find or open " + archive_ + ".\n");
}

void Printer::DamagedStructure(const std::string& reason) {
    Emit("  error: damaged archive structure: " + reason + "\n");
}

void Printer::Unreached(const std::string& name) {
    Emit("  warning: " + name + ": no data for this entry was found.\n");
}

void Printer::NamedOtherwise(const std::string& name, const std::string& centralName) {
    Emit("  warning: " + name + ": the central directory names this entry " + centralName + ".\n");
}

void Printer::EntriesMissing(std::uint64_t declared, std::uint64_t found) {
    Emit("  warning: the central directory names " + std::to_string(declared) + " entries, only " +
         std::to_string(found) + " were found.\n");
}

void Printer::MissingPart(const std::string& partName) {
    Emit("  warning: missing part of the split archive: " + partName + ".\n");
}

void Printer::NotMatched(const std::string& pattern) {
    Emit("caution: filename not matched:  " + pattern + "\n");
}

void Printer::Comment(const std::string& storedComment) {
    // Comments carry no encoding flag: UTF-8 when they are valid UTF-8, else the DOS code page.
    Emit((twlib::IsValidUtf8(storedComment) ? storedComment : twlib::Cp437ToUtf8(storedComment)) +
         "\n");
}

} // namespace unzip32
