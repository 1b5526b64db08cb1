#include "extract/archive_processing.h"

#include "archives/naming.h"
#include "engines/ace_engine.h"
#include "engines/rar_engine.h"
#include "engines/zip_engine.h"
#include "platform/file_access.h"
#include "reporting/reporting.h"
#include "reporting/run_state.h"

#include <QStringList>

namespace {

enum class Engine { None, Zip, Rar, Ace };

struct Recognition {
    bool zip = false;
    bool ace = false;
    bool rar = false;
};

// The probes in their fixed order; the asking stops at the first that says yes.
Recognition Recognise(const QString& archive) {
    Recognition seen;
    seen.zip = TheZipEngine().Probe(archive);
    if (!seen.zip)
        seen.ace = TheAceEngine().Probe(archive);
    if (!seen.zip && !seen.ace)
        seen.rar = TheRarEngine().Probe(archive);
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
    return Engine::None;
}

Engine ChooseByRecognition(const Recognition& seen) {
    if (seen.zip)
        return Engine::Zip;
    if (seen.rar)
        return Engine::Rar;
    if (seen.ace)
        return Engine::Ace;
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

void RunPhases(Engine engine, const QString& archive, QString destination,
               const DestinationDecision& decide) {
    const QString name = FileNameOf(archive);
    if (engine == Engine::None) {
        ReportError("", "Not a valid archive");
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
    if (engine == Engine::Rar && TheRarEngine().TestCheckedEveryEntry())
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

void ProcessArchive(const QString& archive, const QString& destination,
                    const DestinationDecision& decide) {
    if (!Readable(archive))
        return;
    const Recognition seen = Recognise(archive);
    const bool recognised = seen.zip || seen.ace || seen.rar;
    RunPhases(recognised ? ChooseByExtensionOrRecognition(archive, seen) : Engine::None, archive,
              destination, decide);
}

void ProcessExecutableArchive(const QString& archive, const QString& destination,
                              const DestinationDecision& decide) {
    if (!Readable(archive))
        return;
    RunPhases(ChooseByRecognition(Recognise(archive)), archive, destination, decide);
}
