#pragma once
// The buddy-request windows of one client, bounded whatever the server sends: one window per
// requester (a second request of the same user, in any letter case, finds the window already
// open or the place already taken in the queue), at most MaxOpen open at once, the others
// waiting in the order they came and shown as earlier windows close. At most MaxWaiting wait;
// the server names the requests still pending again at the next sign-in.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <QPointer>

class QWidget;

namespace core {

class AddRequestHost;
class TAddRequestFrm;

class AddRequestWindows final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t MaxOpen = 3;
    static constexpr std::size_t MaxWaiting = 10000;

    // owner: the window the request windows are centred on and owned by; log: a console line.
    AddRequestWindows(AddRequestHost& host, QWidget* owner, std::function<void(const std::string&)> log = {});
    ~AddRequestWindows() override;

    // A request of user: its window opens now, is already open, or waits its turn.
    void ShowAddRequest(const std::string& user);

    // The windows open, oldest first.
    std::vector<TAddRequestFrm*> openWindows() const;
    // The requesters waiting for a window, in order.
    const std::deque<std::string>& waiting() const { return m_waiting; }

private:
    void open(const std::string& user);
    void windowGone();

    AddRequestHost& m_host;
    QPointer<QWidget> m_owner;
    std::function<void(const std::string&)> m_log;
    std::vector<QPointer<TAddRequestFrm>> m_open;
    std::deque<std::string> m_waiting;
    // Requesters open or waiting, in Unicode upper case.
    std::unordered_set<std::string> m_known;
    std::size_t m_refused = 0; // requests past MaxWaiting since the last console line
};

} // namespace core
