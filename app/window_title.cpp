/*
 * Builds the window title from the program name and the version text.
 */
#include "app/window_title.h"

#include "platform/version.h"

QString WindowTitle() {
    return u"Tamblewick "_qs + QString::fromStdString(platform::ProgramVersion());
}
