// The window tells of a settings store it cannot use, once, whichever threads meet the problem.
#include "app/main_dialog.h"
#include "app/store_problem_notice.h"
#include "platform/registry.h"
#include "platform/store_problems.h"
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "ui_support/ui_test_support.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Two ways the store file becomes unusable: a folder where the file belongs, or 4096 bytes that
// are not a database. Each message must name the file.
TEST(StoreProblemNotice, TheWindowSaysOnceThatTheStoreIsUnusableOrWasMovedAside) {
    tw::test::EnsureApplication();
    const fs::path file = tw::test::CurrentHome().config / "tamblewick" / "registry.sqlite3";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* says;
    };
    const Case cases[] = {
        {"a folder", [&] { fs::create_directories(file); }, "cannot be opened: it is a folder"},
        {"damaged", [&] { tw::test::WriteFile(file, std::string(4096, 'x')); }, "was damaged"},
    };
    for (const Case& c : cases) {
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        c.make();
        // Called with the result dropped, before the window exists, so that only problems met in
        // this case reach the notice.
        platform::registry::TakeStoreProblems();
        tw::test::ModalWatcher watcher;
        {
            MainDialog window(QStringList{});
            const StoreProblemNotice notice(window);
            // A read on another thread and a write on this one both meet the problem, yet the
            // window must show a single box.
            std::thread([] {
                ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Last View"_qs, 0);
            }).join();
            WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Last View"_qs, 1);
            ASSERT_TRUE(tw::test::WaitUntil([&] { return !watcher.Boxes().isEmpty(); })) << c.name;
            // The condition is always false, so this just waits 300 ms for a second box to appear.
            tw::test::WaitUntil([] { return false; }, 300);
        }
        ASSERT_EQ(watcher.Boxes().size(), 1) << c.name;
        const auto& box = watcher.Boxes().first();
        EXPECT_EQ(box.title, u"Error") << c.name;
        EXPECT_TRUE(box.text.contains(QString::fromStdString(file.string()))) << c.name;
        EXPECT_TRUE(box.text.contains(QString::fromLatin1(c.says))) << box.text.toStdString();
    }
}

} // namespace
