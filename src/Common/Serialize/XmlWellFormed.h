// A check that a text is one whole XML document: the program's reader is lenient and keeps what it
// can of a damaged file, so this tells the caller when part of the file was lost.
#pragma once

#include <string_view>

// True when the text holds exactly one root element whose tags all close in order, with nothing
// but a declaration, processing instructions, comments, a document type and white space around it,
// and no zero byte anywhere (a UTF-16 file has them).
bool IsWholeXmlDocument(std::string_view text);
// True when the text's root element ends at the end of the text: its end tag (or the start tag of an
// empty root) is the last markup, with only white space, comments and processing instructions after
// it. Nothing else is judged, so a file written elsewhere with a stray '<' in a text still passes;
// a file cut short in a copy does not.
bool IsRootClosedAtEnd(std::string_view text);
