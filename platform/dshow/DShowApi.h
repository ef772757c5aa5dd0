#pragma once
// The DirectShow interfaces as the base classes see them.
#include <windows.h>
#ifndef NO_DSHOW_STRSAFE
#define NO_DSHOW_STRSAFE
#endif
#include <dshow.h>
#include <dvdmedia.h>
#include <mmreg.h>

#include "platform/dshow/AMEvent.h"
#include "platform/dshow/CritSec.h"
#include "platform/dshow/RefTime.h"
#include "platform/dshow/Unknown.h"
