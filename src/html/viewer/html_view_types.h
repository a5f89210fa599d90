#pragma once
// The enumerations, records and event types of the HTML viewer control.

#include <cstdint>
#include <functional>
#include <string>

#include <Qt>

#include "platform/string_list.h"

class QObject;

namespace html {

class TImageObj;

enum THTMLBorderStyle { htFocused, htNone, htSingle };

enum htOptionEnum : std::uint8_t {
    htOverLinksActive = 1,
    htNoLinkUnderline = 2,
    htShowDummyCaret = 4,
    htShowVScroll = 8,
};
// A set of htOptionEnum flags.
using THtmlViewOptions = std::uint8_t;

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A history entry's place: (section index x 65536) + rows below that section's top, and the
// kind of document (0 HTML, 1 plain text, 2 image).
struct PositionObj {
    std::int32_t Pos = 0;
    std::uint8_t FileType = 0;
};

// What a right click was over.
struct TRightClickParameters {
    std::string URL;
    std::string Target;
    TImageObj* Image = nullptr;
    int ImageX = 0;
    int ImageY = 0;
    std::string ClickWord;
};

using TNotifyEvent = std::function<void(QObject* Sender)>;
using THotSpotEvent = std::function<void(QObject* Sender, const std::string& SRC)>;
using THotSpotClickEvent = std::function<void(QObject* Sender, const std::string& SRC, bool& Handled)>;
// Results belongs to the handler.
using TFormSubmitEvent = std::function<void(QObject* Sender, const std::string& Action, const std::string& Target,
                                            const std::string& EncType, const std::string& Method,
                                            platform::StringList Results)>;
using TProcessingEvent = std::function<void(QObject* Sender, bool ProcessingOn)>;
using TMetaRefreshType = std::function<void(QObject* Sender, int Delay, const std::string& URL)>;
using TImageClickEvent = std::function<void(QObject* Sender, TImageObj* Obj, Qt::MouseButton Button,
                                            Qt::KeyboardModifiers Shift, int X, int Y)>;
using TImageOverEvent = std::function<void(QObject* Sender, TImageObj* Obj, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TRightClickEvent = std::function<void(QObject* Sender, const TRightClickParameters& Parameters)>;
using TMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;
// Key is the Qt key code; a handler that sets it to 0 keeps the viewer from acting on it.
using TKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;
// The text a key types (cp1252 bytes).
using TKeyPressEvent = std::function<void(QObject* Sender, const std::string& Key)>;
// A drop on the document: Source is the drag's source object (may be null); X and Y are
// paint-panel coordinates.
using TDragDropEvent = std::function<void(QObject* Sender, QObject* Source, int X, int Y)>;
using TDragOverEvent = std::function<void(QObject* Sender, QObject* Source, int X, int Y, bool& Accept)>;

} // namespace html
