#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tw::test {

// One pass of libunpack over an archive, as an engine drives it.
struct UnpackPass {
    unsigned openResult = 0;
    std::string format;
    struct Entry {
        std::string name;
        unsigned type = 0;
        long long mtime = 0;
        int result = 0;
        std::string error;
        std::string written; // UnpackWrittenName after the entry
    };
    std::vector<Entry> entries;
    int endResult = 0; // the last UnpackReadHeader result
    std::string endError;

    // Whether every entry went through and the archive ended sound.
    bool Sound() const;
};

// Operation UNPACK_TEST (open for listing) or UNPACK_EXTRACT into `destination`.
UnpackPass RunUnpack(const std::filesystem::path& archive, int operation,
                     const std::filesystem::path& destination = {}, bool overwrite = true,
                     bool keepBoth = false);

// Runs a shell command in `folder`; false when it fails.
bool Shell(const std::string& command, const std::filesystem::path& folder);
// Whether every named program is installed.
bool HaveTools(const std::vector<std::string>& programs);

} // namespace tw::test
