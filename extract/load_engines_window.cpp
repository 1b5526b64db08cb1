#include "extract/load_engines_window.h"

#include "extract/load_engines.h"

#include <QMessageBox>

void LoadEngines() {
    LoadEngines([](const QString& message) { QMessageBox::critical(nullptr, "Error", message); });
}
