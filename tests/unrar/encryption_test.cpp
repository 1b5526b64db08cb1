#include "crypt/crypt15.h"
#include "crypt/crypt20.h"
#include "crypt/rar_keys.h"
#include "support/fixtures.h"
#include "support/rar_writer.h"
#include "unpack_test_io.h"
#include "unrar_client.h"

#include <gtest/gtest.h>
#include <nettle/pbkdf2.h>

namespace {

namespace fs = std::filesystem;
using tw::test::Destination;
using tw::test::File;
using tw::test::RarFormat;
using tw::test::RarTestEntry;
using tw::test::RarTestOptions;
using tw::test::RunArchive;
using tw::test::RunOptions;
using tw::test::Write;

// The AES key is plain PBKDF2; the checksum key and check value continue the same chain.
TEST(UnrarKeys, Rar5KeyIsPbkdf2OfThePassword) {
    std::array<std::uint8_t, 16> salt{};
    for (std::size_t i = 0; i < salt.size(); ++i)
        salt[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const std::string password = "pässword";
    std::array<std::uint8_t, 32> expected{};
    pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const std::uint8_t*>(password.data()),
                       1u << 10, salt.size(), salt.data(), expected.size(), expected.data());
    const auto keys = unrar::DeriveRar5Key(password, salt, 10);
    EXPECT_EQ(keys.key, expected);
    EXPECT_NE(keys.hashKey, keys.key);
    EXPECT_NE(unrar::DeriveRar5Key("other", salt, 10).check, keys.check);
}

TEST(UnrarEncryption, Rar5DataWithTheRightPasswordOnlyAndNothingLeftBehind) {
    TW_REQUIRE_SHARED_FIXTURES(fixtures, "rar");
    const auto archive = fixtures / "rar5-psw.rar";
    // stest2.txt is stored, so its tweaked CRC checks the key, the cipher and the checksum key.
    const auto right = Destination("right");
    RunOptions options{RAR_OM_EXTRACT, RAR_EXTRACT, right};
    options.password = "password";
    const auto extracted = RunArchive(archive, options);
    ASSERT_EQ(extracted.entries.size(), 2u);
    EXPECT_EQ(extracted.entries[1].name, "stest2.txt");
    EXPECT_EQ(extracted.entries[1].processResult, 0);
    EXPECT_EQ(fs::file_size(right / "stest2.txt"), 2048u);

    const auto wrong = Destination("wrong");
    options.destination = wrong;
    options.password = "Password";
    const auto refused = RunArchive(archive, options);
    ASSERT_EQ(refused.entries.size(), 2u);
    for (const auto& entry : refused.entries)
        EXPECT_EQ(entry.processResult, ERAR_BAD_PASSWORD) << entry.name;
    EXPECT_TRUE(fs::is_empty(wrong));

    options.password.reset();
    EXPECT_EQ(RunArchive(archive, options).entries[1].processResult, ERAR_MISSING_PASSWORD);
}

// RAR 2.0's own cipher, on an archive the archiver made: the entries' CRCs check key and cipher.
TEST(UnrarEncryption, Rar20CipherOnARealArchive) {
    TW_REQUIRE_SHARED_FIXTURES(fixtures, "rar");
    const auto archive = fixtures / "rar202-comment-psw.rar";
    const auto right = Destination("right");
    RunOptions options{RAR_OM_EXTRACT, RAR_EXTRACT, right};
    options.password = "password";
    const auto extracted = RunArchive(archive, options);
    ASSERT_EQ(extracted.entries.size(), 2u);
    for (const auto& entry : extracted.entries)
        EXPECT_EQ(entry.processResult, 0) << entry.name;
    EXPECT_EQ(tw::test::RarCrc32(tw::test::ReadFile(right / "FILE1.TXT")), 0x7a197dbau);
    EXPECT_EQ(tw::test::RarCrc32(tw::test::ReadFile(right / "FILE2.TXT")), 0x785fc3e3u);

    const auto wrong = Destination("wrong");
    options.destination = wrong;
    options.password = "Password";
    for (const auto& entry : RunArchive(archive, options).entries)
        EXPECT_EQ(entry.processResult, ERAR_BAD_PASSWORD) << entry.name;
    EXPECT_TRUE(fs::is_empty(wrong));
}

// Archives of a "s3cret" entry `secret` holding `text`, then a clear one: with the password the
// secret comes out whole; with a wrong one it is refused, nothing of it (`leftover`) stays
// behind, and the clear entry still comes out.
void ExpectOnlyThePasswordOpensTheFirstEntry(const fs::path& archive, const std::string& secret,
                                             const std::string& text, const std::string& leftover,
                                             const std::string& suffix = "") {
    const auto right = Destination("right" + suffix);
    RunOptions run{RAR_OM_EXTRACT, RAR_EXTRACT, right};
    run.password = "s3cret";
    const auto extracted = RunArchive(archive, run);
    ASSERT_EQ(extracted.entries.size(), 2u);
    EXPECT_EQ(extracted.entries[0].processResult, 0);
    EXPECT_EQ(tw::test::ReadFile(right / secret), text);

    const auto wrong = Destination("wrong" + suffix);
    run.destination = wrong;
    run.password = "s3cre";
    const auto refused = RunArchive(archive, run);
    ASSERT_EQ(refused.entries.size(), 2u);
    EXPECT_EQ(refused.entries[0].processResult, ERAR_BAD_PASSWORD);
    EXPECT_EQ(refused.entries[1].processResult, 0);
    EXPECT_FALSE(fs::exists(wrong / leftover));
}

// What the archiver stores for an entry of this version encrypted with this password.
std::string SealOld(std::uint32_t version, const std::string& text, const std::string& password) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (version == 15) {
        unrar::test::MemoryInput plain(bytes);
        unrar::Crypt15Input stream(plain, password); // a key stream: sealing is unsealing
        stream.Read(bytes.data(), bytes.size());
    } else {
        bytes.resize((bytes.size() + 15) / 16 * 16);
        unrar::Crypt20 cipher(password);
        for (std::size_t at = 0; at < bytes.size(); at += 16)
            cipher.EncryptBlock(bytes.data() + at);
    }
    return {bytes.begin(), bytes.end()};
}

// RAR 1.5 and 2.0 entries are sealed by the cipher of their version; only the CRC can tell a
// wrong password, and the refused file is not left behind.
TEST(UnrarEncryption, OldCiphersFollowTheEntrysVersion) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + " of an old encrypted file\n";
    for (const std::uint32_t version : {15u, 20u}) {
        SCOPED_TRACE(version);
        RarTestEntry secret = File("secret.txt", text, true);
        secret.unpVer = version;
        secret.packed = SealOld(version, text, "s3cret");
        const auto archive = Write("v" + std::to_string(version) + ".rar",
                                   tw::test::MakeRar({secret, File("open.txt", "clear", false)}));
        ExpectOnlyThePasswordOpensTheFirstEntry(archive, "secret.txt", text, "secret.txt",
                                                std::to_string(version));
    }
}

// Without a check value only the CRC tells a wrong password; the folder made for the entry
// goes again with the refused file.
TEST(UnrarEncryption, Rar5DataWithoutACheckValue) {
    RarTestOptions options{RarFormat::Rar5};
    options.password = "s3cret";
    const std::string text(1000, 'e');
    const auto archive = Write("d.rar", tw::test::MakeRar({File("in/secret.txt", text, true),
                                                           File("open.txt", "clear", false)},
                                                          options));
    ExpectOnlyThePasswordOpensTheFirstEntry(archive, "in/secret.txt", text, "in");
}

// Encrypted headers: the archive opens with ERAR_MISSING_PASSWORD and a handle, and the headers
// are read once RARSetPassword gave the password.
TEST(UnrarEncryption, HeadersAreReadWithThePasswordSetAfterOpening) {
    struct Case {
        std::string what;
        fs::path archive;
        std::string password;
        std::vector<std::string> names;
    };
    std::vector<Case> cases;
    RarTestOptions options{RarFormat::Rar5};
    options.password = "hidden names";
    options.encryptHeaders = true;
    cases.push_back(
        {"rar5",
         Write("h.rar", tw::test::MakeRar(
                            {File("a.txt", "alpha", false), File("b.txt", "beta", true)}, options)),
         options.password,
         {"a.txt", "b.txt"}});
    const auto fixtures = tw::test::SharedFixtures("rar");
    if (!fixtures.empty())
        cases.push_back({"rar3",
                         fixtures / "read_format_rar_encryption_header.rar",
                         "12345678",
                         {"foo.txt", "bar.txt"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions run{RAR_OM_LIST};
        const auto locked = RunArchive(c.archive, run);
        EXPECT_EQ(locked.openResult, unsigned{ERAR_MISSING_PASSWORD});
        EXPECT_EQ(locked.endResult, ERAR_MISSING_PASSWORD);
        EXPECT_TRUE(locked.entries.empty());

        run.password = c.password + "x";
        const auto wrong = RunArchive(c.archive, run);
        EXPECT_EQ(wrong.endResult, ERAR_BAD_PASSWORD);
        EXPECT_TRUE(wrong.entries.empty());

        run.password = c.password;
        const auto listed = RunArchive(c.archive, run);
        EXPECT_EQ(listed.endResult, ERAR_END_ARCHIVE);
        EXPECT_EQ(tw::test::Names(listed), c.names);
    }
    const auto dest = Destination("out");
    RunOptions run{RAR_OM_EXTRACT, RAR_EXTRACT, dest};
    run.password = options.password;
    const auto extracted = RunArchive(cases[0].archive, run);
    ASSERT_EQ(extracted.entries.size(), 2u);
    EXPECT_EQ(extracted.entries[1].processResult, 0);
    EXPECT_EQ(tw::test::ReadFile(dest / "b.txt"), "beta");
}

} // namespace
