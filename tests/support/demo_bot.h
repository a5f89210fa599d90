#pragma once
// The demo server's bot: an account that is always online and speaks the client's lines
// through a connection inside the server. It reads what the server sends it and answers:
//
// - a private message: "typing" (NOTIFY 1) after the read pause, then after the typing pause
//   NOTIFY 0 and the message's text reversed (by characters as a reader counts them) in the
//   same font markup; when the shown text
//   holds "buzz" (any case), a buzz (NOTIFY 5) instead of the text;
// - a buzz: a buzz back; a voice proposal by notice (10): refused (12);
// - a conference invitation (INVF): joins (JOINCONF) and, once in, says hello to the conference;
// - a file offer (GETFILE) or a voice invitation (GETVOICE): refuses it (DENYFILE / DENYVOICE)
//   and says why in a private message.
// Conference messages and everything else are read and left alone.

#include <chrono>
#include <functional>
#include <string>

#include <QObject>

namespace testsupport {

// The markup with its shown text reversed character by character as a reader counts them
// (grapheme clusters, so every script and emoji sequence comes back readable): each character
// keeps its segment head ("{<face;size;colour}"), "&lt;", "&gt;" and CR LF stay whole, and text
// before the first head (which the client does not show) stays in front.
std::string demoReverseMarkup(const std::string& markup);
// The text the client shows of a markup (segment heads left out, escapes kept).
std::string demoShownText(const std::string& markup);

class DemoBot : public QObject {
    Q_OBJECT
public:
    // send gets each line the bot writes (without CR LF).
    DemoBot(std::string user, std::function<void(const std::string&)> send, QObject* parent = nullptr);

    void setDelays(std::chrono::milliseconds read, std::chrono::milliseconds typing);
    // A line the server sent to the bot.
    void receive(const std::string& line);

    // The font of the bot's own texts.
    static constexpr const char* Font = "{<Tahoma;10;clNavy}";

private:
    void later(std::chrono::milliseconds delay, std::function<void()> action);
    void write(const std::string& command, const std::string& params, const std::string& data);

    std::string m_user;
    std::function<void(const std::string&)> m_send;
    std::string m_session = "0";
    std::chrono::milliseconds m_read{300};
    std::chrono::milliseconds m_typing{600};
};

} // namespace testsupport
