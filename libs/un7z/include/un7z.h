/*
 * libun7z: reading 7z archives, volume sets (NAME.7z.001, NAME.7z.002, ...) and self-extracting
 * files, with AES-256 encrypted data and headers.
 *
 * Use: Un7zOpenArchive, then Un7zReadHeader and Un7zProcessFile in turn for every entry until
 * Un7zReadHeader returns UN7Z_END_ARCHIVE, then Un7zCloseArchive (or Un7zRewind for another
 * pass over the entries). The opening only looks at the signature; the first Un7zReadHeader
 * reads the volumes and the archive's header, so the volume callback and the password may be
 * set in between. All calls on one handle belong to one thread; callbacks run synchronously
 * inside the call that needs them.
 *
 * Text is UTF-8 throughout: archive paths handed in, entry names handed out (with "/" between
 * folders), destination folders and passwords.
 */
#ifndef TAMBLEWICK_UN7Z_H
#define TAMBLEWICK_UN7Z_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define UN7Z_API __attribute__((visibility("default")))
#else
#define UN7Z_API
#endif

/* Results of every call and the open result. */
#define UN7Z_SUCCESS 0
#define UN7Z_END_ARCHIVE 10      /* Un7zReadHeader: no more entries */
#define UN7Z_NO_MEMORY 11        /* out of memory */
#define UN7Z_BAD_HEADER 12       /* the archive's header is damaged */
#define UN7Z_BAD_ARCHIVE 13      /* no 7z archive in the file */
#define UN7Z_UNKNOWN_METHOD 14   /* a coder or filter this library lacks */
#define UN7Z_EOPEN 15            /* the archive or a needed volume could not be opened */
#define UN7Z_ECREATE 16          /* the entry could not be created, or was refused as unsafe */
#define UN7Z_ECLOSE 17           /* closing a written file failed */
#define UN7Z_EREAD 18            /* reading the archive failed */
#define UN7Z_EWRITE 19           /* writing an extracted file failed */
#define UN7Z_TOO_LARGE 20        /* a dictionary or model of more than 4 GiB */
#define UN7Z_MISSING_PASSWORD 22 /* encrypted headers or data, and no password */
#define UN7Z_BAD_DATA 23         /* an entry's data is damaged (CRC mismatch) */
#define UN7Z_BAD_PASSWORD 24     /* encrypted headers or data that the password does not open */
#define UN7Z_EXISTS 30 /* UN7Z_EXTRACT after Un7zSetOverwrite(h, 0) left an existing name alone */

/* Un7zOpenArchiveData.OpenMode */
#define UN7Z_OM_LIST 0    /* headers only: Un7zProcessFile moves on and reads no data */
#define UN7Z_OM_EXTRACT 1 /* headers and data: test and extract work */

/* Un7zProcessFile operations */
#define UN7Z_SKIP 0
#define UN7Z_TEST 1
#define UN7Z_EXTRACT 2

/* Modes of the volume callback */
#define UN7Z_VOL_ASK 0    /* the next volume is missing: answer 1 to look again, 0 to stop */
#define UN7Z_VOL_NOTIFY 1 /* moving on to the named volume: answer 1 to go on, 0 to stop */

/* Un7zHeaderData.Flags */
#define UN7Z_ENTRY_FOLDER 0x01
#define UN7Z_ENTRY_ENCRYPTED 0x02 /* the entry's data is encrypted */
#define UN7Z_ENTRY_SYMLINK 0x04   /* a symbolic link: its data is the target */
#define UN7Z_ENTRY_ANTI 0x08      /* marks a deletion in an update; nothing to extract */
#define UN7Z_ENTRY_HAS_CRC 0x10   /* FileCRC holds the CRC-32 of the data */
#define UN7Z_ENTRY_HAS_MTIME 0x20 /* MTime holds the modification time */

struct Un7zOpenArchiveData {
    const char* ArcName;     /* in: path of the archive (of the first volume of a set) */
    unsigned int OpenMode;   /* in: UN7Z_OM_LIST or UN7Z_OM_EXTRACT */
    unsigned int OpenResult; /* out: UN7Z_SUCCESS, UN7Z_EOPEN, UN7Z_BAD_ARCHIVE, UN7Z_NO_MEMORY */
};

struct Un7zHeaderData {
    const char* ArcName;     /* out: path of the archive, valid until Un7zCloseArchive */
    const char* FileName;    /* out: entry name with its folders, valid until the next call */
    unsigned int Flags;      /* out: UN7Z_ENTRY_* */
    unsigned int Attributes; /* out: Windows attributes; Unix mode in the high 16 bits when
                                bit 0x8000 is set */
    uint64_t UnpSize;        /* out: size of the data */
    uint32_t FileCRC;        /* out: see UN7Z_ENTRY_HAS_CRC */
    int64_t MTime;           /* out: seconds since 1970 UTC, see UN7Z_ENTRY_HAS_MTIME */
};

/* ArcName: the full path of the volume. */
typedef int (*UN7ZCHANGEVOLPROC)(const char* ArcName, int Mode);

/* Opens an archive, the first volume of a set, or one inside a self-extracting file, checking
 * the signature header. Returns a handle, or NULL with OpenResult set. */
UN7Z_API void* Un7zOpenArchive(struct Un7zOpenArchiveData* ArchiveData);

/* Closes the handle and every volume it opened. */
UN7Z_API int Un7zCloseArchive(void* hArcData);

/* Reads the next entry's header. The first call reads the archive's header: UN7Z_BAD_HEADER,
 * UN7Z_EOPEN (a volume is missing and the callback said stop), UN7Z_UNKNOWN_METHOD,
 * UN7Z_MISSING_PASSWORD (encrypted headers, no password set: set one and call again) or
 * UN7Z_BAD_PASSWORD (the password does not open them) may come then. Later calls give
 * UN7Z_SUCCESS or UN7Z_END_ARCHIVE. */
UN7Z_API int Un7zReadHeader(void* hArcData, struct Un7zHeaderData* HeaderData);

/* Handles the entry whose header was read last. UN7Z_SKIP moves on. UN7Z_TEST decodes and
 * checks the CRC, writing nothing. UN7Z_EXTRACT writes the entry below DestPath, creating the
 * folders it needs and setting its modification time; the file appears only once its data
 * has passed its check. Names that would lead outside the destination and links pointing out
 * are refused with UN7Z_ECREATE. On a UN7Z_OM_LIST handle every operation only moves on.
 * Returns UN7Z_SUCCESS, UN7Z_BAD_DATA, UN7Z_UNKNOWN_METHOD, UN7Z_TOO_LARGE, UN7Z_ECREATE,
 * UN7Z_EWRITE, UN7Z_ECLOSE, UN7Z_EREAD, UN7Z_MISSING_PASSWORD, UN7Z_BAD_PASSWORD (7z stores
 * no password check: data that fails to decode or its CRC under a password is reported so),
 * UN7Z_EXISTS, UN7Z_NO_MEMORY. */
UN7Z_API int Un7zProcessFile(void* hArcData, int Operation, const char* DestPath);

UN7Z_API void Un7zSetChangeVolProc(void* hArcData, UN7ZCHANGEVOLPROC ChangeVolProc);

/* Sets the password for encrypted data and headers; once per archive is enough. */
UN7Z_API void Un7zSetPassword(void* hArcData, const char* Password);

/* With Overwrite 0, UN7Z_EXTRACT leaves whatever holds a file's or link's name alone and
 * returns UN7Z_EXISTS. 1, the default, replaces existing files. */
UN7Z_API void Un7zSetOverwrite(void* hArcData, int Overwrite);

/* With KeepBoth 1, UN7Z_EXTRACT keeps whatever holds the name a file or link would take and
 * writes the entry under the first free name of "NAME (2).EXT", "NAME (3).EXT", ... (no
 * extension after a leading dot), each decided as the name is created. Overwrite 1 wins. */
UN7Z_API void Un7zSetKeepBoth(void* hArcData, int KeepBoth);

/* The path the last UN7Z_EXTRACT wrote its entry under, as the entry's name gives it
 * ("docs/a (2).txt"); "" when it wrote nothing. Valid until the next call on the handle. */
UN7Z_API const char* Un7zWrittenName(void* hArcData);

/* Extension: with Overwrite 0 and without keeping both, UN7Z_EXTRACT asks ReplaceProc, with
 * the entry's name, whenever the name a file or link would take is held by something: 1
 * replaces it as Overwrite 1 would, 0 leaves it (UN7Z_EXISTS). A free name asks nothing, so a
 * caller whose policy may change during a run needs no look of its own before each entry. NULL
 * goes back to Overwrite alone. */
typedef int (*UN7ZREPLACEPROC)(const char* FileName);
UN7Z_API void Un7zSetReplaceProc(void* hArcData, UN7ZREPLACEPROC ReplaceProc);

/* Extension: the next Un7zReadHeader gives the first entry again, from the header already read;
 * the password, the volumes and what a test kept (Un7zSetStaging) stay. A caller that may meet
 * a library without it opens the archive again instead. */
UN7Z_API int Un7zRewind(void* hArcData);

/* Extension (a caller without it gets the behaviour above): with Keep 1, UN7Z_TEST with a
 * DestPath keeps the data of the entries it decoded and checked, and UN7Z_EXTRACT of such an
 * entry into that same DestPath, after Un7zRewind, puts the kept data in place instead of
 * decoding it again. Small entries are kept in memory, larger ones in files without a name in
 * the destination's file system, so nothing of them is ever seen in the destination, even after
 * a killed process. Once a budget is spent, the entries after it are not kept and are decoded
 * again: 16 MiB of memory (UN7Z_STAGING_MEMORY in the environment, in bytes, when set) and half
 * the open-file limit, at most 32,768 files (UN7Z_STAGING_FILES, when set and lower), whose soft
 * value this call raises to the hard one. Results, written names and overwrite decisions are
 * the same with and without it. Closing the handle, Keep 0, or a test going back to an entry
 * before the last one kept drops what was kept. */
UN7Z_API void Un7zSetStaging(void* hArcData, int Keep);

#ifdef __cplusplus
}
#endif

#endif
