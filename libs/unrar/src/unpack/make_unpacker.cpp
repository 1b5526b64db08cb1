#include "unpack15.h"
#include "unpack20.h"
#include "unpack29.h"
#include "unpack50.h"
#include "unpacker.h"

namespace unrar {

std::unique_ptr<Unpacker> MakeUnpacker(unsigned version, std::uint64_t dictionarySize) {
    switch (version) {
    case 10: // RAR 1.3 and 1.4 compress as RAR 1.5 does
    case 13:
    case 15:
        return MakeUnpack15(dictionarySize);
    case 20:
    case 26:
        return MakeUnpack20(dictionarySize);
    case 29:
    case 36:
        return MakeUnpack29(dictionarySize);
    case 50:
    case 70:
        return MakeUnpack50(dictionarySize, version == 70);
    default:
        return nullptr;
    }
}

} // namespace unrar
