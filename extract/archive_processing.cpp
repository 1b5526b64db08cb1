#include "extract/archive_processing.h"

#include "archives/naming.h"
#include "engines/ace_engine.h"
#include "engines/rar_engine.h"
#include "engines/sevenz_engine.h"
#include "engines/zip_engine.h"
#include "platform/file_access.h"
#include "platform/path_bytes.h"
#include "reporting/reporting.h"
#include "reporting/run_state.h"

#include <QStringList>
#include <optional>

namespace {

enum class Engine { None, Zip, Rar, Ace, SevenZip };

struct Recognition {
    bool zip = false;
    bool ace = false;
    bool rar = false;
    bool sevenZip = false;
};

// The probes in their fixed order; the asking stops at the first that says yes.
Recognition Recognise(const QString& archive) {
    Recognition seen;
    seen.zip = TheZipEngine().Probe(archive);
    if (!seen.zip)
        seen.ace = TheAceEngine().Probe(archive);
    if (!seen.zip && !seen.ace)
        seen.rar = TheRarEngine().Probe(archive);
    // Asked last, so that it never takes an archive of the other kinds.
    if (!seen.zip && !seen.ace && !seen.rar)
        seen.sevenZip = TheSevenZipEngine().Probe(archive);
    return seen;
}

// A probe that a Stop cut short says nothing of the file: the archive then ends without a
// verdict rather than as "Not a valid archive".
std::optional<Recognition> RecogniseUnlessStopped(const QString& archive) {
    const Recognition seen = Recognise(archive);
    if (StopRequested)
        return std::nullopt;
    return seen;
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
    if (seen.sevenZip || InGroup(extension, {".7z"}))
        return Engine::SevenZip;
    return Engine::None;
}

Engine ChooseByRecognition(const Recognition& seen) {
    if (seen.zip)
        return Engine::Zip;
    if (seen.rar)
        return Engine::Rar;
    if (seen.ace)
        return Engine::Ace;
    if (seen.sevenZip)
        return Engine::SevenZip;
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
    case Engine::SevenZip:
        return TheSevenZipEngine().List(archive, destination);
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
    case Engine::SevenZip:
        return TheSevenZipEngine().Test(archive, destination);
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
    case Engine::SevenZip:
        TheSevenZipEngine().Extract(archive, destination);
        break;
    case Engine::None:
        break;
    }
}

// A library may fail a phase without a word an engine turns into an error row (a damaged ZIP
// fails its test quietly); the history must then not read like a success. A phase the user
// stopped did not fail.
void ReportFailedPhase(unsigned errorsBefore) {
    const bool explained = ErrorsReported() != errorsBefore;
    // A refused password is what the user can do something about: the status says so.
    if (const ReportedError last = LastErrorReported();
        explained && last.message == u"Invalid password")
        ReportStatus(" Invalid password - " + last.subject);
    else
        ReportStatus(" Unknown error!");
    if (!explained && !StopRequested)
        ReportError("", "Unknown error, nothing extracted");
}

// A 7z archive by its name while the 7z library is missing: saying it is no archive would be
// wrong.
bool NeedsMissingSevenZipLibrary(const QString& archive) {
    if (TheSevenZipEngine().IsLoaded())
        return false;
    const QString name = FileNameOf(archive).toLower();
    return name.endsWith(u".7z") || name.endsWith(u".7z.001");
}

void RunPhases(Engine engine, const QString& archive, const QString& destination) {
    const QString name = FileNameOf(archive);
    if (engine == Engine::None || (engine == Engine::SevenZip && !TheSevenZipEngine().IsLoaded())) {
        if (NeedsMissingSevenZipLibrary(archive))
            ReportError("", "Cannot find libun7z.so, 7z archives are not extracted");
        else
            ReportError("", "Not a valid archive");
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
    // Entries the test had to leave out (password, an earlier volume) were not checked.
    if ((engine == Engine::Rar && TheRarEngine().TestCheckedEveryEntry()) ||
        engine == Engine::SevenZip)
        ReportCrcOk();
    ExtractWith(engine, archive, destination);
}

// A file the system will not open is no archive of any kind, and saying so would hide why.
bool Readable(const QString& archive) {
    const std::string problem = platform::CannotReadReason(platform::PathBytes(archive));
    if (problem.empty())
        return true;
    ReportError("", "Cannot open " + archive + ": " + QString::fromStdString(problem));
    return false;
}

} // namespace

void ProcessArchive(const QString& archive, const QString& destination) {
    if (!Readable(archive))
        return;
    const auto seen = RecogniseUnlessStopped(archive);
    if (!seen)
        return;
    const bool recognised = seen->zip || seen->ace || seen->rar || seen->sevenZip;
    RunPhases(recognised ? ChooseByExtensionOrRecognition(archive, *seen) : Engine::None, archive,
              destination);
}

void ProcessExecutableArchive(const QString& archive, const QString& destination) {
    if (!Readable(archive))
        return;
    if (const auto seen = RecogniseUnlessStopped(archive))
        RunPhases(ChooseByRecognition(*seen), archive, destination);
}
