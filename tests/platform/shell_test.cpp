/*
 * Tests the shell helpers that turn a file argument into a URL and hand it to the desktop opener.
 * ShellRecorder captures the calls instead of opening anything, with the newest live recorder
 * taking them, and DialogScript captures the messages shown to the user. Only the open verb, or an
 * empty verb, is passed on. Refusals made before the opener is asked show no message, while a
 * failed opener shows NoOpenerText followed by what was asked.
 */
#include "platform/shell.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::ShellRecorder;

TEST(ShellUrl, TellsAddressesFromLocalPaths)
{
    struct Case {
        const char* file;
        const char* scheme;
        const char* expected; // the URL's text
    };
    const Case cases[] = {
        {"http://www.quorvale.com/", "http", "http://www.quorvale.com/"},
        {"mailto:someone@example.com", "mailto", "mailto:someone@example.com"},
        {"file:///tmp/x.txt", "file", "file:///tmp/x.txt"},
        {"/tmp/notes file.txt", "file", "file:///tmp/notes file.txt"},
        // One letter before ":" is a drive, not a scheme; "\" separates folders.
        {"C:\\Quorvale\\help.chm", "file", "file:///C:/Quorvale/help.chm"},
    };
    for (const Case& c : cases) {
        const QUrl url = platform::ShellUrl(c.file);
        EXPECT_EQ(url.scheme().toStdString(), c.scheme) << c.file;
        EXPECT_EQ(url.toString().toStdString(), c.expected) << c.file;
    }
    // Empty input gives an empty URL.
    EXPECT_TRUE(platform::ShellUrl("").isEmpty());
}

TEST(ShellExecute, RecordsTheOpenVerbAndRefusesOthers)
{
    ShellRecorder recorder;
    EXPECT_TRUE(platform::ShellExecute("open", "http://www.quorvale.com/"));
    EXPECT_TRUE(platform::ShellExecute("", "http://www.quorvale.com/a"));
    EXPECT_FALSE(platform::ShellExecute("runas", "http://www.quorvale.com/b"));
    EXPECT_FALSE(platform::ShellExecute("print", "http://www.quorvale.com/c"));
    EXPECT_FALSE(platform::ShellExecute("open", ""));
    // Two of the five calls reach the recorder, and the empty verb is recorded as "open"; other
    // verbs and an empty target are refused before the opener.
    ASSERT_EQ(recorder.calls().size(), 2u);
    EXPECT_EQ(recorder.calls()[0].verb, "open");
    EXPECT_EQ(recorder.calls()[0].url, QUrl("http://www.quorvale.com/"));
    EXPECT_EQ(recorder.calls()[1].verb, "open");
    EXPECT_EQ(recorder.calls()[1].url, QUrl("http://www.quorvale.com/a"));

    // A desktop with no opener for the address: the user is told, naming what was asked.
    platform::DialogScript dialogs;
    // With the result set to false, the recorded opener reports failure, which triggers the
    // message.
    recorder.setResult(false);
    EXPECT_FALSE(platform::ShellExecute("open", "http://www.quorvale.com/"));
    EXPECT_EQ(recorder.calls().size(), 3u);
    EXPECT_FALSE(platform::ShowFileInFolder(QDir::tempPath() + QStringLiteral("/")));
    ASSERT_EQ(dialogs.asked().size(), 2u);
    EXPECT_EQ(dialogs.asked()[0].text, std::string(platform::NoOpenerText) + "http://www.quorvale.com/");
    // rfind with start 0 checks that the text begins with NoOpenerText.
    EXPECT_EQ(dialogs.asked()[1].text.rfind(platform::NoOpenerText, 0), 0u);
    // What is refused before any opener is asked says nothing.
    EXPECT_FALSE(platform::ShellExecute("print", "http://www.quorvale.com/c"));
    EXPECT_EQ(dialogs.asked().size(), 2u);
}

TEST(ShellExecute, NeverOpensAnExecutableFile)
{
    QTemporaryDir dir;
    const QString document = dir.filePath("readme.txt");
    const QString program = dir.filePath("setup.sh");
    for (const QString& name : {document, program}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho hi\n");
    }
    // Both files have the same script content; only the owner's execute bit differs.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);

    ShellRecorder recorder;
    EXPECT_TRUE(platform::ShellExecute("open", document.toStdString()));
    EXPECT_FALSE(platform::ShellExecute("open", program.toStdString()));
    EXPECT_FALSE(platform::ShellOpenUrl(QUrl::fromLocalFile(program)));
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0].url, QUrl::fromLocalFile(document));
}

TEST(ShowFileInFolder, OpensTheFolderNotTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("quorvale-setup.exe");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("MZ");
    }
    ShellRecorder recorder;
    EXPECT_TRUE(platform::ShowFileInFolder(file));
    EXPECT_FALSE(platform::ShowFileInFolder(dir.filePath("missing.exe")));
    ASSERT_EQ(recorder.calls().size(), 1u);
    // The URL passed is the containing folder's absolute path, not the file; a missing file is
    // refused without a call.
    EXPECT_EQ(recorder.calls()[0].url, QUrl::fromLocalFile(QDir(dir.path()).absolutePath()));
}

TEST(ShellRecorder, TheNewestRecorderTakesTheCalls)
{
    ShellRecorder outer;
    {
        // While inner is alive it takes the calls; once it is destroyed, outer receives them
        // again.
        ShellRecorder inner;
        platform::ShellExecute("open", "http://a.example/");
        EXPECT_EQ(inner.calls().size(), 1u);
    }
    platform::ShellExecute("open", "http://b.example/");
    ASSERT_EQ(outer.calls().size(), 1u);
    EXPECT_EQ(outer.calls()[0].url, QUrl("http://b.example/"));
}

} // namespace
