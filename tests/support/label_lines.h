#pragma once
// The lines a word-wrapped label shows its text in: laid out as the label lays it out (its
// font, its width, breaking at word boundaries), each line's text with the blanks it ends in.

#include <QLabel>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

namespace testsupport {

inline QStringList labelLines(const QLabel& label)
{
    const QString text = label.text();
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    const int width = label.contentsRect().width();
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString shown = text.mid(line.textStart(), line.textLength());
        shown.remove(QChar(0x2060)); // word joiners hold words together; nothing is seen of them
        lines << shown;
    }
    layout.endLayout();
    return lines;
}

} // namespace testsupport
