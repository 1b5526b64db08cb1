#pragma once

// The day this build was made, as the compiler writes its date: "Jan  3 2002". Written anew on
// every build, unlike __DATE__, which only changes when its own file is compiled again.
const char* BuildDate();
