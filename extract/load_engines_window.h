#pragma once

// Loads the three libraries at window start (extract/load_engines.h), naming each one that fails
// in a message box.
void LoadEngines();
