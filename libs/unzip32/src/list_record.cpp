#include "list_record.h"

#include "print_protocol.h"

#include <cstring>

namespace unzip32 {
namespace {

// An archive with very many entries (some 25,000) is walked again rather than held twice in
// memory.
constexpr std::size_t kLargestRecord = std::size_t{8} << 20;

} // namespace

ListRecord& ListRecord::Instance() {
    static ListRecord record;
    return record;
}

bool ListRecord::KeyOf(const RunOptions& options, Key& key) {
    if (!twlib::FileIdentity::Of(options.archivePath, key.archive))
        return false;
    key.archivePath = options.archivePath;
    key.includeNames = options.includeNames;
    key.excludeNames = options.excludeNames;
    key.caseInsensitive = options.caseInsensitive;
    key.showComment = options.showComment;
    return true;
}

void ListRecord::Drop() {
    recording_ = false;
    kept_ = false;
    text_ = std::string();
    events_ = std::vector<Event>();
}

void ListRecord::Start(const RunOptions& options) {
    Drop();
    recording_ = KeyOf(options, key_);
}

void ListRecord::Finish(int result, const USERFUNCTIONS* functions, bool directoryComplete) {
    const bool keep = recording_ && result != UZ_STOPPED && directoryComplete;
    recording_ = false;
    if (!keep) {
        Drop();
        return;
    }
    kept_ = true;
    result_ = result;
    totals_[0] = functions->TotalCompressedSize;
    totals_[1] = functions->TotalSize;
    totals_[2] = functions->CompressionFactor;
    totals_[3] = functions->NumMembers;
    commentLength_ = functions->CommentLength;
}

std::uint32_t ListRecord::Store(const char* text, std::size_t length) {
    const auto at = static_cast<std::uint32_t>(text_.size());
    text_.append(text, length);
    text_ += '\0';
    if (text_.capacity() + events_.capacity() * sizeof(Event) > kLargestRecord) {
        Drop();
        return 0;
    }
    return at;
}

void ListRecord::Printed(std::string_view text) {
    if (!recording_)
        return;
    Event event{Kind::Print};
    event.text = Store(text.data(), text.size());
    event.length = static_cast<std::uint32_t>(text.size());
    events_.push_back(event);
}

void ListRecord::Listed(std::uint32_t size, std::uint32_t compressedSize, std::uint32_t ratio,
                        const std::tm& local, char flag, const std::string& name,
                        const char* method, std::uint32_t crc, char encrypted) {
    if (!recording_)
        return;
    Event event{Kind::Listing};
    event.flag = flag;
    event.encrypted = encrypted;
    event.text = Store(name.data(), name.size());
    event.method = Store(method, std::strlen(method));
    const std::uint32_t numbers[9] = {size,
                                      compressedSize,
                                      ratio,
                                      static_cast<std::uint32_t>(local.tm_mon + 1),
                                      static_cast<std::uint32_t>(local.tm_mday),
                                      static_cast<std::uint32_t>(local.tm_year + 1900),
                                      static_cast<std::uint32_t>(local.tm_hour),
                                      static_cast<std::uint32_t>(local.tm_min),
                                      crc};
    std::memcpy(event.numbers, numbers, sizeof numbers);
    events_.push_back(event);
}

void ListRecord::Serviced(const std::string& name, std::uint32_t size, std::uint64_t listedSize,
                          std::uint64_t listedEntries) {
    if (!recording_)
        return;
    Event event{Kind::Service};
    event.text = Store(name.data(), name.size());
    event.numbers[0] = size;
    event.listedSize = listedSize;
    event.listedEntries = listedEntries;
    events_.push_back(event);
}

bool ListRecord::Replay(const RunOptions& options, USERFUNCTIONS* functions, int& result) {
    Key key;
    if (!kept_ || !KeyOf(options, key) || !(key == key_))
        return false;
    functions->TotalCompressedSize = totals_[0];
    functions->TotalSize = totals_[1];
    functions->CompressionFactor = totals_[2];
    functions->NumMembers = totals_[3];
    functions->CommentLength = commentLength_;
    Printer printer(functions, options.quiet, options.archivePath);
    for (const Event& event : events_) {
        const char* text = text_.data() + event.text;
        switch (event.kind) {
        case Kind::Print:
            printer.Emit(std::string_view(text, event.length));
            break;
        case Kind::Listing:
            if (functions->listing != nullptr) {
                const auto* n = event.numbers;
                functions->listing(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], event.flag, text,
                                   text_.data() + event.method, n[8], event.encrypted);
            }
            break;
        case Kind::Service:
            if (functions->service != nullptr && functions->service(text, event.numbers[0]) != 0) {
                printer.ListTotals(event.listedSize, event.listedEntries);
                result = UZ_STOPPED;
                return true;
            }
            break;
        }
    }
    result = result_;
    return true;
}

} // namespace unzip32
