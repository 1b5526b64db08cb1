#include "unzip32.h"

#include "extraction_loop.h"
#include "options.h"
#include "print_protocol.h"
#include "staging.h"

#include <cstddef>
#include <new>

extern "C" int Wiz_SingleEntryUnzip(int includeCount, char** includeNames, int excludeCount,
                                    char** excludeNames, UZOPTIONS* options,
                                    USERFUNCTIONS* userFunctions) {
    return Wiz_SingleEntryUnzipEx(includeCount, includeNames, excludeCount, excludeNames, options,
                                  userFunctions, nullptr);
}

extern "C" int Wiz_SingleEntryUnzipEx(int includeCount, char** includeNames, int excludeCount,
                                      char** excludeNames, UZOPTIONS* options,
                                      USERFUNCTIONS* userFunctions,
                                      const UZEXTRAOPTIONS* extraOptions) {
    if (userFunctions == nullptr)
        return UZ_BADPARAM;
    auto run =
        unzip32::ReadOptions(includeCount, includeNames, excludeCount, excludeNames, options);
    if (!run)
        return UZ_BADPARAM;
    if (extraOptions != nullptr &&
        extraOptions->structSize >= offsetof(UZEXTRAOPTIONS, keepBoth) + sizeof(uint32_t))
        run->keepBoth = extraOptions->keepBoth != 0 && !run->alwaysOverwrite && !run->onlyNewer &&
                        !run->freshen;
    // No exception may cross the C interface.
    try {
        return unzip32::RunArchive(*run, userFunctions);
    } catch (const std::bad_alloc&) {
        return UZ_MEMORY;
    } catch (...) {
        return UZ_BADSTRUCTURE;
    }
}

extern "C" void Wiz_SetStaging(int enable) {
    unzip32::Staging::Instance().Enable(enable != 0);
}

extern "C" void Wiz_SetOutcomeCallback(void (*outcome)(const UZENTRYOUTCOME* entry)) {
    unzip32::Printer::UseOutcomeCallback(outcome);
}
