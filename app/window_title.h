#pragma once

#include <QString>

// "Tamblewick " + the version text: the running copy is found by exactly this title.
QString WindowTitle();
