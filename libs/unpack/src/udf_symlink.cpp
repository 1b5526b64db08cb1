/*
 * Turns a symbolic link's recorded path components into one target string. Each component is a
 * type byte, a length byte, two further bytes, then `length` name bytes, walked in order. A root
 * component resets the target to "/", and the others are joined with "/".
 */
#include "udf_symlink.h"

#include "udf_text.h"

namespace unpack::udf {

std::optional<std::string> DecodeSymlink(const std::vector<std::uint8_t>& data) {
    std::string target;
    std::size_t at = 0;
    // Trailing bytes too few for a component header are ignored.
    while (at + 4 <= data.size()) {
        const std::uint8_t type = data[at];
        const std::size_t length = data[at + 1];
        // A name running past the data makes the whole link damaged.
        if (at + 4 + length > data.size())
            return std::nullopt;
        std::string component;
        switch (type) {
        case 1: // the root of the file system the link lies on
        case 2: // the root of this volume
            // A root discards what came before, so root then "usr" gives "/usr".
            target = "/";
            break;
        case 3:
            component = "..";
            break;
        case 4:
            component = ".";
            break;
        case 5: {
            auto name = DecodeName(data.data() + at + 4, length);
            if (!name || name->empty())
                return std::nullopt;
            component = std::move(*name);
            break;
        }
        default:
            return std::nullopt;
        }
        if (!component.empty()) {
            // No slash is added after a bare "/", so the result is "/usr", not "//usr".
            if (!target.empty() && target.back() != '/')
                target += '/';
            target += component;
        }
        at += 4 + length;
    }
    if (target.empty())
        return std::nullopt;
    return target;
}

} // namespace unpack::udf
