#pragma once

// The first five icons of every list, the same in each; rows that carry no picture of their own
// (the history's, batch mode's) name them by these indexes.
struct FixedIcons {
    enum FixedIcon { Generic = 0, Ok = 1, Error = 2, Processed = 3, FolderCreated = 4 };
};
