// The one application object of MV08; main() comes from the dialog layer.
#include "mirovar_app.h"

CMirovarApp theApp;
