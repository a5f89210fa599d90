#pragma once
// The program's icon: a speech bubble with a Q, in the sizes of the desktop's icon theme. The
// windows, the task bar and the notification area show it.

#include <QIcon>

namespace core {

// The icon with one picture per size (16 to 256 pixels), built into the program.
QIcon ProgramIcon();

} // namespace core
