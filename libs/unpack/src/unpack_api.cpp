/*
 * Exposes ArchiveSession to C callers through an opaque void* handle. UnpackOpenArchive hands out
 * the session pointer it releases from the owner Open returns, and UnpackCloseArchive deletes it.
 * Every other call checks the handle for null before casting it back. A std::bad_alloc thrown
 * inside a session call is turned into UNPACK_NO_MEMORY.
 */
#include "archive_session.h"
#include "unpack.h"

#include <new>

using unpack::ArchiveSession;

namespace {

ArchiveSession* SessionOf(void* handle) {
    return static_cast<ArchiveSession*>(handle);
}

} // namespace

extern "C" {

void* UnpackOpenArchive(UnpackOpenData* data) {
    if (!data)
        return nullptr;
    try {
        // From here the caller owns the session, and it is freed only by UnpackCloseArchive.
        return ArchiveSession::Open(*data).release();
    } catch (const std::bad_alloc&) {
        // A null return cannot carry a reason, so the reason goes into the caller's record.
        data->OpenResult = UNPACK_NO_MEMORY;
        return nullptr;
    }
}

int UnpackCloseArchive(void* handle) {
    // Deleting a null pointer does nothing, so closing a null handle still reports UNPACK_SUCCESS.
    delete SessionOf(handle);
    return UNPACK_SUCCESS;
}

int UnpackReadHeader(void* handle, UnpackHeaderData* header) {
    if (!handle || !header)
        return UNPACK_UNKNOWN;
    try {
        return SessionOf(handle)->ReadHeader(*header);
    } catch (const std::bad_alloc&) {
        return UNPACK_NO_MEMORY;
    }
}

int UnpackProcessFile(void* handle, int operation, const char* destination) {
    if (!handle)
        return UNPACK_UNKNOWN;
    try {
        return SessionOf(handle)->ProcessFile(operation, destination);
    } catch (const std::bad_alloc&) {
        return UNPACK_NO_MEMORY;
    }
}

void UnpackSetOverwrite(void* handle, int overwrite) {
    if (handle)
        SessionOf(handle)->SetOverwrite(overwrite != 0);
}

void UnpackSetKeepBoth(void* handle, int keepBoth) {
    if (handle)
        SessionOf(handle)->SetKeepBoth(keepBoth != 0);
}

const char* UnpackWrittenName(void* handle) {
    // A null handle gives an empty literal rather than a null pointer, so callers can use the
    // result without checking it.
    return handle ? SessionOf(handle)->WrittenName().c_str() : "";
}

const char* UnpackLastError(void* handle) {
    return handle ? SessionOf(handle)->LastError().c_str() : "";
}

} // extern "C"
