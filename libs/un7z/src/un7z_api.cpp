/*
 * C entry points over ArchiveHandle. Un7zOpenArchive creates a handle and gives it to the caller
 * as void*, the other calls cast it back and forward to its methods, and Un7zCloseArchive deletes
 * it. std::bad_alloc is caught in opening, reading, processing and staging and returned as
 * UN7Z_NO_MEMORY where a result exists, so it does not cross into the C caller.
 */
#include "archive_handle.h"
#include "un7z.h"

#include <new>

using un7z::ArchiveHandle;

namespace {

ArchiveHandle* HandleOf(void* handle) {
    return static_cast<ArchiveHandle*>(handle);
}

} // namespace

extern "C" {

void* Un7zOpenArchive(Un7zOpenArchiveData* data) {
    if (!data)
        return nullptr;
    if (!data->ArcName) {
        data->OpenResult = UN7Z_EOPEN;
        return nullptr;
    }
    try {
        auto handle = std::make_unique<ArchiveHandle>();
        data->OpenResult = static_cast<unsigned>(handle->Open(data->ArcName, data->OpenMode));
        // Ownership passes to the caller only on UN7Z_SUCCESS; on any other result the unique_ptr
        // destroys the handle here.
        return data->OpenResult == UN7Z_SUCCESS ? handle.release() : nullptr;
    } catch (const std::bad_alloc&) {
        data->OpenResult = UN7Z_NO_MEMORY;
        return nullptr;
    }
}

int Un7zCloseArchive(void* handle) {
    // Deleting a null pointer does nothing, so closing a null handle still reports success.
    delete HandleOf(handle);
    return UN7Z_SUCCESS;
}

int Un7zReadHeader(void* handle, Un7zHeaderData* header) {
    if (!handle || !header)
        return UN7Z_BAD_ARCHIVE;
    try {
        return HandleOf(handle)->ReadHeader(*header);
    } catch (const std::bad_alloc&) {
        return UN7Z_NO_MEMORY;
    }
}

int Un7zProcessFile(void* handle, int operation, const char* destPath) {
    if (!handle)
        return UN7Z_BAD_ARCHIVE;
    try {
        return HandleOf(handle)->ProcessFile(operation, destPath);
    } catch (const std::bad_alloc&) {
        return UN7Z_NO_MEMORY;
    }
}

void Un7zSetChangeVolProc(void* handle, UN7ZCHANGEVOLPROC callback) {
    if (handle)
        HandleOf(handle)->SetVolumeCallback(callback);
}

// A null password reaches the handle as an empty string.
void Un7zSetPassword(void* handle, const char* password) {
    if (handle)
        HandleOf(handle)->SetPassword(password ? password : "");
}

void Un7zSetOverwrite(void* handle, int overwrite) {
    if (handle)
        HandleOf(handle)->SetOverwrite(overwrite != 0);
}

void Un7zSetKeepBoth(void* handle, int keepBoth) {
    if (handle)
        HandleOf(handle)->SetKeepBoth(keepBoth != 0);
}

void Un7zSetReplaceProc(void* handle, UN7ZREPLACEPROC replaceProc) {
    if (handle)
        HandleOf(handle)->SetReplaceCallback(replaceProc);
}

const char* Un7zWrittenName(void* handle) {
    return handle ? HandleOf(handle)->WrittenName().c_str() : "";
}

int Un7zRewind(void* handle) {
    if (!handle)
        return UN7Z_BAD_ARCHIVE;
    HandleOf(handle)->Rewind();
    return UN7Z_SUCCESS;
}

void Un7zSetStaging(void* handle, int keep) {
    if (!handle)
        return;
    try {
        // An allocation failure here is dropped: the call returns nothing, so the caller gets no
        // report of it.
        HandleOf(handle)->SetStaging(keep != 0);
    } catch (const std::bad_alloc&) {
    }
}

} // extern "C"
