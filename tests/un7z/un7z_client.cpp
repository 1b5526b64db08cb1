/*
 * Runs the library over one archive for the tests. Run7z opens it, routes volume callbacks to
 * RecordVolume through the file-level currentRun pointer and applies the password and keep-both
 * settings. It then reads and processes each header in turn, recording each entry's result and
 * written name. The pointer is set only while a call runs, so runs cannot overlap.
 */
#include "un7z_client.h"

namespace tw::test {
namespace {

SevenZipRun* currentRun = nullptr;

// Keeps only the file name, so recorded volumes don't depend on the temporary folder; answers 1 to
// a notification and 0 to a request.
int RecordVolume(const char* name, int mode) {
    (mode == UN7Z_VOL_ASK ? currentRun->volumesAsked : currentRun->volumesNotified)
        .push_back(std::filesystem::path(name).filename().string());
    return mode == UN7Z_VOL_NOTIFY ? 1 : 0;
}

} // namespace

SevenZipRun Run7z(const std::filesystem::path& archive, int operation,
                  const std::filesystem::path& destination, const char* password, bool keepBoth) {
    SevenZipRun run;
    currentRun = &run;
    const std::string path = archive.string();
    Un7zOpenArchiveData open{};
    open.ArcName = path.c_str();
    open.OpenMode = operation == UN7Z_SKIP ? UN7Z_OM_LIST : UN7Z_OM_EXTRACT;
    void* handle = Un7zOpenArchive(&open);
    run.openResult = open.OpenResult;
    if (!handle)
        return run;
    Un7zSetChangeVolProc(handle, RecordVolume);
    if (password)
        Un7zSetPassword(handle, password);
    if (keepBoth) {
        Un7zSetOverwrite(handle, 0);
        Un7zSetKeepBoth(handle, 1);
    }
    const std::string folder = destination.string() + "/";
    Un7zHeaderData header{};
    // endResult keeps the value that ended the loop, whether the normal end of the archive or an
    // error.
    while ((run.endResult = Un7zReadHeader(handle, &header)) == UN7Z_SUCCESS) {
        SevenZipEntry entry{header.FileName, header.Flags};
        entry.processResult = Un7zProcessFile(handle, operation, folder.c_str());
        entry.written = Un7zWrittenName(handle);
        run.entries.push_back(entry);
    }
    Un7zCloseArchive(handle);
    currentRun = nullptr;
    return run;
}

} // namespace tw::test
