// tw-bench-write-archives FOLDER
//
// Writes the RAR and ACE archives of batch_vs_libraries.sh with the tests' writers (stored
// entries, the only kind those write): small.rar and small.ace with 10,000 files of 4 KiB,
// large.rar and large.ace with two files of 100 MiB and 9 MiB. The contents are those of the
// ZIP archives of batch_vs_bsdtar.sh. Besides, large-lz.rar: 108 MiB of text in 36 files
// compressed by the RAR 2.9 method, each small enough for bsdtar to read.
#include "support/ace_writer.h"
#include "support/fixtures.h"
#include "support/rar3_lz_archive.h"
#include "support/rar_writer.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct File {
    std::string name;
    std::string data;
};

std::string RandomBytes(std::mt19937& random, std::size_t count) {
    std::string bytes(count, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string Repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Half random, half repetitive: what real small files are made of.
std::vector<File> SmallFiles(std::mt19937& random) {
    std::vector<File> files;
    for (int i = 0; i < 10000; ++i)
        files.push_back({"d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt",
                         RandomBytes(random, 2048) + Repeated("line of text\n", 157)});
    return files;
}

// Each MiB is half random, half zeros.
std::vector<File> LargeFiles(std::mt19937& random) {
    const std::string block = RandomBytes(random, 1 << 19) + std::string(1 << 19, '\0');
    return {{"big.bin", Repeated(block, 100)}, {"mid.bin", Repeated(block, 9)}};
}

// 3 MiB each of text in words of a made-up language, common words far more often than rare ones.
std::vector<std::pair<std::string, std::string>> TextFiles(std::mt19937& random) {
    std::vector<std::string> words(4000);
    for (auto& word : words) {
        word.resize(3 + random() % 8);
        for (auto& letter : word)
            letter = static_cast<char>('a' + random() % 26);
    }
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 36; ++i) {
        std::string text;
        while (text.size() < (std::size_t{3} << 20)) {
            // The product of two uniform picks favours the low ranks, as word frequencies do.
            const std::size_t rank = (random() % words.size()) * (random() % words.size());
            text += words[rank / words.size()];
            text += random() % 12 == 0 ? '\n' : ' ';
        }
        text.resize(std::size_t{3} << 20);
        files.emplace_back("text" + std::to_string(i) + ".txt", std::move(text));
    }
    return files;
}

std::string Rar(const std::vector<File>& files) {
    std::vector<tw::test::RarTestEntry> entries(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        entries[i].name = files[i].name;
        entries[i].data = files[i].data;
    }
    return tw::test::MakeRar(entries, {tw::test::RarFormat::Rar5});
}

std::string Ace(const std::vector<File>& files) {
    std::vector<tw::test::ace::Entry> entries(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        entries[i].name = files[i].name;
        entries[i].data = files[i].data;
    }
    return tw::test::ace::Write(entries);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::mt19937 random(1);
    const auto small = SmallFiles(random);
    tw::test::WriteFile(folder / "small.rar", Rar(small));
    tw::test::WriteFile(folder / "small.ace", Ace(small));
    const auto large = LargeFiles(random);
    tw::test::WriteFile(folder / "large.rar", Rar(large));
    tw::test::WriteFile(folder / "large.ace", Ace(large));
    tw::test::WriteFile(folder / "large-lz.rar", tw::test::Rar29Archive(TextFiles(random)));
    return 0;
}
