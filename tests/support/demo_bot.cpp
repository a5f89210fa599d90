#include "support/demo_bot.h"

#include <utility>
#include <vector>

#include <QTextBoundaryFinder>
#include <QTimer>

#include "platform/text.h"
#include "support/demo_server.h"

namespace testsupport {

namespace {

// One piece of shown text and the segment head it is written in (-1: before any head).
struct Unit {
    int head;
    std::string text;
};

struct Cut {
    std::vector<std::string> heads;
    std::vector<Unit> units;
};

// Adds the pieces of a run of text as units: its characters as a reader sees them (grapheme
// clusters: a letter with its marks, an emoji with its modifier, a flag, a joined sequence);
// bytes that are not UTF-8 one by one.
void addRun(Cut& c, int head, const std::string& run)
{
    if (run.empty())
        return;
    if (!platform::IsValidUtf8(run)) {
        for (const char byte : run)
            c.units.push_back({head, std::string(1, byte)});
        return;
    }
    const QString text = platform::FromUtf8(run);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    bool openFlag = false; // the last unit is a regional indicator waiting for its pair
    for (qsizetype to = clusters.toNextBoundary(); to > 0; to = clusters.toNextBoundary()) {
        const QString cluster = text.mid(from, to - from);
        from = to;
        // A flag is a pair of regional indicators, which Qt's finder may cut apart.
        const bool indicator = cluster.size() == 2 && cluster.toUcs4().front() >= 0x1F1E6 && cluster.toUcs4().front() <= 0x1F1FF;
        if (indicator && openFlag) {
            c.units.back().text += platform::ToUtf8(cluster);
            openFlag = false;
            continue;
        }
        openFlag = indicator;
        c.units.push_back({head, platform::ToUtf8(cluster)});
    }
}

Cut cut(const std::string& markup)
{
    Cut c;
    int head = -1;
    std::string run;
    std::size_t i = 0;
    while (i < markup.size()) {
        if (markup.compare(i, 2, "{<") == 0) {
            const std::size_t end = markup.find('}', i);
            if (end != std::string::npos) {
                addRun(c, head, std::exchange(run, {}));
                c.heads.push_back(markup.substr(i, end - i + 1));
                head = static_cast<int>(c.heads.size()) - 1;
                i = end + 1;
                continue;
            }
        }
        std::size_t length = 0;
        if (markup.compare(i, 4, "&lt;") == 0 || markup.compare(i, 4, "&gt;") == 0)
            length = 4;
        else if (markup.compare(i, 2, "\r\n") == 0)
            length = 2;
        if (length == 0) {
            run += markup[i++];
            continue;
        }
        addRun(c, head, std::exchange(run, {}));
        c.units.push_back({head, markup.substr(i, length)});
        i += length;
    }
    addRun(c, head, run);
    return c;
}

} // namespace

std::string demoReverseMarkup(const std::string& markup)
{
    const Cut c = cut(markup);
    std::string out;
    // The hidden text before the first head stays in front, reversed among itself.
    for (auto it = c.units.rbegin(); it != c.units.rend(); ++it)
        if (it->head < 0)
            out += it->text;
    const std::string* last = nullptr;
    for (auto it = c.units.rbegin(); it != c.units.rend(); ++it) {
        if (it->head < 0)
            continue;
        const std::string& head = c.heads[static_cast<std::size_t>(it->head)];
        if (!last || *last != head)
            out += head;
        last = &head;
        out += it->text;
    }
    return out;
}

std::string demoShownText(const std::string& markup)
{
    std::string out;
    for (const Unit& u : cut(markup).units)
        if (u.head >= 0)
            out += u.text;
    return out;
}

DemoBot::DemoBot(std::string user, std::function<void(const std::string&)> send, QObject* parent)
    : QObject(parent), m_user(std::move(user)), m_send(std::move(send))
{
}

void DemoBot::setDelays(std::chrono::milliseconds read, std::chrono::milliseconds typing)
{
    m_read = read;
    m_typing = typing;
}

// Timers belong to the bot: a bot that is stopped (deleted) answers nothing more.
void DemoBot::later(std::chrono::milliseconds delay, std::function<void()> action)
{
    QTimer::singleShot(delay, this, std::move(action));
}

void DemoBot::write(const std::string& command, const std::string& params, const std::string& data)
{
    m_send(command + " " + m_session + (params.empty() ? "" : " " + params) + ":" + data);
}

void DemoBot::receive(const std::string& line)
{
    const DemoPacket p = DemoPacket::parse(line);
    if (!p.session.empty())
        m_session = p.session;
    const std::string from = p.param(0);
    if (from.empty() || from[0] == '#')
        return; // conference messages and notices: read, not answered
    if (p.command == "SENDIM") {
        const bool buzz = platform::LowerCase(demoShownText(p.data)).find("buzz") != std::string::npos;
        const std::string answer = buzz ? std::string() : demoReverseMarkup(p.data);
        later(m_read, [this, from] { write("NOTIFY", from, "1"); });
        later(m_read + m_typing, [this, from, answer, buzz] {
            write("NOTIFY", from, "0");
            if (buzz)
                write("NOTIFY", from, "5");
            else
                write("SENDIM", from, answer);
        });
    } else if (p.command == "NOTIFY" && p.data == "5") {
        later(m_read, [this, from] { write("NOTIFY", from, "5"); });
    } else if (p.command == "NOTIFY" && p.data == "10") {
        later(m_read, [this, from] { write("NOTIFY", from, "12"); });
    } else if (p.command == "INVF") {
        const std::string id = p.data;
        later(m_read, [this, from, id] { write("JOINCONF", from, id); });
    } else if (p.command == "JOINCONF" && p.data == "1") {
        const std::string room = "#" + from;
        later(m_typing, [this, room] {
            write("SENDIM", room, std::string(Font) + "Hello everyone! I am " + m_user +
                                      ", and I say everything backwards.");
        });
    } else if (p.command == "GETFILE") {
        // GETFILE <s> <sender> <host> <port> <key> <name> <size> <block>:<signature>
        const std::string name = p.param(4);
        const std::string signature = p.data;
        later(m_read, [this, from, name, signature] {
            write("DENYFILE", from + " 0 " + name, signature);
            write("SENDIM", from, std::string(Font) + "Thank you, but I do not take files.");
        });
    } else if (p.command == "GETVOICE") {
        later(m_read, [this, from] {
            write("DENYVOICE", from, "");
            write("SENDIM", from, std::string(Font) + "Sorry, I cannot talk. Let us write instead!");
        });
    }
}

} // namespace testsupport
