// Appending coloured text to a rich-edit control (a QTextEdit) and saving it as an RTF file. Each
// function does nothing when the control is gone (null).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Common/Base/RtfText.h"

class QTextEdit;

// Colours are 0x00BBGGRR; a size s is a height of s x 14 twips.
void RichEditAppend(QTextEdit* control, const std::string& text, uint32_t colour, int size, bool bold, bool underline);
void RichEditAppendLine(QTextEdit* control, const std::string& text, uint32_t colour);
void RichEditAppendLineSized(QTextEdit* control, const std::string& text, uint32_t colour, int size);

// Saves the control's text as RTF. With `keepEarlier` the file's earlier text is first put in
// front of the control's own, once per control and file: saving the same control again does not
// repeat it. False when the file cannot be written, or when its earlier text cannot be read back
// (it is then left as it was rather than lost).
bool RichEditSaveRtf(QTextEdit* control, const std::string& fileName, bool keepEarlier);

// The control's text as runs, and runs put at the start of a control.
std::vector<SRtfRun> RichEditRuns(const QTextEdit* control);
void RichEditInsertRunsAtStart(QTextEdit* control, const std::vector<SRtfRun>& runs);
