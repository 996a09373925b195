// Checks that a text was not cut short or damaged: the program's reader is lenient and keeps what
// it can of a damaged file, so these tell the caller when part of the file was lost. Tags are
// counted as the parser reads them: white space is every byte from 1 to 32, an end tag closes the
// open element whatever name it carries, "/>" closes its element at once, and comments, processing
// instructions, CDATA sections and document types are passed over.
#pragma once

#include <string_view>

// True when the root element closes at the end of the text: counting tags, the depth comes back to
// 0 and only white space, comments and processing instructions follow. Nothing else is judged, so
// a file written elsewhere with a stray '<' in a text still passes; a file cut short in a copy does
// not.
bool IsRootClosedAtEnd(std::string_view text);
// True when, besides, the root is the only thing the text holds: nothing but white space, comments,
// processing instructions and (before the root) a document type outside it, no second root, no
// stray end tag or '<' whose text the reader would skip, and no zero byte anywhere (a UTF-16 file
// has them).
bool IsWholeXmlDocument(std::string_view text);
