#pragma once

// Tells the user of settings-store problems (platform/store_problems.h) on standard error, for the
// starts that open no window: those met so far and those met later, each once.
void ReportStoreProblemsOnStandardError();
