// Umbrella header of the Windows base layer.
#pragma once

#include <win/clock.h>
#include <win/files.h>
#include <win/ini.h>
#include <win/messages.h>
#include <win/module.h>
#include <win/registry.h>
#include <win/sync.h>
#include <win/thread.h>
#include <win/timer.h>
#include <win/types.h>
