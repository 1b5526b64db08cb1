#pragma once

#include "engines/engine_conventions.h"
#include "engines/password_protocol.h"
#include "platform/library.h"
#include "reporting/run_state.h"
#include "support/fixtures.h"
#include "support/report_recorder.h"
#include "support/temp_home.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tw::test {

// One engine with its real library from the build, a fresh destination folder and a recorder
// of the reports for every test.
template <typename Engine, Engine& (*TheEngine)()> class EngineTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::SetLibraryFolder(BinDir().string());
        ASSERT_TRUE(Load(TheEngine()));
    }
    static bool Load(Engine& engine) {
        if constexpr (requires { engine.Load(); })
            return engine.Load();
        else
            return engine.Load(
                [](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    }
    static void TearDownTestSuite() { TheEngine().Unload(); }

    // Each archive on its own: the passwords of earlier archives are the worker's run's matter.
    void SetUp() override {
        ExclusionMasks().clear();
        StopRequested = false;
        BeginRunPasswords(false);
        std::filesystem::create_directories(dest);
        destination = QString::fromStdString(dest.string()) + "/";
    }
    void TearDown() override { SetPasswordPrompt(nullptr); }

    // The destination folder again as SetUp left it, for the next case of a test.
    void EmptyDestination() {
        std::filesystem::remove_all(dest);
        std::filesystem::create_directories(dest);
    }

    Engine& engine = TheEngine();
    std::filesystem::path work = CurrentHome().work;
    std::filesystem::path dest = work / "out";
    QString destination;
    ReportRecorder recorder;
};

} // namespace tw::test
