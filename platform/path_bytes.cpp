#include "platform/path_bytes.h"

#include <QByteArrayView>

namespace platform {
namespace {

constexpr char16_t kKeptByte = 0xDC00;

// The length of the valid UTF-8 sequence at the start of `bytes` and its code point; 0 when
// the first byte starts none (overlong forms, surrogates and values past U+10FFFF included).
std::size_t ValidSequence(std::string_view bytes, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < minimum || code > 0x10FFFF || surrogate ? 0 : length;
}

bool IsKeptByte(char16_t c) {
    return c >= kKeptByte + 0x80 && c <= kKeptByte + 0xFF;
}

} // namespace

QString PathFromBytes(std::string_view bytes) {
    if (QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8())
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    while (!bytes.empty()) {
        const auto first = static_cast<unsigned char>(bytes.front());
        char32_t code = first;
        std::size_t length = first < 0x80 ? 1 : ValidSequence(bytes, code);
        if (length == 0) {
            code = kKeptByte + first;
            length = 1;
        }
        text.append(QString::fromUcs4(&code, 1));
        bytes.remove_prefix(length);
    }
    return text;
}

std::string PathBytes(const QString& path) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(path.size()));
    qsizetype plainFrom = 0;
    const auto flushPlain = [&](qsizetype to) {
        bytes += QStringView(path).mid(plainFrom, to - plainFrom).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (IsKeptByte(c)) {
            flushPlain(i);
            bytes += static_cast<char>(c - kKeptByte);
            plainFrom = i + 1;
        }
    }
    flushPlain(path.size());
    return bytes;
}

QString PathFromFileUrl(const QUrl& url) {
    // Qt keeps an escape that is no UTF-8 as it stands; toLocalFile() would make it U+FFFD.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString path = PathFromBytes(bytes.toStdString());
    return url.host().isEmpty() ? path : u"//"_qs + url.host() + path;
}

} // namespace platform
