// Makes the tree writer of a kind: 1 XML, 2 CSV, 3 text, 4 binary.
#pragma once

#include <memory>

#include "Common/Base/File.h"
#include "Common/Base/TreeOut.h"

// No writer for any other kind. The sink is the caller's to close after the writer is gone; kind 4
// ignores it.
std::unique_ptr<ITreeOut> CreateTreeOutDoc(IFile* sink, int kind);
