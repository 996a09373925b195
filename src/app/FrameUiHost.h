// The host the main frame registers for the windows below the application: it answers from the
// frame and the application object of the moment.
#pragma once

class IUiHost;

// The one host object; the frame registers it while it exists.
IUiHost& FrameUiHost();
