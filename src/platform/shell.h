#pragma once
// Opening addresses and files with the desktop's opener (the browser for a web address, the
// application registered for a document, the file manager for a folder).
//
// Nothing is ever executed: a local file with an execute permission is refused, and a file
// the program downloaded is only shown in the folder that holds it (ShowFileInFolder).
//
// Tests install a ShellRecorder: while one lives, every call is recorded and nothing is
// opened; the recorder's result says whether the opener "succeeded".

#include <string>
#include <vector>

#include <QString>
#include <QUrl>

namespace platform {

// One call, as a recorder keeps it.
struct ShellCall {
    std::string verb; // "open" ("" is taken as "open")
    QUrl url;         // what would have been opened
};

class ShellRecorder {
public:
    ShellRecorder();
    ~ShellRecorder();
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    const std::vector<ShellCall>& calls() const { return m_calls; }
    // The answer given to every recorded call (true by default).
    void setResult(bool result) { m_result = result; }

    // Used by the shell functions.
    bool record(ShellCall call);

private:
    std::vector<ShellCall> m_calls;
    bool m_result = true;
    ShellRecorder* m_previous;
};

// The address a file argument names: a text with a URL scheme of two or more letters
// ("http:", "mailto:", "file:") is taken as a URL, anything else as a local path, written
// with "/" or "\". An empty text gives an empty URL.
QUrl ShellUrl(const std::string& file);

// Said (in a message box that does not wait) when the desktop's opener does not take an
// address, followed by the address.
inline constexpr const char* NoOpenerText = "There is no program on this desktop to open ";

// Opens file (UTF-8: a web address or a local path) with the verb. Only the default verb
// "open" (or "") exists; another verb, an empty or invalid address, or a local file that
// has an execute permission opens nothing. Returns whether the opener accepted it.
bool ShellExecute(const std::string& verb, const std::string& file);
// The same for an address already made.
bool ShellOpenUrl(const QUrl& url);
// Opens the folder that holds the file in the file manager (the file itself is never
// opened). False when the file does not exist.
bool ShowFileInFolder(const QString& path);

} // namespace platform
