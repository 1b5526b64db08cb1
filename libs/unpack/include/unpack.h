/*
 * libunpack: reading the archive kinds a Linux system is full of, over libarchive: tar in every
 * dialect (ustar, pax, GNU with long names and sparse files), plain or compressed with gzip,
 * bzip2, xz, lzma, zstd, lz4, lzip or compress; single compressed files; ISO 9660 images with
 * Joliet and Rock Ridge; UDF images (revisions 1.02 to 2.60, through a reader of our own);
 * Microsoft cabinets, alone or in sets that span several files (given by any of them, read from
 * the first to the last); cpio (newc, odc, binary); ar archives and Debian packages; the cpio
 * payload of RPM packages.
 *
 * ZIP, RAR, ACE and 7z archives are refused: other libraries own them, so a file of those kinds
 * is never read here, whatever it holds.
 *
 * Use: UnpackOpenArchive, then UnpackReadHeader and UnpackProcessFile in turn for every entry
 * until UnpackReadHeader returns UNPACK_END_ARCHIVE, then UnpackCloseArchive. All calls on one
 * handle belong to one thread. Text is UTF-8: archive paths handed in, entry names handed out
 * (with "/" between folders), destination folders.
 */
#ifndef TAMBLEWICK_UNPACK_H
#define TAMBLEWICK_UNPACK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define UNPACK_API __attribute__((visibility("default")))
#else
#define UNPACK_API
#endif

/* Results of every call, and the open result of the open record. */
#define UNPACK_SUCCESS 0
#define UNPACK_END_ARCHIVE 10 /* UnpackReadHeader: no more entries */
#define UNPACK_NO_MEMORY 11
#define UNPACK_BAD_DATA 12    /* damaged: a header, the data, a checksum, or the stream cut */
#define UNPACK_BAD_ARCHIVE 13 /* not an archive of a kind this library reads */
#define UNPACK_EOPEN 15       /* the archive could not be opened */
#define UNPACK_ECREATE 16     /* the entry could not be created */
#define UNPACK_EVOLUME 17     /* open: a cabinet of its set is missing; UnpackLastError names it */
#define UNPACK_EWRITE 19      /* writing an extracted file failed */
#define UNPACK_UNKNOWN 21     /* an invalid handle, or a call out of turn */
#define UNPACK_EXISTS 30      /* the target's name is taken and overwriting is off */
#define UNPACK_UNSAFE 31      /* the name or the link would lead outside the destination */
#define UNPACK_SPECIAL 32     /* a device, pipe or socket: never created */

/* UnpackOpenData.OpenMode */
#define UNPACK_OM_LIST 0 /* UNPACK_EXTRACT acts as UNPACK_TEST */
#define UNPACK_OM_EXTRACT 1

/* UnpackProcessFile operations */
#define UNPACK_SKIP 0
#define UNPACK_TEST 1    /* reads the data through, checking what the format lets check */
#define UNPACK_EXTRACT 2 /* writes the entry below the destination */

/* UnpackHeaderData.Type */
#define UNPACK_TYPE_FILE 0
#define UNPACK_TYPE_FOLDER 1
#define UNPACK_TYPE_SYMLINK 2
#define UNPACK_TYPE_HARDLINK 3
#define UNPACK_TYPE_SPECIAL 4

struct UnpackOpenData {
    const char* ArcName; /* in: path of the archive */
    uint32_t OpenMode;   /* in: UNPACK_OM_LIST or UNPACK_OM_EXTRACT */
    uint32_t OpenResult; /* out: UNPACK_SUCCESS or the reason the archive did not open */
    char Format[64];     /* out: the kind read, such as "GNU tar format / gzip" */
};

struct UnpackHeaderData {
    char FileName[4096]; /* out: entry name, "/" between folders; cut at a whole character */
    uint32_t Type;       /* out: UNPACK_TYPE_* */
    uint32_t Reserved;
    uint64_t Size; /* out: size of the data, as the header gives it */
    int64_t MTime; /* out: modification time, seconds since 1970 (UTC) */
};

/* Opens an archive. Returns a handle, or NULL with OpenResult set; with UNPACK_BAD_DATA and
 * UNPACK_EVOLUME the handle is still given, for UnpackLastError. A compressed file that holds
 * no archive is read as one entry, named after the name its gzip header stores or else after
 * the file without its compressor's extension. */
UNPACK_API void* UnpackOpenArchive(struct UnpackOpenData* ArchiveData);
UNPACK_API int UnpackCloseArchive(void* hArcData);

/* Reads the next entry's header: UNPACK_SUCCESS, UNPACK_END_ARCHIVE (after the whole stream
 * was read through and found sound), UNPACK_BAD_DATA. */
UNPACK_API int UnpackReadHeader(void* hArcData, struct UnpackHeaderData* HeaderData);

/* Handles the entry whose header was read last. UNPACK_EXTRACT writes it below DestPath,
 * creating the folders it needs, with its modification time (folders get theirs when the
 * handle closes); links are made only where they stay inside DestPath and a hard link only to
 * an entry extracted before. Returns UNPACK_SUCCESS, UNPACK_BAD_DATA, UNPACK_ECREATE,
 * UNPACK_EWRITE, UNPACK_EXISTS, UNPACK_UNSAFE, UNPACK_SPECIAL. After UNPACK_BAD_DATA the handle
 * reads nothing more. */
UNPACK_API int UnpackProcessFile(void* hArcData, int Operation, const char* DestPath);

/* With Overwrite 0, UNPACK_EXTRACT leaves whatever holds an entry's name alone and returns
 * UNPACK_EXISTS. 1, the default, replaces existing files. */
UNPACK_API void UnpackSetOverwrite(void* hArcData, int Overwrite);

/* With KeepBoth 1, UNPACK_EXTRACT keeps whatever holds the name an entry would take and writes
 * the entry under the first free name of "NAME (2).EXT", "NAME (3).EXT", ... (no extension after
 * a leading dot), each decided as the name is created; a hard link names what its file was
 * written as. Overwrite 1 wins. */
UNPACK_API void UnpackSetKeepBoth(void* hArcData, int KeepBoth);

/* The path the last UNPACK_EXTRACT wrote its entry under, as the entry's name gives it
 * ("docs/a (2).txt"); "" when it wrote nothing. Valid until the next call on the handle. */
UNPACK_API const char* UnpackWrittenName(void* hArcData);

/* The reason of the last failure on the handle, as a short English text ("" when none). */
UNPACK_API const char* UnpackLastError(void* hArcData);

#ifdef __cplusplus
}
#endif

#endif
