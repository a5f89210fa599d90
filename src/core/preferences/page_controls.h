#pragma once
// Small makers of the controls the preferences pages are built from: each control gets its
// component name as object name, its caption and its place on the page.

#include <string>

#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace core::prefs {

// Layout of a page: controls start at Margin from the page's left and top edges; rows are
// RowHeight apart.
inline constexpr int Margin = 12;
inline constexpr int RowHeight = 26;
inline constexpr int ButtonWidth = 80;
inline constexpr int ButtonHeight = 24;
// The width of a page's column of controls.
inline constexpr int ColumnWidth = 362;

// The text of an edit box, in the program's code page.
std::string textOf(const QLineEdit* edit);

QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, int x, int y, int width);
QRadioButton* makeRadio(QWidget* parent, const char* name, const QString& caption, int x, int y, int width);
QLineEdit* makeEdit(QWidget* parent, const char* name, int x, int y, int width);
QComboBox* makeCombo(QWidget* parent, const char* name, int x, int y, int width, bool editable);
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int x, int y,
                        int width = ButtonWidth);
// A caption label; name may be null for a label nobody addresses.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, int x, int y, int width);
QGroupBox* makeGroup(QWidget* parent, const char* name, const QString& caption, int x, int y, int width, int height);
// A short explanation under a page's controls, in grey, wrapped.
QLabel* makeNote(QWidget* parent, const QString& text, int x, int y, int width, int height);

} // namespace core::prefs
