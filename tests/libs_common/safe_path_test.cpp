#include "twlib/safe_path.h"

#include <gtest/gtest.h>

namespace {

// A name refused as a path may still name the destination itself ("./" of `bsdtar -cf x.zip .`),
// which a folder entry may do harmlessly.
TEST(LibsCommon, SafeRelativePaths) {
    struct Case {
        std::string name;
        const char* expected; // null: refused
        bool destinationItself = false;
    };
    const Case cases[] = {
        {"a/b/c.txt", "a/b/c.txt"},
        {"a\\b\\c.txt", "a/b/c.txt"},
        {"./a//b/./c", "a/b/c"},
        {"dir/", "dir"},
        {"a/../b", nullptr},
        {"../../../../tmp/x", nullptr},
        {"..\\evil", nullptr},
        {"/etc/passwd", nullptr},
        {"\\windows\\x", nullptr},
        {"C:\\x.txt", nullptr},
        {"c:x.txt", nullptr},
        {"", nullptr},
        {"./", nullptr, true},
        {".", nullptr, true},
        {".\\./", nullptr, true},
        {"/.", nullptr},
        {"C:.", nullptr},
        {std::string(".\0", 2), nullptr},
        {std::string("a\0b", 3), nullptr},
        {"..foo/bar..", "..foo/bar.."},
        // Control characters, C0, DEL and C1 in UTF-8, become visible; other text stays.
        {"line\nbreak\r.txt", "line_break_.txt"},
        {"\x1b[31mred\x7f", "_[31mred_"},
        {"next\xc2\x85line\xc2\xa0nbsp", "next_line\xc2\xa0nbsp"},
        {"dir\x01/f\x1f", "dir_/f_"},
    };
    for (const auto& c : cases) {
        const auto safe = twlib::SafeRelativePath(c.name);
        if (c.expected) {
            ASSERT_TRUE(safe) << c.name;
            EXPECT_EQ(*safe, c.expected);
        } else {
            EXPECT_FALSE(safe) << c.name;
        }
        EXPECT_EQ(twlib::NamesDestinationItself(c.name), c.destinationItself) << c.name;
    }
}

TEST(LibsCommon, LinkTargetsByTheirText) {
    EXPECT_TRUE(twlib::LinkTargetStaysInside("a/link", "b.txt"));
    EXPECT_TRUE(twlib::LinkTargetStaysInside("a/link", "../top.txt"));
    EXPECT_FALSE(twlib::LinkTargetStaysInside("a/link", "../../out"));
    EXPECT_FALSE(twlib::LinkTargetStaysInside("link", "/etc/passwd"));
    EXPECT_FALSE(twlib::LinkTargetStaysInside("link", "C:\\x"));
    EXPECT_FALSE(twlib::LinkTargetStaysInside("link", ""));
}

} // namespace
