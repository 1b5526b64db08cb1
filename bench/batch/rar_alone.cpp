// tw-bench-rar-alone ARCHIVE DEST
//
// The reference of batch_vs_libraries.sh: libunrar driven through unrar.h as a minimal caller
// would, making the passes the RAR engine makes: the headers read (open for listing), every
// entry tested, then every entry extracted below DEST. Exit status 1 when a pass fails.
#include "unrar.h"

#include <cstdio>
#include <string>

namespace {

int GoOn(char*, int) {
    return 1;
}

bool Pass(const char* archive, unsigned openMode, int operation, char* destination) {
    std::string name = archive;
    RAROpenArchiveData open{};
    open.ArcName = name.data();
    open.OpenMode = openMode;
    void* handle = RAROpenArchive(&open);
    if (handle == nullptr || open.OpenResult != ERAR_SUCCESS) {
        if (handle != nullptr)
            RARCloseArchive(handle);
        return false;
    }
    RARSetChangeVolProc(handle, GoOn);
    RARHeaderData header{};
    int read = ERAR_SUCCESS;
    bool ok = true;
    while (ok && (read = RARReadHeader(handle, &header)) == ERAR_SUCCESS)
        ok = RARProcessFile(handle, operation, destination, nullptr) == ERAR_SUCCESS;
    RARCloseArchive(handle);
    return ok && read == ERAR_END_ARCHIVE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE DEST\n", argv[0]);
        return 2;
    }
    std::string destination = std::string(argv[2]) + "/";
    const bool ok = Pass(argv[1], RAR_OM_LIST, RAR_SKIP, nullptr) &&
                    Pass(argv[1], RAR_OM_EXTRACT, RAR_TEST, nullptr) &&
                    Pass(argv[1], RAR_OM_EXTRACT, RAR_EXTRACT, destination.data());
    if (!ok)
        std::fprintf(stderr, "%s: a pass failed\n", argv[1]);
    return ok ? 0 : 1;
}
