// The current line of the program editors: marked in the editor and published to the 3D view.
#include "forms/qtcustomform.h"

#include "forms/editorsupport.h"

#include <QPlainTextEdit>
#include <QTextEdit>

using namespace forms;

namespace {

// Yellow lightened by 160: (255, 255, 153).
constexpr int kCurrentLineLighterPercent = 160;

} // namespace

void QtCustomForm::plainTextEditHighlight()
{
    auto *editor = qobject_cast<QPlainTextEdit *>(sender());
    if (!editor)
        return;
    QTextEdit::ExtraSelection currentLine;
    currentLine.format.setBackground(QColor(Qt::yellow).lighter(kCurrentLineLighterPercent));
    currentLine.format.setProperty(QTextFormat::FullWidthSelection, true);
    currentLine.cursor = editor->textCursor();
    currentLine.cursor.clearSelection();
    editor->setExtraSelections({currentLine});
    publishProgramLine(currentLine.cursor.blockNumber() + 1);
}

// The editor marks its own current line.
void QtCustomForm::scintillaHighlight(int line, int) { publishProgramLine(line + 1); }
