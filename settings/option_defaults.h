#pragma once

#include <cstdint>

// What a run does with an option that was never stored. The settings dialog and the folder
// browser show the same, so that "Apply" without a change changes nothing a run does.
inline constexpr std::uint32_t kNameFolderDefault = 0;
inline constexpr std::uint32_t kOverwriteDefault = 0;
