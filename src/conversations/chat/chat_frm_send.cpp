// The conversation window's writing side: Enter and the send button, typing notices, the
// font controls, the emoticon panel, the keys and mouse of the box and the board, and closing.
#include <memory>

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/chat/irc_link.h"
#include "conversations/chat/conference_host.h"
#include "conversations/emoticons/emoticon_panel.h"
#include "conversations/format/message_formatter.h"
#include "conversations/format/rich_text_markup.h"
#include "conversations/voice/voice_chat.h"
#include "core/main/main_frm.h"
#include "core/protocol/chat_protocol.h"
#include "html/viewer/html_view.h"
#include "platform/text.h"
#include "platform/client_socket.h"
#include "platform/colors.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/font_families.h"
#include "platform/widgets/color_box.h"

namespace conversations {

namespace {

constexpr const char* NotSentNotice = "Your message was not sent: you are not connected to the server.";
constexpr const char* TooLongNotice =
    "Your message was not sent: it is too long. Send it in shorter parts.";
// Room in a line beside the message: the command, the session token, the names and the line end.
constexpr std::size_t LineOverhead = 64;

// Nothing but blanks and line breaks.
bool blankText(const QString& text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar::ParagraphSeparator &&
            c != QChar::LineSeparator)
            return false;
    }
    return true;
}

bool modifierOnly(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

bool copyKey(const QKeyEvent& key)
{
    return key.matches(QKeySequence::Copy) ||
           (key.key() == Qt::Key_Insert && key.modifiers() == Qt::ControlModifier);
}

} // namespace

// ---- sending ----

bool TChat::takeMarkup(std::string& markup)
{
    markup.clear();
    QTextDocument& box = *write->document();
    if (blankText(box.toPlainText()))
        return false;
    // Leading empty lines are not part of the message.
    QTextCursor cursor(&box);
    while (box.blockCount() > 1 && box.firstBlock().text().isEmpty()) {
        cursor.movePosition(QTextCursor::Start);
        cursor.deleteChar();
    }
    // The box keeps its text until the message has gone out.
    const std::unique_ptr<QTextDocument> copy(box.clone());
    if (!RichTextToMarkup(*copy, markup, FontColor->selected()))
        return false;
    // A line break never reaches the wire: each becomes one blank, which is also how the
    // receiving side shows it.
    std::string joined;
    joined.reserve(markup.size());
    for (std::size_t i = 0; i < markup.size(); ++i) {
        const char c = markup[i];
        if (c == '\r' && i + 1 < markup.size() && markup[i + 1] == '\n')
            continue;
        joined += c == '\r' || c == '\n' ? ' ' : c;
    }
    markup = std::move(joined);
    return true;
}

bool TChat::fitsPartnersLine(const std::string& markup) const
{
    // The partner reads the message as one line naming us; a line longer than its session
    // takes would close the partner's connection.
    const std::size_t names = ServerKey().size() + m_windows.main().UserId.size();
    return markup.size() + names + LineOverhead <= core::TChatProtocol::MaxLineLength;
}

bool TChat::sendMessage(const std::string& markup)
{
    if (!fitsPartnersLine(markup)) {
        AddNotice(TooLongNotice, "");
        return false;
    }
    // The board shows what went out, and nothing that did not.
    if (!main().protocol().SendIM(ServerKey(), markup)) {
        AddNotice(NotSentNotice, "");
        return false;
    }
    const MessageFormatOptions options = MessageFormatOptionsOf(std::as_const(main()).settings(), main().programFolder());
    AddMessage(main().UserId, FormatMessageHtml(options, markup), 0);
    return true;
}

void TChat::sendIrc()
{
    if (blankText(write->toPlainText()))
        return;
    if (!m_irc || !m_irc->ircConnected()) {
        AddNotice(NotSentNotice, "");
        return;
    }
    const std::string text = platform::ToUtf8(write->toPlainText());
    switch (m_irc->sendIrcText(Partner, text)) {
    case IrcLink::Sent::Nothing:
        return;
    case IrcLink::Sent::Command:
        write->clear();
        restoreWritingFont();
        return;
    case IrcLink::Sent::Message:
        break;
    }
    if (text.rfind("//", 0) == 0) {
        // "//text" went out as "/text": the board shows what was sent.
        QTextCursor first(write->document());
        first.deleteChar();
    }
    // The board shows the text as typed, in the box's fonts.
    std::string markup;
    if (takeMarkup(markup)) {
        const MessageFormatOptions options = MessageFormatOptionsOf(std::as_const(main()).settings(), main().programFolder());
        AddMessage(m_irc->ircNick(), FormatMessageHtml(options, markup), 0);
    }
    write->clear();
    restoreWritingFont();
}

bool TChat::refusedWhileSignedOut()
{
    if (main().IMclient().Active())
        return false;
    if (!blankText(write->toPlainText()))
        AddNotice(NotSentNotice, "");
    return true;
}

void TChat::writeKeyPress()
{
    if (Kind == KindIrc) {
        sendIrc();
        return;
    }
    if (refusedWhileSignedOut())
        return;
    std::string markup;
    const bool sent = takeMarkup(markup) && sendMessage(markup);
    if (sent) {
        write->clear();
        sendNotify(0);
    } else if (Typing) {
        // The key that got here said "writing": nothing went out, so the partner hears that
        // the writing stopped.
        sendNotify(0);
    }
    Typing = false;
    WritingTimer->stop();
    restoreWritingFont();
}

void TChat::SendBtn_overClick()
{
    if (Kind == KindIrc) {
        sendIrc();
        write->ensureCursorVisible();
        write->setFocus();
        return;
    }
    WritingTimer->stop();
    if (refusedWhileSignedOut())
        return;
    std::string markup;
    if (takeMarkup(markup)) {
        if (!Typing) {
            sendNotify(1);
            Typing = true;
        }
        if (sendMessage(markup))
            write->clear();
    }
    // A "writing" notice, from the keys or from above, is always followed by its end.
    if (Typing)
        sendNotify(0);
    Typing = false;
    restoreWritingFont();
    write->setFocus();
}

void TChat::sendNotify(int code)
{
    if (Kind == KindIrc || Partner.empty())
        return;
    main().protocol().SendNotify(ServerKey(), code);
}

void TChat::restoreWritingFont()
{
    setWritingDefaults();
    QTextCharFormat format = write->currentCharFormat();
    format.setFontFamilies({m_chosenFace});
    if (const int size = toolsFontSize())
        format.setFontPointSize(size);
    format.setForeground(platform::ToQColor(FontColor->selected()));
    write->setCurrentCharFormat(format);
}

void TChat::setWritingDefaults()
{
    // The caret's format goes whenever the caret moves (a select-all of an empty box, an undo);
    // text typed then takes the box's own font and colour, which are the tools' too.
    QFont font = write->font();
    font.setFamily(m_chosenFace);
    if (const int size = toolsFontSize())
        font.setPointSize(size);
    if (font != write->font())
        write->setFont(font);
    QPalette palette = write->palette();
    const QColor colour = platform::ToQColor(FontColor->selected());
    if (palette.color(QPalette::Text) != colour) {
        palette.setColor(QPalette::Text, colour);
        write->setPalette(palette);
    }
}

int TChat::toolsFontSize() const
{
    bool ok = false;
    const int size = FontSize->currentText().toInt(&ok);
    return ok && size > 0 && size <= 96 ? size : 0;
}

void TChat::showChosenFace()
{
    const QString installed = platform::InstalledFontFamily(m_chosenFace);
    m_shownFace = installed.isEmpty() ? platform::DrawnFontFamily(m_chosenFace) : installed;
    // The list's entry is made current too, so that leaving the box does not pick it.
    const QSignalBlocker quiet(FontBox);
    const int entry = FontBox->findText(m_shownFace);
    if (entry >= 0)
        FontBox->setCurrentIndex(entry);
    FontBox->setEditText(m_shownFace);
    FontBox->setToolTip(installed.isEmpty() ? QStringLiteral("%1 is not installed here: it is shown in %2, and your "
                                                             "messages ask for %1")
                                                  .arg(m_chosenFace, m_shownFace)
                                            : QString());
}

// ---- typing notices ----

void TChat::writeKeyDown()
{
    m_emoticons->Hide();
    if (Kind == KindIrc)
        return;
    if (!Typing) {
        sendNotify(1);
        Typing = true;
    }
    WritingTimer->stop();
}

void TChat::writeKeyUp()
{
    if (Kind == KindIrc)
        return;
    WritingTimer->start();
}

void TChat::WritingTimerTimer()
{
    WritingTimer->stop();
    if (!Typing || !main().NotifyMessage())
        return;
    sendNotify(0);
    Typing = false;
}

// ---- tools ----

void TChat::buzzbtnonClick()
{
    if (Kind == KindIrc)
        return;
    sendNotify(5);
    Buzz();
}

void TChat::SendFileOnClick()
{
    if (Kind == KindIrc || Partner.empty() || !m_windows.links().openUploadWindow)
        return;
    QString file;
    if (platform::OpenFileBox("Send a file to " + Partner, QString(), file, this))
        m_windows.links().openUploadWindow(Partner, platform::ToUtf8(file));
}

void TChat::AudioOnClick()
{
    m_voice->AudioOnClick();
}

void TChat::boardFormSubmit(const platform::StringList& results)
{
    m_voice->FormSubmit(results);
}

void TChat::emobtnonClick()
{
    m_emoticons->Toggle(EmoticonPanelTop(ActionBar->height(), desktop->height(), WritingPanel->height(),
                                         MSGstatus->height(), ControlsPanel->height(), EmoticonsPanel->height()));
}

void TChat::FormatFontBtnOnClick()
{
    FontOptions->setVisible(FontOptions->isHidden());
}

void TChat::FontBoxChange()
{
    // Typing a name applies it as it grows; the focus stays in the box until a name is chosen
    // (a pick from the list or Enter). The face shown for a chosen face that is not installed
    // stands for the chosen one.
    const QString text = FontBox->currentText();
    if (text == m_shownFace)
        return;
    m_shownFace = text;
    m_chosenFace = platform::PlainFontFamily(text).trimmed();
    write->setFontFamily(m_chosenFace);
    setWritingDefaults();
}

void TChat::FontBoxChosen()
{
    // An installed face is named as the system names it; another is shown as the face drawn.
    const QString installed = platform::InstalledFontFamily(m_chosenFace);
    if (!installed.isEmpty() && installed != m_chosenFace) {
        m_chosenFace = installed;
        write->setFontFamily(m_chosenFace);
        setWritingDefaults();
    }
    showChosenFace();
}

bool TChat::focusInFontTools() const
{
    const QWidget* focus = focusWidget();
    if (!focus)
        return false;
    for (const QWidget* tool : {static_cast<const QWidget*>(FontBox), static_cast<const QWidget*>(FontSize)})
        if (focus == tool || tool->isAncestorOf(focus))
            return true;
    return false;
}

void TChat::FontSizeChange()
{
    if (const int size = toolsFontSize()) {
        write->setFontPointSize(size);
        setWritingDefaults();
    }
}

void TChat::FontColorChange()
{
    write->setTextColor(platform::ToQColor(FontColor->selected()));
    setWritingDefaults();
    write->setFocus();
}

void TChat::LoadEnvironment()
{
    m_transcript.LoadEnvironment(main().programFolder(), main().UserId, Partner);
}

// ---- keys and mouse ----

bool TChat::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == write && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (modifierOnly(key->key()))
            return false;
        if (type == QEvent::KeyRelease) {
            if (!key->isAutoRepeat())
                platform::guarded([this] { writeKeyUp(); });
            return false;
        }
        // The copy keys in a box without a selection of its own copy the board's.
        if (copyKey(*key) && !write->textCursor().hasSelection()) {
            platform::guarded([this] { Copy1Click(); });
            return true;
        }
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool sends = enter && !(key->modifiers() & Qt::ShiftModifier);
        // Enter on a box with nothing to send sends nothing, so it tells of no writing either.
        if (sends && blankText(write->toPlainText()))
            m_emoticons->Hide();
        else
            platform::guarded([this] { writeKeyDown(); });
        if (sends) {
            platform::guarded([this] { writeKeyPress(); });
            return true;
        }
        return false;
    }
    if ((watched == FontBox || watched == FontSize) && type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == FontSize)
                platform::guarded([this] { FontSizeChange(); });
            else
                platform::guarded([this] { FontBoxChosen(); });
            write->setFocus();
            return true;
        }
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == board || board->isAncestorOf(widget))) {
        if (type == QEvent::ChildAdded) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                child->installEventFilter(this);
            return false;
        }
        const bool rightPress = type == QEvent::MouseButtonPress &&
                                static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        if (rightPress || type == QEvent::MouseButtonDblClick) {
            ChatMenu->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        if (type == QEvent::Drop)
            m_emoticons->Hide();
        // Text typed while the board has the focus is meant for the writing box.
        if (type == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
            const bool typed = !(key->modifiers() & commands) &&
                               ((!key->text().isEmpty() && key->text().front().isPrint()) || key->key() == Qt::Key_Backspace);
            if (typed) {
                write->setFocus(Qt::OtherFocusReason);
                QCoreApplication::sendEvent(write, event);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- closing ----

void TChat::FormClose()
{
    if (ConferenceHost* conferences = m_windows.conferences())
        conferences->RemoveConfInvitation(*this);
    if (Kind == KindQuorvale) {
        if (ConferenceFlag != 0)
            main().protocol().SendLeaveConf(ServerKey());
        else
            sendNotify(3);
    }
    Typing = false;
    WritingTimer->stop();
    FlashTimer->stop();
    m_voice->WindowClosed();
    if (Kind == KindIrc) {
        if (m_irc)
            m_irc->ircWindowClosed(*this);
        return;
    }
    m_windows.CloseChatWindow(Partner, Kind, OfflineFlag);
}

} // namespace conversations
