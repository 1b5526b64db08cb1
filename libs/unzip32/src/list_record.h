#pragma once

#include "options.h"
#include "twlib/file_identity.h"
#include "unzip32.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace unzip32 {

// What a list call said, kept until the next call: a caller that lists the same unchanged
// archive twice in a row (to recognise it, then to list it) gets the second answer without a
// second walk over its headers, callback for callback, the service callback's stop included.
class ListRecord {
public:
    static ListRecord& Instance();

    // Plays the record back when it answers this call; false when the call must walk.
    bool Replay(const RunOptions& options, USERFUNCTIONS* functions, int& result);
    // Starts recording a list call; Finish keeps it when it can stand for the next one.
    void Start(const RunOptions& options);
    void Finish(int result, const USERFUNCTIONS* functions, bool directoryComplete);
    void Drop();
    bool Recording() const { return recording_; }

    void Printed(std::string_view text);
    void Listed(std::uint32_t size, std::uint32_t compressedSize, std::uint32_t ratio,
                const std::tm& local, char flag, const std::string& name, const char* method,
                std::uint32_t crc, char encrypted);
    void Serviced(const std::string& name, std::uint32_t size, std::uint64_t listedSize,
                  std::uint64_t listedEntries);

private:
    struct Key {
        twlib::FileIdentity archive;
        std::string archivePath;
        std::vector<std::string> includeNames;
        std::vector<std::string> excludeNames;
        bool caseInsensitive = false;
        bool showComment = false;
        bool operator==(const Key&) const = default;
    };
    enum class Kind : std::uint8_t { Print, Listing, Service };
    // Texts live in text_, NUL-terminated; a listing's numbers in numbers[].
    struct Event {
        Kind kind;
        char flag = 0;
        char encrypted = 0;
        std::uint32_t text = 0;   // printed text, entry name
        std::uint32_t length = 0; // of a printed text
        std::uint32_t method = 0; // of a listing
        std::uint32_t numbers[9] = {};
        std::uint64_t listedSize = 0;
        std::uint64_t listedEntries = 0;
    };
    static bool KeyOf(const RunOptions& options, Key& key);
    std::uint32_t Store(const char* text, std::size_t length);

    bool recording_ = false;
    bool kept_ = false;
    Key key_;
    std::string text_;
    std::vector<Event> events_;
    int result_ = UZ_OK;
    std::uint32_t totals_[4] = {};
    std::uint16_t commentLength_ = 0;
};

} // namespace unzip32
