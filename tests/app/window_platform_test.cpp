// How the window reaches the display: Wayland natively, X11 when Qt's Wayland support is
// missing, and words instead of Qt's abort when no window can open.
#include "platform/window_platform.h"
#include "support/fixtures.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace {

using platform::window_platform::Choice;
using platform::window_platform::Choose;

TEST(WindowPlatform, TheChoiceFollowsTheDisplaysAndTheInstalledPlugIns) {
    const struct {
        const char* name;
        QString named, waylandDisplay, xDisplay, inputMethod;
        QStringList plugins;
        QByteArray platform; // set for the start, or empty
        bool compose;
        QString problem; // a part of it; empty: none
        QString note;
    } cases[] = {
        {"Wayland natively",
         {},
         u"wayland-0"_qs,
         u":0"_qs,
         {},
         {u"wayland-generic"_qs, u"xcb"_qs},
         "wayland",
         true,
         {},
         {}},
        {"an input method keeps Wayland's text input",
         {},
         u"wayland-0"_qs,
         {},
         u"ibus"_qs,
         {u"wayland-generic"_qs},
         "wayland",
         false,
         {},
         {}},
        {"XWayland without qt6-wayland",
         {},
         u"wayland-0"_qs,
         u":0"_qs,
         {},
         {u"xcb"_qs},
         "xcb",
         false,
         {},
         u"qt6-wayland"_qs},
        {"neither", {}, u"wayland-0"_qs, {}, {}, {u"xcb"_qs}, {}, false, u"qt6-wayland"_qs, {}},
        {"no display", {}, {}, {}, {}, {u"xcb"_qs}, {}, false, u"xvfb-run"_qs, {}},
        {"a Wayland display that is not there",
         {},
         u"gone"_qs,
         {},
         {},
         {u"wayland-generic"_qs},
         {},
         false,
         u"\"gone\""_qs,
         {}},
        {"the user's choice stands",
         u"offscreen"_qs,
         u"wayland-0"_qs,
         {},
         {},
         {u"offscreen"_qs},
         {},
         false,
         {},
         {}},
        {"the user's choice, missing",
         u"wayland"_qs,
         u"wayland-0"_qs,
         {},
         {},
         {u"xcb"_qs},
         {},
         false,
         u"\"wayland\""_qs,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = tw::test::Work() / c.name;
        for (const QString& plugin : c.plugins)
            tw::test::WriteFile(folder / "platforms" / ("libq" + plugin.toStdString() + ".so"), "");
        // The socket is always named wayland-0, so a WAYLAND_DISPLAY of "gone" names nothing that
        // exists.
        tw::test::WriteFile(folder / "wayland-0", ""); // the compositor's socket
        const tw::test::ScopedEnvironment runtime("XDG_RUNTIME_DIR",
                                                  QString::fromStdString(folder.string()));
        const tw::test::ScopedEnvironment named("QT_QPA_PLATFORM", c.named);
        const tw::test::ScopedEnvironment wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        const tw::test::ScopedEnvironment x("DISPLAY", c.xDisplay);
        const tw::test::ScopedEnvironment im("QT_IM_MODULE", c.inputMethod);
        // These two are cleared so that only QT_IM_MODULE speaks of an input method.
        const tw::test::ScopedEnvironment gtk("GTK_IM_MODULE", {});
        const tw::test::ScopedEnvironment modifiers("XMODIFIERS", {});
        const Choice choice = Choose({QString::fromStdString(folder.string())});

        // contains() with an empty expectation always holds, so these isEmpty comparisons are what
        // check that no problem or note is given when none is expected.
        EXPECT_EQ(choice.problem.isEmpty(), c.problem.isEmpty()) << choice.problem.toStdString();
        EXPECT_TRUE(choice.problem.contains(c.problem)) << choice.problem.toStdString();
        EXPECT_EQ(choice.note.isEmpty(), c.note.isEmpty()) << choice.note.toStdString();
        EXPECT_TRUE(choice.note.contains(c.note)) << choice.note.toStdString();
        QByteArray platform;
        bool compose = false;
        // The last QT_QPA_PLATFORM wins, and compose counts only when QT_IM_MODULE is set to
        // compose. Wayland natively without an input method gets compose, while an input method
        // such as ibus keeps it off.
        for (const auto& [name, value] : choice.environment) {
            if (name == "QT_QPA_PLATFORM")
                platform = value;
            compose = compose || (name == "QT_IM_MODULE" && value == "compose");
        }
        EXPECT_EQ(platform, c.platform);
        EXPECT_EQ(compose, c.compose);
    }
}

} // namespace
