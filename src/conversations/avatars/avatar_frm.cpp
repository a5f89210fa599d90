/*
 * Builds the "Change My Avatar" window, loads the signed-in user's cached picture into it, and
 * uploads the picture the user settles on over the window's own socket, Gate. Browse hands a
 * chosen file to the optimizer. The optimizer's Continue puts the cut square into Avatar and
 * enables Apply. Apply writes Avatar as a JPEG into the cache folder and opens Gate. From then on
 * Gate's signals drive GateConnect, GateRead and handleLine: they sign in through the host,
 * announce the file's MD5 and size, and send one chunk for each offset line. GateDisconnect closes
 * the window and may ask the manager to fetch the avatar back; GateError handles connections that
 * never came up.
 */
#include "conversations/avatars/avatar_frm.h"

#include <algorithm>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>

#include "core/forms/close_on_escape.h"
#include "conversations/avatars/av_manager_frm.h"
#include "conversations/avatars/avatar_client_host.h"
#include "conversations/avatars/avatar_optimizer.h"
#include "conversations/avatars/avatar_pictures.h"
#include "conversations/avatars/avatar_replies.h"
#include "core/util/md5.h"
#include "platform/text.h"
#include "platform/colors.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"

namespace conversations {

namespace {

// Labels of this window are centred horizontally and anchored at the top of their bounds; caption
// is taken as Latin-1 text.
platform::Label* label(QWidget* parent, const char* name, const char* caption, QRect bounds)
{
    return platform::TextBlockLabel(parent, name, QLatin1String(caption), bounds, Qt::AlignHCenter | Qt::AlignTop);
}

// Every button here gets the same 84 x 25 size, which the constructor relies on when it centres
// Apply and right-aligns CloseBtn.
QPushButton* button(QWidget* parent, const char* name, const char* caption, int left, int top)
{
    auto* b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(left, top, 84, 25);
    return b;
}

// The window's background: a soft blue wash, lighter towards the bottom.
QImage backgroundPicture()
{
    QImage picture(TAvatarFRM::ClientWidth, TAvatarFRM::ClientHeight, QImage::Format_RGB888);
    QPainter painter(&picture);
    QLinearGradient wash(0, 0, 0, picture.height());
    wash.setColorAt(0.0, QColor(0xC9, 0xDD, 0xF2));
    wash.setColorAt(0.45, QColor(0xEE, 0xF4, 0xFB));
    wash.setColorAt(1.0, QColor(0xFF, 0xFF, 0xFF));
    painter.fillRect(picture.rect(), wash);
    painter.setPen(QColor(0xA6, 0xC1, 0xDE));
    painter.drawLine(0, picture.height() - 54, picture.width(), picture.height() - 54);
    return picture;
}

} // namespace

// Drawn anew on each call as a kAvatarSide square, the size of the Image inside AvatarFrame;
// FormShow falls back to it when no cached picture loads.
QImage TAvatarFRM::DefaultAvatarPicture()
{
    QImage picture(kAvatarSide, kAvatarSide, QImage::Format_RGB888);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, kAvatarSide);
    back.setColorAt(0.0, QColor(0xE4, 0xEC, 0xF5));
    back.setColorAt(1.0, QColor(0xB8, 0xC8, 0xDA));
    painter.fillRect(picture.rect(), back);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x7D, 0x93, 0xAD));
    // Shoulders, then the head.
    QPainterPath shoulders;
    shoulders.moveTo(14, kAvatarSide);
    shoulders.cubicTo(14, 76, 36, 68, 56, 68);
    shoulders.cubicTo(76, 68, 98, 76, 98, kAvatarSide);
    shoulders.closeSubpath();
    painter.drawPath(shoulders);
    painter.drawEllipse(QPointF(56, 42), 21, 23);
    return picture;
}

// The window registers itself with the optimizer so Continue can hand back the cut picture, and
// every slot runs its handler through platform::guarded, so exceptions thrown by handlers such as
// ApplyClick go to guarded rather than out of the slot.
TAvatarFRM::TAvatarFRM(AvatarClientHost& host, TAvManagerFrm& manager, TAvatarOptimizer& optimizer, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_host(host), m_manager(manager),
      m_optimizer(optimizer), m_background(backgroundPicture())
{
    setObjectName(QStringLiteral("AvatarFRM"));
    core::CloseOnEscape(this);
    setWindowTitle(QStringLiteral("Change My Avatar"));
    setFixedSize(ClientWidth, ClientHeight);

    Label1 = label(this, "Label1", "Do you want your friends to see your display picture when they talk to you?",
                   QRect(20, 18, ClientWidth - 40, 36));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);

    AvatarFrame = new platform::Panel(this);
    AvatarFrame->setObjectName(QStringLiteral("AvatarFrame"));
    AvatarFrame->setBevelOuter(platform::Panel::Bevel::Lowered);
    AvatarFrame->setColor(platform::clWhite);
    // Centres the 118-pixel frame: (312 - 118) / 2 = 97 from the left; the Image inside is placed
    // 3 pixels in from the frame's corner.
    AvatarFrame->setGeometry((ClientWidth - 118) / 2, 66, 118, 118);
    Avatar = new platform::Image(AvatarFrame);
    Avatar->setObjectName(QStringLiteral("Avatar"));
    Avatar->setStretch(true);
    Avatar->setGeometry(3, 3, kAvatarSide, kAvatarSide);
    Avatar->setPicture(DefaultAvatarPicture());

    Label2 = label(this, "Label2", "A picture says more than a thousand words. Choose one to represent you!",
                   QRect(20, 198, ClientWidth - 40, 36));
    NoticeUpload = label(this, "NoticeUpload", "Your avatar is being uploaded on our server(s)",
                         QRect(20, 244, ClientWidth - 40, 36));
    NoticeUpload->setFontColor(platform::clNavy);
    NoticeUpload->hide();
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setTextVisible(false);
    Progress->setGeometry(20, 284, ClientWidth - 40, 16);
    Progress->hide();

    // All three buttons share the row 40 pixels above the bottom: Browse at 20, Apply at (312 -
    // 84) / 2 = 114, and CloseBtn at 312 - 20 - 84 = 208.
    const int top = ClientHeight - 40;
    Button1 = button(this, "Button1", "Browse", 20, top);
    Apply = button(this, "Apply", "Apply", (ClientWidth - 84) / 2, top);
    CloseBtn = button(this, "CloseBtn", "Close", ClientWidth - 20 - 84, top);

    // The upload trace lies over Label2's area and starts hidden; writeLog fills it with the
    // exchange with the server.
    log = new QPlainTextEdit(this);
    log->setObjectName(QStringLiteral("log"));
    log->setReadOnly(true);
    log->setGeometry(20, 198, ClientWidth - 40, 90);
    log->hide();

    Gate = new platform::ClientSocket(this);
    Gate->setObjectName(QStringLiteral("Gate"));

    m_optimizer.setAvatarWindow(this);

    connect(Button1, &QPushButton::clicked, this, [this] { platform::guarded([this] { Button1Click(); }); });
    connect(Apply, &QPushButton::clicked, this, [this] { platform::guarded([this] { ApplyClick(); }); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { platform::guarded([this] { CloseBtnClick(); }); });
    connect(Gate, &platform::ClientSocket::OnConnect, this, [this] { platform::guarded([this] { GateConnect(); }); });
    connect(Gate, &platform::ClientSocket::OnRead, this, [this] { platform::guarded([this] { GateRead(); }); });
    connect(Gate, &platform::ClientSocket::OnDisconnect, this,
            [this] { platform::guarded([this] { GateDisconnect(); }); });
    // GateError gets the socket's error code by reference and sets it to 0.
    connect(Gate, &platform::ClientSocket::OnError, this, [this](platform::SocketErrorKind kind, int& code) {
        platform::guarded([&] { GateError(kind, code); });
    });
}

void TAvatarFRM::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(rect(), m_background);
}

// The base handler runs first; FormShow then reloads the picture on every show, not only the
// first.
void TAvatarFRM::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    platform::guarded([this] { FormShow(); });
}

// FormClose runs on each close, including the close that GateDisconnect triggers after an upload.
void TAvatarFRM::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    platform::guarded([this] { FormClose(); });
}

// While GateRead handles a batch, m_logEdit points at that read's ConsoleAppend and the line joins
// that single edit; otherwise the call makes an edit of its own, trimmed to MaxLogLines.
void TAvatarFRM::writeLog(const std::string& text)
{
    const QTextCharFormat format = core::ConsolePlainFormat(*log);
    if (m_logEdit) {
        m_logEdit->line(platform::FromUtf8(text), format);
        return;
    }
    core::ConsoleAppend(*log->document(), MaxLogLines).line(platform::FromUtf8(text), format);
}

// Apply stays disabled until the optimizer's Continue supplies a new picture, and UploadFile is
// cleared so handleLine sees no earlier path.
void TAvatarFRM::FormShow()
{
    Apply->setEnabled(false);
    UploadFile.clear();
    // The signed-in user's own picture, else the default one: never a picture left from
    // another account signed in before.
    const QString cached = m_manager.cacheFile(m_host.ownUserName());
    // An empty cache path, a missing file, or a picture that loads as null all end in the default
    // picture.
    const QImage picture =
        cached.isEmpty() || !QFileInfo(cached).isFile() ? QImage() : LoadCachedAvatar(cached);
    Avatar->setPicture(picture.isNull() ? DefaultAvatarPicture() : picture);
}

void TAvatarFRM::Button1Click()
{
    QString fileName;
    if (platform::OpenFileBox("", QString::fromLatin1(OpenDialogFilter), fileName, this))
        BrowseFile(fileName);
}

// LoadPictureAsBitmap runs before anything changes, so a throw from it leaves Apply, the notice
// and the optimizer as they were.
void TAvatarFRM::BrowseFile(const QString& fileName)
{
    const QImage picture = LoadPictureAsBitmap(fileName);
    Apply->setEnabled(false);
    NoticeUpload->hide();
    m_optimizer.show();
    m_optimizer.ShowPicture(picture);
}

// A user name with a space, or one SafeFileName rejects, stops here with Apply enabled again.
// Otherwise Avatar's picture goes through QSaveFile, so the cache file is replaced only when the
// whole JPEG was written and committed; a failure also re-enables Apply before throwing.
void TAvatarFRM::ApplyClick()
{
    Apply->setEnabled(false);
    const std::string user = m_host.ownUserName();
    const auto name = user.find(' ') == std::string::npos ? platform::SafeFileName(user) : std::nullopt;
    if (!name) {
        Apply->setEnabled(true);
        throw platform::Exception("Sign in first to change your avatar");
    }
    const QString folder = platform::JoinPath(m_host.programFolder(), std::string_view("cache"));
    const QString path = folder + QLatin1Char('/') + *name + QLatin1String(".jpg");
    const QByteArray jpeg = JpegFromGraphic(Avatar->picture());
    QDir().mkpath(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
        Apply->setEnabled(true);
        throw platform::EFCreateError("Cannot create file \"" + platform::ToUtf8(path) + "\". " +
                                      platform::ToUtf8(file.errorString()));
    }
    UploadFile = path;
    // UploadSize comes from the file just written, with a failed size read counting as 0; the
    // range's maximum is at least 1, so the bar never gets 0..0, which QProgressBar shows as a
    // busy indicator.
    UploadSize = static_cast<std::int32_t>(std::max<std::int64_t>(AvatarSize(path), 0));
    Progress->setRange(0, std::max(UploadSize, 1));
    Progress->setValue(0);
    Progress->show();
    NoticeUpload->show();
    // The host's avatar server is read at each Apply; GateConnect takes over once the connection
    // is up.
    Gate->setHost(m_host.avatarServerHost());
    Gate->setPort(m_host.avatarServerPort());
    Gate->Open();
}

void TAvatarFRM::CloseBtnClick()
{
    close();
}

void TAvatarFRM::FormClose()
{
    NoticeUpload->hide();
    Apply->setEnabled(true);
    // Gate is closed only while it is connected or still connecting, so closing an idle window
    // touches no socket.
    if (Gate->Active() || Gate->opening())
        Gate->Close();
}

std::int64_t TAvatarFRM::AvatarSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

core::TStringArray TAvatarFRM::ExplodeStrChar(std::string_view text, std::string_view separator)
{
    return core::SplitToArray(text, separator);
}

// Resets the upload state for this connection: chunks are refused until a PUTAV acceptance sets
// Started, and any partial text from an earlier connection is dropped; the host then writes the
// AUTH line.
void TAvatarFRM::GateConnect()
{
    Started = 0;
    ChunkSize = DefaultChunkSize;
    m_pending.clear();
    log->clear();
    writeLog("connected");
    m_host.sendAvatarAuth(*Gate);
}

void TAvatarFRM::GateRead()
{
    const std::size_t kept = m_pending.size();
    m_pending += Gate->ReceiveText();
    // Only complete lines are handled; the rest waits for its line end.
    const core::TStringArray lines = TakeCompleteLines(m_pending, kept);
    if (lines.Count() == 0) {
        // Without a complete line, more than MaxLineLength (4096) pending bytes close the
        // connection instead of letting m_pending grow without end.
        if (m_pending.size() > MaxLineLength) {
            writeLog("Line too long");
            Gate->Close();
        }
        return;
    }
    // A server may send thousands of lines in one read: the log takes them as one edit (its
    // oldest lines cut once at the end), not one append and layout per line.
    core::ConsoleAppend edit(*log->document(), MaxLogLines);
    m_logEdit = &edit;
    // EditEnds is declared after edit, so it is destroyed first and clears m_logEdit on every way
    // out of GateRead, including an early return or an exception; writeLog never uses an edit that
    // is gone.
    struct EditEnds {
        core::ConsoleAppend*& edit;
        ~EditEnds() { edit = nullptr; }
    } ends{m_logEdit};
    // Handling stops at the first line after which the connection was closed; the remaining lines
    // of the same read are dropped.
    for (int i = 0; i < lines.Count(); ++i) {
        if (!handleLine(lines.Get(i)))
            return;
    }
}

// A line goes through each check in turn: an AUTH prefix, a first field of "PUTAV", and, once
// Started is 1, UploadOffset; so the PUTAV line that sets Started is itself passed to UploadOffset
// right after.
bool TAvatarFRM::handleLine(const std::string& line)
{
    writeLog(">>" + AvatarReplyText(line));
    const std::vector<std::string> fields = core::SplitToList(line, " ");
    if (line.rfind("AUTH", 0) == 0) {
        if (UploadSignedIn(line)) {
            writeLog("Authentified");
            // Digest and size are taken from the file on disk at this moment; a missing file is
            // announced with size 0.
            const std::string digest = core::Md5ToHex(core::Md5OfFile(UploadFile));
            const std::int64_t size = std::max<std::int64_t>(AvatarSize(UploadFile), 0);
            Gate->SendText("PUTAV 0 " + digest + ":" + std::to_string(size) + "\r\n");
        } else {
            writeLog("Could not login");
        }
    }
    if (!fields.empty() && fields[0] == "PUTAV") {
        // A refusal logs UploadSize beside the reply, closes Gate and returns false so GateRead
        // handles no more lines; an accepted reply may set ChunkSize for all later chunks.
        const PutAvReply reply = ParsePutAvReply(line);
        if (!reply.accepted) {
            writeLog(std::to_string(UploadSize) + ">" + AvatarReplyText(line));
            writeLog("Upload failed");
            Gate->Close();
            return false;
        }
        if (reply.chunkSize)
            ChunkSize = *reply.chunkSize;
        writeLog("Upload started");
        Started = 1;
    }
    const std::optional<std::int32_t> offset = Started == 1 ? UploadOffset(line) : std::nullopt;
    if (offset) {
        // SendData closes Gate when the file cannot be opened; false then ends the read.
        SendData(UploadFile, *offset, *Gate);
        if (!Gate->Active())
            return false;
    }
    return true;
}

// Reads at most ChunkSize bytes, clamped to 0..SendBufferSize (20001), from offset and sends them
// in one write. For example, ChunkSize 1024 at offset 2048 sends bytes 2048 to 3071. A negative
// offset or a failed seek sends an empty piece, and Progress advances by the bytes the socket
// reports as sent, capped at its maximum.
void TAvatarFRM::SendData(const QString& path, std::int32_t offset, platform::SocketConnection& socket)
{
    writeLog("I:" + std::to_string(offset));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        writeLog("CLOSE MANER");
        Gate->Close();
        return;
    }
    std::vector<char> buffer(SendBufferSize);
    const int wanted = std::clamp<std::int32_t>(ChunkSize, 0, SendBufferSize);
    qint64 read = 0;
    if (offset >= 0 && file.seek(offset))
        read = std::max<qint64>(file.read(buffer.data(), wanted), 0);
    const int sent = socket.SendText(std::string_view(buffer.data(), static_cast<std::size_t>(read)));
    writeLog("Sent:" + std::to_string(sent) + "; citit:" + std::to_string(read));
    if (sent > 0)
        Progress->setValue(std::min(Progress->value() + sent, Progress->maximum()));
    file.close();
}

// close() runs FormClose first, and then the bar is reset; the own avatar is fetched back through
// the manager only when the own user is not in the contact list.
void TAvatarFRM::GateDisconnect()
{
    close();
    endUpload();
    writeLog("deconectie");
    const std::string own = m_host.ownUserName();
    if (!m_host.contactListed(own))
        m_manager.RequestAvatar(own);
}

void TAvatarFRM::endUpload()
{
    Progress->setValue(0);
    Progress->hide();
}

// Error kinds other than lookup and connect only have their code cleared here.
void TAvatarFRM::GateError(platform::SocketErrorKind kind, int& errorCode)
{
    errorCode = 0;
    // A connection that never came up reports no disconnect: the upload ends here and Apply
    // can be tried again.
    if (kind == platform::SocketErrorKind::Lookup || kind == platform::SocketErrorKind::Connect) {
        writeLog("Could not connect");
        endUpload();
        NoticeUpload->hide();
        Apply->setEnabled(true);
    }
}

} // namespace conversations
