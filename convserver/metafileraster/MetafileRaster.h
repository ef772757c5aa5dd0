#pragma once
// metafileraster.dll: plays an enhanced metafile into a 24-bit bitmap and
// writes it as a BMP file. Exported by ordinal 10 only, without a name.
//
// RasterizeMetafile(emfPath, bmpPath): the picture is sized by
// ReadEmfRasterSize, drawn on white and written to bmpPath. Returns 1 on
// success; 0 when the metafile cannot be read or played or the file cannot
// be written, and then no file is left at bmpPath.
#include <windows.h>

extern "C" int __cdecl RasterizeMetafile(const wchar_t* emfPath, const wchar_t* bmpPath);

inline constexpr WORD kRasterizeMetafileOrdinal = 10;
using RasterizeMetafileFn = int(__cdecl*)(const wchar_t*, const wchar_t*);
