#include "app/batch_mode.h"
#include "app/window_module.h"
#include "platform/time_zone.h"

int main(int argc, char** argv) {
    platform::PinLocalTimeZone();
    if (WantsBatchMode(argc, argv))
        return RunBatchMode(argc, argv);
    return RunWindowModule(argc, argv);
}
