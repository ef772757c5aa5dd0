/*
 * Ties WSAStartup and WSACleanup to one object's lifetime; a failed start throws, so no cleanup
 * follows.
 */
#include "remote/net/EWSocketStub.h"

#include "remote/net/EWSocketCommon.h"

namespace {
constexpr const char* kUnitName = ".\\EWSocketStub";
}

EWSocketStub::EWSocketStub()
{
    WSADATA data;
    const int result = WSAStartup(MAKEWORD(2, 2), &data);
    if (result != 0)
        EWS_THROW(result - 10000);
}

EWSocketStub::~EWSocketStub()
{
    WSACleanup();
}
