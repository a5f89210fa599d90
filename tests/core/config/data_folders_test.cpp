/*
 * Checks the loaders that read the program's data folders, using files written into a fresh
 * TempProgramFolder for each test. Each loader takes folder.path() plus a name that picks a
 * subfolder or relative file, and its output is compared field by field. Several tests load twice
 * into the same object, first filled and then from a folder that lacks files, to show that a load
 * replaces earlier contents instead of merging with them. Missing data is handled three ways: an
 * empty result, a false return, or an EFOpenError exception, depending on the loader.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "core/config/data_folders.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "support/temp_program_folder.h"

using namespace core;
using testsupport::TempProgramFolder;

TEST(LoadTextFile, RebuildsTheTextWithCrLfAfterEveryLine)
{
    TempProgramFolder folder;
    // Together the cases cover every line-break form. A lone LF, a lone CR and CRLF all become
    // CRLF. A last line without a break gets one, and an empty file stays empty rather than
    // gaining a lone CRLF.
    struct Case {
        QByteArray bytes;
        std::string text;
    } cases[] = {
        {"<p>no final break", "<p>no final break\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb\r\nc", "a\r\nb\r\nc\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        folder.write(QStringLiteral("t.html"), c.bytes);
        // Every iteration writes to the same file name, and the output starts as "old". A loader
        // that appended, or kept text when the file was empty, would therefore fail the
        // comparison.
        std::string text = "old";
        EXPECT_TRUE(LoadTextFile(folder.file(QStringLiteral("t.html")), text));
        EXPECT_EQ(text, c.text) << c.bytes.toStdString();
    }
    // A missing file makes the loader return false and still clears the output, so no stale text
    // survives a failed load.
    std::string text = "old";
    EXPECT_FALSE(LoadTextFile(folder.file(QStringLiteral("missing.html")), text));
    EXPECT_EQ(text, "");
}

TEST(IsTrueString, OnlyTrueInAnyCase)
{
    for (const char* yes : {"true", "TRUE", "True", "tRuE"})
        EXPECT_TRUE(IsTrueString(yes)) << yes;
    // Only the exact four letters in any case count. Padding, extra letters and other truthy
    // spellings such as yes or 1 are rejected.
    for (const char* no : {"", "true ", " true", "yes", "1", "truee"})
        EXPECT_FALSE(IsTrueString(no)) << no;
}

TEST(LoadGlobalEnvironment, OnlyTheHeaderPresentClearsTheOtherTemplates)
{
    TempProgramFolder folder;
    folder.write(QStringLiteral("Environments/Plain/chatheader.html"), "<html>");
    TChatEnvironment env;
    // These stale values must not survive. The loader resets every template before reading, so a
    // template whose file is absent ends up empty.
    env.footer = "from an earlier load";
    env.lastline = "old";
    LoadGlobalEnvironment(folder.path(), "Plain", env);
    TChatEnvironment want;
    want.header = "<html>\r\n";
    want.name = "Plain";
    EXPECT_EQ(env, want);

    // A missing environment folder is not an error here, unlike the emoticon and sound loaders.
    // Every template comes back empty and only the name is set.
    LoadGlobalEnvironment(folder.path(), "Missing", env);
    want = TChatEnvironment();
    want.name = "Missing";
    EXPECT_EQ(env, want);
}

TEST(LoadGlobalEnvironment, EveryFileGoesToItsField)
{
    TempProgramFolder folder;
    const char* files[] = {"chatheader.html", "chatfooter.html", "sentmessage.html", "receivedmessage.html",
                           "notice.html", "smallnotice.html", "rawline.html", "lastline.html", "confirmation.html"};
    // Each file's content is its own name, so a template read into the wrong field shows up
    // directly in the comparisons below.
    for (const char* f : files)
        folder.write(QStringLiteral("environments/blue/") + QLatin1String(f), QByteArray(f));
    TChatEnvironment env;
    LoadGlobalEnvironment(folder.path(), "Blue", env); // the folder is found without regard to case
    EXPECT_EQ(env.header, "chatheader.html\r\n");
    EXPECT_EQ(env.footer, "chatfooter.html\r\n");
    EXPECT_EQ(env.sent, "sentmessage.html\r\n");
    EXPECT_EQ(env.received, "receivedmessage.html\r\n");
    EXPECT_EQ(env.notice, "notice.html\r\n");
    EXPECT_EQ(env.smallnotice, "smallnotice.html\r\n");
    EXPECT_EQ(env.rawline, "rawline.html\r\n");
    EXPECT_EQ(env.lastline, "lastline.html\r\n");
    EXPECT_EQ(env.confirmation, "confirmation.html\r\n");
    // The stored name is the one the caller asked for, not the lower-case spelling of the folder
    // on disk.
    EXPECT_EQ(env.name, "Blue");
}

TEST(LoadEmoticonList, LongerCodesComeFirst)
{
    TempProgramFolder folder;
    // Only relative order is checked: a longer code such as ":))" must come before ":)" and ":(".
    // Each line is kept whole, including its file name and optional caption.
    folder.write(QStringLiteral("Emoticons/default/emoticons.txt"),
                 ":) smile.gif Smile\r\n:( sad.gif\r\n:)) laugh.gif Laugh\r\n(H) cool.gif\r\n");
    const platform::StringList list = LoadEmoticonList(folder.path(), "default");
    ASSERT_EQ(list.count(), 4);
    EXPECT_LT(list.indexOf(":)) laugh.gif Laugh"), list.indexOf(":) smile.gif Smile"));
    EXPECT_LT(list.indexOf("(H) cool.gif"), list.indexOf(":) smile.gif Smile"));
    EXPECT_LT(list.indexOf(":)) laugh.gif Laugh"), list.indexOf(":( sad.gif"));
    // A missing pack throws instead of giving an empty list.
    EXPECT_THROW(LoadEmoticonList(folder.path(), "nopack"), platform::EFOpenError);
}

TEST(LoadSoundScheme, KeepsTheLinesInFileOrderAndRaisesWhenMissing)
{
    TempProgramFolder folder;
    // The file ends in two CRLFs, so the last line is empty. That empty line is kept, giving four
    // lines.
    folder.write(QStringLiteral("sounds/Default/sounds.txt"), "Buzz\r\nbuzz.wav\r\nPrivate Message\r\n\r\n");
    EXPECT_EQ(LoadSoundScheme(folder.path(), "Default").lines(),
              (std::vector<std::string>{"Buzz", "buzz.wav", "Private Message", ""}));
    EXPECT_THROW(LoadSoundScheme(folder.path(), "Other"), platform::EFOpenError);
}

TEST(LoadOptionalLines, EmptyOrMissingNameGivesNoLines)
{
    TempProgramFolder folder;
    // The name below uses a backslash separator, yet it reaches the file written with a forward
    // slash. The file uses LF breaks and has no final break, and it still splits into two lines.
    folder.write(QStringLiteral("irc/colors.txt"), "1=red\n2=blue");
    EXPECT_EQ(LoadOptionalLines(folder.path(), "irc\\colors.txt").lines(),
              (std::vector<std::string>{"1=red", "2=blue"}));
    // An empty name, a file that does not exist and a path naming a directory all give an empty
    // list instead of throwing.
    EXPECT_TRUE(LoadOptionalLines(folder.path(), "").empty());
    EXPECT_TRUE(LoadOptionalLines(folder.path(), "irc\\aliases.txt").empty());
    EXPECT_TRUE(LoadOptionalLines(folder.path(), "irc").empty()); // a folder is no file
}

TEST(LoadProfileSettings, ReadsTheArchiveSwitchAndTheBlockList)
{
    TempProgramFolder folder;
    folder.write(QStringLiteral("profiles/alice/config.ini"), "[MessageArchive]\r\nEnabled=1\r\n");
    folder.write(QStringLiteral("profiles/alice/blocked_users.dat"), "spammer\r\nTroll\r\n");
    TProfileSettings profile;
    LoadProfileSettings(folder.path(), "alice", profile);
    EXPECT_EQ(profile.user, "alice");
    EXPECT_TRUE(profile.archiveOn);
    ASSERT_TRUE(profile.file);
    EXPECT_EQ(profile.file->fileName(), folder.file(QStringLiteral("profiles/alice/config.ini")));
    ASSERT_TRUE(profile.blockList);
    // "troll" finds "Troll" at index 1, so lookups in the block list ignore case.
    EXPECT_EQ(profile.blockList->indexOf("troll"), 1);

    // The second user has no files. The load turns the archive switch off and swaps in an empty
    // block list, so nothing from the first user leaks through.
    LoadProfileSettings(folder.path(), "bob", profile);
    EXPECT_EQ(profile.user, "bob");
    EXPECT_FALSE(profile.archiveOn);
    ASSERT_TRUE(profile.blockList);
    EXPECT_TRUE(profile.blockList->empty());
    EXPECT_EQ(profile.blockList->indexOf("spammer"), -1);
}

TEST(LoadProfileSettings, AUserNameThatClimbsOutGetsNoFiles)
{
    TempProgramFolder folder;
    // Both files sit exactly where profiles/.. would resolve. Any load through that path would
    // therefore show as archiveOn or as a non-empty block list.
    folder.write(QStringLiteral("config.ini"), "[MessageArchive]\r\nEnabled=1\r\n");
    folder.write(QStringLiteral("blocked_users.dat"), "x\r\n");
    TProfileSettings profile;
    // The name ".." is refused. The settings file stays null and the archive stays off, but the
    // block list still exists, empty, so callers can always dereference it.
    LoadProfileSettings(folder.path(), "..", profile);
    EXPECT_FALSE(profile.file);
    EXPECT_FALSE(profile.archiveOn);
    ASSERT_TRUE(profile.blockList);
    EXPECT_TRUE(profile.blockList->empty());
}
