#pragma once
// The splash window: a borderless 397 x 143 picture with a red "loading" line, centred on the
// desktop. Its timer gives the message loop 2000 ms before the start-up routine runs. Started
// with "-silent" as the first argument it never shows.

#include <functional>

#include <QStringList>
#include <QWidget>

class QTimer;

namespace platform {
class Image;
class Label;
} // namespace platform

namespace core {

class TLoadFrm final : public QWidget {
    Q_OBJECT
public:
    static constexpr int FormWidth = 397;
    static constexpr int FormHeight = 143;
    static constexpr int TimerInterval = 2000;
    static constexpr const char* LoadingText = "Loading Quorvale Messenger, please wait...";

    // arguments: the command line after the program name. runStartup: the start-up routine
    // the timer runs.
    TLoadFrm(QStringList arguments, std::function<void(TLoadFrm&)> runStartup, QWidget* parent = nullptr);

    // The splash picture (drawn by the program itself).
    static QImage SplashPicture();

    // The splash is the application's main form: closing it ends the program.
    void setOnClose(std::function<void()> closed) { m_closed = std::move(closed); }

    // True when the first argument is exactly "-silent".
    static bool SilentSwitch(const QStringList& arguments);

    // Handlers.
    void FormCreate();
    // Starts the timer; called once by the entry.
    void StartLoading();
    // Stops the timer and runs the start-up routine.
    void TimerTimer();

    // Components.
    platform::Image* Image1;
    platform::Label* Label1;
    QTimer* Timer;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QStringList m_arguments;
    std::function<void(TLoadFrm&)> m_runStartup;
    std::function<void()> m_closed;
};

} // namespace core
