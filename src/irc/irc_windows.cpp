/*
 * Routes parsed IRC server lines into conversation windows, one per channel or private nick, and
 * carries text typed in those windows back to the client. m_windows keeps the windows in creation
 * order. find matches their Partner with platform::SameText, and create places, skins and
 * registers a window, holding its board once for each open BoardHold. Each on* handler returns
 * whether it consumed the line; windowForNetwork caps how many windows server traffic may open.
 * m_wireNames keeps a name's raw bytes when they differ from the decoded Partner, so JOIN, PART
 * and PRIVMSG go out as the server sent them. m_commandWindow steers error replies to the window
 * the last command came from.
 */
#include "irc/irc_windows.h"

#include <algorithm>

#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/format/html_text.h"
#include "conversations/format/message_formatter.h"
#include "core/main/main_frm.h"
#include "core/util/string_helpers.h"
#include "irc/irc_client.h"
#include "irc/irc_commands.h"
#include "platform/text.h"
#include "platform/widgets/label.h"

namespace irc {

using conversations::HtmlEscape;
using conversations::TChat;

namespace {

// A channel or nick parameter, without a leading ":" when it has one.
std::string withoutColon(const std::string& word)
{
    // rfind(':', 0) only tests position 0: ":#chan" gives "#chan", "#chan" stays as it is, and an
    // empty word stays empty.
    return word.rfind(':', 0) == 0 ? word.substr(1) : word;
}

// The sender of a line: the nick of its prefix (a server's name without its ":").
std::string senderOf(const IrcLine& line)
{
    return SenderNick(line.word1);
}

// The first word of text and what follows its first blank.
std::pair<std::string, std::string> firstWord(const std::string& text)
{
    // Only the first space splits: "bob :bye now" gives {"bob", ":bye now"}. With no space the
    // whole text is the word and the rest is empty.
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return {text, {}};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

} // namespace

IrcWindows::IrcWindows(IrcClient& client, conversations::ChatWindows& chats, QObject* parent)
    : QObject(parent), m_client(client), m_chats(chats)
{
    setObjectName(QStringLiteral("IrcWindows"));
    // Registering hands the client's window lines to this object; the destructor unregisters only
    // if it is still the registered one.
    m_client.setWindows(this);
}

IrcWindows::~IrcWindows()
{
    if (m_client.windows() == this)
        m_client.setWindows(nullptr);
    // The list is emptied before the deletes, so code reached during a delete that searches
    // m_windows finds nothing.
    for (TChat* chat : std::exchange(m_windows, {}))
        delete chat;
}

// ---- the list ----

TChat* IrcWindows::find(const std::string& name) const
{
    // A linear scan in creation order; the first match wins.
    const auto it =
        std::find_if(m_windows.begin(), m_windows.end(), [&](TChat* c) { return platform::SameText(c->Partner, name); });
    return it == m_windows.end() ? nullptr : *it;
}

TChat* IrcWindows::IrcWindowByIndex(std::size_t index) const
{
    // Indices shift down when ircWindowClosed erases an earlier window.
    return index < m_windows.size() ? m_windows[index] : nullptr;
}

TChat* IrcWindows::create(const std::string& name)
{
    auto* chat = new TChat(m_chats);
    // The placement index is the count before push_back, so the first window gets 0.
    m_chats.placeNewWindow(*chat, m_windows.size());
    chat->MakeIrcWindow(name, *this);
    m_chats.applyChatSkin(*chat);
    m_windows.push_back(chat);
    // One HoldBoard per open BoardHold, so each BoardHold destructor's ReleaseBoard balances it.
    // With two holds open, a new window is held twice and released twice.
    for (int i = 0; i < m_boardHolds; ++i)
        chat->HoldBoard();
    return chat;
}

IrcWindows::BoardHold::BoardHold(IrcWindows& windows) : m_windows(windows)
{
    // The counter lets create hold windows that are made while this hold is open.
    ++m_windows.m_boardHolds;
    for (TChat* chat : m_windows.m_windows)
        chat->HoldBoard();
}

IrcWindows::BoardHold::~BoardHold()
{
    --m_windows.m_boardHolds;
    // A window closed meanwhile has left the list (and released nothing it still needs).
    for (TChat* chat : m_windows.m_windows)
        chat->ReleaseBoard();
}

// Looking up before creating means a repeat call with the same name reuses the window and only
// shows it again.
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
    // An empty name opens nothing and writes no console line.
    if (name.empty())
        return nullptr;
    if (TChat* open = find(name))
        return open;
    // Only windows flagged OpenedByNetwork count, so windows the user opened never use up the cap.
    // With 50 flagged windows, the 51st name is refused with a console line.
    const auto opened = std::count_if(m_windows.begin(), m_windows.end(), [](TChat* c) { return c->OpenedByNetwork; });
    if (static_cast<std::size_t>(opened) >= MaxNetworkWindows) {
        m_client.consoleLine("*** Too many IRC windows: the window of " + name + " was not opened");
        return nullptr;
    }
    TChat* chat = create(name);
    chat->OpenedByNetwork = true;
    // Shown without activation, so server traffic does not take the focus.
    conversations::ChatWindows::showChat(*chat, false);
    return chat;
}

// ---- the server's lines ----

namespace {

// The channel of a names reply ("= #channel :nick @nick +nick") and where its list of names
// begins (after the colon); npos when the reply has no list.
std::pair<std::string, std::size_t> namesOf(const std::string& rest)
{
    // "= #chan :alice @bob" gives channel "#chan" and a list starting at index 9, after the colon.
    // With no '#' the result is empty and npos. With no space after the channel, the channel runs
    // to the end and the list is npos.
    const std::size_t hash = rest.find('#');
    if (hash == std::string::npos)
        return {{}, std::string::npos};
    const std::size_t blank = rest.find(' ', hash);
    const std::size_t colon = blank == std::string::npos ? std::string::npos : rest.find(':', blank);
    return {rest.substr(hash, blank == std::string::npos ? std::string::npos : blank - hash),
            colon == std::string::npos ? colon : colon + 1};
}

} // namespace

bool IrcWindows::onNames(const IrcLine& line)
{
    const auto [channel, listed] = namesOf(line.rest);
    if (listed == std::string::npos)
        return false;
    // Names for a channel with no window return false, so the line stays on the console.
    TChat* chat = find(channel);
    if (!chat)
        return false;
    // The list is one parameter: cut on bytes and each name decoded on its own, so a Latin-1
    // nick beside a UTF-8 one reads right whatever the rest of the line is decoded as.
    const std::size_t listedBytes = namesOf(line.bytes.rest).second;
    std::vector<std::string> names;
    platform::ForEachListedName(std::string_view(line.bytes.rest).substr(std::min(listedBytes, line.bytes.rest.size())),
                            [&](const std::string& name, const std::string&) {
                                names.push_back(NickFromPrefix(name));
                                return true;
                            });
    chat->IrcUsersListed(names);
    return true;
}

bool IrcWindows::onNick(const IrcLine& line)
{
    // The old nick comes from the prefix and the new one from the third word.
    const std::string oldNick = senderOf(line);
    const std::string newNick = withoutColon(line.word3);
    if (oldNick.empty() || newNick.empty())
        return false;
    bool shown = false;
    for (TChat* chat : m_windows) {
        if (chat->ircChannel()) {
            // The call sits left of ||, so every channel window is updated even once shown is
            // true.
            shown = chat->IrcNickChanged(oldNick, newNick) || shown;
        } else if (platform::SameText(chat->Partner, oldNick) && !find(newNick)) {
            // The private window follows the partner: replies go to the new nick.
            chat->setPartner(newNick);
            chat->AddIrcEventText(oldNick + " is now known as " + newNick);
            shown = true;
        }
    }
    return shown;
}

bool IrcWindows::onQuit(const IrcLine& line)
{
    const std::string nick = senderOf(line);
    if (nick.empty())
        return false;
    // ":nick!u@h QUIT :reason": the text after the command.
    const std::size_t from = line.word1.size() + line.word2.size() + 2;
    // With fewer than three pieces there is no reason text, and substr is not reached.
    const std::string reason = line.pieces < 3 ? std::string() : withoutColon(line.line.substr(from));
    bool shown = false;
    for (TChat* chat : m_windows) {
        if (chat->ircChannel())
            shown = chat->IrcUserQuit(nick, reason) || shown;
        else if (platform::SameText(chat->Partner, nick)) {
            chat->AddIrcEventText(nick + " has quit" + (reason.empty() ? std::string() : " (" + reason + ")"));
            shown = true;
        }
    }
    return shown;
}

bool IrcWindows::onKick(const IrcLine& line)
{
    // ":op!u@h KICK #channel nick :reason"
    TChat* chat = find(line.word3);
    if (!chat)
        return false;
    // The rest after the channel, "bob :flooding", gives nick "bob" and reason "flooding".
    const auto [nick, after] = firstWord(line.rest);
    const std::string reason = withoutColon(after);
    const std::string kicker = senderOf(line);
    // Kicking the user's own nick leaves the channel but keeps the window; any other nick is only
    // dropped from the list.
    if (platform::SameText(nick, m_client.Nick)) {
        leftChannel(*chat, "You were kicked from " + chat->Partner + " by " + kicker +
                               (reason.empty() ? std::string() : " (" + reason + ")"));
        return true;
    }
    chat->IrcUserKicked(nick, kicker, reason);
    return true;
}

bool IrcWindows::onError(const IrcLine& line)
{
    // ":server 404 me #channel :Cannot send to channel"
    const std::string target = firstWord(line.rest).first;
    TChat* chat = nullptr;
    // The target is read only for error codes about a target that have at least four pieces.
    if (IsErrorAboutTarget(line.word2) && line.pieces >= 4 && !target.empty()) {
        chat = find(target);
        const bool refused = IsJoinRefused(line.word2);
        // A refused join opens a window only when joinAsked(target, false) reports the join was
        // asked for. The call with true below is made for every refused join, whether or not a
        // window exists.
        if (!chat && refused && m_client.joinAsked(target, false))
            chat = MakeIRCChat(target);
        if (refused)
            m_client.joinAsked(target, true);
        // Marking the window not joined holds back text typed in it until a JOIN arrives.
        if (chat && refused)
            chat->IrcJoined = false;
    }
    // Falls back to the window of the last command; that is null after a console command, a closed
    // window or a lost connection.
    if (!chat)
        chat = m_commandWindow;
    if (!chat)
        return false;
    chat->AddIrcEventText(ErrorReplyText(line), "Errors");
    return true;
}

void IrcWindows::leftChannel(TChat& chat, const std::string& notice)
{
    // Clearing IrcJoined is what makes registered() join this channel again after a reconnect.
    chat.IrcJoined = false;
    chat.ClearNicks();
    chat.AddIrcEventText(notice, "Errors");
}

void IrcWindows::registered()
{
    for (TChat* chat : m_windows)
        if (chat->ircChannel() && !chat->IrcJoined)
            m_client.IrcSendLine("JOIN " + wireName(chat->Partner));
}

void IrcWindows::connectionLost()
{
    // Dropping the command window keeps errors after a reconnect out of an old window.
    m_commandWindow = nullptr;
    for (TChat* chat : m_windows)
        if (chat->ircChannel() && chat->IrcJoined)
            leftChannel(*chat, ConnectionLostNotice);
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
    chat->AddIrcEventText("Topic: " + topic);
    return true;
}

bool IrcWindows::onTopic(const IrcLine& line)
{
    TChat* chat = find(line.word3);
    if (!chat)
        return false;
    const std::string topic = TrailingText(line);
    chat->StatusLabel->setCaption(platform::FromUtf8(topic));
    // The sender and topic are escaped here because AddNotice takes HTML.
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
        // The user joined: the channel's window, with the names that follow. A join the user
        // asked for opens it; one the server made up counts against the cap like any other.
        const bool asked = m_client.joinAsked(channel, true);
        TChat* chat = find(channel);
        // A join the user asked for opens and activates the window; an unasked one goes through
        // the cap and may be refused.
        if (!chat && asked)
            chat = MakeIRCChat(channel);
        else if (!chat)
            chat = windowForNetwork(channel);
        if (!chat)
            return false;
        // The nick list is cleared so the names reply that follows refills it from scratch.
        chat->ClearNicks();
        chat->IrcJoined = true;
        // The raw third word is recorded so later JOIN, PART and PRIVMSG lines use the server's
        // bytes.
        noteWireName(chat, withoutColon(line.bytes.word3));
        chat->AddIrcEventText("You have joined " + chat->Partner);
        return true;
    }
    // Another user's join may itself open a network window for the channel.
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
    const std::string nick = senderOf(line);
    if (platform::SameText(nick, m_client.Nick)) {
        leftChannel(*chat, "You have left " + chat->Partner);
        return true;
    }
    chat->IrcUserParted(nick, TrailingText(line));
    return true;
}

bool IrcWindows::onMode(const IrcLine& line)
{
    TChat* chat = find(line.word3);
    if (!chat)
        return false;
    // With fewer than four pieces, the mode line shows no parameters.
    const std::string text = line.pieces < 4 ? std::string() : line.rest;
    chat->AddRawLine(ircLineTag("Modes") + HtmlEscape(senderOf(line)) + " sets mode: " + HtmlEscape(text) + "</font>");
    // A private window shows the mode line but has no nick list to change.
    if (!chat->ircChannel())
        return true;
    // "+o-v alice bob": the letters of the nick-prefix modes take a nick each; the other
    // letters that take a parameter take theirs.
    const std::vector<std::string> words = core::SplitToList(TrailingText(line), " ");
    if (words.empty())
        return true;
    const std::string prefixModes = m_client.nickPrefixModes();
    const std::string symbols = m_client.nickPrefixSymbols();
    const std::string withGiven = m_client.modesWithParameter(true);
    const std::string withTaken = m_client.modesWithParameter(false);
    // words[0] holds the mode letters, so parameters start at 1. Take "+o-v alice bob" with prefix
    // modes "ov" and symbols "@+": 'o' gives alice '@' on, and 'v' gives bob '+' off.
    std::size_t parameter = 1;
    bool on = true;
    for (char letter : words.front()) {
        if (letter == '+' || letter == '-') {
            on = letter == '+';
            continue;
        }
        const std::size_t prefix = prefixModes.find(letter);
        if (prefix != std::string::npos) {
            if (parameter < words.size() && prefix < symbols.size())
                chat->IrcNickMode(words[parameter], symbols[prefix], on);
            // The counter advances even when the nick or symbol is missing, which keeps later
            // letters aligned with their parameters.
            ++parameter;
        } else if ((on ? withGiven : withTaken).find(letter) != std::string::npos) {
            ++parameter;
        }
    }
    return true;
}

void IrcWindows::showAction(TChat& chat, const std::string& nick, const std::string& text)
{
    chat.AddIrcEventText("* " + nick + " " + text, "Action");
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
    // The raw bytes of the sender's nick or the channel are recorded, so replies go out with them.
    noteWireName(chat, toUser ? SenderNick(line.bytes.word1) : line.bytes.word3);
    // A CTCP action is shown as "* nick text" rather than as a message.
    if (IsCtcpAction(line)) {
        showAction(*chat, sender, ParseCtcp(line).argument);
        return true;
    }
    core::TMainFrm& main = m_chats.main();
    conversations::MessageFormatOptions options =
        conversations::MessageFormatOptionsOf(std::as_const(main).settings(), main.programFolder());
    options.pictures = &m_chats.pictures();
    // Escaped first, so the text can neither make markup nor open a segment of its own.
    const std::string html = conversations::FormatMessageHtml(options, ReceivedHead + HtmlEscape(TrailingText(line)));
    chat->AddMessage(sender, html, 1);
    return true;
}

void IrcWindows::noteWireName(TChat* chat, const std::string& bytes)
{
    // An entry is kept only when the bytes differ from Partner; empty or equal bytes remove it.
    if (bytes.empty() || bytes == chat->Partner)
        m_wireNames.erase(chat);
    else
        m_wireNames[chat] = bytes;
}

std::string IrcWindows::wireName(const std::string& name) const
{
    // An unknown name makes find return null, and since noteWireName is only called with a window
    // that exists, the lookup misses and the name itself is used.
    const auto it = m_wireNames.find(find(name));
    return it == m_wireNames.end() ? name : it->second;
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

bool IrcWindows::sendMessageLines(const std::string& target, const std::string& text)
{
    // Each piece goes out as its own PRIVMSG line. The console shows the decoded target, while the
    // server gets the wire name.
    const std::vector<std::string> pieces = MessagePieces(text, 100);
    for (const std::string& piece : pieces) {
        const std::string line = " :" + piece;
        m_client.consoleLine("PRIVMSG " + target + line);
        m_client.IrcSendLine("PRIVMSG " + wireName(target) + line);
    }
    return !pieces.empty();
}

IrcWindows::Sent IrcWindows::sendIrcText(const std::string& target, const std::string& text)
{
    if (!m_client.connected() || target.empty())
        return Sent::Nothing;
    TChat* chat = find(target);
    // A command needs at least two characters and a single leading '/': "/join #x" is a command,
    // while "//x" and "/" are not.
    const bool command = text.size() > 1 && text.front() == '/' && text[1] != '/';
    // Plain text for a channel the user is not in is refused with a notice.
    if (!command && chat && chat->ircChannel() && !chat->IrcJoined) {
        chat->AddNotice(HtmlEscape(NotJoinedNotice + chat->Partner + "."), "");
        return Sent::Nothing;
    }
    // A lone "/" skips the message path and goes to command expansion.
    if (!command && text != "/") {
        // "//text" is the text "/text".
        const std::string_view message = text.rfind("//", 0) == 0 ? std::string_view(text).substr(1) : std::string_view(text);
        return sendMessageLines(target, std::string(message)) ? Sent::Message : Sent::Nothing;
    }
    const core::Settings& s = std::as_const(m_chats.main()).settings();
    const CommandResult result = ExpandWindowCommand(SafeIrcLine(text), target, s.ircAliases);
    switch (result.kind) {
    case CommandResult::Kind::TooFewParameters:
        // Too few parameters is reported in the window, when there is one, and on the console.
        if (chat)
            chat->AddNotice(HtmlEscape(result.message), "");
        m_client.consoleLine(result.message);
        return Sent::Nothing;
    case CommandResult::Kind::Action:
        // The action path checks the joined state again, because commands skip the earlier check.
        if (chat && chat->ircChannel() && !chat->IrcJoined) {
            chat->AddNotice(HtmlEscape(NotJoinedNotice + chat->Partner + "."), "");
            return Sent::Nothing;
        }
        m_client.IrcSendLine("PRIVMSG " + wireName(target) + " :" + CtcpActionText(result.line));
        // The action is shown locally under the user's own nick.
        if (chat)
            showAction(*chat, m_client.Nick, result.line);
        return Sent::Command;
    case CommandResult::Kind::Nothing:
        return Sent::Nothing;
    case CommandResult::Kind::Send:
        // The server's error replies from now on answer this command.
        m_commandWindow = chat;
        m_client.consoleLine(result.line);
        m_client.IrcSendLine(result.line);
        return Sent::Command;
    }
    // Reached only for a kind outside the four handled cases.
    return Sent::Nothing;
}

std::string IrcWindows::nickPrefixSymbols() const
{
    return m_client.nickPrefixSymbols();
}

std::string IrcWindows::stripNickPrefix(const std::string& nick) const
{
    return m_client.StripNickPrefix(nick);
}

std::string IrcWindows::ircLineTag(const std::string& colourEntry) const
{
    const core::Settings& s = std::as_const(m_chats.main()).settings();
    std::string colour = LookupSetting(s.ircColorScheme, colourEntry);
    if (colour.empty()) {
        // If the scheme has no colour for "Modes", DefaultModesColor is used; any entry other than
        // the four named ones falls back to DefaultJoinColor.
        colour = colourEntry == "Modes"    ? DefaultModesColor
                 : colourEntry == "Action" ? DefaultActionColor
                 : colourEntry == "Errors" ? DefaultErrorColor
                                           : DefaultJoinColor;
    }
    const std::string face = s.ircFontFace.empty() ? std::string(DefaultFontFace) : s.ircFontFace;
    // A font size of 0 counts as unset and becomes DefaultFontSize.
    const int size = s.ircFontSize != 0 ? s.ircFontSize : DefaultFontSize;
    // The face and colour come from the settings and are escaped before they go into the attribute
    // values.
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
    // The wire name is read before the erase, because wireName needs both the list and the map.
    const std::string name = wireName(chat.Partner);
    m_windows.erase(it);
    m_wireNames.erase(&chat);
    if (m_commandWindow == &chat)
        m_commandWindow = nullptr;
    // Leaving a channel window leaves the channel; a private window has nothing to leave.
    if (chat.ircChannel() && m_client.connected())
        m_client.IrcSendLine("PART " + name);
    chat.ClearMessages();
    // deleteLater defers the deletion, so the caller may still touch chat after this returns.
    chat.deleteLater();
}

} // namespace irc
