/*
 * Drives libunpack over one archive the way an engine does and records every result, beside two
 * helpers that run shell commands for the tests. RunUnpack opens the archive, applies the
 * overwrite and keep-both settings, then alternates UnpackReadHeader and UnpackProcessFile until
 * the header read stops or an entry reports bad data. It then stores the last error and closes the
 * handle, and Sound judges the finished pass afterwards.
 */
#include "unpack_client.h"

#include <cstdlib>
#include <unpack.h>

namespace tw::test {

// An archive with no entries is still sound when it opens and ends at UNPACK_END_ARCHIVE.
bool UnpackPass::Sound() const {
    if (openResult != UNPACK_SUCCESS || endResult != UNPACK_END_ARCHIVE)
        return false;
    for (const auto& entry : entries)
        if (entry.result != UNPACK_SUCCESS)
            return false;
    return true;
}

UnpackPass RunUnpack(const std::filesystem::path& archive, int operation,
                     const std::filesystem::path& destination, bool overwrite, bool keepBoth) {
    UnpackPass pass;
    const std::string path = archive.string();
    UnpackOpenData open{};
    open.ArcName = path.c_str();
    open.OpenMode = operation == UNPACK_EXTRACT ? UNPACK_OM_EXTRACT : UNPACK_OM_LIST;
    void* handle = UnpackOpenArchive(&open);
    pass.openResult = open.OpenResult;
    pass.format = open.Format;
    // Without a handle, endResult stays 0 and endError stays empty, so Sound is false.
    if (!handle)
        return pass;
    UnpackSetOverwrite(handle, overwrite ? 1 : 0);
    UnpackSetKeepBoth(handle, keepBoth ? 1 : 0);
    std::string folder = destination.string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // A handle that opened with an error reads no headers, but its last error is still kept and
    // the handle closed.
    if (open.OpenResult == UNPACK_SUCCESS) {
        UnpackHeaderData header{};
        while ((pass.endResult = UnpackReadHeader(handle, &header)) == UNPACK_SUCCESS) {
            UnpackPass::Entry entry{header.FileName, header.Type, header.MTime, 0, {}};
            entry.result = UnpackProcessFile(handle, operation, folder.c_str());
            entry.error = UnpackLastError(handle);
            entry.written = UnpackWrittenName(handle);
            pass.entries.push_back(entry);
            // Stopping here keeps the damaged entry last, which is where the UDF tests' Damaged
            // looks for UNPACK_BAD_DATA.
            if (entry.result == UNPACK_BAD_DATA)
                break;
        }
    }
    pass.endError = UnpackLastError(handle);
    UnpackCloseArchive(handle);
    return pass;
}

bool Shell(const std::string& command, const std::filesystem::path& folder) {
    // The parentheses let the redirection silence the whole command, and only its exit status is
    // returned.
    const std::string line = "cd '" + folder.string() + "' && (" + command + ") >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

bool HaveTools(const std::vector<std::string>& programs) {
    for (const auto& program : programs)
        if (std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0)
            return false;
    return true;
}

} // namespace tw::test
