/*
 * Puts up the program's message, question, input, file and error boxes. Each box is first offered
 * to scripted: an installed DialogScript answers it from its queue, and a modal box on the
 * offscreen platform with no ModalBoxesShown alive gets a default answer. The modal functions
 * block in exec and return the answer. The non-modal ones show a box that deletes itself on close
 * and pass the answer to a callback, which is skipped once its context object is gone. Error boxes
 * are capped in number, and a box raised off the user-interface thread is queued to that thread.
 */
#include "platform/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include "platform/text.h"
#include "platform/exception.h"
#include "platform/message_boxes.h"
#include "platform/text_box.h"

namespace platform {

namespace {

// The installed script (tests only); the newest one wins.
DialogScript* g_script = nullptr;
// The number of error boxes open now; it drops as each box is destroyed.
int g_openErrorBoxes = 0;

QString boxTitle(const std::string& title)
{
    if (!title.empty())
        return FromUtf8(title);
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Quorvale") : name;
}

// Raised by each live ModalBoxesShown; while it is above zero, modal boxes are shown even on the
// offscreen platform.
int g_modalBoxesShown = 0;

// Nobody can answer a box on the offscreen platform (unless a test does, through the keyboard):
// answer "cancel" rather than hang.
bool headless()
{
    return g_modalBoxesShown == 0 && QGuiApplication::platformName() == QLatin1String("offscreen");
}

bool scripted(const DialogQuestion& question, DialogAnswer& answer)
{
    // A script answers every box, modal or not, before the offscreen check is made.
    if (g_script) {
        answer = g_script->answer(question);
        return true;
    }
    if (question.modal && headless()) {
        std::fprintf(stderr, "Dialog without an answer (offscreen): %s\n", question.text.c_str());
        answer = DialogAnswer{};
        return true;
    }
    return false;
}

// Runs a callback later on the user-interface thread, unless the context has gone.
void later(QObject* context, std::function<void()> body)
{
    QPointer<QObject> guard(context);
    // hadContext tells "no context given" apart from "context destroyed"; only the second case
    // skips the body.
    const bool hadContext = context != nullptr;
    QMetaObject::invokeMethod(
        qApp,
        [guard, hadContext, body = std::move(body)]() {
            if (hadContext && !guard)
                return;
            guarded(body);
        },
        Qt::QueuedConnection);
}

} // namespace

ModalBoxesShown::ModalBoxesShown()
{
    ++g_modalBoxesShown;
}

ModalBoxesShown::~ModalBoxesShown()
{
    --g_modalBoxesShown;
}

// ---- DialogScript ----

DialogScript::DialogScript() : m_previous(g_script)
{
    // Scripts nest: the newest one answers, and its destructor restores the one it replaced, so
    // scripts must end in the reverse order of their creation.
    g_script = this;
}

DialogScript::~DialogScript()
{
    g_script = m_previous;
}

DialogScript& DialogScript::ok()
{
    m_answers.push_back(DialogAnswer{true, {}, {}});
    return *this;
}

DialogScript& DialogScript::no()
{
    m_answers.push_back(DialogAnswer{false, {}, {}});
    return *this;
}

DialogScript& DialogScript::input(std::string text)
{
    m_answers.push_back(DialogAnswer{true, std::move(text), {}});
    return *this;
}

DialogScript& DialogScript::file(QString fileName)
{
    m_answers.push_back(DialogAnswer{true, {}, std::move(fileName)});
    return *this;
}

void DialogScript::clear()
{
    m_answers.clear();
    m_asked.clear();
    m_unexpected = 0;
}

DialogAnswer DialogScript::answer(const DialogQuestion& question)
{
    // Every question is recorded, including message boxes that take nothing from the queue.
    m_asked.push_back(question);
    // A message, warning or error box has only OK: it takes no answer from the queue.
    if (question.kind == DialogKind::Message || question.kind == DialogKind::Warning || question.kind == DialogKind::Error)
        return DialogAnswer{true, {}, {}};
    if (m_answers.empty()) {
        // A question with no queued answer is counted as unexpected and gets a default answer.
        ++m_unexpected;
        return DialogAnswer{};
    }
    DialogAnswer a = std::move(m_answers.front());
    m_answers.pop_front();
    return a;
}

// ---- modal boxes ----

namespace {
void showModal(DialogKind kind, const std::string& text, QWidget* parent)
{
    DialogQuestion q{kind, {}, text, {}, {}, {}, true};
    DialogAnswer a;
    if (scripted(q, a))
        return;
    // Message and warning boxes share this path; only the icon differs.
    TextBox box(kind == DialogKind::Warning ? QMessageBox::Warning : QMessageBox::Information, boxTitle({}), text,
                QMessageBox::Ok, parent);
    box.exec();
}
} // namespace

void ShowMessage(const std::string& text, QWidget* parent)
{
    showModal(DialogKind::Message, text, parent);
}

void ShowWarning(const std::string& text, QWidget* parent)
{
    showModal(DialogKind::Warning, text, parent);
}

bool MessageDlgYesNo(const std::string& text, QWidget* parent, const std::string& title)
{
    DialogQuestion q{DialogKind::YesNo, title, text, {}, {}, {}, true};
    DialogAnswer a;
    if (scripted(q, a))
        return a.accepted;
    TextBox box(QMessageBox::Question, boxTitle(title), text, QMessageBox::Yes | QMessageBox::No, parent);
    // Yes is the default button, so Enter answers yes; any other result returns false.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

std::unique_ptr<QInputDialog> MakeInputBox(const std::string& title, const std::string& prompt,
                                           const std::string& value, QWidget* parent)
{
    // Builds the input dialog but does not run it, and does not go through scripted; InputQuery
    // runs it.
    auto box = std::make_unique<QInputDialog>(parent);
    box->setInputMode(QInputDialog::TextInput);
    box->setWindowTitle(boxTitle(title));
    box->setLabelText(FromUtf8(prompt));
    box->setTextValue(FromUtf8(value));
    // Wide enough for the whole title in the window system's title bar (a bold face beside
    // the frame's icon and buttons) and for the prompt; the window system's own minimum for a
    // small dialog would cut both.
    QFont titleFont = box->font();
    titleFont.setBold(true);
    // The bold face is enlarged by 15% before the title is measured.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + InputBoxTitleRoom;
    const int promptWidth = QFontMetrics(box->font()).horizontalAdvance(box->labelText()) + InputBoxTitleRoom / 2;
    // The widest of the three wins: if InputBoxTitleRoom were 100, a title advance of 200 and a
    // prompt of 350 would give max(300, 400, the size hint).
    box->setMinimumWidth(std::max({titleWidth, promptWidth, box->sizeHint().width()}));
    // The height stays at the size hint; only the width is stretched.
    box->resize(box->minimumWidth(), box->sizeHint().height());
    return box;
}

bool InputQuery(const std::string& title, const std::string& prompt, std::string& value, QWidget* parent)
{
    DialogQuestion q{DialogKind::Input, title, prompt, value, {}, {}, true};
    DialogAnswer a;
    if (!scripted(q, a)) {
        const std::unique_ptr<QInputDialog> box = MakeInputBox(title, prompt, value, parent);
        a.accepted = box->exec() == QDialog::Accepted;
        // The edited text is taken even on cancel, but it is copied to value only when the box is
        // accepted.
        a.text = ToUtf8(box->textValue());
    }
    if (a.accepted)
        value = a.text;
    return a.accepted;
}

std::string InputBox(const std::string& title, const std::string& prompt, const std::string& initial,
                     QWidget* parent)
{
    std::string value = initial;
    // On cancel, value keeps initial, so the caller cannot tell a cancel from an unchanged OK.
    InputQuery(title, prompt, value, parent);
    return value;
}

QString QtFilter(const QString& filter)
{
    // Turns "Text files|*.txt;*.log|All|*.*" into Qt's "Text files (*.txt *.log);;All (*.*)"; a
    // text without "|" is taken to be in Qt's form already.
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // A description that already shows its patterns in brackets is kept as it is.
        if (parts[i].contains(QLatin1Char('(')))
            out << parts[i];
        else
            out << parts[i] + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
    }
    // An odd trailing description with no pattern part is kept as a filter of its own; the empty
    // part left by a trailing "|" is dropped.
    if (parts.size() % 2 == 1 && !parts.last().isEmpty())
        out << parts.last();
    return out.join(QStringLiteral(";;"));
}

namespace {
bool fileBox(DialogKind kind, const std::string& title, const QString& filter, QString& fileName, QWidget* parent)
{
    // With no file named, the box starts in the user's home folder, not wherever the process
    // happened to be started.
    const QString start = fileName.isEmpty() ? QDir::homePath() : fileName;
    DialogQuestion q{kind, title, {}, {}, start, filter, true};
    DialogAnswer a;
    if (!scripted(q, a)) {
        const QString chosen = kind == DialogKind::OpenFile
            ? QFileDialog::getOpenFileName(parent, boxTitle(title), start, QtFilter(filter))
            : QFileDialog::getSaveFileName(parent, boxTitle(title), start, QtFilter(filter));
        // Qt returns an empty name on cancel, which counts as refused.
        a.accepted = !chosen.isEmpty();
        a.fileName = chosen;
    }
    // A script that accepts without naming a file is treated as a cancel, so fileName is never set
    // to empty.
    if (a.accepted && a.fileName.isEmpty())
        a.accepted = false;
    if (a.accepted)
        fileName = a.fileName;
    return a.accepted;
}
} // namespace

bool OpenFileBox(const std::string& title, const QString& filter, QString& fileName, QWidget* parent)
{
    return fileBox(DialogKind::OpenFile, title, filter, fileName, parent);
}

bool SaveFileBox(const std::string& title, const QString& filter, QString& fileName, QWidget* parent)
{
    return fileBox(DialogKind::SaveFile, title, filter, fileName, parent);
}

// ---- non-modal boxes ----

namespace {
TextBox* openBox(DialogKind kind, const std::string& text, QWidget* parent)
{
    DialogQuestion q{kind, {}, text, {}, {}, {}, false};
    DialogAnswer a;
    // When the box is scripted, nothing is shown and null is returned, so callers of
    // OpenMessageBox must allow for null.
    if (scripted(q, a))
        return nullptr;
    auto* box = new TextBox(kind == DialogKind::Warning ? QMessageBox::Warning : QMessageBox::Information, boxTitle({}),
                            text, QMessageBox::Ok, parent);
    // The box deletes itself when closed, so the returned pointer is valid only until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    return box;
}
} // namespace

TextBox* OpenMessageBox(const std::string& text, QWidget* parent)
{
    return openBox(DialogKind::Message, text, parent);
}

void ShowMessageLater(const std::string& text, QWidget* parent)
{
    // Returns at once; the box stays open without blocking the caller.
    openBox(DialogKind::Message, text, parent);
}

void ShowWarningLater(const std::string& text, QWidget* parent)
{
    openBox(DialogKind::Warning, text, parent);
}

void ShowMessageThen(const std::string& text, std::function<void()> closed, QWidget* context)
{
    DialogQuestion q{DialogKind::Message, {}, text, {}, {}, {}, false};
    DialogAnswer a;
    if (scripted(q, a)) {
        // Even when scripted, the callback runs on a later event-loop turn, as it would after a
        // real box, and never inside this call.
        later(context, [closed = std::move(closed)]() {
            if (closed)
                closed();
        });
        return;
    }
    auto* box = new TextBox(QMessageBox::Information, boxTitle({}), text, QMessageBox::Ok, context);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    QPointer<QWidget> guard(context);
    const bool hadContext = context != nullptr;
    // The connection's context is the box, so the handler goes away with it; the guard then checks
    // the caller's context.
    QObject::connect(box, &QMessageBox::finished, box, [guard, hadContext, closed = std::move(closed)](int) {
        if (hadContext && !guard)
            return;
        guarded([&] {
            if (closed)
                closed();
        });
    });
    box->show();
}

void AskYesNo(const std::string& text, std::function<void(bool yes)> answered, QWidget* context,
              const std::string& title)
{
    DialogQuestion q{DialogKind::YesNo, title, text, {}, {}, {}, false};
    DialogAnswer a;
    if (scripted(q, a)) {
        const bool yes = a.accepted;
        later(context, [answered = std::move(answered), yes]() {
            if (answered)
                answered(yes);
        });
        return;
    }
    auto* box = new TextBox(QMessageBox::Question, boxTitle(title), text, QMessageBox::Yes | QMessageBox::No, context);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setDefaultButton(QMessageBox::Yes);
    QPointer<QWidget> guard(context);
    const bool hadContext = context != nullptr;
    QObject::connect(box, &QMessageBox::finished, box, [box, guard, hadContext, answered = std::move(answered)](int) {
        if (hadContext && !guard)
            return;
        // The answer comes from the clicked button; any button other than Yes, or no button at
        // all, counts as no.
        const bool yes = box->standardButton(box->clickedButton()) == QMessageBox::Yes;
        guarded([&] {
            if (answered)
                answered(yes);
        });
    });
    box->show();
}

// ---- the error box ----

namespace {
void showErrorBoxHere(const std::string& message)
{
    DialogQuestion q{DialogKind::Error, {}, message, {}, {}, {}, false};
    DialogAnswer a;
    if (scripted(q, a))
        return;
    // Once MaxErrorBoxes are open, further errors go only to standard error, so a burst of errors
    // does not fill the screen with boxes.
    if (g_openErrorBoxes >= MaxErrorBoxes) {
        std::fprintf(stderr, "Error: %s\n", message.c_str());
        return;
    }
    auto* box = new TextBox(QMessageBox::Critical, boxTitle({}), message, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    ++g_openErrorBoxes;
    // The count drops when the box is destroyed, which WA_DeleteOnClose makes happen when the box
    // is closed.
    QObject::connect(box, &QObject::destroyed, [] { --g_openErrorBoxes; });
    box->show();
}
} // namespace

void ShowErrorBox(const std::string& message)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without a QApplication (none at all, or only a core or GUI application), the message goes to
    // standard error.
    if (!app || !qobject_cast<QApplication*>(app)) {
        std::fprintf(stderr, "Error: %s\n", message.c_str());
        return;
    }
    if (QThread::currentThread() != app->thread()) {
        // Boxes belong to the user-interface thread.
        QMetaObject::invokeMethod(app, [message] { showErrorBoxHere(message); }, Qt::QueuedConnection);
        return;
    }
    showErrorBoxHere(message);
}

int OpenErrorBoxes()
{
    return g_openErrorBoxes;
}

void InstallErrorBoxReporter()
{
    // Routes reported errors to ShowErrorBox, so errors reported from any thread end up as boxes
    // on the user-interface thread.
    SetErrorReporter([](const std::string& message) { ShowErrorBox(message); });
}

} // namespace platform
