/*
 * Forks a child that extracts a 256 MiB one-entry ZIP into an empty folder. The parent watches
 * through /proc for the regular file the child holds open under that folder and sends SIGKILL once
 * it passes 8 MiB. The test then requires that the kill came mid-write and that the folder is left
 * empty.
 */
#include "support/temp_home.h"
#include "unzip_call.h"

#include <archive.h>
#include <archive_entry.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One deflated entry of `size` bytes of one letter: large to write, small to store. Not zeros,
// which the file would hold as holes, never growing until its end.
void WriteRepetitiveZip(const fs::path& path, std::size_t size) {
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_set_format_option(writer, "zip", "compression-level", "1");
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, "big.bin");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK);
    // Writes whole 1 MiB blocks, so the 256 MiB asked for below is exactly 256 blocks.
    const std::string block(1 << 20, 'z');
    for (std::size_t written = 0; written < size; written += block.size())
        archive_write_data(writer, block.data(), block.size());
    archive_entry_free(entry);
    archive_write_close(writer);
    archive_write_free(writer);
}

// The size of a file that `pid` holds open in `folder`, or -1.
long long OpenFileSizeIn(pid_t pid, const fs::path& folder) {
    std::error_code error;
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    // Once the process has gone the fd directory cannot be read, so the loop yields nothing and
    // the result is -1. stat on the fd link follows it to the open file. Only a target under
    // folder plus a slash counts, so a sibling named out2 would not match out.
    for (const auto& fd : fs::directory_iterator(fds, error)) {
        const fs::path target = fs::read_symlink(fd.path(), error);
        struct stat info {};
        if (!error && target.string().rfind(folder.string() + "/", 0) == 0 &&
            stat(fd.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return info.st_size;
    }
    return -1;
}

} // namespace

TEST(UnzipInterrupted, AKilledExtractionLeavesNothingInTheDestination) {
    const fs::path work = tw::test::CurrentHome().work;
    const fs::path out = work / "out";
    fs::create_directories(out);
    WriteRepetitiveZip(work / "big.zip", std::size_t{256} << 20);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tw::test::UnzipCall call(work / "big.zip");
        call.Extract(out);
        // _exit returns the library's result as the exit status without running the child's copy
        // of exit handlers or gtest teardown.
        _exit(call.Run());
    }
    bool killed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!killed && std::chrono::steady_clock::now() < deadline) {
        // 8 << 20 is 8388608 bytes, about 1/32 of the entry, so the kill lands while writing is
        // under way. A child that exits first ends the loop with killed still false.
        if (OpenFileSizeIn(child, out) > (8 << 20))
            killed = kill(child, SIGKILL) == 0;
        if (waitpid(child, nullptr, WNOHANG) == child)
            break;
    }
    // Kills anyway so the blocking waitpid below cannot wait on an extraction still running.
    if (!killed)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(killed) << "the extraction was not caught half-way";
    EXPECT_TRUE(WIFSIGNALED(status));
    // The streamed path is evaluated only when the check fails, so the iterator is dereferenced
    // only on a folder that is not empty.
    EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
}
