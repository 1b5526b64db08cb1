#include "extract/load_engines.h"

#include "engines/ace_engine.h"
#include "engines/engine_conventions.h"
#include "engines/rar_engine.h"
#include "engines/sevenz_engine.h"
#include "engines/unpack_engine.h"
#include "engines/zip_engine.h"

void LoadEngines(const std::function<void(const QString& message)>& showMessage) {
    ExclusionMasks().clear();
    if (!TheAceEngine().Load(showMessage)) {
        showMessage("Cannot find unacev2.dll");
        TheAceEngine().Unload();
    }
    if (!TheRarEngine().Load()) {
        showMessage("Cannot find unrar.dll");
        TheRarEngine().Unload();
    }
    if (!TheZipEngine().Load()) {
        showMessage("Cannot find unzip32.dll");
        TheZipEngine().Unload();
    }
    // Optional: without them the three run as ever, and their kinds are refused archive by
    // archive, saying why.
    if (!TheSevenZipEngine().Load())
        TheSevenZipEngine().Unload();
    if (!TheUnpackEngine().Load())
        TheUnpackEngine().Unload();
}

void UnloadEngines() {
    TheAceEngine().Unload();
    TheZipEngine().Unload();
    TheRarEngine().Unload();
    TheSevenZipEngine().Unload();
    TheUnpackEngine().Unload();
}
