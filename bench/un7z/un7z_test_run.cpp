// Tests every entry of one 7z archive through libun7z's C interface; exit status 0 only when
// every entry passed.
#include "un7z.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tw-bench-un7z-test ARCHIVE\n");
        return 2;
    }
    Un7zOpenArchiveData open{};
    open.ArcName = argv[1];
    open.OpenMode = UN7Z_OM_EXTRACT;
    void* handle = Un7zOpenArchive(&open);
    if (!handle)
        return 1;
    Un7zHeaderData header{};
    int failed = 0;
    int result = UN7Z_SUCCESS;
    while ((result = Un7zReadHeader(handle, &header)) == UN7Z_SUCCESS)
        failed += Un7zProcessFile(handle, UN7Z_TEST, nullptr) != UN7Z_SUCCESS;
    Un7zCloseArchive(handle);
    return failed == 0 && result == UN7Z_END_ARCHIVE ? 0 : 1;
}
