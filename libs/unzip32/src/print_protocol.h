#pragma once

#include "unzip32.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace unzip32 {

class ListRecord;

// Every text the library prints. The engine on the other side recognises the lines by a few
// words, so each of those words appears only in the piece this protocol gives it.
class Printer {
public:
    Printer(USERFUNCTIONS* functions, bool quiet, std::string archivePath);
    // Where later printers hand entries' outcomes instead of printing them; null prints them.
    static void UseOutcomeCallback(void (*outcome)(const UZENTRYOUTCOME*));

    // Every piece, printed or not, also goes to `record` from now on.
    void RecordInto(ListRecord* record) { record_ = record; }
    void Emit(std::string_view text);

    void ListHeading();
    // `local`: the entry's time in local time.
    void ListLine(std::uint64_t size, const std::tm& local, const std::string& name);
    void ListTotals(std::uint64_t size, std::uint64_t entries);

    void Testing(const std::string& name);
    void Ok();
    void BadCrc(std::uint32_t actual, std::uint32_t expected);
    void DataError(const std::string& reason);
    void PasswordSkipped(const std::string& name, bool incorrect);
    void TestSummary(bool errors, std::uint64_t incorrectPasswords, std::uint64_t missingPasswords);

    void Creating(const std::string& name);
    void Writing(const std::string& name, bool stored);
    void TargetKept(const std::string& name, bool becauseNewer);
    void CannotCreate(const std::string& name, int error);
    void NotExtracted(const std::string& name, const std::string& reason);
    static std::string BadCrcText(std::uint32_t actual, std::uint32_t expected);
    void UnsafePath(const std::string& name);

    void Unsupported(const std::string& name);
    void TooMuchMemory(const std::string& name);
    void Empty();
    void NotZip();
    void CannotOpen();
    void DamagedStructure(const std::string& reason);
    void Unreached(const std::string& name);
    void NamedOtherwise(const std::string& name, const std::string& centralName);
    void EntriesMissing(std::uint64_t declared, std::uint64_t found);
    void MissingPart(const std::string& partName);
    void NotMatched(const std::string& pattern);
    void Comment(const std::string& storedComment);

private:
    // False when the caller takes this outcome as a record.
    bool Hand(int what, const std::string* name, bool stored = false);

    USERFUNCTIONS* functions_;
    bool quiet_;
    std::string archive_;
    ListRecord* record_ = nullptr;
    std::string line_;
    std::string buffer_;
};

} // namespace unzip32
