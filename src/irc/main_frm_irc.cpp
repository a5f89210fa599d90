// The main window's IRC handlers: each forwards to the window's IRC client.
#include "core/main/main_frm.h"

#include "irc/irc_client.h"
#include "irc/irc_lines.h"

namespace core {

// Each handler in this group calls the IrcClient member of the same name through m_irc and adds
// nothing, so m_irc must be set before any of them runs.
void TMainFrm::ircconnectbtnClick() { m_irc->ircconnectbtnClick(); }
void TMainFrm::ToolButton4Click() { m_irc->ToolButton4Click(); }
void TMainFrm::IRCfastClick() { m_irc->IRCfastClick(); }
void TMainFrm::ChannelsClick() { m_irc->ChannelsClick(); }
void TMainFrm::ToolButton1Click() { m_irc->ToolButton1Click(); }
void TMainFrm::IRCclientLookup() { m_irc->IRCclientLookup(); }
void TMainFrm::IRCclientConnecting() { m_irc->IRCclientConnecting(); }
void TMainFrm::IRCclientConnect() { m_irc->IRCclientConnect(); }
void TMainFrm::IRCclientDisconnect() { m_irc->IRCclientDisconnect(); }
// errorCode is passed on by reference, so the caller sees any change the client makes to it.
void TMainFrm::IRCclientError(platform::SocketErrorKind kind, int& errorCode) { m_irc->IRCclientError(kind, errorCode); }
void TMainFrm::IRCclientRead() { m_irc->IRCclientRead(); }
void TMainFrm::IRCcommandKeyDown() { m_irc->IRCcommandKeyDown(); }
void TMainFrm::IrcSendLine(const std::string& line) { m_irc->IrcSendLine(line); }

std::string TMainFrm::StripNickPrefix(const std::string& nick) const
{
    return m_irc->StripNickPrefix(nick);
}

// Needs no client: it calls the free function irc::LookupSetting.
std::string TMainFrm::LookupSetting(const platform::StringList& list, const std::string& name)
{
    return irc::LookupSetting(list, name);
}

// Calls a static member, so m_irc is not used.
void TMainFrm::MemoScrollDown(QTextEdit* richEdit)
{
    irc::IrcClient::MemoScrollDown(richEdit);
}

} // namespace core
