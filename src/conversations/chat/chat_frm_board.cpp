// The conversation window's records and board: adding records (and archiving messages),
// rendering them, the board's menu and links, buzz and flashing.
#include <algorithm>
#include <utility>

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include "conversations/archive/message_archive.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/format/html_text.h"
#include "core/main/main_frm.h"
#include "html/viewer/html_view.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/shell.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/window.h"

namespace conversations {

namespace {

// Addresses a click in the board may open: web and mail addresses, nothing that runs or reads
// a local file.
bool openableLink(const std::string& url)
{
    const QUrl parsed(platform::FromUtf8(url), QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp") ||
           scheme == QLatin1String("mailto");
}

} // namespace

// ---- records ----

void TChat::AddMessage(const std::string& sender, const std::string& text, std::uint8_t direction,
                       std::optional<QTime> sent)
{
    m_transcript.AddMessage(sender, text, direction, sent);
    archiveRecord(sender, text);
    scheduleRender();
}

void TChat::AddNotice(const std::string& text, const std::string& key)
{
    m_transcript.AddNotice(text, key);
    scheduleRender();
}

void TChat::AddSmallNotice(const std::string& text)
{
    m_transcript.AddSmallNotice(text);
    scheduleRender();
}

void TChat::AddConfirmation(const std::string& text, const std::string& name)
{
    m_transcript.AddConfirmation(text, name);
    scheduleRender();
}

void TChat::AddRawLine(const std::string& html)
{
    m_transcript.AddRawLine(html);
    scheduleRender();
}

void TChat::RemoveMessages(const std::string& key)
{
    m_transcript.RemoveMessages(key);
    scheduleRender();
}

void TChat::ClearMessages()
{
    m_transcript.ClearMessages();
    m_parts.clear();
    m_partsValid = false;
    scheduleRender();
}

void TChat::archiveRecord(const std::string& sender, const std::string& text)
{
    if (Kind == KindIrc || ConferenceFlag != 0 || !Archive)
        return;
    if (!std::as_const(main()).settings().profile.archiveOn)
        return;
    // The members are "user:number"; the server may write a user in other letter case.
    for (const std::string& line : Members) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || !platform::SameText(line.substr(0, colon), sender))
            continue;
        try {
            const int number = platform::StrToInt(line.substr(colon + 1));
            if (number <= 0 || number > 0xFFFF)
                return;
            // The archive keeps the local date and time (as the archive window reads it).
            Archive->AppendRecord(static_cast<std::uint16_t>(number), ArchiveSeconds(QDateTime::currentDateTime()), text);
        } catch (const std::exception& e) {
            // The message is shown all the same.
            main().debugLog(std::string("*** Could not archive a message: ") + e.what());
        }
        return;
    }
}

std::string TChat::BuildDocument() const
{
    return m_transcript.BuildDocument(Showtimestamps1->isChecked());
}

void TChat::RenderBoard()
{
    // A window held by a burst of server lines shows its board once the burst is handled.
    if (m_boardHolds > 0) {
        scheduleRender();
        return;
    }
    // All boards together stay within one budget (this may drop records of this window too).
    m_windows.boardGrew();
    m_windows.showings().forget(*this);
    m_renderPending = false;
    m_lastRenderMs = QDateTime::currentMSecsSinceEpoch();
    ++m_boardRenders;
    ShowBoard();
}

std::size_t TChat::BoardBytes() const
{
    return m_transcript.records().size() * BoardBytesPerRecord + m_transcript.textBytes() * BoardBytesPerTextByte;
}

std::size_t TChat::DropOldestRecords(std::size_t bytes)
{
    const std::size_t gone = m_transcript.DropOldest(bytes, &TChat::BoardBytesOf);
    if (gone > 0)
        scheduleRender();
    return gone;
}

void TChat::FlushBoard()
{
    if (m_renderPending)
        RenderBoard();
}

void TChat::ShowWaitingBoard()
{
    FlushBoard();
    // Painted now, so that the turn that showed it pays for its paint too (and the paints of
    // many boards do not gather in one later turn).
    if (board->isVisible())
        board->repaint();
}

void TChat::scheduleRender()
{
    if (m_renderPending)
        return;
    m_renderPending = true;
    // One showing a frame: a flood's records gather between two showings.
    constexpr std::int64_t frameMs = 16;
    const std::int64_t since = QDateTime::currentMSecsSinceEpoch() - m_lastRenderMs;
    m_windows.showings().want(*this, static_cast<int>(since >= 0 && since < frameMs ? frameMs - since : 0));
}

void TChat::HoldBoard()
{
    ++m_boardHolds;
}

void TChat::ReleaseBoard()
{
    if (m_boardHolds > 0)
        --m_boardHolds;
}

void TChat::ShowBoard()
{
    const auto& records = m_transcript.records();
    const core::TChatEnvironment& env = m_transcript.environment();
    const bool timestamps = Showtimestamps1->isChecked();
    // The last record is the last line: it goes with the footer.
    const std::size_t count = records.empty() ? 0 : records.size() - 1;
    bool reload = !m_partsValid || timestamps != m_partsTimestamps || env.name != m_partsEnvironment;
    if (!reload) {
        // Keep the parts of the records still there; a record gone from the middle reads all again.
        std::size_t first = 0;
        while (first < m_parts.size() && (count == 0 || m_parts[first].Id < records.front().Id))
            ++first;
        m_parts.erase(m_parts.begin(), m_parts.begin() + static_cast<std::ptrdiff_t>(first));
        if (m_parts.size() > count)
            reload = true;
        for (std::size_t i = 0; !reload && i < m_parts.size(); ++i)
            reload = m_parts[i].Id != records[i].Id;
    }
    if (reload)
        m_parts.clear();
    // A showing appends what it can lay out within its share of a frame; the records after
    // those wait for the next showing, so a flood never holds the event loop for long. Records
    // that a flood pushes out of the transcript before their turn are never laid out at all.
    // Whatever the last showing showed stays, so a change of look still reads all again.
    const std::size_t shownBefore = m_parts.size();
    const std::size_t most = reload || m_showWhole ? count : shownBefore + appendBatch(shownBefore);
    const std::size_t upTo = std::min(count, std::max(most, shownBefore));
    // What a record costs is its HTML and its layout both.
    QElapsedTimer clock;
    clock.start();
    for (std::size_t i = m_parts.size(); i < upTo; ++i)
        m_parts.push_back({records[i].Id, m_transcript.RenderRecord(records[i], timestamps)});
    m_recordsRendered += upTo - shownBefore;
    m_partsValid = true;
    m_partsTimestamps = timestamps;
    m_partsEnvironment = env.name;
    const std::string tail = (records.empty() ? std::string() : records.back().Text) + env.footer;
    m_boardDocument->Show(env.header, m_parts, tail, platform::ToUtf8(main().programFolder()) + "/", reload);
    board->ScrollToAnchor("last");
    const std::size_t appended = upTo - shownBefore;
    if (!reload && appended > 0)
        tuneAppendBatch(appended, clock.nsecsElapsed());
    // While records keep arriving, the next showing waits a frame and takes a small share of
    // it, so reading the flood goes on between showings; once nothing new has come in since the
    // last showing, the board catches up showing after showing, the event loop turning between.
    const std::uint64_t newest = records.empty() ? 0 : records.back().Id;
    const bool quiet = newest == m_newestAtShowing;
    m_newestAtShowing = newest;
    m_appendBudgetMs = quiet ? CatchUpBudgetMs : FloodBudgetMs;
    if (upTo < count) {
        if (quiet) {
            m_renderPending = true;
            m_windows.showings().want(*this, 0);
        } else {
            scheduleRender();
        }
    }
}

void TChat::tuneAppendBatch(std::size_t appended, std::int64_t nanoseconds)
{
    // What one record cost in this showing, smoothed over showings; the next showing appends
    // what fits in its share of a frame at that cost.
    const double each = double(nanoseconds) / double(appended);
    m_recordNanos = m_recordNanos > 0 ? (3 * m_recordNanos + each) / 4 : each;
}

std::size_t TChat::appendBatch(std::size_t from) const
{
    const auto& records = m_transcript.records();
    std::size_t burst = 0, bytes = 0;
    while (from + burst < records.size() && burst < MinAppendBatch && bytes < MinAppendBytes)
        bytes += records[from + burst++].Text.size();
    if (m_recordNanos <= 0)
        return burst;
    const double fits = double(m_appendBudgetMs) * 1e6 / m_recordNanos;
    return std::clamp<std::size_t>(static_cast<std::size_t>(fits), burst, MaxAppendBatch);
}

// ---- buzz and flashing ----

void TChat::Buzz()
{
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    if (now - LastBuzz < BuzzQuietSeconds || now - LastBuzz < 0)
        return;
    LastBuzz = now;
    // The window shakes in small steps on a timer, so each position is painted.
    if (m_shakeStep == 0)
        m_shakeHome = pos();
    m_shakeStep = 20;
    BuzzTimer->start();
    AddRawLine(BuzzLine);
    main().PlayEventSound("Buzz");
}

void TChat::shakeStep()
{
    if (m_shakeStep <= 0) {
        BuzzTimer->stop();
        move(m_shakeHome);
        return;
    }
    const int i = 20 - m_shakeStep;
    const int d = static_cast<int>(QRandomGenerator::global()->bounded(10));
    move(m_shakeHome + (i % 2 ? QPoint(-d, -d) : QPoint(d, d)));
    --m_shakeStep;
}

void TChat::startFlashing()
{
    FlashTimer->start();
}

void TChat::FlashTimerTimer()
{
    if (isActiveWindow()) {
        FlashPhase = false;
        platform::FlashWindow(this, false);
        FlashTimer->stop();
        return;
    }
    FlashPhase = !FlashPhase;
    platform::FlashWindow(this, FlashPhase);
}

// ---- the board's menu and links ----

void TChat::Copy1Click()
{
    board->CopyToClipboard();
}

void TChat::SavethischatasHTML1Click()
{
    QString file;
    if (!platform::SaveFileBox("Save this chat as HTML", QStringLiteral("HTML files (*.html *.htm)"), file, this))
        return;
    QSaveFile out(file);
    const std::string document = BuildDocument();
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(document.data(), static_cast<qint64>(document.size())) != static_cast<qint64>(document.size()) ||
        !out.commit())
        platform::ShowWarning("Unable to write to " + platform::ToUtf8(file), this);
}

void TChat::Selectall1Click()
{
    // What is selected is every record, also those a flood has not let the board show yet.
    m_showWhole = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_showWhole};
    FlushBoard();
    board->SelectAll();
}

void TChat::Viewchatlogs1Click()
{
    if (m_windows.links().showArchive)
        m_windows.links().showArchive(Partner);
}

void TChat::Showtimestamps1Click()
{
    RenderBoard();
}

void TChat::SearchWeb1Click()
{
    const std::string selection = board->GetSelText();
    if (selection.empty())
        return;
    const QByteArray query = QUrl::toPercentEncoding(QStringLiteral("\"") + platform::FromUtf8(selection) + QStringLiteral("\""));
    platform::ShellExecute("open", std::string(WebSearchUrl) + query.toStdString());
}

void TChat::boardHotSpotClick(const std::string& url, bool& handled)
{
    handled = true;
    if (openableLink(url))
        platform::ShellExecute("open", url);
    else
        main().debugLog("*** Not opened: " + url);
}

void TChat::AvatarClick()
{
    if (Kind == KindIrc || ConferenceFlag != 0 || Partner.empty())
        return;
    const QByteArray user = QUrl::toPercentEncoding(platform::FromUtf8(Partner));
    platform::ShellExecute("open", std::string(ProfileBaseUrl) + user.toStdString() + "/");
}

void TChat::ShowAvatar(const QImage& picture)
{
    if (picture.isNull())
        return;
    Avatar->setPicture(picture.scaled(AvatarSize, AvatarSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    AvatarStatus->hide();
}

void TChat::setChatStatus(const std::string& text)
{
    ChatStatus->setCaption(platform::FromUtf8(text));
}

void TChat::setPartner(const std::string& partner)
{
    Partner = partner;
    destination->setCaption(platform::FromUtf8(platform::ShownName(partner)));
    setTitle(partner);
}

void TChat::setTitle(const std::string& caption)
{
    // Names in captions come from the network.
    setWindowTitle(platform::FromUtf8(platform::ShownName(caption)));
}

} // namespace conversations
