// tw-bench-ace-alone ARCHIVE DEST
//
// The reference of batch_vs_libraries.sh: libunacev2 driven through unacev2.h as a minimal
// caller would, with routines that only say go on: the operations a run makes through the ACE
// engine, the probe's ACETest, then ACEList, ACETest and ACEExtract below DEST. Exit status 1
// when one fails.
#include "unacev2.h"

#include <cstdio>

namespace {

int32_t GoOn(AceCallbackRecord*) {
    return ACE_ANSWER_OK;
}

int32_t Stop(AceCallbackRecord*) {
    return ACE_ANSWER_CANCEL;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE DEST\n", argv[0]);
        return 2;
    }
    AceInitRecord init{};
    init.infoRoutine = GoOn;
    init.errorRoutine = Stop;
    init.requestRoutine = GoOn;
    init.stateRoutine = GoOn;
    ACEInitDll(&init);

    const AceFileSelection everything{"", "", "", 0};
    AceListRecord list{};
    list.files = everything;
    AceTestRecord test{};
    test.files = everything;
    AceExtractRecord extract{};
    extract.files = everything;
    extract.destination = argv[2];
    const bool ok =
        ACETest(argv[1], &test) == ACE_RESULT_OK && ACEList(argv[1], &list) == ACE_RESULT_OK &&
        ACETest(argv[1], &test) == ACE_RESULT_OK && ACEExtract(argv[1], &extract) == ACE_RESULT_OK;
    if (!ok)
        std::fprintf(stderr, "%s: an operation failed\n", argv[1]);
    return ok ? 0 : 1;
}
