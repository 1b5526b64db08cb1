#pragma once

#include <QString>
#include <QUrl>
#include <string>
#include <string_view>

// Linux file names are bytes, which Qt reads as UTF-8: a byte that is no part of valid UTF-8
// becomes U+FFFD there, and the text then names another file or none. Here such a byte is kept
// as the lone surrogate U+DC80..U+DCFF instead (Python's "surrogateescape"), which no valid text
// holds, so that the text gives back exactly the bytes it was read from. Names are read with
// PathFromBytes where they enter the program and written with PathBytes where they reach the
// system or a library; shown, the kept bytes read as U+FFFD (VisibleText).
namespace platform {

QString PathFromBytes(std::string_view bytes);
std::string PathBytes(const QString& path);
// The local file a "file:" URL names, from the bytes its percent-escapes stand for.
QString PathFromFileUrl(const QUrl& url);

} // namespace platform
