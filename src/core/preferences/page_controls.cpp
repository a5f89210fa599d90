/*
 * Creates the single Qt controls the preference pages are built from. Each control is parented to
 * the given widget, so Qt deletes it with that widget. Each is placed at absolute coordinates with
 * a height fixed per kind: 22 for check boxes, radio buttons and edit boxes, 24 for combo boxes,
 * ButtonHeight for buttons and 20 for labels. Groups and notes take their height from the caller.
 */
#include "core/preferences/page_controls.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/text.h"

namespace core::prefs {

namespace {

template <typename Control>
Control* named(Control* control, const char* name)
{
    // A null name leaves the object name unset, so such a control cannot be found by name.
    if (name)
        control->setObjectName(QString::fromLatin1(name));
    return control;
}

} // namespace

QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, int x, int y, int width)
{
    auto* box = named(new QCheckBox(caption, parent), name);
    box->setGeometry(x, y, width, 22);
    return box;
}

QRadioButton* makeRadio(QWidget* parent, const char* name, const QString& caption, int x, int y, int width)
{
    auto* button = named(new QRadioButton(caption, parent), name);
    button->setGeometry(x, y, width, 22);
    return button;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, int x, int y, int width)
{
    auto* edit = named(new QLineEdit(parent), name);
    edit->setGeometry(x, y, width, 22);
    return edit;
}

QComboBox* makeCombo(QWidget* parent, const char* name, int x, int y, int width, bool editable)
{
    auto* box = named(new QComboBox(parent), name);
    box->setEditable(editable);
    // Typed names are not added to the items.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setGeometry(x, y, width, 24);
    return box;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int x, int y, int width)
{
    auto* button = named(new QPushButton(caption, parent), name);
    button->setGeometry(x, y, width, ButtonHeight);
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, int x, int y, int width)
{
    auto* label = named(new QLabel(caption, parent), name);
    label->setGeometry(x, y, width, 20);
    return label;
}

QGroupBox* makeGroup(QWidget* parent, const char* name, const QString& caption, int x, int y, int width, int height)
{
    auto* group = named(new QGroupBox(caption, parent), name);
    group->setGeometry(x, y, width, height);
    return group;
}

QLabel* makeNote(QWidget* parent, const QString& text, int x, int y, int width, int height)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setStyleSheet(QStringLiteral("color: #555555;"));
    // Taller than asked when the system's font needs more lines or taller ones.
    const int needed = label->fontMetrics().boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height();
    label->setGeometry(x, y, width, std::max(height, needed));
    return label;
}

std::string textOf(const QLineEdit* edit)
{
    return platform::ToUtf8(edit->text());
}

} // namespace core::prefs
