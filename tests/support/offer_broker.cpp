/*
 * Relays file-offer lines between two scripted servers by polling every 2 ms. For each side,
 * client lines past a per-side cursor are cut into command, params and data, then turned into
 * lines sent to that side's server or the other's. The cursors start at the lines already
 * received, so earlier traffic is never relayed. Keys come from one counter shared by both
 * directions.
 */
#include "support/offer_broker.h"

#include <vector>

#include <QString>
#include <QStringList>
#include <QTimer>

#include "support/fake_im_server.h"

namespace testsupport {

namespace {

// command, params (split at blanks) and data of a client line "CMD session params:data".
struct Line {
    std::string command;
    std::vector<std::string> params;
    std::string data;
};

// Example: "SENDFILE s1 bob f.txt 10 x:note" gives params {bob, f.txt, 10, x} and data "note". The
// second word is dropped, data starts after the first colon, and doubled blanks give empty params.
Line cut(const std::string& text)
{
    Line line;
    const std::size_t colon = text.find(':');
    const std::string head = text.substr(0, colon);
    line.data = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    std::vector<std::string> words;
    for (const QString& word : QString::fromStdString(head).split(QLatin1Char(' ')))
        words.push_back(word.toStdString());
    if (!words.empty())
        line.command = words[0];
    if (words.size() > 2)
        line.params.assign(words.begin() + 2, words.end());
    return line;
}

void tell(const OfferBroker::Side& side, const std::string& line)
{
    side.server->sendNow(line + "\r\n");
}

} // namespace

OfferBroker::OfferBroker(Side a, Side b, QObject* parent)
    : QObject(parent), m_a(std::move(a)), m_b(std::move(b)), m_timer(new QTimer(this))
{
    // Lines received before the broker exists are marked done.
    m_doneA = m_a.server->last().lines.size();
    m_doneB = m_b.server->last().lines.size();
    connect(m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer->start(2);
}

void OfferBroker::poll()
{
    forward(m_a, m_b, m_doneA);
    forward(m_b, m_a, m_doneB);
}

void OfferBroker::forward(Side& from, Side& to, std::size_t& done)
{
    const std::vector<std::string>& lines = from.server->last().lines;
    // done refers to m_doneA or m_doneB, so the cursor persists. Lines with other commands or too
    // few params are still counted.
    for (; done < lines.size(); ++done) {
        const Line line = cut(lines[done]);
        const auto& p = line.params;
        if (line.command == "SENDFILE" && p.size() >= 4) {
            const std::string key = "key" + std::to_string(++m_keys);
            tell(from, "SENDFILE b1 " + p[0] + " " + key + " " + p[1] + ":" + line.data);
            // A sender that cannot be reached is offered with host "0".
            const std::string host = from.reachable ? "127.0.0.1" : "0";
            tell(to, "GETFILE b1 " + from.user + " " + host + " " + std::to_string(from.p2pPort) + " " + key + " "
                         + p[1] + " " + p[2] + " " + p[3] + ":" + line.data);
        } else if (line.command == "ACCEPTFILE" && p.size() >= 3) {
            if (p[1] == "0" && to.reachable)
                tell(to, "ACCEPTFILE b1 " + from.user + " 0 0 " + p[2] + ":" + line.data);
            else if (from.reachable)
                tell(to, "ACCEPTFILE b1 " + from.user + " 127.0.0.1 " + std::to_string(from.p2pPort) + " " + p[2] + ":"
                             + line.data);
            else
                tell(to, "DENYFILE b1 " + from.user + " 1 " + p[2] + ":" + line.data);
        } else if (line.command == "DENYFILE" && p.size() >= 3) {
            // DENYFILE passes p[1] on, where P2PFERROR always sends 0.
            tell(to, "DENYFILE b1 " + from.user + " " + p[1] + " " + p[2] + ":" + line.data);
        } else if (line.command == "P2PFERROR" && p.size() >= 3) {
            tell(to, "P2PFERROR b1 " + from.user + " 0 " + p[2] + ":" + line.data);
        }
    }
}

} // namespace testsupport
