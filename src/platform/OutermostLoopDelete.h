// Deletes a window only once control is back in the outermost event loop, never inside a nested
// (modal) loop that a box or picker of that window may still be running.
#pragma once

class QObject;

namespace platform {

// Deletes `object` later, as deleteLater does, but never inside a nested event loop: asked from
// one, the delete waits until every nested loop has returned. Asked from the outermost loop, or
// with no loop running, it is deleteLater itself. A program whose main loop ends first still
// deletes it as that loop ends. User-interface thread only.
void DeleteInOutermostLoop(QObject* object);

}  // namespace platform
