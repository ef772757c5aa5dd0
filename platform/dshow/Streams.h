#pragma once
// Everything of the DirectShow base layer, for filter sources.
#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/BaseInputPin.h"
#include "platform/dshow/BaseOutputPin.h"
#include "platform/dshow/BaseRenderer.h"
#include "platform/dshow/ClassFactory.h"
#include "platform/dshow/MediaType.h"
#include "platform/dshow/MemAllocator.h"
#include "platform/dshow/RendererInputPin.h"
#include "platform/dshow/Source.h"
#include "platform/dshow/SourceSeeking.h"
#include "platform/dshow/SourceStream.h"
#include "platform/dshow/TransformFilter.h"
