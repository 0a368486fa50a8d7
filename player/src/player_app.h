// The player program's application object: COM ready for the graph, an optional file from the
// command line, the main window run modally.
#pragma once

#include <string>

#include <mfc/app.h>

namespace player {

class CPlayerApp : public CWinApp {
 public:
  CPlayerApp() : CWinApp("Reelto_CN") {}
  BOOL InitInstance() override;
  int ExitInstance() override;
};

// The file the command line names: the first argument that is not a switch (quotes removed).
std::string fileFromCommandLine(const char* commandLine);

// Registers the artwork once; every window of the program needs it.
void prepareResources();

}  // namespace player
