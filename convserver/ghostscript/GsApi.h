#pragma once
// The interpreter library's C interface as this server uses it: the entry
// points it resolves by name, the display-device callback record and the
// display-format flags. On 32-bit Windows the library's entry points and
// its stream callbacks use the stdcall convention; the display callbacks
// are plain C functions.
#include <windows.h>

namespace tamo::convserver::gs {

#if defined(_WIN32) && !defined(_WIN64)
#define TAMO_GSAPI __stdcall
#else
#define TAMO_GSAPI
#endif

using StdinFn = int(TAMO_GSAPI*)(void* caller, char* buffer, int length);
using StdoutFn = int(TAMO_GSAPI*)(void* caller, const char* text, int length);
using PollFn = int(TAMO_GSAPI*)(void* caller);

// The display device's callback record, version 1.
struct DisplayCallback {
    int sizeBytes;
    int versionMajor;
    int versionMinor;
    int (*open)(void* handle, void* device);
    int (*preclose)(void* handle, void* device);
    int (*close)(void* handle, void* device);
    int (*presize)(void* handle, void* device, int width, int height, int raster, unsigned int format);
    int (*size)(void* handle, void* device, int width, int height, int raster, unsigned int format,
                unsigned char* image);
    int (*sync)(void* handle, void* device);
    int (*page)(void* handle, void* device, int copies, int flush);
    int (*update)(void* handle, void* device, int x, int y, int w, int h);
    void* (*memalloc)(void* handle, void* device, unsigned long size);
    int (*memfree)(void* handle, void* device, void* memory);
};

constexpr int kDisplayVersionMajor = 1;
constexpr int kDisplayVersionMinor = 0;

// Display formats (colour model, alpha, depth, byte order, row order).
constexpr unsigned kDisplayFormatRgb = 0x10804;
constexpr unsigned kDisplayFormatArgb = 0x10814;
constexpr unsigned kDisplayFormatXrgb = 0x10844;
constexpr unsigned kDisplayFormatGray16 = 0x12002;

using NewInstanceFn = int(TAMO_GSAPI*)(void** instance, void* caller);
using DeleteInstanceFn = void(TAMO_GSAPI*)(void* instance);
using SetStdioFn = int(TAMO_GSAPI*)(void* instance, StdinFn in, StdoutFn out, StdoutFn err);
using SetPollFn = int(TAMO_GSAPI*)(void* instance, PollFn poll);
using SetDisplayCallbackFn = int(TAMO_GSAPI*)(void* instance, DisplayCallback* callback);
using InitWithArgsFn = int(TAMO_GSAPI*)(void* instance, int argc, char** argv);
using RunStringBeginFn = int(TAMO_GSAPI*)(void* instance, int userErrors, int* exitCode);
using RunStringContinueFn = int(TAMO_GSAPI*)(void* instance, const char* text, unsigned length,
                                             int userErrors, int* exitCode);
using RunStringEndFn = int(TAMO_GSAPI*)(void* instance, int userErrors, int* exitCode);
using RunStringWithLengthFn = int(TAMO_GSAPI*)(void* instance, const char* text, unsigned length,
                                               int userErrors, int* exitCode);
using RunStringFn = int(TAMO_GSAPI*)(void* instance, const char* text, int userErrors, int* exitCode);
using RunFileFn = int(TAMO_GSAPI*)(void* instance, const char* fileName, int userErrors, int* exitCode);
using ExitFn = int(TAMO_GSAPI*)(void* instance);

}  // namespace tamo::convserver::gs
