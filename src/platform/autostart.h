#pragma once
// Starting the program when the user logs in: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/quorvale.desktop, by default ~/.config/autostart) that runs the
// program with "-silent".

#include <QString>

namespace platform {

class Autostart {
public:
    // The entry's name, shown by session managers.
    static constexpr const char* EntryName = "Quorvale Messenger";
    static constexpr const char* FileName = "quorvale.desktop";

    // The autostart folder of the user's configuration folder: $XDG_CONFIG_HOME when it is an
    // absolute path, else ~/.config.
    Autostart();
    // An autostart folder given outright.
    explicit Autostart(QString folder);

    const QString& folder() const { return m_folder; }
    QString entryPath() const;

    // True when the entry exists and is not switched off (Hidden=true, or
    // X-GNOME-Autostart-enabled=false, as session settings write them).
    bool isEnabled() const;
    // Writes the entry that runs program (a full path) with "-silent"; false when the folder
    // or the file cannot be written (nothing is changed then).
    bool enable(const QString& program) const;
    // Removes the entry; false when one is left behind.
    bool disable() const;

    // The Exec value that runs program with "-silent": the path in double quotes (with '"',
    // '`', '$' and '\' escaped inside them), '%' doubled, and the whole escaped as a desktop
    // entry string.
    static QString execLine(const QString& program);
    // The whole entry file.
    static QByteArray entryText(const QString& program);

private:
    QString m_folder;
};

} // namespace platform
