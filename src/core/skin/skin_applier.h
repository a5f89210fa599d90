#pragma once
// Applies a skin script to a window: window properties (alpha blending, position, background
// colour or tiled picture), pictures, alignment, sizes, captions and transparency of the named
// controls, and the pictures the main window's contact list is drawn with.

#include <functional>
#include <string>
#include <string_view>

#include <QImage>
#include <QString>

#include "platform/string_list.h"
#include "platform/widgets/align.h"

class QWidget;

namespace core {

class SkinPictureCache;

// The pictures the contact list draws with; null until a skin sets them.
struct SkinBitmaps {
    QImage ListItemBg;         // "LISTITEMBG": contact item background
    QImage ListItemBgOn;       // "LISTITEMBGON": item background under the mouse
    QImage ContactOnline;      // "CONTACTONLINE"
    QImage ContactOffline;     // "CONTACTOFFLINE"
    QImage ListGroupSeparator; // "LISTGROUPSEPARATOR"
};

// What the main window keeps from the skins: the bitmaps above and the names of the images it
// stretches itself on every resize ("stretch-redraw" in its own script).
struct MainWindowSkin {
    SkinBitmaps bitmaps;
    platform::StringList stretchList;
};

struct SkinContext {
    enum class Mode {
        // Windows skinned while the configuration loads: parse errors are shown one per
        // message box and the program ends; a bad picture or value raises out of ApplySkin.
        StartUp,
        // Windows made later (conversations): every error goes to the console and the script
        // goes on with its next entry.
        RunTime,
    };

    QString skinFolder;                    // program folder + "Skins\" + theme + "\"
    MainWindowSkin* mainWindow = nullptr;  // receives the bitmaps and the stretch list
    Mode mode = Mode::StartUp;
    std::function<void(const std::string& text)> messageBox; // StartUp
    std::function<void()> terminate;                          // StartUp: ask the application to end
    std::function<void(const std::string& text)> console;    // RunTime
    // Where the pictures come from when windows made one after another share them; without
    // it every picture is decoded for its window.
    SkinPictureCache* pictures = nullptr;
};

// "ALCLIENT", "ALTOP", "ALBOTTOM", "ALLEFT", "ALRIGHT" (in any case) to their alignment;
// anything else (a trailing blank included) is no alignment.
platform::Align AlignFromName(std::string_view text);

// Runs the script at scriptPath against form or, when no form is passed, against the
// top-level window whose object name equals formName without regard to case (a name that
// matches no window skins no window; the main-window bitmaps are still taken). formName also
// tells whether the target is the main window ("MainFrm"), whose stretched images are listed.
// Passing the form as well keeps two clients in one process apart. Returns false when the
// script had parse errors (nothing is applied then).
bool ApplySkin(const std::string& formName, const QString& scriptPath, QWidget* form, const SkinContext& context);

} // namespace core
