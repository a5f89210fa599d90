#pragma once
// The protocol console: every IM line sent ("--> ") or received ("<-- ") is logged here, with
// the connection events ("*** ", coloured and bold). A line typed into the box at the bottom
// is sent to the server as it stands; after "@OUTPUT" typed lines are handed to the session's
// parser as if the server had sent them ("<-->> "). The log is a bounded console
// (core/forms/console_log.h).

#include <string>
#include <string_view>

#include <QWidget>

#include "platform/canvas.h"

class QLineEdit;
class QTextEdit;

namespace platform {
class ClientSocket;
class Panel;
} // namespace platform

namespace core {

class TChatProtocol;

class TDebugFrm final : public QWidget {
    Q_OBJECT
public:
    // The word that switches typed lines over to the parser.
    static constexpr std::string_view OutputWord = "@OUTPUT";

    explicit TDebugFrm(QWidget* parent = nullptr);

    // The session typed lines go to: the IM socket (raw lines) and the protocol object
    // (parsed lines). Either may be null (nothing is sent or parsed then).
    void setSession(TChatProtocol* protocol, platform::ClientSocket* imClient);

    // Appends text as a new line in the log's plain style (the session's "--> " and "<-- "
    // lines, "*** Disconnected from server"). Line breaks inside the text start new lines.
    void addLine(const std::string& text);
    // Appends text as a new line and gives exactly the added characters the colour and the
    // styles whose flags are set (AddConsoleLine).
    void addConsoleLine(const std::string& text, platform::TColor color, bool bold, bool italic = false,
                        bool underline = false);
    // The same on any rich edit (the IRC console uses it too).
    static void AddConsoleLine(QTextEdit& edit, const std::string& text, platform::TColor color, bool bold,
                               bool italic, bool underline);

    // The log's text, lines separated by "\n".
    std::string logText() const;
    bool outputMode() const { return m_outputMode; }

    // Handlers.
    void FormCreate();
    void FormResize();
    void ImessageKeyDown(int key);

    // Components.
    QTextEdit* log;
    platform::Panel* Panel1;
    QLineEdit* Imessage;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TChatProtocol* m_protocol = nullptr;
    platform::ClientSocket* m_imClient = nullptr;
    bool m_outputMode = false;
};

} // namespace core
