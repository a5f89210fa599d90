/*
 * Builds, for each test, a fresh program folder seeded with a configuration and resource folders,
 * loads it into a main window, and opens the preferences window on that main window. The
 * constructor's order matters: the files are written before load() reads them, the main window's
 * links are set after the load, and the preferences window is created last, once main holds the
 * configuration. Tests then drive the form and check their results through three helpers: config()
 * reads Config.ini back, child() finds controls by object name, and asked() lists the questions
 * the scripted dialogs answered. Callbacks to the main window and to the preferences window are
 * recorded as short texts in calls.
 */
#pragma once
// Shared by the preferences tests: a program folder with a configuration, themes, chat looks,
// sound schemes and emoticon packs; a main window that has loaded it; the preferences window
// on that main window, with an autostart folder of its own; and PNG output on request (set
// QUORVALE_FORM_PNG_DIR to a folder).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

#include "core/config/configuration.h"
#include "core/main/main_frm.h"
#include "core/preferences/config_frm.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "support/temp_program_folder.h"
#include "support/form_png.h"

namespace prefstest {

// The lines end in CR LF. The values tests rely on name folders the constructor writes: Sounds
// Scheme=Default matches sounds/Default, and EmScheme=default matches Emoticons/default. The
// backslash in ColorScheme is written doubled in the C string.
inline constexpr const char* SeedConfig =
    "[Appearence]\r\nThemed=1\r\nTheme=Default\r\nEnvironment=Classic\r\n"
    "[General]\r\nStayOnTop=0\r\n"
    "[ImServers]\r\nPrimaryHost=im.example.com\r\nPrimaryPort=5023\r\nSecondaryHost=im2.example.com\r\nSecondaryPort=5024\r\n"
    "[Sounds]\r\nEnabled=1\r\nScheme=Default\r\n"
    "[IrcSettings]\r\nColorScheme=irc\\colors.txt\r\nNickname1=alice\r\nNickname2=alice_\r\nRealName=Alice Liddell\r\n"
    "EmailAddress=alice@example.com\r\nDefaultServer=Libera\r\n"
    "[IRCservers]\r\nLibera=irc.libera.chat|6667|secret|\r\nOFTC=irc.oftc.net|6697||\r\n"
    "[AutoLogin]\r\nEnabled=0\r\nUsername=alice\r\n"
    "[PearToPear]\r\nPorts=60423 60424\r\nAccept=0\r\nConnect=1\r\n"
    "[Chatting]\r\nHighlightURL=1\r\nEmScheme=default\r\nAllowEmoticons=1\r\nNotifyMessage=0\r\nNotifyClose=1\r\n"
    "BlockNotInList=1\r\nBlockFromList=0\r\n";

class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest()
    {
        folder.write("Config.ini", SeedConfig);
        // Three sound folders cover the cases the sounds page tells apart. Default has a complete
        // list of two event and file pairs. Loud's list ends on an event with no file line.
        // Unfinished has no sounds.txt at all.
        folder.write("sounds/Default/sounds.txt", "Private Message\r\nmessage.wav\r\nBuzz\r\nbuzz.wav\r\n");
        folder.write("sounds/Default/message.wav", "RIFF");
        folder.write("sounds/Loud/sounds.txt", "Private Message\r\nloud.wav\r\nBuzz\r\n");
        folder.write("sounds/Unfinished/readme.txt", "no list yet");
        // The emoticons follow the same pattern: two packs with an emoticons.txt, and nolist with
        // a picture but no list.
        folder.write("Emoticons/default/emoticons.txt", ":) smile.gif\r\n");
        folder.write("Emoticons/Big/emoticons.txt", ":) big.gif\r\n");
        folder.write("Emoticons/nolist/smile.gif", "GIF89a");
        // Two skins and two chat looks; the configuration names Default and Classic among them.
        folder.write("Skins/Default/Skin.ini", "[MainFRM]\r\n");
        folder.write("Skins/Blue/Skin.ini", "[MainFRM]\r\n");
        folder.write("Environments/Classic/chatheader.html", "<html>");
        folder.write("Environments/Modern/chatheader.html", "<html>");
        // Runs before setLinks below, so the load happens while the main window has none of these
        // links.
        load();
        core::MainWindowLinks mainLinks;
        // Each callback appends a short text to calls, and the main window's callbacks are kept
        // apart from the preferences window's: main terminate versus terminate, and play followed
        // by the file handed to the main window.
        mainLinks.playSound = [this](const QString& file) { calls.push_back("play " + file.toStdString()); };
        mainLinks.terminate = [this] { calls.push_back("main terminate"); };
        main.setLinks(mainLinks);
        // Autostart entries go below the temporary autostartDir, which is removed with the
        // fixture; programFile is a fixed path handed to the form.
        links.autostartFolder = autostartDir.filePath("autostart");
        links.programFile = QStringLiteral("/usr/bin/quorvale");
        links.terminate = [this] { calls.push_back("terminate"); };
        links.showBlockedContacts = [this] { calls.push_back("blocked"); };
        // form is declared after main, so it is destroyed before the main window it was built on.
        form = std::make_unique<core::TConfigFrm>(main, links);
    }

    // What the start-up does: the configuration into the main window.
    void load()
    {
        core::ConfigurationCallbacks callbacks;
        // Any message box during the load fails the test with the box's text, and the reported
        // lines must come back empty.
        callbacks.messageBox = [](const std::string& text) { ADD_FAILURE() << text; };
        errors = core::LoadConfiguration(main, callbacks).lines();
        ASSERT_EQ(errors, std::vector<std::string>{});
    }

    // Reads Config.ini afresh on every call, so it shows what the form has written by then. A
    // missing key reads as <missing>, which keeps it apart from an empty value.
    std::string config(const char* section, const char* key) const
    {
        return platform::IniFile(folder.file("Config.ini")).readString(section, key, "<missing>");
    }
    // Uses EXPECT rather than ASSERT because the helper returns a value: a missing control is
    // recorded as a failure and nullptr is handed back.
    template <typename T>
    T* child(const char* name) const
    {
        T* found = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The questions asked so far, as "kind:text".
    std::vector<std::string> asked() const
    {
        std::vector<std::string> out;
        // Each question gets a prefix by its kind, and any kind other than yes/no, input or open
        // file counts as message; for example a rejected scheme name reads message:Invalid sound
        // scheme.
        for (const platform::DialogQuestion& q : script.asked())
            out.push_back(std::string(q.kind == platform::DialogKind::YesNo    ? "yesno:"
                                      : q.kind == platform::DialogKind::Input  ? "input:"
                                      : q.kind == platform::DialogKind::OpenFile ? "open:"
                                                                                 : "message:")
                          + q.text);
        return out;
    }

    testsupport::TempProgramFolder folder;
    QTemporaryDir autostartDir;
    // Declared after folder, because main is built on the folder's path and the folder must exist
    // first.
    core::TMainFrm main{folder.path()};
    core::PreferencesLinks links;
    std::unique_ptr<core::TConfigFrm> form;
    // Tests queue answers with input(), yes(), no(), cancel() and file(); the form's dialogs take
    // them in the order queued, and asked() lists what was shown.
    platform::DialogScript script;
    // The lines LoadConfiguration reported; load() requires them to be empty.
    std::vector<std::string> errors;
    // Filled by the link lambdas, in the order the callbacks came.
    std::vector<std::string> calls;
};

inline void savePng(QWidget& form, const std::string& name)
{
    testsupport::saveFormPng(form, name.c_str());
}

} // namespace prefstest
