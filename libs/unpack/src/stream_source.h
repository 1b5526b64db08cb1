#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace unpack {

// The decompressed bytes of an archive file, block by block, with every check its compressor
// offers: a stream reported whole has passed them all.
class StreamSource {
public:
    virtual ~StreamSource() = default;
    // The next block (valid until the next call) and its size; 0 at the end, -1 on damage or a
    // read error, with the reason in Error().
    virtual long long Next(const void*& block) = 0;
    virtual const std::string& Error() const = 0;
    // The compressor's name, such as "gzip".
    virtual std::string Compression() const = 0;
};

// The stream of a compressed file, or nothing for a file no compressor made (with `openError`
// set when the file could not be read at all).
std::unique_ptr<StreamSource> OpenCompressedStream(const std::string& path, int& openError);

} // namespace unpack
