#pragma once
// Small helpers shared by the stream tests.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "board/stream/CApException.h"
#include "board/stream/TaggedStream.h"

namespace streamtest {

// Bytes from a list of byte values.
std::string Bytes(std::initializer_list<int> values);

// What `write` puts out through a writing stream.
std::string Written(const std::function<void(TaggedStream&)>& write);

// Runs `action`, which must throw a CApException, and returns it; a test
// failure (and code -1) when nothing or something else is thrown.
CApException ThrownBy(const std::function<void()>& action);

// Raw DEFLATE of `content` by zlib itself, and its inverse.
std::string ZlibDeflateRaw(const std::string& content);
std::string ZlibInflateRaw(const std::string& packed);

}  // namespace streamtest
