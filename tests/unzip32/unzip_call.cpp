/*
 * Wraps one call of Wiz_SingleEntryUnzip: List, Test and Extract set the mode flags, and Run
 * supplies the archive, destination and name lists, then makes the call. Static callbacks record
 * the printed pieces, password requests, service calls and listings into the object. The callbacks
 * reach that object through a file-level pointer that Run sets only for the length of the call, so
 * they are valid only while Run is on the stack.
 */
#include "unzip_call.h"

#include <cstring>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// The UnzipCall whose Run is in progress; nullptr at every other time.
UnzipCall* current = nullptr;

} // namespace

UnzipCall::UnzipCall(const std::filesystem::path& archive) : archive_(archive.string()) {
    options.recreateFolders = 1;
    functions.print = &Print;
    functions.password = &Password;
    functions.service = &Service;
    functions.listing = &ListingCallback;
}

UnzipCall& UnzipCall::List() {
    options.list = 1;
    options.test = 0;
    return *this;
}

// Test sets both list and test; an empty destination reaches the library as nullptr.
UnzipCall& UnzipCall::Test(const std::filesystem::path& destination) {
    options.list = 1;
    options.test = 1;
    destination_ = destination.string();
    return *this;
}

UnzipCall& UnzipCall::Extract(const std::filesystem::path& destination) {
    options.list = 0;
    options.test = 0;
    destination_ = destination.string();
    return *this;
}

int UnzipCall::Run() {
    // Clearing the pieces makes Output and Pieces reflect only this run.
    pieces_.clear();
    options.archivePath = archive_.data();
    options.destination = destination_.empty() ? nullptr : destination_.data();
    // These hold pointers into the `include` and `exclude` strings, so those strings must not
    // change while the call runs.
    std::vector<char*> includes;
    std::vector<char*> excludes;
    for (auto& name : include)
        includes.push_back(name.data());
    for (auto& name : exclude)
        excludes.push_back(name.data());
    current = this;
    const int result = Wiz_SingleEntryUnzip(
        static_cast<int>(includes.size()), includes.empty() ? nullptr : includes.data(),
        static_cast<int>(excludes.size()), excludes.empty() ? nullptr : excludes.data(), &options,
        &functions);
    current = nullptr;
    return result;
}

// Appends '|' after each piece; for example, pieces "a" and "b" give "a|b|".
std::string UnzipCall::Output() const {
    std::string all;
    for (const auto& piece : pieces_)
        all += piece + "|";
    return all;
}

int UnzipCall::Print(char* text, std::uint32_t length) {
    // The text must end with a terminator exactly at `length`.
    EXPECT_EQ(std::strlen(text), length);
    std::string piece(text, length);
    if (!piece.empty() && piece.back() == '\n')
        piece.pop_back();
    current->pieces_.push_back(piece);
    return static_cast<int>(length);
}

int UnzipCall::Password(char* buffer, int size, const char* prompt, const char* entryName) {
    EXPECT_NE(prompt, nullptr);
    current->passwordEntries.emplace_back(entryName);
    // Copies at most size - 1 bytes of `password` into the library's buffer.
    std::strncpy(buffer, current->password.c_str(), static_cast<std::size_t>(size) - 1);
    return current->passwordAnswer;
}

int UnzipCall::Service(const char* entryName, std::uint32_t) {
    current->serviceEntries.emplace_back(entryName);
    // With stopAtCall 0, the first call pushes one name, and 1 > 0 returns 1; with -1, the result
    // is always 0.
    return current->stopAtCall >= 0 &&
                   static_cast<int>(current->serviceEntries.size()) > current->stopAtCall
               ? 1
               : 0;
}

void UnzipCall::ListingCallback(std::uint32_t size, std::uint32_t compressedSize, std::uint32_t,
                                std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                std::uint32_t, char flag, const char* name, const char* method,
                                std::uint32_t crc, char encrypted) {
    // Only these fields are kept; the ratio and the date and time arguments are ignored.
    current->listings.push_back({size, compressedSize, crc, flag, name, method, encrypted});
}

} // namespace tw::test
