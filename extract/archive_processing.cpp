#include "extract/archive_processing.h"

#include "archives/naming.h"
#include "engines/ace_engine.h"
#include "engines/rar_engine.h"
#include "engines/sevenz_engine.h"
#include "engines/unpack_engine.h"
#include "engines/zip_engine.h"
#include "platform/file_access.h"
#include "platform/path_bytes.h"
#include "reporting/reporting.h"
#include "reporting/run_state.h"

#include <QStringList>
#include <optional>

namespace {

enum class Engine { None, Zip, Rar, Ace, SevenZip, Unpack };

struct Recognition {
    bool zip = false;
    bool ace = false;
    bool rar = false;
    bool sevenZip = false;
    bool unpack = false;
    bool Any() const { return zip || ace || rar || sevenZip || unpack; }
};

// The probes in their fixed order; the asking stops at the first that says yes. The 7z library
// and libunpack come last: they read none of the three kinds, and must never take one of them
// from its engine.
Recognition Recognise(const QString& archive, const QString& destination) {
    Recognition seen;
    seen.zip = TheZipEngine().Probe(archive);
    if (!seen.zip)
        seen.ace = TheAceEngine().Probe(archive, destination);
    if (!seen.zip && !seen.ace)
        seen.rar = TheRarEngine().Probe(archive);
    if (!seen.zip && !seen.ace && !seen.rar)
        seen.sevenZip = TheSevenZipEngine().Probe(archive);
    if (!seen.zip && !seen.ace && !seen.rar && !seen.sevenZip)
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

// A probe that a Stop cut short says nothing of the file: the archive then ends without a
// verdict rather than as "Not a valid archive".
std::optional<Recognition> RecogniseUnlessStopped(const QString& archive,
                                                  const QString& destination) {
    const Recognition seen = Recognise(archive, destination);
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
    if (seen.sevenZip)
        return Engine::SevenZip;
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
    case Engine::SevenZip:
        return TheSevenZipEngine().List(archive, destination);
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
        return TheAceEngine().Test(archive, destination);
    case Engine::SevenZip:
        return TheSevenZipEngine().Test(archive, destination);
    case Engine::Unpack:
        return TheUnpackEngine().Test(archive, destination);
    case Engine::None:
        break;
    }
    return false;
}

const TopLevelNames& ListedTopLevel(Engine engine) {
    static const TopLevelNames none;
    switch (engine) {
    case Engine::Zip:
        return TheZipEngine().ListedTopLevel();
    case Engine::Rar:
        return TheRarEngine().ListedTopLevel();
    case Engine::Ace:
        return TheAceEngine().ListedTopLevel();
    case Engine::SevenZip:
        return TheSevenZipEngine().ListedTopLevel();
    case Engine::Unpack:
        return TheUnpackEngine().ListedTopLevel();
    case Engine::None:
        break;
    }
    return none;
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

// An archive of a kind whose optional library is missing is named for what is missing, not
// taken for a broken file.
QString UnrecognisedReason(const QString& archive) {
    const QString name = FileNameOf(archive).toLower();
    if (!TheSevenZipEngine().IsLoaded() && (name.endsWith(u".7z") || name.endsWith(u".7z.001")))
        return "Cannot find libun7z.so, 7z archives are not extracted";
    if (!TheUnpackEngine().IsLoaded() && UnpackKindExtensions().contains(ExtensionOf(archive)))
        return "Cannot find libunpack.so";
    return "Not a valid archive";
}

void RunPhases(Engine engine, const QString& archive, QString destination,
               const DestinationDecision& decide) {
    const QString name = FileNameOf(archive);
    if (engine == Engine::None || (engine == Engine::SevenZip && !TheSevenZipEngine().IsLoaded())) {
        ReportError("", UnrecognisedReason(archive));
        return;
    }
    const unsigned errorsBefore = ErrorsReported();
    ReportStatus(" Scanning " + name + " ...");
    if (!ListWith(engine, archive, destination)) {
        ReportFailedPhase(errorsBefore);
        return;
    }
    if (decide) {
        const auto decided = decide(ListedTopLevel(engine));
        if (!decided)
            return;
        destination = *decided;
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

void ProcessArchive(const QString& archive, const QString& destination,
                    const DestinationDecision& decide) {
    if (!Readable(archive))
        return;
    if (IsUnpackKind(archive)) {
        RunPhases(Engine::Unpack, archive, destination, decide);
        return;
    }
    if (const auto seen = RecogniseUnlessStopped(archive, destination))
        RunPhases(seen->Any() ? ChooseByExtensionOrRecognition(archive, *seen) : Engine::None,
                  archive, destination, decide);
    // What the 7z library holds of the archive (its header, what its test kept) serves this
    // archive alone: an extraction that did not come, a Stop, leaves nothing behind.
    TheSevenZipEngine().EndArchive();
}

void ProcessExecutableArchive(const QString& archive, const QString& destination,
                              const DestinationDecision& decide) {
    if (!Readable(archive))
        return;
    if (const auto seen = RecogniseUnlessStopped(archive, destination))
        RunPhases(ChooseByRecognition(*seen), archive, destination, decide);
    TheSevenZipEngine().EndArchive();
}
