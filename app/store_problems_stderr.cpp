/*
 * Prints each pending settings-store problem to standard error as a line prefixed "tamblewick: ".
 * It prints once now, for the problems met so far, and again each time the store's notifier fires.
 */
#include "app/store_problems_stderr.h"

#include "platform/store_problems.h"
#include "platform/terminal.h"

namespace registry = platform::registry;

void ReportStoreProblemsOnStandardError() {
    const auto print = [] {
        for (const auto& problem : registry::TakeStoreProblems())
            platform::terminal::Write(platform::terminal::Stream::Error,
                                      "tamblewick: " + registry::DescribeStoreProblem(problem) +
                                          "\n");
    };
    registry::SetStoreProblemNotifier(print);
    print();
}
