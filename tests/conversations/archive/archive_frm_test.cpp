/*
 * Exercises the archive window over a temporary program folder, whose day files are written
 * through TMessageArchive before each window is built. The window gets the user name from a
 * callback that reads the fixture's user field, so a test can change user between a hide and a
 * show and see the lists rebuilt. The helpers find list items by column text and click them
 * through the list viewport, so the window's own click handling fills the day list and the board.
 * Expectations cover the list contents and their order, the document built from the test
 * templates, the timestamp toggle, empty days reported without errors, and the note shown when
 * archiving is switched off.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include <tuple>

#include "conversations/archive/archive_document.h"
#include "conversations/archive/archive_frm.h"
#include "conversations/archive/message_archive.h"
#include "conversations/templates/long_time.h"
#include "html/viewer/html_view.h"
#include "html/viewer/scroll_bar_32.h"
#include "platform/exception.h"
#include "support/temp_program_folder.h"

namespace conversations {
namespace {

// Shown in the day list as "2026/12/12", the text openDay is given for it.
const QDate Day(2026, 12, 12);

// The sent template starts with "S" and the received one with "R", so documentText shows which
// template each record went through. An empty pair of brackets means the timestamp placeholder was
// filled with nothing.
core::TChatEnvironment environment()
{
    core::TChatEnvironment env;
    env.header = "<html><body>";
    env.footer = "</body></html>";
    env.sent = "<p>S {SENDER}: {DATA} [{TIMESTAMP}]</p>";
    env.received = "<p>R {SENDER}: {DATA} [{TIMESTAMP}]</p>";
    env.name = "Test";
    return env;
}

// Record times are built in UTC, and the items the window reads back are compared against these
// same values.
QDateTime at(const QDate& day, int h, int m, int s)
{
    return QDateTime(day, QTime(h, m, s), Qt::UTC);
}

// Collects what reaches the error box while it lives.
class ErrorLog {
public:
    // The lambda captures this, so the destructor puts back an empty reporter and nothing is left
    // calling into a destroyed log.
    ErrorLog()
    {
        platform::SetErrorReporter([this](const std::string& message) { messages.push_back(message); });
    }
    ~ErrorLog() { platform::SetErrorReporter({}); }
    std::vector<std::string> messages;
};

// The constructor makes alice's archive folder up front, because TMessageArchive throws
// EFCreateError when the root folder is missing.
class ArchiveFrm : public ::testing::Test {
protected:
    ArchiveFrm() : env(environment())
    {
        QDir().mkpath(root());
    }

    // This is the layout profiles/<user>/archive that the window reads for the current user; the
    // mallory case builds a second one beside it.
    QString root() const { return folder.file("profiles/alice/archive"); }

    // Each call opens the day for writing and appends, so a second call for the same contact and
    // day adds records to the same file instead of replacing it.
    void write(const std::string& contact, const QDate& day,
               const std::vector<std::tuple<std::uint16_t, QDateTime, std::string>>& records)
    {
        TMessageArchive archive(root(), TMessageArchive::ModeWrite, day, contact);
        for (const auto& [sender, time, text] : records)
            archive.AppendRecord(sender, ArchiveSeconds(time), text);
    }

    // Keeps the list order, so tests can check both the contents and the sorting.
    static QStringList texts(QTreeWidget* list, int column)
    {
        QStringList result;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            result << list->topLevelItem(i)->text(column);
        return result;
    }

    // Returns nullptr when no item matches, which callers assert against before clicking.
    static QTreeWidgetItem* find(QTreeWidget* list, int column, const QString& text)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(column) == text)
                return list->topLevelItem(i);
        return nullptr;
    }

    // A mouse click on an item of a list.
    static void click(QTreeWidget* list, QTreeWidgetItem* item)
    {
        // Clicks the centre of the item's visual rectangle on the viewport; that rectangle has a
        // size only once the window is shown and laid out.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }

    // Shows the window and clicks contact, then the day with date text dateText.
    void openDay(TArchiveFrm& form, const QString& contact, const QString& dateText)
    {
        // The contact list is filled when the window is shown (it is still empty right after
        // construction), so show must come before the find.
        form.show();
        QTreeWidgetItem* user = find(form.UserList, 0, contact);
        ASSERT_NE(user, nullptr);
        click(form.UserList, user);
        // Column 1 of the day list holds the date text; column 0 repeats the contact.
        QTreeWidgetItem* day = find(form.ConvList, 1, dateText);
        ASSERT_NE(day, nullptr);
        click(form.ConvList, day);
        // Confirms the click actually selected the day before the caller looks at the document.
        ASSERT_EQ(form.selectedDate(), dateText.toStdString());
    }

    // Gives the rendered text of the board without markup, which is why "hello <b>bob</b>" is
    // searched for as "hello bob".
    static std::string boardText(TArchiveFrm& form)
    {
        form.ChatBoard->SelectAll();
        return form.ChatBoard->GetSelText();
    }

    // Dropped at the end of each test, so every test starts from an empty folder.
    testsupport::TempProgramFolder folder;
    core::TChatEnvironment env;
    // Read by the name callback each time the window is shown; tests reassign it to switch
    // accounts.
    std::string user = "alice";
};

// Contacts are sorted without regard to case (bob, Carol, Zed). A plain file in the archive folder
// is not listed, and another user's contact eve shows only while that user is current.
TEST_F(ArchiveFrm, ShowListsTheContactsOfTheOwnUsersArchiveOnly)
{
    write("Zed", Day, {{1, at(Day, 9, 0, 0), "z"}});
    write("bob", Day, {{1, at(Day, 9, 0, 0), "b"}});
    write("Carol", Day, {{2, at(Day, 9, 0, 0), "c"}});
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(root() + "/stray.arch").open(QIODevice::WriteOnly); // a file is no contact
    QDir().mkpath(folder.file("profiles/mallory/archive/eve"));

    // The callback captures this, so later changes to user take effect on the next show.
    TArchiveFrm form(folder.path(), [this] { return user; }, env);
    EXPECT_EQ(form.windowTitle(), "Message Archive");
    EXPECT_EQ(form.UserList->headerItem()->text(0), "User Name");
    // Before show the day list exists with its three headers but no rows.
    EXPECT_EQ(texts(form.ConvList, 0), QStringList());
    EXPECT_EQ(form.ConvList->headerItem()->text(0), "User Name");
    EXPECT_EQ(form.ConvList->headerItem()->text(1), "Date");
    EXPECT_EQ(form.ConvList->headerItem()->text(2), "Log Size");
    EXPECT_EQ(form.Label2->text(), "Show timestamps");
    // The check box has no caption of its own; Label2 beside it carries the text and toggles it
    // when clicked.
    EXPECT_TRUE(form.EnableTimestamps->text().isEmpty());

    form.show();
    EXPECT_EQ(form.AccountLabel->text(), "Viewing chat history for account alice");
    EXPECT_EQ(texts(form.UserList, 0), (QStringList{"bob", "Carol", "Zed"}));

    // Shown again for another user: the lists are made afresh.
    form.UserListClick(form.UserList->topLevelItem(0));
    EXPECT_EQ(form.ConvList->topLevelItemCount(), 1);
    form.hide();
    user = "mallory";
    form.show();
    EXPECT_EQ(form.AccountLabel->text(), "Viewing chat history for account mallory");
    EXPECT_EQ(texts(form.UserList, 0), QStringList{"eve"});
    EXPECT_EQ(form.ConvList->topLevelItemCount(), 0);

    // No archive folder, or a user name that is no folder name: nothing listed.
    for (const std::string name : {"nobody", "..", "a/b"}) {
        form.hide();
        user = name;
        form.show();
        EXPECT_EQ(form.UserList->topLevelItemCount(), 0) << name;
    }
}

// The date text is cut from the day file's name: "20251231.arch" gives "2025/12/31", and the
// four-letter name "2026.arch" gives "2026//" with the month and day empty. Rows come in ascending
// order; the log size column stays empty. A folder named like a day file is not listed, and
// neither is a file with another suffix.
TEST_F(ArchiveFrm, ContactClickListsTheDaysWithTheirDates)
{
    write("bob", QDate(2026, 1, 2), {{1, at(QDate(2026, 1, 2), 9, 0, 0), "a"}});
    write("bob", QDate(2025, 12, 31), {{1, at(QDate(2025, 12, 31), 9, 0, 0), "b"}});
    write("carol", Day, {{1, at(Day, 9, 0, 0), "c"}});
    folder.write("profiles/alice/archive/bob/2026.arch", "");      // short name: still listed
    folder.write("profiles/alice/archive/bob/notes.txt", "x");     // not a day file
    QDir().mkpath(folder.file("profiles/alice/archive/bob/20260303.arch")); // a folder

    TArchiveFrm form(folder.path(), [this] { return user; }, env);
    form.show();
    form.UserListClick(find(form.UserList, 0, "bob"));
    EXPECT_EQ(texts(form.ConvList, 0), (QStringList{"bob", "bob", "bob"}));
    EXPECT_EQ(texts(form.ConvList, 1), (QStringList{"2025/12/31", "2026//", "2026/01/02"}));
    EXPECT_EQ(texts(form.ConvList, 2), (QStringList{"", "", ""}));

    // Clicking another contact replaces the day list rather than adding to it.
    form.UserListClick(find(form.UserList, 0, "carol"));
    EXPECT_EQ(texts(form.ConvList, 1), QStringList{"2026/12/12"});
}

// Sender 1 is the own user, shown as "alice" through the sent template with the flag false. Every
// other sender, 7 included, is shown as the contact through the received template with the flag
// true. Text goes into the document unescaped, timestamps are off by default, and the record of
// the following day, kept in its own file, stays out.
TEST_F(ArchiveFrm, DayClickShowsTheConversationThroughTheTemplates)
{
    write("bob", Day, {
                          {1, at(Day, 9, 5, 3), "hello <b>bob</b>"},
                          {2, at(Day, 21, 0, 59), "hi alice"},
                          {7, at(Day, 23, 59, 59), "odd sender"},
                      });
    write("bob", Day.addDays(1), {{1, at(Day.addDays(1), 0, 0, 1), "next day"}});

    ErrorLog errors;
    TArchiveFrm form(folder.path(), [this] { return user; }, env);
    openDay(form, "bob", "2026/12/12");

    const std::vector<TArchiveItem> expected = {
        {"hello <b>bob</b>", "alice", at(Day, 9, 5, 3), false},
        {"hi alice", "bob", at(Day, 21, 0, 59), true},
        {"odd sender", "bob", at(Day, 23, 59, 59), true},
    };
    EXPECT_EQ(form.selectedContact(), "bob");
    EXPECT_EQ(form.selectedDate(), "2026/12/12");
    EXPECT_EQ(form.items(), expected);
    EXPECT_EQ(form.documentText(), "<html><body><p>S alice: hello <b>bob</b> []</p><p>R bob: hi alice []</p>"
                                   "<p>R bob: odd sender []</p></body></html>");
    const std::string shown = boardText(form);
    EXPECT_NE(shown.find("S alice: hello bob"), std::string::npos) << shown;
    EXPECT_NE(shown.find("R bob: hi alice"), std::string::npos) << shown;
    // The next day's record is in another file, so it must not appear on this day's board.
    EXPECT_EQ(shown.find("next day"), std::string::npos) << shown;
    EXPECT_TRUE(errors.messages.empty());

    // Clicking another day replaces the whole document instead of appending to it.
    form.ConvListClick(find(form.ConvList, 1, "2026/12/13"));
    EXPECT_EQ(form.documentText(), "<html><body><p>S alice: next day []</p></body></html>");
}

// A word of 5,000 characters breaks between its characters like on the conversation board: the
// day reads without a sideways scroll bar, and a copy gives the word back whole.
TEST_F(ArchiveFrm, AWordWiderThanTheBoardBreaksAsOnTheConversationBoard)
{
    // A 5000-character word cycling through a to z, with no space to break at.
    std::string word;
    for (int i = 0; i < 5000; ++i)
        word += char('a' + i % 26);
    write("bob", Day, {{2, at(Day, 9, 0, 0), word}, {1, at(Day, 9, 0, 1), "short"}});
    TArchiveFrm form(folder.path(), [this] { return user; }, env);
    form.resize(600, 400);
    openDay(form, "bob", "2026/12/12");
    // Lets the pending layout run before the scroll bar and the document width are checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.ChatBoard->HScrollBar()->isVisible());
    EXPECT_LE(form.ChatBoard->DocumentWidth(), form.ChatBoard->width());
    const std::string shown = boardText(form);
    // The copied text must contain the word unbroken, directly followed by its empty timestamp
    // brackets.
    EXPECT_NE(shown.find(word + " []"), std::string::npos) << shown.substr(0, 300);
}

TEST_F(ArchiveFrm, TimestampsToggleReloadsTheSelectedDay)
{
    write("bob", Day, {{1, at(Day, 9, 5, 3), "one"}, {2, at(Day, 21, 0, 59), "two"}});
    TArchiveFrm form(folder.path(), [this] { return user; }, env);
    form.show();

    // No day selected yet: toggling shows nothing.
    QTest::mouseClick(form.Label2, Qt::LeftButton);
    EXPECT_TRUE(form.EnableTimestamps->isChecked());
    EXPECT_EQ(form.documentText(), "");
    form.EnableTimestamps->click();
    EXPECT_FALSE(form.EnableTimestamps->isChecked());
    EXPECT_EQ(form.documentText(), "");

    openDay(form, "bob", "2026/12/12");
    const std::string plain = form.documentText();
    EXPECT_EQ(plain, "<html><body><p>S alice: one []</p><p>R bob: two []</p></body></html>");

    // Timestamps show the time of day through LongTimeString; the non-empty check keeps the
    // stamped and plain documents from comparing equal by accident.
    const std::string first = LongTimeString(QTime(9, 5, 3));
    const std::string second = LongTimeString(QTime(21, 0, 59));
    ASSERT_FALSE(first.empty());
    const std::string stamped =
        "<html><body><p>S alice: one [" + first + "]</p><p>R bob: two [" + second + "]</p></body></html>";

    // The box itself, then the label beside it: each click flips the box and reloads the day.
    form.EnableTimestamps->click();
    EXPECT_EQ(form.documentText(), stamped);
    EXPECT_NE(boardText(form).find(second), std::string::npos);
    QTest::mouseClick(form.Label2, Qt::LeftButton);
    EXPECT_FALSE(form.EnableTimestamps->isChecked());
    EXPECT_EQ(form.documentText(), plain);
    EXPECT_EQ(boardText(form).find(second), std::string::npos);
    QTest::mouseClick(form.Label2, Qt::LeftButton);
    EXPECT_TRUE(form.EnableTimestamps->isChecked());
    EXPECT_EQ(form.documentText(), stamped);

    // The day is read again on every reload: a record added meanwhile shows up.
    write("bob", Day, {{2, at(Day, 22, 0, 0), "three"}});
    // The box is checked at this point, so this click turns timestamps off; the new record
    // therefore shows with empty brackets.
    form.EnableTimestamps->click();
    EXPECT_NE(form.documentText().find("R bob: three []"), std::string::npos);
}

TEST_F(ArchiveFrm, AMissingOrUnreadableDayShowsTheEmptyDocumentWithoutAnError)
{
    write("bob", Day, {{1, at(Day, 9, 5, 3), "one"}});
    // Adds a day whose file name is no date, listed as "2026//".
    folder.write("profiles/alice/archive/bob/2026.arch", "");
    ErrorLog errors;
    TArchiveFrm form(folder.path(), [this] { return user; }, env);
    openDay(form, "bob", "2026/12/12");
    ASSERT_EQ(form.items().size(), 1U);

    // Deleted after it was listed.
    ASSERT_TRUE(QFile::remove(root() + "/bob/20261212.arch"));
    form.ConvListClick(find(form.ConvList, 1, "2026/12/12"));
    EXPECT_TRUE(form.items().empty());
    // An empty day still yields the header and footer, with a single space between them.
    EXPECT_EQ(form.documentText(), "<html><body> </body></html>");

    // A day file whose name is no date.
    form.ConvListClick(find(form.ConvList, 1, "2026//"));
    EXPECT_TRUE(form.items().empty());
    EXPECT_EQ(form.documentText(), "<html><body> </body></html>");
    EXPECT_TRUE(errors.messages.empty());
}

// Turns on timestamps and checks the board takes more room than the contact list. A picture is
// saved only when QUORVALE_GRAB_DIR is set.
TEST_F(ArchiveFrm, LooksFinished)
{
    write("bob", Day, {{1, at(Day, 9, 5, 3), "hello <b>bob</b>"}, {2, at(Day, 9, 6, 0), "hi alice"}});
    write("carol", Day, {{2, at(Day, 10, 0, 0), "hey"}});
    TArchiveFrm form(folder.path(), [this] { return user; }, env);
    openDay(form, "bob", "2026/12/12");
    form.EnableTimestamps->click();
    // Lets the lists finish their layout before their sizes are compared.
    QCoreApplication::processEvents(); // pending layout of the lists
    EXPECT_GT(form.ChatBoard->width(), form.UserList->width());
    EXPECT_GT(form.ChatBoard->height(), form.UserList->height());
    EXPECT_TRUE(form.Label2->isVisible() && form.EnableTimestamps->isVisible());
    const QImage image = form.grab().toImage();
    const QString out = qEnvironmentVariable("QUORVALE_GRAB_DIR");
    if (!out.isEmpty())
        image.save(out + "/archive_frm.png");
}


// The window tells when the user's archiving is switched off, and where to switch it on; the
// note goes once it is on. A user name that is no folder name has nothing switched on.
TEST_F(ArchiveFrm, SaysWhenArchivingIsOffAndWhereToSwitchItOn)
{
    // The note is visible only when the profile's ini file says Enabled=1 for a valid user name.
    // "../alice" keeps the note even though alice's setting is on, since that name is never turned
    // into a profile path.
    struct Case {
        const char* user;
        const char* setting; // the profile's [MessageArchive] Enabled, or null for none
        bool noteShown;
    };
    const Case cases[] = {
        {"alice", nullptr, true}, {"alice", "0", true}, {"alice", "1", false}, {"../alice", "1", true},
    };
    for (const Case& c : cases) {
        // Removed before every case so a setting written by an earlier case does not carry over.
        QFile::remove(folder.file("profiles/alice/config.ini"));
        if (c.setting) {
            QFile ini(folder.file("profiles/alice/config.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(QByteArray("[MessageArchive]\r\nEnabled=") + c.setting + "\r\n");
        }
        const std::string name = c.user;
        TArchiveFrm form(folder.path(), [&] { return name; }, env);
        form.show();
        // The note is looked up by its object name, ArchiveOffNote.
        auto* note = form.findChild<QLabel*>(QStringLiteral("ArchiveOffNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->isVisible(), c.noteShown) << c.user << " " << (c.setting ? c.setting : "none");
        // Screenshots are taken only for alice's written settings, and only once the window is
        // exposed.
        if (!qEnvironmentVariableIsEmpty("QUORVALE_GRAB_DIR") && c.setting && std::string(c.user) == "alice" &&
            QTest::qWaitForWindowExposed(&form))
            form.grab().save(qEnvironmentVariable("QUORVALE_GRAB_DIR") + "/archive_off_" + c.setting + ".png");
        // The note names the state and where to change it: Preferences and Message Archiving.
        if (c.noteShown) {
            EXPECT_NE(note->text().indexOf(QStringLiteral("switched off")), -1);
            EXPECT_NE(note->text().indexOf(QStringLiteral("Preferences")), -1);
            EXPECT_NE(note->text().indexOf(QStringLiteral("Message Archiving")), -1);
        }
    }
}

} // namespace
} // namespace conversations
