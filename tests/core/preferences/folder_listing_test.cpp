/*
 * Checks the two helpers behind the preferences lists. ListSubfolders lists a folder's entries
 * either as subfolder names or as archive files, sorted. SplitFields splits a delimited server
 * entry into fields.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/preferences/folder_listing.h"
#include "support/temp_program_folder.h"

using core::FolderEntries;
using core::ListSubfolders;
using core::SplitFields;

TEST(FolderListing, ListsPlainSubfoldersOrArchiveFilesSorted)
{
    testsupport::TempProgramFolder folder;
    // Mixed case, a dot-folder and near-miss names, so that sorting, hiding and extension matching
    // are all exercised.
    for (const char* file : {"b/x.txt", "A/x.txt", "c/x.txt", ".hidden/x.txt", "2024.arch", "2023.ARCH", "notes.txt",
                             "arch", "x.arch.bak"})
        folder.write(file, "x");
    QDir(folder.path()).mkdir("old.arch");
    // A symbolic link to a folder is not listed as a subfolder.
    ASSERT_TRUE(QFile::link(folder.file("A"), folder.file("link")));
    // A folder named like an archive still counts as a directory; sorting puts "A" before "b".
    EXPECT_EQ(ListSubfolders(folder.path(), FolderEntries::Directories).lines(),
              (std::vector<std::string>{"A", "b", "c", "old.arch"}));
    // The extension match ignores case; "arch" with no dot and "x.arch.bak" are not archives.
    EXPECT_EQ(ListSubfolders(folder.path(), FolderEntries::ArchiveFiles).lines(),
              (std::vector<std::string>{"2023.ARCH", "2024.arch"}));
    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE(ListSubfolders(folder.file("missing"), FolderEntries::Directories).empty());
}

TEST(FolderListing, SplitFieldsAddsNoFieldForATrailingDelimiter)
{
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    };
    // Only one trailing delimiter is dropped: "||" gives two empty fields, and a text without a
    // delimiter is one field.
    const Case cases[] = {
        {"irc.example.net|6667|pw|", {"irc.example.net", "6667", "pw"}},
        {"irc.example.net|6667|pw", {"irc.example.net", "6667", "pw"}},
        {"irc.example.net|6667||", {"irc.example.net", "6667", ""}},
        {"||", {"", ""}},
        {"plain", {"plain"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitFields(c.text, "|").lines(), c.fields) << c.text;
}
