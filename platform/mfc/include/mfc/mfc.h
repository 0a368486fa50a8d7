// Umbrella header of the dialog layer.
#pragma once

#include <gdi/gdi.h>
#include <gdi/gdiplus.h>
#include <mfc/app.h>
#include <mfc/controls.h>
#include <mfc/defs.h>
#include <mfc/dialog.h>
#include <mfc/menu.h>
#include <mfc/msgmap.h>
#include <mfc/prompt.h>
#include <mfc/stop_signals.h>
#include <mfc/types.h>
#include <mfc/wnd.h>
#include <win/win.h>
