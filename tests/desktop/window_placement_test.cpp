// The saved outer rectangle comes back exactly under a window manager, start after start.
#include "desktop/desktop_program.h"
#include "settings/settings_store.h"
#include "support/core_application.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using tw::test::DesktopProgram;
using tw::test::PollUntil;
using tw::test::SavedPlacement;
using tw::test::VirtualDesktop;

// Each case deletes this placement tree before writing its own values, so a rectangle left by an
// earlier case or test never leaks into the next one.
const QString kPlacement = kProgramKey + u"\\WindowPos"_qs;

void SavePlacement(const QRect& rect) {
    // The four fields are stored as DWORDs; a negative coordinate wraps under the unsigned cast,
    // so a Left of -10 would be written as 4294967286.
    for (const auto& [name, value] : {std::pair{u"Left"_qs, rect.x()},
                                      {u"Top"_qs, rect.y()},
                                      {u"Width"_qs, rect.width()},
                                      {u"Height"_qs, rect.height()}})
        WriteDword(HKEY_LOCAL_MACHINE, kPlacement, name, static_cast<std::uint32_t>(value));
}

TEST(WindowPlacementTest, TheSavedOuterRectangleComesBackExactlyAtEveryStart) {
    tw::test::EnsureCoreApplication();
    // Any non-empty Problem() text skips the test with that text as its reason, so a desktop that
    // cannot be set up is never counted as a failure.
    const VirtualDesktop desktop(false);
    if (!desktop.Problem().isEmpty())
        GTEST_SKIP() << desktop.Problem().toStdString();
    struct Case {
        std::optional<QRect> saved;
        QRect expected;
        int starts;
    };
    // Default case worked: (1280 - 360) / 2 = 460 and (900 - 310) / 2 = 295; the fitted case gives
    // 1280 - 2 × 50 = 1180 wide and 900 - 2 × 50 = 800 high.
    const Case cases[] = {
        // The default, centred on 1280 × 900. Now and then the window manager's frame was
        // still a stub when measured and the window opened twice as large: start after start.
        {std::nullopt, {460, 295, 360, 310}, 8},
        {QRect(100, 120, 420, 330), {100, 120, 420, 330}, 3},
        // Saved on a larger screen: fitted inside this one, 50 pixels from each edge.
        {QRect(0, 0, 3000, 2000), {50, 50, 1180, 800}, 1},
    };
    for (const Case& c : cases) {
        SettingsStore(HKEY_LOCAL_MACHINE, kPlacement).DeleteTree();
        if (c.saved)
            SavePlacement(*c.saved);
        // Every start after the first reads back what the previous Close saved, so a rectangle
        // that drifts by even one pixel shows up on a later start.
        for (int start = 1; start <= c.starts; ++start) {
            DesktopProgram program(desktop);
            const QString window = program.Window();
            ASSERT_FALSE(window.isEmpty());
            // The poll only waits and its result is not checked; a frame that never arrives is
            // reported by the SettledFrame expectation on the next line.
            PollUntil([&] { return desktop.FrameRect(window) == c.expected; });
            EXPECT_EQ(program.SettledFrame(window), c.expected) << "start " << start;
            EXPECT_EQ(program.Close(window), 0);
            EXPECT_EQ(SavedPlacement(), c.expected) << "start " << start;
        }
    }
}

TEST(WindowPlacementTest, AWindowSavedOverThePanelOpensAboveIt) {
    tw::test::EnsureCoreApplication();
    const VirtualDesktop desktop(true);
    if (!desktop.Problem().isEmpty())
        GTEST_SKIP() << desktop.Problem().toStdString();
    // The work area must first shrink below the 900-pixel screen, because the expected top below
    // is measured from the work area and not from the full screen.
    ASSERT_TRUE(PollUntil([&] { return desktop.WorkArea().height() < 900; }));
    const QRect area = desktop.WorkArea();
    SavePlacement({200, 700, 360, 310});
    DesktopProgram program(desktop);
    const QString window = program.Window();
    ASSERT_FALSE(window.isEmpty());
    // QRect's bottom() is inclusive, so bottom() + 1 is the first row below the work area; with a
    // bottom of 859 the expected top is 860 - 310 - 50 = 500, while the saved top of 700 would end
    // at 1010.
    const QRect expected(200, area.bottom() + 1 - 310 - 50, 360, 310);
    PollUntil([&] { return desktop.FrameRect(window) == expected; });
    EXPECT_EQ(program.SettledFrame(window), expected);
    EXPECT_EQ(program.Close(window), 0);
}

} // namespace
