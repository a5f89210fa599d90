#include "irc/irc_windows.h"

#include <algorithm>

#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/format/html_text.h"
#include "conversations/format/message_formatter.h"
#include "core/main/main_frm.h"
#include "core/util/string_helpers.h"
#include "irc/irc_client.h"
#include "platform/text.h"
#include "platform/widgets/label.h"

namespace irc {

using conversations::HtmlEscape;
using conversations::TChat;

namespace {

// A channel or nick parameter, without a leading ":" when it has one.
std::string withoutColon(const std::string& word)
{
    return word.rfind(':', 0) == 0 ? word.substr(1) : word;
}

// The text after the third word of a line ("" when the line has no more words), without the
// ":" that starts a trailing parameter.
std::string trailing(const IrcLine& line)
{
    if (line.pieces < 4)
        return {};
    return withoutColon(line.rest);
}

// The sender of a line: the nick of its prefix (a server's name without its ":").
std::string senderOf(const IrcLine& line)
{
    return withoutColon(NickFromPrefix(line.word1));
}

} // namespace

IrcWindows::IrcWindows(IrcClient& client, conversations::ChatWindows& chats, QObject* parent)
    : QObject(parent), m_client(client), m_chats(chats)
{
    setObjectName(QStringLiteral("IrcWindows"));
    m_client.setWindows(this);
}

IrcWindows::~IrcWindows()
{
    if (m_client.windows() == this)
        m_client.setWindows(nullptr);
    for (TChat* chat : std::exchange(m_windows, {}))
        delete chat;
}

// ---- the list ----

TChat* IrcWindows::find(const std::string& name) const
{
    const auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](TChat* c) { return c->Partner == name; });
    return it == m_windows.end() ? nullptr : *it;
}

TChat* IrcWindows::IrcWindowByIndex(std::size_t index) const
{
    return index < m_windows.size() ? m_windows[index] : nullptr;
}

TChat* IrcWindows::create(const std::string& name)
{
    auto* chat = new TChat(m_chats);
    m_chats.placeNewWindow(*chat, m_windows.size());
    chat->MakeIrcWindow(name, *this);
    m_chats.applyChatSkin(*chat);
    m_windows.push_back(chat);
    return chat;
}

TChat* IrcWindows::MakeIRCChat(const std::string& name, bool activate)
{
    TChat* chat = find(name);
    if (!chat)
        chat = create(name);
    conversations::ChatWindows::showChat(*chat, activate);
    return chat;
}

TChat* IrcWindows::windowForNetwork(const std::string& name)
{
    if (name.empty())
        return nullptr;
    if (TChat* open = find(name))
        return open;
    const auto opened = std::count_if(m_windows.begin(), m_windows.end(), [](TChat* c) { return c->OpenedByNetwork; });
    if (static_cast<std::size_t>(opened) >= MaxNetworkWindows) {
        m_client.consoleLine("*** Too many IRC windows: the window of " + name + " was not opened");
        return nullptr;
    }
    TChat* chat = create(name);
    chat->OpenedByNetwork = true;
    conversations::ChatWindows::showChat(*chat, false);
    return chat;
}

// ---- the server's lines ----

bool IrcWindows::onNames(const IrcLine& line)
{
    // "= #channel :nick @nick +nick"
    const std::size_t hash = line.rest.find('#');
    if (hash == std::string::npos)
        return false;
    const std::string from = line.rest.substr(hash);
    const std::size_t blank = from.find(' ');
    const std::string channel = from.substr(0, blank);
    const std::size_t colon = blank == std::string::npos ? std::string::npos : from.find(':', blank);
    if (colon == std::string::npos)
        return false;
    TChat* chat = find(channel);
    if (!chat)
        return false;
    for (const std::string& name : core::SplitToList(std::string_view(from).substr(colon + 1), " "))
        if (!name.empty())
            chat->IrcUserJoined(NickFromPrefix(name), 0);
    return true;
}

bool IrcWindows::onTopicReply(const IrcLine& line)
{
    // "#channel :the topic"
    const std::string channel = line.rest.substr(0, line.rest.find(' '));
    const std::size_t colon = line.rest.find(':');
    const std::string topic = colon == std::string::npos ? std::string() : line.rest.substr(colon + 1);
    TChat* chat = find(channel);
    if (!chat)
        return false;
    chat->StatusLabel->setCaption(platform::FromUtf8(topic));
    return true;
}

bool IrcWindows::onTopic(const IrcLine& line)
{
    TChat* chat = find(line.word3);
    if (!chat)
        return false;
    const std::string topic = trailing(line);
    chat->StatusLabel->setCaption(platform::FromUtf8(topic));
    chat->AddNotice(HtmlEscape(senderOf(line)) + " changes topic to " + HtmlEscape(topic), "");
    return true;
}

bool IrcWindows::onJoin(const IrcLine& line)
{
    const std::string nick = senderOf(line);
    const std::string channel = withoutColon(line.word3);
    if (channel.empty())
        return false;
    if (platform::SameText(nick, m_client.Nick)) {
        // The user joined: the channel's window, with the names that follow.
        MakeIRCChat(channel)->ClearNicks();
        return true;
    }
    TChat* chat = windowForNetwork(channel);
    if (!chat)
        return false;
    chat->IrcUserJoined(nick, 1);
    return true;
}

bool IrcWindows::onPart(const IrcLine& line)
{
    TChat* chat = find(withoutColon(line.word3));
    if (!chat)
        return false;
    chat->IrcUserParted(senderOf(line));
    return true;
}

bool IrcWindows::onMode(const IrcLine& line)
{
    TChat* chat = find(line.word3);
    if (!chat)
        return false;
    const std::string text = line.pieces < 4 ? std::string() : line.rest;
    chat->AddRawLine(ircLineTag("Modes") + HtmlEscape(senderOf(line)) + " sets mode: " + HtmlEscape(text) + "</font>");
    return true;
}

bool IrcWindows::onPrivmsg(const IrcLine& line)
{
    const std::string sender = senderOf(line);
    if (line.word3.empty() || sender.empty())
        return false;
    // To a channel: the channel's window; to the user: the sender's.
    const bool toUser = platform::SameText(line.word3, m_client.Nick);
    TChat* chat = windowForNetwork(toUser ? sender : line.word3);
    if (!chat)
        return false;
    core::TMainFrm& main = m_chats.main();
    const conversations::MessageFormatOptions options =
        conversations::MessageFormatOptionsOf(std::as_const(main).settings(), main.programFolder());
    // Escaped first, so the text can neither make markup nor open a segment of its own.
    const std::string html = conversations::FormatMessageHtml(options, ReceivedHead + HtmlEscape(trailing(line)));
    chat->AddMessage(sender, html, 1);
    return true;
}

// ---- the link of the windows ----

bool IrcWindows::ircConnected() const
{
    return m_client.connected();
}

std::string IrcWindows::ircNick() const
{
    return m_client.Nick;
}

bool IrcWindows::sendIrcText(const std::string& target, const std::string& text)
{
    if (!m_client.connected() || target.empty())
        return false;
    const std::vector<std::string> pieces = MessagePieces(text, 100);
    for (const std::string& piece : pieces) {
        const std::string line = "PRIVMSG " + target + " :" + piece;
        m_client.consoleLine(line);
        m_client.IrcSendLine(line);
    }
    return !pieces.empty();
}

std::string IrcWindows::stripNickPrefix(const std::string& nick) const
{
    return m_client.StripNickPrefix(nick);
}

std::string IrcWindows::ircLineTag(const std::string& colourEntry) const
{
    const core::Settings& s = std::as_const(m_chats.main()).settings();
    std::string colour = LookupSetting(s.ircColorScheme, colourEntry);
    if (colour.empty())
        colour = colourEntry == "Modes" ? DefaultModesColor : DefaultJoinColor;
    const std::string face = s.ircFontFace.empty() ? std::string(DefaultFontFace) : s.ircFontFace;
    const int size = s.ircFontSize != 0 ? s.ircFontSize : DefaultFontSize;
    return "<font face=\"" + HtmlEscape(face) + "\" size=\"" + std::to_string(size) + "\" color=\"" + HtmlEscape(colour) +
           "\">";
}

void IrcWindows::openIrcWindow(const std::string& nick)
{
    if (!nick.empty())
        MakeIRCChat(nick, true);
}

void IrcWindows::ircWindowClosed(TChat& chat)
{
    const auto it = std::find(m_windows.begin(), m_windows.end(), &chat);
    if (it == m_windows.end())
        return;
    m_windows.erase(it);
    // Leaving a channel window leaves the channel; a private window has nothing to leave.
    if (chat.ircChannel() && m_client.connected())
        m_client.IrcSendLine("PART " + chat.Partner);
    chat.ClearMessages();
    chat.deleteLater();
}

} // namespace irc
