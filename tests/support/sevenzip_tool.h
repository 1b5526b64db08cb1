#pragma once

#include <filesystem>
#include <string>

namespace tw::test {

// A tree of files that shows each coder's work: text, random and x86-like bytes, an empty file,
// an empty folder, nested folders and a symbolic link.
void WriteSampleTree(const std::filesystem::path& folder);

// Runs the real 7zz: `7zz a <switches> <archive> <every item of folder>`, from inside the
// folder so the names are relative. False when it failed.
bool Make7z(const std::filesystem::path& archive, const std::filesystem::path& folder,
            const std::string& switches);

// Whether this 7zz lists the method (`7zz i`): older ones lack the newer filters.
bool SevenZipHasMethod(const std::string& name);

} // namespace tw::test
