#pragma once

namespace tw::test {

// Budgets for what a test keeps for the extraction, as the libraries read them from the
// environment (null: the default): each must give the same files and rows.
struct StagingBudget {
    const char* label;
    const char* memory;
    const char* files;
};
inline constexpr StagingBudget kStagingBudgets[] = {
    {"defaults", nullptr, nullptr}, {"spent at once", "8", "1"}, {"files only", "0", nullptr}};

} // namespace tw::test
