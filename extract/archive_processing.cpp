#include "extract/archive_processing.h"

#include "archives/naming.h"
#include "engines/ace_engine.h"
#include "engines/rar_engine.h"
#include "engines/unpack_engine.h"
#include "engines/zip_engine.h"
#include "platform/file_access.h"
#include "reporting/reporting.h"
#include "reporting/run_state.h"

#include <QStringList>

namespace {

enum class Engine { None, Zip, Rar, Ace, Unpack };

struct Recognition {
    bool zip = false;
    bool ace = false;
    bool rar = false;
    bool unpack = false;
    bool Any() const { return zip || ace || rar || unpack; }
};

// The probes in their fixed order; the asking stops at the first that says yes. libunpack comes
// last: it reads none of the three kinds, and must never take one of them from its engine.
Recognition Recognise(const QString& archive) {
    Recognition seen;
    seen.zip = TheZipEngine().Probe(archive);
    if (!seen.zip)
        seen.ace = TheAceEngine().Probe(archive);
    if (!seen.zip && !seen.ace)
        seen.rar = TheRarEngine().Probe(archive);
    if (!seen.zip && !seen.ace && !seen.rar)
        seen.unpack = TheUnpackEngine().Probe(archive);
    return seen;
}

// A tar or a disc image holds files whole, a ZIP or RAR archive among them, which the other
// probes would find and take for the file itself: under its own extension, a file libunpack
// reads is its own.
bool IsUnpackKind(const QString& archive) {
    return UnpackKindExtensions().contains(ExtensionOf(archive)) &&
           TheUnpackEngine().Probe(archive);
}

bool InGroup(const QString& extension, const QStringList& group) {
    return group.contains(extension);
}

Engine ChooseByExtensionOrRecognition(const QString& archive, const Recognition& seen) {
    const QString extension = ExtensionOf(archive);
    if (seen.zip || InGroup(extension, {".zip", ".jar"}))
        return Engine::Zip;
    if (seen.rar || InGroup(extension, {".rar", ".r01", ".r00"}))
        return Engine::Rar;
    if (seen.ace || InGroup(extension, {".ace", ".a00", ".a01", ".c00", ".c01"}))
        return Engine::Ace;
    if (seen.unpack)
        return Engine::Unpack;
    return Engine::None;
}

Engine ChooseByRecognition(const Recognition& seen) {
    if (seen.zip)
        return Engine::Zip;
    if (seen.rar)
        return Engine::Rar;
    if (seen.ace)
        return Engine::Ace;
    if (seen.unpack)
        return Engine::Unpack;
    return Engine::None;
}

bool ListWith(Engine engine, const QString& archive, const QString& destination) {
    switch (engine) {
    case Engine::Zip:
        return TheZipEngine().List(archive, destination);
    case Engine::Rar:
        return TheRarEngine().List(archive, destination);
    case Engine::Ace:
        return TheAceEngine().List(archive);
    case Engine::Unpack:
        return TheUnpackEngine().List(archive, destination);
    case Engine::None:
        break;
    }
    return false;
}

bool TestWith(Engine engine, const QString& archive, const QString& destination) {
    switch (engine) {
    case Engine::Zip:
        return TheZipEngine().Test(archive, destination);
    case Engine::Rar:
        return TheRarEngine().Test(archive, destination);
    case Engine::Ace:
        return TheAceEngine().Test(archive);
    case Engine::Unpack:
        return TheUnpackEngine().Test(archive, destination);
    case Engine::None:
        break;
    }
    return false;
}

void ExtractWith(Engine engine, const QString& archive, const QString& destination) {
    switch (engine) {
    case Engine::Zip:
        TheZipEngine().Extract(archive, destination);
        break;
    case Engine::Rar:
        TheRarEngine().Extract(archive, destination);
        break;
    case Engine::Ace:
        TheAceEngine().Extract(archive, destination);
        break;
    case Engine::Unpack:
        TheUnpackEngine().Extract(archive, destination);
        break;
    case Engine::None:
        break;
    }
}

// A library may fail a phase without a word an engine turns into an error row (a damaged ZIP
// fails its test quietly); the history must then not read like a success. A phase the user
// stopped did not fail.
void ReportFailedPhase(unsigned errorsBefore) {
    ReportStatus(" Unknown error!");
    if (ErrorsReported() == errorsBefore && !StopRequested)
        ReportError("", "Unknown error, nothing extracted");
}

// Without libunpack its kinds are named for what is missing, not taken for broken files.
QString UnrecognisedReason(const QString& archive) {
    if (!TheUnpackEngine().IsLoaded() && UnpackKindExtensions().contains(ExtensionOf(archive)))
        return "Cannot find libunpack.so";
    return "Not a valid archive";
}

void RunPhases(Engine engine, const QString& archive, const QString& destination) {
    const QString name = FileNameOf(archive);
    if (engine == Engine::None) {
        ReportError("", UnrecognisedReason(archive));
        return;
    }
    const unsigned errorsBefore = ErrorsReported();
    ReportStatus(" Scanning " + name + " ...");
    if (!ListWith(engine, archive, destination)) {
        ReportFailedPhase(errorsBefore);
        return;
    }
    ReportStatus(" Testing " + name + " ...");
    if (!TestWith(engine, archive, destination)) {
        ReportFailedPhase(errorsBefore);
        return;
    }
    ReportStatus(" Extracting " + name + " ...");
    if (engine == Engine::Rar)
        ReportCrcOk();
    ExtractWith(engine, archive, destination);
}

// A file the system will not open is no archive of any kind, and saying so would hide why.
bool Readable(const QString& archive) {
    const std::string problem = platform::CannotReadReason(archive.toStdString());
    if (problem.empty())
        return true;
    ReportError("", "Cannot open " + archive + ": " + QString::fromStdString(problem));
    return false;
}

} // namespace

void ProcessArchive(const QString& archive, const QString& destination) {
    if (!Readable(archive))
        return;
    if (IsUnpackKind(archive)) {
        RunPhases(Engine::Unpack, archive, destination);
        return;
    }
    const Recognition seen = Recognise(archive);
    RunPhases(seen.Any() ? ChooseByExtensionOrRecognition(archive, seen) : Engine::None, archive,
              destination);
}

void ProcessExecutableArchive(const QString& archive, const QString& destination) {
    if (!Readable(archive))
        return;
    RunPhases(ChooseByRecognition(Recognise(archive)), archive, destination);
}
