/*
 * Builds the protocol console: a panel docked at the bottom holds the input line, and the log
 * fills the rest. The constructor writes the header and then calls FormCreate, which bolds
 * everything written so far. Enter in the input is caught by eventFilter and handled by
 * ImessageKeyDown. Before OutputWord is typed, each line goes raw to the IM socket and is logged
 * with "--> "; after it, each line goes to the protocol's parser and is logged with "<-->> ". Both
 * pointers stay null until setSession is called.
 */
#include "core/forms/debug_frm.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "core/forms/close_on_escape.h"
#include "core/forms/console_log.h"
#include "core/protocol/chat_protocol.h"
#include "platform/text.h"
#include "platform/client_socket.h"
#include "platform/colors.h"
#include "platform/exception.h"
#include "platform/widgets/align.h"
#include "platform/widgets/panel.h"
#include "platform/widgets/scroll_bar_bands.h"

namespace core {

namespace {

constexpr int kClientWidth = 560;
constexpr int kClientHeight = 400;
// The panel is 25 high; the input sits 2 pixels down and is 21 high, centred in it.
constexpr int kPanelHeight = 25;

// The header the log starts with (the two middle lines keep their trailing blank).
const char* const kHeader[] = {
    "Quorvale Messenger BETA version (build 3)",
    "The debugger lists all commands sent and received by this client.",
    "This information can be useful for Quorvale support staff if ",
    "you're having problems with this software ",
    "",
    "____________________________________________________",
    "",
    "",
};

} // namespace

TDebugFrm::TDebugFrm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("DebugFrm"));
    CloseOnEscape(this);
    setWindowTitle(QStringLiteral("Debugger"));
    resize(kClientWidth, kClientHeight);

    Panel1 = new platform::Panel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setBevelOuter(platform::Panel::Bevel::None);
    Panel1->resize(kClientWidth, kPanelHeight);
    Panel1->setAlign(platform::Align::Bottom);

    Imessage = new QLineEdit(Panel1);
    Imessage->setObjectName(QStringLiteral("Imessage"));
    Imessage->setGeometry(0, 2, kClientWidth, kPanelHeight - 4);
    // The filter lets Return and Enter be handled before the line edit sees them.
    Imessage->installEventFilter(this);

    log = new QTextEdit(this);
    log->setObjectName(QStringLiteral("log"));
    log->setReadOnly(true);
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Repainted with every read of the server's lines.
    platform::PaintInBands(log->verticalScrollBar());
    log->setLineWrapMode(QTextEdit::WidgetWidth);
    log->setAcceptRichText(false);
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(9);
    log->document()->setDefaultFont(mono);
    log->resize(kClientWidth, kClientHeight - kPanelHeight);
    platform::SetAlign(log, platform::Align::Client);
    // The header goes through AppendConsoleLine like any other line; each empty string becomes a
    // blank line.
    for (const char* line : kHeader)
        AppendConsoleLine(*log->document(), line, ConsolePlainFormat(*log));

    // Lays out the children by their Align settings: the panel along the bottom and the log over
    // the rest.
    platform::RealignControls(this);
    // This has to follow the header: the bold that FormCreate applies covers only the text already
    // in the document.
    FormCreate();
    FormResize();
    Imessage->setFocus();
}

void TDebugFrm::setSession(TChatProtocol* protocol, platform::ClientSocket* imClient)
{
    m_protocol = protocol;
    m_imClient = imClient;
}

void TDebugFrm::FormCreate()
{
    m_outputMode = false;
    // The header is shown bold.
    QTextCursor all(log->document());
    // Later lines do not come out bold, because ConsolePlainFormat sets the weight back to Normal
    // explicitly.
    all.select(QTextCursor::Document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    all.mergeCharFormat(bold);
}

void TDebugFrm::FormResize()
{
    // Keeps the input as wide as the log above it.
    Imessage->resize(log->width(), Imessage->height());
}

void TDebugFrm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    platform::guarded([this] {
        platform::RealignControls(this);
        FormResize();
    });
}

bool TDebugFrm::eventFilter(QObject* watched, QEvent* event)
{
    // Only Return and Enter on the input are consumed (true); every other key and object goes to
    // the base filter.
    if (watched == Imessage && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            platform::guarded([&] { ImessageKeyDown(key); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TDebugFrm::ImessageKeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const std::string text = platform::ToUtf8(Imessage->text());
    // An exact match: "@output" in any other case is sent to the socket like any other line.
    // Nothing here sets the mode back.
    if (text == OutputWord) {
        // From now on typed lines are parsed; the word itself is neither logged nor cleared.
        m_outputMode = true;
        return;
    }
    if (!m_outputMode) {
        // A closed socket sends nothing; the line is logged all the same.
        if (m_imClient && m_imClient->Active())
            m_imClient->SendText(text + "\r\n");
        addLine("--> " + text);
        Imessage->clear();
        return;
    }
    if (m_protocol)
        m_protocol->ParseLine(text);
    // In output mode the input is not cleared, so pressing Enter again parses the same line again.
    addLine("<-->> " + text);
}

void TDebugFrm::addLine(const std::string& text)
{
    AppendConsoleLine(*log->document(), text, ConsolePlainFormat(*log));
    // Scrolls to the end after each append so that the newest line stays in view.
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

void TDebugFrm::addConsoleLine(const std::string& text, platform::TColor color, bool bold, bool italic,
                               bool underline)
{
    AddConsoleLine(*log, text, color, bold, italic, underline);
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

void TDebugFrm::AddConsoleLine(QTextEdit& edit, const std::string& text, platform::TColor color, bool bold,
                               bool italic, bool underline)
{
    AppendConsoleLine(*edit.document(), text, ConsoleFormat(edit, color, bold, italic, underline));
}

std::string TDebugFrm::logText() const
{
    // toPlainText separates the blocks with "\n".
    return platform::ToUtf8(log->toPlainText());
}

} // namespace core
