#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace tw::test {

// The repository's source folder and the folder holding the program and its libraries.
std::filesystem::path SourceDir();
std::filesystem::path BinDir();

// ../shared/fixtures/<sub> beside the repository, or empty when it is absent.
std::filesystem::path SharedFixtures(const std::string& sub);

// Writes `bytes` to `path`, creating its folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// What an extraction left in `folder`, by path below it: each file's size and hash, each folder
// as "/", each link with its target.
std::map<std::string, std::string> ExtractedTree(const std::filesystem::path& folder);

// The files (not folders) this process, or process `pid`, holds open inside `folder`: the
// nameless ones a test keeps among them.
int OpenFilesIn(const std::filesystem::path& folder, int pid = 0);

// The block size of the folder's file system where its files can have holes, else 0.
std::size_t HoleBlockSize(const std::filesystem::path& folder);
// Where `file` has data from `offset` on: its size where only a hole follows.
std::uint64_t DataFrom(const std::filesystem::path& file, std::uint64_t offset);

// Sets the environment variable, or unsets it when value is null.
void SetEnvironment(const char* name, const char* value);

} // namespace tw::test

// Skips the current test when the shared fixture folder is missing.
#define TW_REQUIRE_SHARED_FIXTURES(dirVar, sub)                                                    \
    const auto dirVar = ::tw::test::SharedFixtures(sub);                                           \
    if (dirVar.empty())                                                                            \
    GTEST_SKIP() << "../shared/fixtures/" << (sub) << " is not present"
