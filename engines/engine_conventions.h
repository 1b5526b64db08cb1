#pragma once

#include "platform/file_exists.h"

#include <QString>
#include <QStringList>
#include <concepts>
#include <cstring>
#include <string_view>

// What the three engines share: the exclusion masks and their rule, the overwrite policy and
// the path tests.

// The one process-wide list of exclusion masks; refilled by the worker at every run start.
QStringList& ExclusionMasks();

// False when the entry name matches a mask: masks are case-insensitive substring patterns whose
// pieces between "*" may occur anywhere ("*.txt" also excludes "notes.txt.bak").
bool IsExtractAllowed(const QString& name);
// The name, trimmed, is not empty and ends with "/" or "\".
bool IsFolderEntry(const QString& name);
// An archive entry name that would lead outside the destination: absolute, with a drive letter,
// or with a ".." part. Such entries are never handed to a library for extraction.
bool IsUnsafeEntryName(const QString& name);
// "Overwrite", read afresh at every call; existing files are kept when it is missing.
bool OverwriteEnabled();
// "Keep Both", read afresh at every call: a taken name stays and the new file is numbered
// ("a (2).txt"). Where the library can do it, it wins over "Overwrite", as it loses nothing; a
// library without it leaves the engine to today's "Overwrite".
bool KeepBothEnabled();

// What a library that walks a volume set asks of its engine, and the engine's answer: a
// volume still missing is reported by its file name and stops the library (0); one the library
// moves on to gets its archive row. Everything else goes on (1).
enum class VolumeRequest { Missing, MovingOn, Other };
int AnswerVolumeRequest(const QString& volume, VolumeRequest request);

// The same three for an entry name as a library hands it, in UTF-8. They make no text of their
// own for the common name; a name that is no valid UTF-8 is judged as the text Qt reads from it.
bool IsExtractAllowedBytes(std::string_view name);
bool IsFolderEntryBytes(std::string_view name);
bool IsUnsafeEntryNameBytes(std::string_view name);
// The length of a UTF-8 name without the white space at its end, as the text's trimming has it;
// npos where its last bytes are no valid UTF-8.
std::size_t LengthWithoutSpaceAtEnd(std::string_view name);
// The text of a library's UTF-8 entry name, as QString::fromUtf8 reads it, made in `into`: its
// buffer serves again as long as no copy of it is kept, so that a name for every entry costs no
// allocation.
void ReadUtf8Into(QString& into, std::string_view utf8);
// The text of a UTF-8 name, for the rows that say what went wrong with it.
QString Utf8Text(std::string_view utf8);

// Whether a fixed text field of a library's header record holds its text whole: a longer text
// is cut to the field, its terminator included.
template <std::size_t N> bool HoldsWhole(const char (&field)[N]) {
    return std::strlen(field) + 1 < N;
}

// The shape the worker drives; the engines share it without sharing a base class.
template <typename Engine>
concept ArchiveEngine = requires(Engine engine, const QString& archive, const QString& folder) {
    { engine.Load() } -> std::same_as<bool>;
    { engine.Unload() } -> std::same_as<void>;
    { engine.IsLoaded() } -> std::same_as<bool>;
    { engine.Probe(archive) } -> std::same_as<bool>;
    { engine.List(archive, folder) } -> std::same_as<bool>;
    { engine.Test(archive, folder) } -> std::same_as<bool>;
    { engine.Extract(archive, folder) } -> std::same_as<bool>;
};
