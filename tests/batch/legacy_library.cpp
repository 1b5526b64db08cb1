// Our libraries as they were before keeping both: today's calls, forwarded to the real library,
// and neither the entry points nor the record field that keep both (nor, for libun7z, those
// that go over an archive again).
#include <dlfcn.h>
#include <stdexcept>

namespace {

template <typename Function> Function Real(const char* name) {
    static void* library = dlopen(TW_REAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    void* symbol = library ? dlsym(library, name) : nullptr;
    if (!symbol)
        throw std::runtime_error(name);
    return reinterpret_cast<Function>(symbol);
}

} // namespace

#define FORWARD(result, name, parameters, arguments)                                               \
    extern "C" __attribute__((visibility("default"))) result name parameters {                     \
        return Real<result(*) parameters>(#name) arguments;                                        \
    }

#if defined(TW_LEGACY_UNZIP32)
#include <unzip32.h>
FORWARD(int, Wiz_SingleEntryUnzip,
        (int a, char** b, int c, char** d, UZOPTIONS* e, USERFUNCTIONS* f), (a, b, c, d, e, f))
#elif defined(TW_LEGACY_UNRAR)
#include <unrar.h>
FORWARD(void*, RAROpenArchive, (RAROpenArchiveData * a), (a))
FORWARD(int, RARCloseArchive, (void* a), (a))
FORWARD(int, RARReadHeader, (void* a, RARHeaderData* b), (a, b))
FORWARD(int, RARProcessFile, (void* a, int b, char* c, char* d), (a, b, c, d))
FORWARD(void, RARSetChangeVolProc, (void* a, CHANGEVOLPROC b), (a, b))
FORWARD(void, RARSetProcessDataProc, (void* a, PROCESSDATAPROC b), (a, b))
FORWARD(void, RARSetPassword, (void* a, char* b), (a, b))
FORWARD(void, RARSetOverwrite, (void* a, int b), (a, b))
#elif defined(TW_LEGACY_UNACEV2)
#include <unacev2.h>
FORWARD(int32_t, ACEInitDll, (const AceInitRecord* a), (a))
FORWARD(int32_t, ACEReadArchiveData, (const char* a, AceArchiveInfo* b), (a, b))
FORWARD(int32_t, ACEList, (const char* a, const AceListRecord* b), (a, b))
FORWARD(int32_t, ACETest, (const char* a, const AceTestRecord* b), (a, b))
// The field was reserved space, which such a library never reads.
extern "C" __attribute__((visibility("default"))) int32_t
ACEExtract(const char* archive, const AceExtractRecord* extract) {
    AceExtractRecord withoutField = *extract;
    withoutField.keepBoth = 0;
    return Real<int32_t (*)(const char*, const AceExtractRecord*)>("ACEExtract")(archive,
                                                                                 &withoutField);
}
#elif defined(TW_LEGACY_UN7Z)
#include <un7z.h>
// Before keeping both, and before going over an archive again and keeping what a test decoded.
FORWARD(void*, Un7zOpenArchive, (Un7zOpenArchiveData * a), (a))
FORWARD(int, Un7zCloseArchive, (void* a), (a))
FORWARD(int, Un7zReadHeader, (void* a, Un7zHeaderData* b), (a, b))
FORWARD(int, Un7zProcessFile, (void* a, int b, const char* c), (a, b, c))
FORWARD(void, Un7zSetChangeVolProc, (void* a, UN7ZCHANGEVOLPROC b), (a, b))
FORWARD(void, Un7zSetPassword, (void* a, const char* b), (a, b))
FORWARD(void, Un7zSetOverwrite, (void* a, int b), (a, b))
#endif
