// The exported C interface: checks its arguments and hands over to the operations.
#include "operation.h"
#include "staging.h"
#include "unacev2.h"

#include <cstddef>
#include <new>

namespace {

// On a 32-bit build the records have the byte layout clients were written against.
constexpr bool kLayoutHolds =
    sizeof(void*) != 4 ||
    (sizeof(AceInitRecord) == 320 && offsetof(AceInitRecord, headerSearchSize) == 4 &&
     offsetof(AceInitRecord, tempFolder) == 96 && offsetof(AceInitRecord, infoRoutine) == 176 &&
     offsetof(AceInitRecord, stateRoutine) == 188 && sizeof(AceListRecord) == 144 &&
     sizeof(AceTestRecord) == 148 && offsetof(AceTestRecord, password) == 80 &&
     sizeof(AceExtractRecord) == 156 && offsetof(AceExtractRecord, destination) == 80 &&
     offsetof(AceExtractRecord, leaveOutPaths) == 84 &&
     offsetof(AceExtractRecord, password) == 88 && offsetof(AceExtractRecord, keepBoth) == 92 &&
     offsetof(AceCallbackRecord, entry) == 20 && offsetof(AceGlobalData, password) == 24 &&
     offsetof(AceEntryData, attributes) == 44);
// Fails the build when a 32-bit layout differs; with any other pointer size the check always
// holds.
static_assert(kLayoutHolds, "record layout changed");

// Shared by every call. Until ACEInitDll runs, the defaults apply and, with no routines set, no
// callbacks are made.
unacev2::LibrarySettings g_settings;

} // namespace

extern "C" {

ACE_EXPORT int32_t ACEInitDll(const AceInitRecord* init) {
    if (init == nullptr)
        return ACE_RESULT_INVALID_CALL;
    // Zero selects the default, 512 * 1024 = 524,288 bytes.
    g_settings.headerSearchSize = init->headerSearchSize != 0 ? init->headerSearchSize : 512 * 1024;
    g_settings.info = init->infoRoutine;
    g_settings.error = init->errorRoutine;
    g_settings.request = init->requestRoutine;
    g_settings.state = init->stateRoutine;
    return ACE_RESULT_OK;
}

ACE_EXPORT int32_t ACEReadArchiveData(const char* archiveName, AceArchiveInfo* info) {
    // A null archive name or record is refused before anything is opened.
    if (archiveName == nullptr || info == nullptr)
        return ACE_RESULT_INVALID_CALL;
    return unacev2::ReadArchiveInfo(g_settings, archiveName, *info);
}

ACE_EXPORT int32_t ACEList(const char* archiveName, const AceListRecord* list) {
    if (archiveName == nullptr || list == nullptr)
        return ACE_RESULT_INVALID_CALL;
    unacev2::OperationRequest request;
    request.kind = unacev2::OperationKind::List;
    request.archive = archiveName;
    // The selection points into the caller's record, which must stay valid for the whole call.
    request.files = &list->files;
    return unacev2::RunOperation(g_settings, request);
}

ACE_EXPORT int32_t ACETest(const char* archiveName, const AceTestRecord* test) {
    if (archiveName == nullptr || test == nullptr)
        return ACE_RESULT_INVALID_CALL;
    unacev2::OperationRequest request;
    request.kind = unacev2::OperationKind::Test;
    request.archive = archiveName;
    request.files = &test->files;
    request.password = test->password;
    return unacev2::RunOperation(g_settings, request);
}

ACE_EXPORT int32_t ACEExtract(const char* archiveName, const AceExtractRecord* extract) {
    if (archiveName == nullptr || extract == nullptr)
        return ACE_RESULT_INVALID_CALL;
    unacev2::OperationRequest request;
    request.kind = unacev2::OperationKind::Extract;
    request.archive = archiveName;
    request.files = &extract->files;
    request.destination = extract->destination;
    request.leaveOutPaths = extract->leaveOutPaths != 0;
    // Any nonzero C flag counts as true.
    request.keepBoth = extract->keepBoth != 0;
    request.password = extract->password;
    return unacev2::RunOperation(g_settings, request);
}

ACE_EXPORT void ACESetStaging(const char* folder) {
    try {
        // A null folder is treated as empty, which turns staging off.
        unacev2::Staging::Instance().SetFolder(folder != nullptr ? folder : "");
    } catch (const std::bad_alloc&) {
        // If allocation fails partway, whatever was kept is dropped.
        unacev2::Staging::Instance().Drop();
    }
}

} // extern "C"
