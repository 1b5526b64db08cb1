/*
 * Decodes two on-disc forms and gives nothing, rather than a partial value, when a form is unknown
 * or a field is out of range. Names in OSTA compressed Unicode become UTF-8. 12-byte timestamps
 * become seconds since the epoch in UTC plus nanoseconds.
 */
#include "udf_text.h"

#include "udf_bytes.h"

namespace unpack::udf {
namespace {

// Encodes one code point as one to four UTF-8 bytes, chosen by its size; the callers here pass at
// most 0x10FFFF.
void AppendUtf8(std::string& text, std::uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

std::optional<std::string> DecodeName(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0)
        return std::string();
    // 254 and 255 name deleted files in UDF 2.60, in the 8- and 16-bit forms.
    const std::uint8_t compression = bytes[0];
    const bool wide = compression == 16 || compression == 255;
    if (!wide && compression != 8 && compression != 254)
        return std::nullopt;
    std::string text;
    if (!wide) {
        for (std::size_t i = 1; i < size; ++i)
            AppendUtf8(text, bytes[i]);
        return text;
    }
    // Units are read big-endian in pairs; an odd trailing byte is dropped.
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        std::uint32_t code = static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
        // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600.
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < size) {
            const std::uint32_t low = static_cast<std::uint32_t>(bytes[i + 2] << 8 | bytes[i + 3]);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                // Skips the low half, so the loop's own step moves past both.
                i += 2;
            }
        }
        // A lone surrogate is no character: it becomes the replacement character.
        AppendUtf8(text, code >= 0xD800 && code < 0xE000 ? 0xFFFD : code);
    }
    return text;
}

std::optional<Timestamp> DecodeTimestamp(const std::uint8_t* bytes) {
    const std::uint16_t typeAndZone = Le16(bytes);
    const int year = static_cast<std::int16_t>(Le16(bytes + 2));
    const int month = bytes[4], day = bytes[5], hour = bytes[6], minute = bytes[7];
    const int second = bytes[8];
    const int centiseconds = bytes[9], hundredsOfMicro = bytes[10], micro = bytes[11];
    // A second of 60 is allowed for a leap second.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60 || centiseconds > 99 || hundredsOfMicro > 99 || micro > 99)
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm reads the fields as UTC and normalises them, so day 31 of a 30-day month rolls into
    // the next month rather than failing.
    const std::time_t local = timegm(&fields);
    if (local == static_cast<std::time_t>(-1))
        return std::nullopt;
    // A 12-bit signed offset from UTC in minutes; -2047 when the writer did not know it.
    int zone = typeAndZone & 0x0FFF;
    // Sign-extends the 12 bits: 0xFFF becomes -1.
    if (zone & 0x0800)
        zone -= 0x1000;
    // The offset is applied only when the type nibble is 1 and the offset lies within a day;
    // otherwise the time is taken as UTC.
    const bool zoned = (typeAndZone >> 12) == 1 && zone >= -1440 && zone <= 1440;
    Timestamp stamp;
    // Subtracting the offset gives UTC: 12:00 at +60 minutes is 11:00 UTC.
    stamp.seconds = local - (zoned ? zone * 60 : 0);
    // The three sub-second fields are summed in microseconds, then multiplied by 1000 to give
    // nanoseconds.
    stamp.nanoseconds = (centiseconds * 10000L + hundredsOfMicro * 100L + micro) * 1000L;
    return stamp;
}

} // namespace unpack::udf
