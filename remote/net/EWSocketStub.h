#pragma once
// Starts Winsock 2.2 for the process and ends it at exit. One global object
// of the program's own, built by a static initialiser before any socket.

class EWSocketStub {
public:
    EWSocketStub();
    ~EWSocketStub();
    EWSocketStub(const EWSocketStub&) = delete;
    EWSocketStub& operator=(const EWSocketStub&) = delete;
};
