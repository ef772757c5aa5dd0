#pragma once
// What the interpreter's display device and standard streams talk to during
// one rendering run. The first seven operations match the display callbacks
// without the handle.
#include <windows.h>

namespace tamo::convserver {

class IGsDisplayHandler {
public:
    virtual ~IGsDisplayHandler() = default;
    virtual int Open() = 0;
    virtual int Preclose() = 0;
    virtual int Close() = 0;
    virtual int Presize(int width, int height, int raster, unsigned format) = 0;
    virtual int Size(int width, int height, int raster, unsigned format, unsigned char* image) = 0;
    virtual int Sync() = 0;
    // A finished page; a negative result stops the run.
    virtual int Page(int copies, int flush) = 0;
    virtual unsigned DisplayFormat() const = 0;
    virtual int StdIn(char* buffer, int length) = 0;
    virtual int StdOut(const char* text, int length) = 0;
    virtual int StdErr(const char* text, int length) = 0;
    // Asked often during a run: non-zero stops it with the interpreter's
    // interrupt error.
    virtual int Poll() = 0;
};

}  // namespace tamo::convserver
