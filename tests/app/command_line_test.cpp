/*
 * Checks how raw command-line arguments become pieces that can be forwarded to a running copy, and
 * which paths this copy lists from them. It also covers how the /auto switch is recognised, how
 * relative arguments are made absolute, what the forwarding key holds and what the window title
 * says. CommandLinePieces turns the arguments into pieces. Each piece then goes through
 * LocalPiecePath or ForwardedPiecePath, and both return a path plus an automatic flag. TakeSwitch
 * removes one switch word from a piece. Tests that need real files write them under the fixture's
 * work folder first.
 */
#include "app/command_line.h"
#include "app/startup.h"
#include "platform/path_bytes.h"
#include "settings/settings_store.h"
#include "support/fixtures.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace {

// One table row: the raw arguments, then the expected pieces and local paths in their ';'-joined
// forms. A row with no pieces or no paths expects a null QString, which compares equal to the
// empty join.
struct Case {
    QStringList arguments;
    QString forwarded;      // the pieces joined by ";"
    QString local;          // the paths this copy lists, joined by ";"
    bool automatic = false; // a piece of it starts a run
};

// Runs each piece through LocalPiecePath, keeps the non-empty paths in piece order and ORs the
// flags. One piece carrying /auto therefore makes the whole result automatic. A piece holding only
// a switch, such as "/REMREG", adds no path.
QString LocalPaths(const QStringList& pieces, bool& automatic) {
    QStringList paths;
    // Reset here so the result never depends on the value the caller's variable held before.
    automatic = false;
    for (const QString& piece : pieces) {
        const PiecePath taken = LocalPiecePath(piece);
        if (!taken.path.isEmpty())
            paths << taken.path;
        automatic = automatic || taken.automatic;
    }
    return paths.join(u';');
}

// None of these names an existing file: the text rules apply.
TEST(CommandLine, ArgumentsThatNameNoFileFollowTheQuotedText) {
    // A switch argument after a path joins that path's piece with a blank: {"/d/A.zip", "/auto"}
    // gives the single piece "/d/A.zip /auto", whose local path is "/d/A.zip" with automatic set.
    // A lone switch stays its own piece but lists no path. The whole-line row splits on its quotes
    // into two pieces and attaches /auto to the last one. In "/gone/q"uote.zip" no file has that
    // name, so the quote is read as quoting and drops out.
    const Case cases[] = {
        {{u"/a b.zip"_qs, u"/c.zip"_qs}, u"/a b.zip;/c.zip"_qs, u"/a b.zip;/c.zip"_qs},
        // The desktop entry's "%F /auto" reads like the verb's "%1" /auto.
        {{u"/d/A.zip"_qs, u"/auto"_qs}, u"/d/A.zip /auto"_qs, u"/d/A.zip"_qs, true},
        {{u"/x.zip"_qs, u"/systray"_qs}, u"/x.zip /systray"_qs, u"/x.zip"_qs},
        {{u"/REMREG"_qs}, u"/REMREG"_qs, QString()},
        {{u"/auto"_qs}, u"/auto"_qs, QString(), true},
        {{}, QString(), QString()},
        // One argument holding blanks stays one path.
        {{u"/a.zip /b.zip"_qs}, u"/a.zip /b.zip"_qs, u"/a.zip /b.zip"_qs},
        // Switch names inside paths are no switches.
        {{u"/srv/systray/x.zip"_qs, u"/remreg.zip"_qs},
         u"/srv/systray/x.zip;/remreg.zip"_qs,
         u"/srv/systray/x.zip;/remreg.zip"_qs},
        // A whole command line in one argument, as some launchers pass it.
        {{u"\"/a b.zip\" \"/c.zip\" /auto"_qs},
         u"/a b.zip;/c.zip /auto"_qs,
         u"/a b.zip;/c.zip"_qs,
         true},
        {{u"/gone/q\"uote.zip"_qs}, u"/gone/quote.zip"_qs, u"/gone/quote.zip"_qs},
    };
    // Each row is checked three ways, and the arguments joined by '|' are printed on failure so
    // the failing row can be found.
    for (const Case& c : cases) {
        const QStringList pieces = CommandLinePieces(c.arguments);
        EXPECT_EQ(pieces.join(u';'), c.forwarded) << c.arguments.join(u'|').toStdString();
        bool automatic = false;
        EXPECT_EQ(LocalPaths(pieces, automatic), c.local) << c.arguments.join(u'|').toStdString();
        EXPECT_EQ(automatic, c.automatic) << c.arguments.join(u'|').toStdString();
    }
}

// Linux names may hold quotes, ";" and bytes that are no UTF-8: an argument naming an existing
// file is that file, on this copy's list and on the list of the copy it is handed to.
TEST(CommandLine, AnArgumentNamingAnExistingFileIsThatFile) {
    // Every name below is created as a real file first, so the rows exercise the existing-file
    // rule instead of the text rules. The quote, the quoted blank, the ';' and the raw bytes must
    // all survive unchanged in the path.
    const QString work = QString::fromStdString(tw::test::Work().string()) + u'/';
    const QString quote = work + u"q\"uote.zip"_qs;
    const QString pair = work + u"x\" \"y.zip"_qs;
    const QString semi = work + u"semi;colon /auto.zip"_qs;
    // Built from bytes and later compared through PathBytes, so the check is on the exact bytes
    // rather than on a decoded QString.
    const QString latin = platform::PathFromBytes(tw::test::Work().string() + "/latin\xe9\xff.zip");
    for (const QString& file : {quote, pair, semi, latin})
        tw::test::WriteFile(platform::PathBytes(file), "x");
    // For each expected piece, paths holds the path and flag that both readers must return. A
    // switch given before an existing file still ends up after it in the piece. "/gone.zip" names
    // no file and stays a bare piece. The switches after semi attach to semi's piece only. The "
    // /auto.zip" inside semi's own name never sets the flag.
    const struct {
        QStringList arguments;
        QStringList pieces;
        QList<PiecePath> paths; // of each piece, handed over
    } cases[] = {
        {{quote}, {quote}, {{quote, false}}},
        {{pair, semi}, {pair, semi}, {{pair, false}, {semi, false}}},
        {{latin, u"/auto"_qs}, {latin + u" /auto"_qs}, {{latin, true}}},
        {{u"/auto"_qs, quote}, {quote + u" /auto"_qs}, {{quote, true}}},
        {{u"/gone.zip"_qs, semi, u"/systray"_qs, u"/auto"_qs, u"/other.zip"_qs},
         {u"/gone.zip"_qs, semi + u" /systray /auto"_qs, u"/other.zip"_qs},
         {{u"/gone.zip"_qs, false}, {semi, true}, {u"/other.zip"_qs, false}}},
    };
    for (const auto& c : cases) {
        const QStringList pieces = CommandLinePieces(c.arguments);
        EXPECT_EQ(pieces, c.pieces) << c.arguments.join(u'|').toStdString();
        // Bounded by both sizes, so a row whose piece count comes out wrong fails on the check
        // above instead of indexing past either list.
        for (qsizetype i = 0; i < std::min(pieces.size(), c.paths.size()); ++i) {
            // The receiving copy's reading and this copy's reading of the same piece must agree,
            // path bytes and flag alike.
            for (const PiecePath& taken :
                 {ForwardedPiecePath(pieces.at(i)), LocalPiecePath(pieces.at(i))}) {
                EXPECT_EQ(platform::PathBytes(taken.path), platform::PathBytes(c.paths.at(i).path))
                    << pieces.at(i).toStdString();
                EXPECT_EQ(taken.automatic, c.paths.at(i).automatic) << pieces.at(i).toStdString();
            }
        }
    }
}

// TakeSwitch removes the switch only where it stands as a whole blank-separated word, and returns
// whether it did. It leaves the rest without the separating blank, so "/auto /d/a.zip" leaves
// "/d/a.zip". "/auto/a.zip" and a folder called "automation" stay untouched.
TEST(CommandLine, AutoCountsOnlyAsAWordOfItsOwn) {
    const struct {
        QString piece;
        bool automatic;
        QString left;
    } cases[] = {
        {u"/d/a.zip /auto"_qs, true, u"/d/a.zip"_qs},
        {u"/auto"_qs, true, QString()},
        {u"/auto /d/a.zip"_qs, true, u"/d/a.zip"_qs},
        {u"/home/u/automation/a.zip"_qs, false, u"/home/u/automation/a.zip"_qs},
        {u"/auto/a.zip"_qs, false, u"/auto/a.zip"_qs},
    };
    for (const auto& c : cases) {
        QString piece = c.piece;
        EXPECT_EQ(TakeSwitch(piece, u"/auto", Qt::CaseSensitive), c.automatic)
            << c.piece.toStdString();
        EXPECT_EQ(piece, c.left) << c.piece.toStdString();
    }
}

// Empty pieces before, between or after the ';' separators are dropped, so ";;" yields no pieces
// at all.
TEST(CommandLine, PiecesSkipEmptyOnes) {
    EXPECT_EQ(SplitPieces(u";a;;b;"_qs), QStringList({u"a"_qs, u"b"_qs}));
    EXPECT_TRUE(SplitPieces(u";;"_qs).isEmpty());
}

// Relative arguments are resolved against the given folder, with ".", ".." and a trailing '/'
// cleaned away. For example, "./sub/../b c.rar" in "/home/u/dl" becomes "/home/u/dl/b c.rar".
// Arguments already starting with '/' pass unchanged, switches included.
TEST(CommandLine, RelativePathsBecomeAbsoluteAgainstTheStartingFolder) {
    const struct {
        QString argument;
        QString absolute;
    } cases[] = {
        {u"a.zip"_qs, u"/home/u/dl/a.zip"_qs},
        {u"./sub/../b c.rar"_qs, u"/home/u/dl/b c.rar"_qs},
        {u"../x.zip"_qs, u"/home/u/x.zip"_qs},
        {u"folder/"_qs, u"/home/u/dl/folder"_qs},
        {u"/srv/a.zip"_qs, u"/srv/a.zip"_qs},
        {u"/auto"_qs, u"/auto"_qs},
        {u"/remreg"_qs, u"/remreg"_qs},
        {u"/systray"_qs, u"/systray"_qs},
        // Not the folder itself, which would start a search there.
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AbsoluteArguments({c.argument}, u"/home/u/dl"_qs), QStringList(c.absolute))
            << c.argument.toStdString();
}

// The count is stored under value "0" and the paths under "1" upward, in argument order. The
// default of 9 makes a missing count fail instead of matching. The third path is read with
// ReadPath and compared as bytes, so its raw bytes must survive the round trip.
TEST(CommandLine, ForwardingKeyHoldsThePathsInOrder) {
    const QString latin = platform::PathFromBytes("/dl/latin\xe9\xff.zip");
    WriteForwardingKey(CommandLinePieces({u"C:\\a b.zip"_qs, u"C:\\c.zip"_qs, latin}));
    const QString key = kProgramKey + u"\\AddItem"_qs;
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, key, u"0"_qs, 9), 3u);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, key, u"1"_qs, {}), u"C:\\a b.zip");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, key, u"2"_qs, {}), u"C:\\c.zip");
    EXPECT_EQ(platform::PathBytes(ReadPath(HKEY_LOCAL_MACHINE, key, u"3"_qs, {})),
              "/dl/latin\xe9\xff.zip");
}

// The same WindowTitle() result names the hand-over channel in the hand-over tests, so the
// expected text includes the version number.
TEST(CommandLine, TitleNamesTheVersion) {
    EXPECT_EQ(WindowTitle(), u"Tamblewick 2.70");
}

} // namespace
